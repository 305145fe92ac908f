#pragma once

#include "tracking/CalcThreadData.h"
#include "tracking/ParticleDetection.h"

#include <cstdint>

// What the calculation worker holds besides its record: the two masks and two particle
// lists of one frame pair. Reused across pairs to spare the allocations.
struct CalcWorkspace {
    ParticleMask AlphaMask;
    ParticleMask BetaMask;
    ParticleList Alpha;
    ParticleList Beta;
};

// The whole calculation of one frame pair on the job record: result image background, masks,
// particles, matching, flow vector, movement lines and particle pixels, CalcMillis.
void RunCalculation(CalcThreadData& job, CalcWorkspace& workspace);

// Puts the two built-in test pictures into the job as its frames (320 by 240), taken at
// firstTime and 500 ms later: the test calculation, which needs no capture card.
void LoadTestPictures(CalcThreadData& job, std::uint32_t firstTime);

// The job record's frames as the detection reads them.
FramePixels FirstFramePixels(const CalcThreadData& job);
FramePixels SecondFramePixels(const CalcThreadData& job);
