#pragma once

#include "tracking/BrightnessMatch.h"
#include "tracking/CalcThreadData.h"
#include "tracking/Correlation.h"
#include "tracking/ParticleDetection.h"

#include <cstdint>

// What the calculation worker holds besides its record: the two masks and two particle
// lists of one frame pair, the second frame brought to the first one's brightness, and the
// correlator. Reused across pairs to spare the allocations; the medians of the previous pair
// serve as the guess of the next pair's (see BrightnessMatch::Medians), which never changes
// a result.
struct CalcWorkspace {
    ParticleMask AlphaMask;
    ParticleMask BetaMask;
    ParticleList Alpha;
    ParticleList Beta;
    std::vector<std::uint16_t> Compensated;
    BrightnessMatch::FrameMedians FirstMedians;
    BrightnessMatch::FrameMedians SecondMedians;
    BrightnessMatch::RegionGains Regions;
    FrameCorrelator Correlator;
};

// The whole calculation of one frame pair on the job record: result image background, the
// brightness match of the second frame, masks, particles, then by the job's method either
// matching (alpha to beta for dark particles, beta to alpha for bright ones) with its
// movement lines, or the correlation with its displacement arrows; flow vector, particle
// pixels, CalcMillis. A job that asks for no result image gets none drawn.
void RunCalculation(CalcThreadData& job, CalcWorkspace& workspace);

// Puts the two built-in test pictures into the job as its frames (320 by 240), taken at
// firstTime and 500 ms later: the test calculation, which needs no capture card.
void LoadTestPictures(CalcThreadData& job, std::uint32_t firstTime);

// The job record's frames as the detection reads them.
FramePixels FirstFramePixels(const CalcThreadData& job);
FramePixels SecondFramePixels(const CalcThreadData& job);
