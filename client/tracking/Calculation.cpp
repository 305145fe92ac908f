#include "tracking/Calculation.h"

#include "framework/Ticks.h"
#include "tracking/BrightnessMatch.h"
#include "tracking/BuiltinPictures.h"
#include "tracking/PairQuality.h"
#include "tracking/ParticleMatching.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr ColorRef kGrey = RgbColor(192, 192, 192);
constexpr ColorRef kBlack = RgbColor(0, 0, 0);
constexpr ColorRef kYellow = RgbColor(255, 255, 0);

// The words of a frame that may be read: what the buffer holds, and no more than the byte
// size of the pixel data says.
FramePixels PixelsOf(const CalcThreadData& job, const std::vector<std::uint16_t>& frame) {
    FramePixels p;
    p.words = frame.data();
    p.count = std::min<std::size_t>(frame.size(), job.PixelBytes / 2);
    p.width = job.BitmapWidth;
    p.height = job.BitmapHeight;
    return p;
}

// Paints the set pixels of both masks (never set in both at once), skipping clear stretches
// sixteen pixels at a time: most of a frame holds no particle.
void PaintMasks(ResultImage& image, const ParticleMask& alpha, ColorRef alphaColor,
                const ParticleMask& beta, ColorRef betaColor) {
    static_assert(kFrameWidth % 16 == 0);
    for (int y = 0; y < kFrameHeight; ++y) {
        const std::uint8_t* a = alpha.Row(y);
        const std::uint8_t* b = beta.Row(y);
        for (int x = 0; x < kFrameWidth; x += 16) {
            for (unsigned set = SetBits16(a + x) | SetBits16(b + x); set != 0; set &= set - 1) {
                const int i = x + std::countr_zero(set);
                image.SetPixel(i, y, a[i] ? alphaColor : betaColor);
            }
        }
    }
}

// The correlation's arrows: one per sub-window from its centre, yellow where the window
// agrees with the crop's shift (drawn as that shift), grey where it found a shift of its own.
// Shifts of a few pixels would hardly show, so all arrows are drawn alike magnified until
// the crop's is 20 pixels long (and never shortened).
void DrawShiftArrows(ResultImage& image, const FrameCorrelator::Outcome& c) {
    const double length = std::hypot(c.dx, c.dy);
    const double scale = length > 0.0 ? std::clamp(20.0 / length, 1.0, 40.0) : 1.0;
    const auto arrow = [&image, scale](int x, int y, double dx, double dy, ColorRef color) {
        image.DrawArrow(x, y, x + int(std::lround(dx * scale)), y + int(std::lround(dy * scale)),
                        color);
    };
    for (const FrameCorrelator::Window& w : c.windows) {
        if (w.agrees)
            arrow(w.area.CenterX(), w.area.CenterY(), c.dx, c.dy, kYellow);
        else
            arrow(w.area.CenterX(), w.area.CenterY(), w.dx, w.dy, kGrey);
    }
}

// A movement line as an arrow the way the particle moved. The particle it arrived at paints
// over its end, so the arrow ends where the line enters that particle's pixels (of the mask
// `arrival`): there the head shows.
void DrawMovementArrow(ResultImage& image, const MovementLine& line, const ParticleMask& arrival) {
    const int dx = line.x1 - line.x2;
    const int dy = line.y1 - line.y2;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    int x = line.x2, y = line.y2;
    for (int i = 1; i <= steps && arrival.Get(x, y); ++i) {
        x = line.x2 + int(std::lround(double(dx) * i / steps));
        y = line.y2 + int(std::lround(double(dy) * i / steps));
    }
    image.DrawArrow(line.x1, line.y1, x, y, kYellow);
}

// Whether both frames hold the same words throughout the crop: a frozen camera.
bool SameCrop(const FramePixels& first, const FramePixels& second, const TrackRect& crop) {
    const TrackRect area = ClampToFrame(crop);
    for (int y = area.top; y < area.bottom; ++y) {
        int n1 = 0, n2 = 0;
        const std::uint16_t* a = BrightnessMatch::RowWords(first, y, &n1);
        const std::uint16_t* b = BrightnessMatch::RowWords(second, y, &n2);
        const int end = std::min({n1, n2, int(area.right)});
        if (end > area.left &&
            std::memcmp(a + area.left, b + area.left, std::size_t(end - area.left) * 2) != 0)
            return false;
    }
    return true;
}

double MatchRatio(const RunnerUp& r) {
    if (r.chosen == 0)
        return 0.0;
    return r.best > 0 ? std::min(99.0, double(r.chosen) / r.best) : 99.0;
}

} // namespace

void LoadTestPictures(CalcThreadData& job, std::uint32_t firstTime) {
    job.BitmapWidth = kFrameWidth;
    job.BitmapHeight = kFrameHeight;
    job.FirstFrame = BuiltinPictures::Picture(BuiltinPictures::kTestPicture1);
    job.SecondFrame = BuiltinPictures::Picture(BuiltinPictures::kTestPicture2);
    job.PixelBytes = static_cast<std::uint32_t>(job.SecondFrame.size() * sizeof(std::uint16_t));
    job.FirstTime = firstTime;
    job.SecondTime = firstTime + 500;
}

FramePixels FirstFramePixels(const CalcThreadData& job) {
    return PixelsOf(job, job.FirstFrame);
}

FramePixels SecondFramePixels(const CalcThreadData& job) {
    return PixelsOf(job, job.SecondFrame);
}

void RunCalculation(CalcThreadData& job, CalcWorkspace& ws) {
    const std::uint32_t start = TickCount();
    const bool draw = job.DrawResultImage;
    if (draw)
        job.DrawTarget.FillFramed(job.CropRect, kBlack, kGrey);

    job.Verdict = PairVerdict::Resolved;
    job.MatchRatio = 0.0;
    job.ToneEvidence = 0.0;
    job.OtherToneFits = false;
    const FramePixels first = FirstFramePixels(job);
    FramePixels second = SecondFramePixels(job);
    // Frames of equal brightness are compared as they are, word for word; light that
    // changed unevenly is matched region by region.
    // The previous pair's light is most likely this one's, and the first frame's the second's.
    BrightnessMatch::Medians(first, job.CropRect, ws.FirstMedians, &ws.SecondMedians);
    BrightnessMatch::Medians(second, job.CropRect, ws.SecondMedians, &ws.FirstMedians);
    const double firstMedian = ws.FirstMedians.crop;
    const double secondMedian = ws.SecondMedians.crop;
    job.BrightnessGain = BrightnessMatch::GainOfMedians(firstMedian, secondMedian);
    if (BrightnessMatch::RegionalGains(ws.FirstMedians, ws.SecondMedians, job.CropRect,
                                       job.BrightnessGain, ws.Regions))
        BrightnessMatch::ScaleRegions(second, ws.Regions, ws.Compensated);
    else if (job.BrightnessGain != 1.0)
        BrightnessMatch::Scale(second, job.BrightnessGain, ws.Compensated);

    BuildMasks(first, second, job.CropRect, job.Threshold, ws.AlphaMask, ws.BetaMask);
    FindParticles(ws.AlphaMask, job.MinSize, ws.Alpha);
    FindParticles(ws.BetaMask, job.MinSize, ws.Beta);
    job.AlphaParticles = ws.Alpha;
    job.BetaParticles = ws.Beta;

    FrameCorrelator::Outcome correlation;
    if (job.Method == MeasureMethod::Correlation) {
        // The correlation judges brightness on its own: it reads the frames as they came.
        correlation = ws.Correlator.Correlate(first, SecondFramePixels(job), job.CropRect);
        // A frozen camera gives a peak a hair's breadth from no shift, in any direction.
        const bool identical = correlation.found && SameCrop(first, second, job.CropRect);
        if (identical)
            correlation.dx = correlation.dy = 0.0;
        job.Windows = static_cast<std::int32_t>(correlation.windows.size());
        job.PeakRatio = correlation.peakRatio;
        job.Matches = correlation.found ? correlation.agreeing : 0;
        job.MeanDx = correlation.found ? correlation.dx : 0.0;
        job.MeanDy = correlation.found ? correlation.dy : 0.0;
        job.Verdict =
            JudgeCorrelation(correlation.found, identical, std::hypot(job.MeanDx, job.MeanDy),
                             job.PeakRatio, correlation.agreeing, job.Windows);
    } else {
        // Bright particles leave a darker place and arrive at a brighter one: their
        // displacement runs from the beta to the alpha particles.
        const bool bright = job.Tone == ParticleTone::Bright;
        const MatchOutcome match =
            bright ? MatchParticles(ws.Beta, ws.Alpha) : MatchParticles(ws.Alpha, ws.Beta);
        if (draw && job.DrawLines != 0) {
            for (const MovementLine& line : match.Lines)
                DrawMovementArrow(job.DrawTarget, line, bright ? ws.AlphaMask : ws.BetaMask);
        }
        job.Matches = match.Matches;
        job.MeanDx = match.MeanDx;
        job.MeanDy = match.MeanDy;
        job.MatchRatio =
            match.Matches > 0
                ? MatchRatio(bright
                                 ? RunnerUpMatches(ws.Beta, ws.Alpha, match.BestDx, match.BestDy)
                                 : RunnerUpMatches(ws.Alpha, ws.Beta, match.BestDx, match.BestDy))
                : 0.0;
        job.Verdict = JudgeParticles(match.Matches, job.MatchRatio, int(ws.Alpha.size()),
                                     int(ws.Beta.size()));
        int marked = 0;
        // The second frame's ground as the brightness match left it.
        job.ToneEvidence = ToneEvidence(first, second, job.CropRect,
                                        {firstMedian, secondMedian * job.BrightnessGain}, ws.Alpha,
                                        ws.Beta, ws.AlphaMask, ws.BetaMask, &marked);
        job.OtherToneFits = OtherToneFits(job.Tone, job.ToneEvidence, marked);
    }

    const FlowVector flow =
        ComputeFlowVector(job.MeanDx, job.MeanDy, job.WidthMicrons, job.HeightMicrons, job.Azimuth,
                          job.FirstTime, job.SecondTime);
    job.Direction = flow.Direction;
    job.Velocity = flow.Velocity;
    job.AlphaCount = static_cast<std::int32_t>(ws.Alpha.size());
    job.BetaCount = static_cast<std::int32_t>(ws.Beta.size());

    // Particle pixels paint over the movement lines; the correlation's arrows go on top of
    // the difference picture.
    if (draw)
        PaintMasks(job.DrawTarget, ws.AlphaMask, job.AlphaColor, ws.BetaMask, job.BetaColor);
    if (draw && job.Method == MeasureMethod::Correlation && job.DrawLines != 0 && correlation.found)
        DrawShiftArrows(job.DrawTarget, correlation);
    job.CalcMillis = static_cast<std::int32_t>(TickCount() - start);
}
