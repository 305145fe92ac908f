#pragma once

#include "tracking/ParticleDetection.h"

#include <cstdint>
#include <memory>
#include <vector>

// The correlation method: the shift of the whole crop between the two frames of a pair, to a
// fraction of a pixel, from the peak of their cross-correlation.
//
// Each frame's crop is taken as brightness (the three channels summed), its background
// removed by subtracting the mean of the 13 by 13 pixels around each pixel (the borescope's
// lighting and the well wall change slowly across the picture, the particles do not), the
// faint texture that remains (what stays still would add a peak at no shift and pull small
// shifts towards 0) cut off at three times its typical deviation, the particles' peaks
// capped so that each counts about alike (unless particles fill the picture: then that
// deviation is theirs, and the picture is correlated without cut or cap), the crop tapered towards
// its edges and scaled to unit energy; so neither a global change of brightness nor the
// particles' tone, dark or bright, moves the peak. The cross-correlation
// comes from FFTW. Its highest peak within a third of the crop either way gives the whole
// pixels, a Gaussian through the peak and its neighbours the fraction; the correlation is
// then evaluated around that estimate straight from its spectrum and fitted again until the
// fraction no longer changes, which removes the pull of the estimate towards whole pixels.
//
// Every quality figure is of the correlation itself: the peak ratio (the highest peak over
// the second highest), and how many sub-windows of about 80 by 80 pixels, correlated on
// their own with the second window moved by the whole-pixel shift, find a peak within a
// pixel of the crop's shift.
//
// A correlator keeps its buffers and FFTW plans between pairs; one correlator is used by one
// thread at a time, several correlators may run at once.
class FrameCorrelator {
public:
    FrameCorrelator();
    ~FrameCorrelator();
    FrameCorrelator(const FrameCorrelator&) = delete;
    FrameCorrelator& operator=(const FrameCorrelator&) = delete;

    // One sub-window: where it lies in the first frame, the shift it found on its own, and
    // whether that agrees with the crop's.
    struct Window {
        TrackRect area;
        double dx = 0.0;
        double dy = 0.0;
        bool agrees = false;
    };

    struct Outcome {
        bool found = false; // false: the crop is too small or holds no contrast at all
        double dx = 0.0;    // shift of the second frame against the first, pixels, x right
        double dy = 0.0;    // ... y down
        double peakRatio = 0.0;
        int agreeing = 0;
        std::vector<Window> windows;
    };

    // The crop is cut to the 320 by 240 frame and to the words both frames hold.
    Outcome Correlate(const FramePixels& first, const FramePixels& second, const TrackRect& crop);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace CorrelationLimits {
// Crops narrower or lower than this give no result.
inline constexpr int kMinSide = 24;
// A peak no more than this much higher than the next one may be a chance alignment.
inline constexpr double kMinPeakRatio = 1.5;
// Shifts below this are measured only roughly: on generated pictures a shift of half a pixel
// is within 7 %, a third of a pixel only within 13 % (and 8 degrees).
inline constexpr double kMinShiftPixels = 0.5;
} // namespace CorrelationLimits
