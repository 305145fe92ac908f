#pragma once

#include "tracking/MeasureMethod.h"
#include "tracking/PairQuality.h"
#include "tracking/Particle.h"
#include "tracking/ResultImage.h"

#include <cstdint>
#include <vector>

// The job record of one frame pair: the inputs the tracking view fills in, the results the
// calculation worker fills in. Exactly one side owns it at a time (it travels as a
// std::unique_ptr); the view makes it, the worker calculates and hands it back, the view
// offers the result to the document, shows the result image and frees it.
struct CalcThreadData {
    // --- inputs (the view) ---
    // Width and height of the first frame's bitmap header: they map a word to its pixel.
    std::int32_t BitmapWidth = kFrameWidth;
    std::int32_t BitmapHeight = kFrameHeight;
    // The two frames' pixel data: 16-bit words (5-5-5), rows bottom-up.
    std::vector<std::uint16_t> FirstFrame;
    std::vector<std::uint16_t> SecondFrame;
    // Byte size of the second frame's pixel data; only words that both frames hold are used.
    std::uint32_t PixelBytes = 0;
    // The part of the frame that the detection uses (right and bottom exclusive).
    TrackRect CropRect = kFullFrame;
    std::uint32_t FirstTime = 0;  // millisecond ticks at which the first frame was grabbed
    std::uint32_t SecondTime = 0; // ... and the second
    std::int32_t Threshold = 0;
    std::uint32_t MinSize = 5;  // least particle rectangle area, pixels
    double WidthMicrons = 0.0;  // field of view of the 320 columns
    double HeightMicrons = 0.0; // ... and of the 240 rows
    double Azimuth = 0.0;       // of the borescope's reference direction, degrees, never negative
    std::int32_t DrawLines = 0;
    // Whether anything shows or saves the result image; without, none is drawn (a replay, the
    // command line without a picture to write) and DrawTarget is left as it was.
    bool DrawResultImage = true;
    char Marker = 0; // 'A' to 'Z' for the data point, or 0
    ColorRef AlphaColor = 0;
    ColorRef BetaColor = 0;
    MeasureMethod Method = MeasureMethod::Particles;
    ParticleTone Tone = ParticleTone::Dark;

    // --- results (the worker) ---
    std::int32_t AlphaCount = 0;
    std::int32_t BetaCount = 0;
    // The particle count of the data point: matched particle pairs, or with correlation the
    // sub-windows whose own shift agrees with the crop's.
    std::int32_t Matches = 0;
    double MeanDx = 0.0;       // pixels, positive to the right
    double MeanDy = 0.0;       // pixels, positive downwards
    double Velocity = 0.0;     // micrometres per second
    double Direction = 0.0;    // degrees, 0 to below 360
    std::int32_t AuxCount = 0; // nobody sets it; the data point carries it
    std::int32_t CalcMillis = 0;
    // The gain that brought the second frame to the first one's brightness (1: none needed).
    double BrightnessGain = 1.0;
    // Correlation only: the highest correlation peak over the second highest (0 when no peak
    // was found), and the number of sub-windows examined.
    double PeakRatio = 0.0;
    std::int32_t Windows = 0;
    // Whether the displacement can be trusted, and if not why (see PairQuality.h): a pair
    // that is not Resolved is logged below resolution.
    PairVerdict Verdict = PairVerdict::Resolved;
    // Particles only: the chosen displacement's plain count over the best count of another
    // displacement (99 when no other displacement pairs any; 0 without matches).
    double MatchRatio = 0.0;
    // Particles only: how the pair's changes read, as dark (+1) or bright (-1) particles
    // (see ToneEvidence), and whether they point clearly to the other tone than Tone.
    double ToneEvidence = 0.0;
    bool OtherToneFits = false;
    // Both particle lists in the order the detection found them.
    ParticleList AlphaParticles;
    ParticleList BetaParticles;
    // The result image: grey, the crop area black, movement lines, particle pixels.
    ResultImage DrawTarget;
};
