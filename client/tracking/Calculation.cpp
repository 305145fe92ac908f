#include "tracking/Calculation.h"

#include "framework/Ticks.h"
#include "tracking/ParticleMatching.h"

#include <algorithm>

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

void PaintMask(ResultImage& image, const ParticleMask& mask, ColorRef color) {
    for (int x = 0; x < kFrameWidth; ++x)
        for (int y = 0; y < kFrameHeight; ++y)
            if (mask.Get(x, y))
                image.SetPixel(x, y, color);
}

} // namespace

FramePixels FirstFramePixels(const CalcThreadData& job) {
    return PixelsOf(job, job.FirstFrame);
}

FramePixels SecondFramePixels(const CalcThreadData& job) {
    return PixelsOf(job, job.SecondFrame);
}

void RunCalculation(CalcThreadData& job, std::uint32_t minSize, CalcWorkspace& ws) {
    const std::uint32_t start = TickCount();
    job.DrawTarget.Fill(kGrey);
    job.DrawTarget.FillRect(job.CropRect, kBlack);

    BuildMasks(FirstFramePixels(job), SecondFramePixels(job), job.CropRect, job.Threshold,
               ws.AlphaMask, ws.BetaMask);
    FindParticles(ws.AlphaMask, minSize, ws.Alpha);
    FindParticles(ws.BetaMask, minSize, ws.Beta);
    job.AlphaParticles = ws.Alpha;
    job.BetaParticles = ws.Beta;

    const MatchOutcome match = MatchParticles(ws.Alpha, ws.Beta);
    if (job.DrawLines != 0) {
        for (const MovementLine& line : match.Lines)
            job.DrawTarget.DrawLine(line.x1, line.y1, line.x2, line.y2, kYellow);
    }
    job.Matches = match.Matches;
    job.MeanDx = match.MeanDx;
    job.MeanDy = match.MeanDy;

    const FlowVector flow =
        ComputeFlowVector(job.MeanDx, job.MeanDy, job.WidthMicrons, job.HeightMicrons, job.Azimuth,
                          job.FirstTime, job.SecondTime);
    job.Direction = flow.Direction;
    job.Velocity = flow.Velocity;
    job.AlphaCount = static_cast<std::int32_t>(ws.Alpha.size());
    job.BetaCount = static_cast<std::int32_t>(ws.Beta.size());

    // Particle pixels paint over the movement lines.
    PaintMask(job.DrawTarget, ws.AlphaMask, job.AlphaColor);
    PaintMask(job.DrawTarget, ws.BetaMask, job.BetaColor);
    job.CalcMillis = static_cast<std::int32_t>(TickCount() - start);
}
