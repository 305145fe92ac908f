#include "tracking/Calculation.h"

#include "framework/Ticks.h"
#include "tracking/BuiltinPictures.h"
#include "tracking/ParticleMatching.h"

#include <algorithm>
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
// eight pixels at a time: most of a frame holds no particle.
void PaintMasks(ResultImage& image, const ParticleMask& alpha, ColorRef alphaColor,
                const ParticleMask& beta, ColorRef betaColor) {
    for (int y = 0; y < kFrameHeight; ++y) {
        const std::uint8_t* a = alpha.Row(y);
        const std::uint8_t* b = beta.Row(y);
        for (int x = 0; x < kFrameWidth; x += 8) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a + x, sizeof wa);
            std::memcpy(&wb, b + x, sizeof wb);
            if ((wa | wb) == 0)
                continue;
            for (int i = x; i < x + 8; ++i) {
                if (a[i])
                    image.SetPixel(i, y, alphaColor);
                else if (b[i])
                    image.SetPixel(i, y, betaColor);
            }
        }
    }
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
    job.DrawTarget.FillFramed(job.CropRect, kBlack, kGrey);

    BuildMasks(FirstFramePixels(job), SecondFramePixels(job), job.CropRect, job.Threshold,
               ws.AlphaMask, ws.BetaMask);
    FindParticles(ws.AlphaMask, job.MinSize, ws.Alpha);
    FindParticles(ws.BetaMask, job.MinSize, ws.Beta);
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
    PaintMasks(job.DrawTarget, ws.AlphaMask, job.AlphaColor, ws.BetaMask, job.BetaColor);
    job.CalcMillis = static_cast<std::int32_t>(TickCount() - start);
}
