#pragma once

#include "tracking/Calculation.h"
#include "tracking/JobSettings.h"

// The test calculation's job with the default settings: the built-in test pictures 500 ms
// apart, sensitivity 2000, a field of view of 2100 by 1600 micrometres, lines on, alpha
// particles green and beta particles red, particles of 5 pixels or more.
inline CalcThreadData TestPicturesJob(std::uint32_t firstTime = 1000,
                                      const JobSettings& settings = {}) {
    CalcThreadData job;
    LoadTestPictures(job, firstTime);
    FillJob(job, settings);
    return job;
}
