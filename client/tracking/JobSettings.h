#pragma once

#include "tracking/CalcThreadData.h"

#include <cstdint>

// The settings a calculation job carries, as plain values: whoever holds the settings (the
// tracking parameters of the profile, ostrane-cli's options, a test) hands them over in this
// form, and every job is filled through FillJob. The defaults are the program's.
struct JobSettings {
    std::int32_t Threshold = 2000; // particle sensitivity
    std::uint32_t MinSize = 5;     // pixels; least particle rectangle area
    double WidthMicrons = 2100.0;  // um spanned by the 320 columns
    double HeightMicrons = 1600.0; // um spanned by the 240 rows
    std::int32_t DrawLines = 1;    // nonzero: movement lines in the result image
    ColorRef AlphaColor = 65280;   // pure green
    ColorRef BetaColor = 255;      // pure red
    MeasureMethod Method = MeasureMethod::Particles;
    ParticleTone Tone = ParticleTone::Dark;

    friend bool operator==(const JobSettings&, const JobSettings&) = default;
};

// Fills in the settings of a job record. Frames, times, crop, azimuth and marker are the
// caller's.
inline void FillJob(CalcThreadData& job, const JobSettings& settings) {
    job.Threshold = settings.Threshold;
    job.MinSize = settings.MinSize;
    job.WidthMicrons = settings.WidthMicrons;
    job.HeightMicrons = settings.HeightMicrons;
    job.DrawLines = settings.DrawLines;
    job.AlphaColor = settings.AlphaColor;
    job.BetaColor = settings.BetaColor;
    job.Method = settings.Method;
    job.Tone = settings.Tone;
}
