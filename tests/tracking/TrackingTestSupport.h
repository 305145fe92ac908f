#pragma once

#include "tracking/TrackingParameters.h"

#include "TestPicturesJob.h"

#include <ostream>

// Readable failures for whole parameter records.
inline void PrintTo(const TrackingParameters& p, std::ostream* os) {
    *os << "{FrameDelay " << p.FrameDelay << ", Threshold " << p.Threshold << ", DrawLines "
        << p.DrawLines << ", MaxVelocity " << p.MaxVelocity << ", MinMatches " << p.MinMatches
        << ", LogDelay " << p.LogDelay << ", MinSize " << p.MinSize << ", AlphaColor "
        << p.AlphaColor << ", BetaColor " << p.BetaColor << ", Width " << p.Width << ", Height "
        << p.Height << "}";
}
