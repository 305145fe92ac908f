#pragma once

#include "tracking/Calculation.h"

// The test calculation's job with the default parameters: the built-in test pictures 500 ms
// apart, sensitivity 2000, a field of view of 2100 by 1600 micrometres, lines on, alpha
// particles green and beta particles red, particles of 5 pixels or more (the record's default).
inline CalcThreadData TestPicturesJob(std::uint32_t firstTime = 1000) {
    CalcThreadData job;
    LoadTestPictures(job, firstTime);
    job.Threshold = 2000;
    job.WidthMicrons = 2100;
    job.HeightMicrons = 1600;
    job.DrawLines = 1;
    job.AlphaColor = 0x0000FF00;
    job.BetaColor = 0x000000FF;
    return job;
}
