// The frame format, the packed bitmaps of the stand-in libraries, the conversion to 5-5-5 and
// the synthetic borescope scene.
#include "devices/BorescopeScene.h"
#include "devices/IniFile.h"
#include "devices/PackedDib.h"
#include "framework/Profile.h"
#include "video/ProPreviewThread.h"
#include "video/VidFrame.h"
#include "video/VideoSettings.h"

#include "TestProfile.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

namespace {
// Builds a top-down, row-major grey picture whose level is (x + 3y) mod 256, so levels wrap
// instead of saturating: pixel (1, 0) is 1, and the last pixel of a 322 x 7 picture, (321, 6), is
// (321 + 18) mod 256 = 83.
std::vector<std::uint8_t> GreyRamp(int width, int height) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>((x + 3 * y) % 256);
    return grey;
}
} // namespace

// Palette sizes follow 4-byte entries: 1024 bytes for 256 entries and 64 for 16. The 16-bit 64k
// setting instead carries 12 bytes of three 4-byte masks with compression 3, the bitmap bit-field
// layout.
TEST(VidFrame, ColourSettingsGiveTheirLayout) {
    struct Case {
        int setting, bits;
        std::size_t colorBytes;
        std::uint32_t compression;
    } cases[] = {
        {PackedDib::Grey256, 8, 1024, 0},  {PackedDib::Grey16, 4, 64, 0},
        {PackedDib::Color256, 8, 1024, 0}, {PackedDib::Color32k, 16, 0, 0},
        {PackedDib::Color64k, 16, 12, 3},  {PackedDib::Color16M, 24, 0, 0},
        {PackedDib::Color32bit, 32, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        auto frame =
            VidFrame::FromPackedDib(PackedDib::FromGrey(GreyRamp(322, 7), 322, 7, c.setting));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->BitsPerPixel(), c.bits);
        EXPECT_EQ(frame->Header().compression, c.compression);
        EXPECT_EQ(frame->HeaderBytes().size(), 40u);
        EXPECT_EQ(frame->ColorBytes().size(), c.colorBytes);
        // The pixel block is the padded row stride of a 322-pixel row at each depth, times 7 rows.
        EXPECT_EQ(frame->PixelBytes().size(), PackedDib::RowStride(322, c.bits) * 7);
        EXPECT_EQ(frame->Header().xPelsPerMeter, 5905);
        // Every setting shows the same grey picture again (to its depth).
        int w = 0, h = 0;
        // Pixel 1 of the result is expected to hold level 1, so ToRgb32 returns rows top-down
        // whatever the bitmap's own row order. The tolerance of 20 absorbs the levels lost at low
        // depths, such as 16 grey steps.
        const auto rgb = PackedDib::ToRgb32(frame->Bytes(), w, h);
        ASSERT_EQ(rgb.size(), 322u * 7u);
        const std::uint32_t topLeftBlue = rgb[1] & 0xFF, lastBlue = rgb.back() & 0xFF;
        EXPECT_NEAR(int(topLeftBlue), 1, 20);
        EXPECT_NEAR(int(lastBlue), (321 + 18) % 256, 20);
    }
    // A setting outside the known ones yields an empty block, not a bitmap.
    EXPECT_TRUE(PackedDib::FromGrey(GreyRamp(4, 4), 4, 4, 6).empty()); // no colour setting 6
}

// The frame comes from a Color32k bitmap of 320 x 240. 153600 bytes is 320 * 240 pixels of 2
// bytes, read as 76800 words.
TEST(VidFrame, TrackingFrameWordsRunBottomUp) {
    std::vector<std::uint8_t> grey(320 * 240, 0);
    grey[0] = 255;             // top-left
    grey[239 * 320 + 5] = 128; // bottom row, column 5
    auto frame =
        VidFrame::FromPackedDib(PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k), 77);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsTrackingFormat());
    EXPECT_EQ(frame->Stamp(), 77u);
    EXPECT_EQ(frame->PixelBytes().size(), 153600u);
    const auto words = frame->PixelWords();
    ASSERT_EQ(words.size(), 76800u);
    // Word 76480 lies in row 239 - 239 = 0, column 0, which is the top-left pixel. Grey 255 gives
    // all three 5-bit channels 31, so the word is 0x7FFF.
    EXPECT_EQ(words[239 * 320], 0x7FFF); // word i: column i % 320 of row 239 - i / 320
    // Word 5 is row 239 - 0 = 239, column 5, which is where level 128 was placed.
    EXPECT_EQ(words[5], PackedDib::Grey555(128));
}

// Each patch changes one byte of the 40-byte little-endian header. Offset 0 is the header size,
// bytes 7 and 11 are the high bytes of width and height, 14 is the bit count, and 16 is the
// compression.
TEST(VidFrame, RejectsBlocksThatAreNoBitmap) {
    const auto good = PackedDib::FromGrey(GreyRamp(8, 8), 8, 8, PackedDib::Color32k);
    auto patched = [&](std::size_t at, std::uint8_t value) {
        auto block = good;
        block[at] = value;
        return block;
    };
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 39), // header cut short
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),    // pixels cut short
        patched(0, 41),                                             // header size
        patched(7, 0x80),                                           // negative width
        patched(11, 0x80),                                          // top-down height
        patched(14, 12),                                            // 12 bits per pixel
        patched(16, 1),                                             // run-length compression
    };
    // The index in the message tells which bad block was accepted.
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(VidFrame::FromPackedDib(bad[i])) << i;
}

TEST(VidFrame, ImageSizeStaysWithinThePixelRows) {
    auto frame =
        VidFrame::FromPackedDib(PackedDib::FromGrey(GreyRamp(16, 16), 16, 16, PackedDib::Color32k));
    // Asked for kTrackingPixelBytes, the header records only the 512 bytes a 16 x 16 picture at 2
    // bytes a pixel holds.
    frame->SetImageSize(VidFrame::kTrackingPixelBytes);
    EXPECT_EQ(frame->Header().sizeImage, 512u);
    EXPECT_EQ(frame->PixelBytes().size(), 512u);
}

TEST(ConvertTo555, KeepsThePictureOfEveryDepth) {
    const auto grey = GreyRamp(320, 240);
    const int settings[] = {PackedDib::Color16M, PackedDib::Color32bit, PackedDib::Grey256,
                            PackedDib::Color64k, PackedDib::Color32k};
    for (int setting : settings) {
        SCOPED_TRACE(setting);
        FrameHandle frame = ConvertTo555(PackedDib::FromGrey(grey, 320, 240, setting));
        ASSERT_TRUE(frame);
        frame->SetImageSize(VidFrame::kTrackingPixelBytes);
        EXPECT_TRUE(frame->IsTrackingFormat());
        const auto words = frame->PixelWords();
        for (int y : {0, 100, 239})
            for (int x : {0, 77, 319}) {
                // The row is flipped with 239 - y because the words run bottom-up. For example,
                // (77, 100) has grey (77 + 300) mod 256 = 121, which gives blue 121 >> 3 = 15.
                const std::uint16_t w = words[static_cast<std::size_t>(239 - y) * 320 + x];
                EXPECT_EQ(w & 0x1F, grey[static_cast<std::size_t>(y) * 320 + x] >> 3)
                    << x << "," << y;
                // Red must equal blue, so the grey survives the conversion as grey and not as a
                // tint.
                EXPECT_EQ(w & 0x1F, (w >> 10) & 0x1F);
            }
    }
    // 30 bytes are fewer than a 40-byte header, so no frame is made.
    EXPECT_FALSE(ConvertTo555(std::vector<std::uint8_t>(30, 0)));
}

TEST(IniFile, UpdatesKeysAndKeepsTheRest) {
    const QString path = QDir(TestScratchDir()).filePath("x.ini");
    {
        std::ofstream out(path.toStdString());
        // The input uses CRLF line ends, a comment line, and sections before and after the one
        // edited, so the test covers that content left around the change is kept.
        out << "; note\r\n[Other]\r\nA=1\r\n\r\n[DEFAULT]\r\nhue=5\r\n\r\n[Last]\r\nB=2\r\n";
    }
    IniFile ini;
    ASSERT_TRUE(ini.Load(path.toStdString()));
    // The lookup finds [DEFAULT] and hue from "default" and "Hue", so section and key names match
    // regardless of case.
    EXPECT_EQ(ini.Get("default", "Hue").value_or(""), "5");
    ini.Set("DEFAULT", "Hue", "7");
    // This covers three kinds of change: replacing an existing key, adding a key to an existing
    // section, and below, creating a new section.
    ini.Set("DEFAULT", "Gamma", "1.00");
    ini.Set("New", "C", "3");
    ASSERT_TRUE(ini.Save(path.toStdString()));
    IniFile again;
    ASSERT_TRUE(again.Load(path.toStdString()));
    EXPECT_EQ(again.Get("DEFAULT", "Hue").value_or(""), "7");
    EXPECT_EQ(again.Get("DEFAULT", "Gamma").value_or(""), "1.00");
    EXPECT_EQ(again.Get("Other", "A").value_or(""), "1");
    EXPECT_EQ(again.Get("Last", "B").value_or(""), "2");
    EXPECT_EQ(again.Get("New", "C").value_or(""), "3");
    // A key set in one section does not appear in another.
    EXPECT_FALSE(again.Get("Last", "Gamma"));
}

TEST(BorescopeScene, SettingsComeFromTheProfile) {
    // On an untouched profile these are the values read.
    SceneSettings s = ReadSimulatorSettings();
    EXPECT_DOUBLE_EQ(s.flowSpeed, 50.0);
    EXPECT_DOUBLE_EQ(s.flowDirection, 120.0);
    EXPECT_EQ(s.particles, 40);
    EXPECT_EQ(s.noise, 2);
    EXPECT_TRUE(s.signalPresent);
    EXPECT_DOUBLE_EQ(s.widthMicrons, 2100.0);

    Profile::WriteString("Simulator", "FlowSpeed", "12.50");
    Profile::WriteString("Simulator", "FlowDirection", "north");
    Profile::WriteInt("Simulator", "SignalPresent", 0);
    Profile::WriteString("Borescope", "Width", "wide");
    Profile::WriteString("Borescope", "Height", "1200.00");
    s = ReadSimulatorSettings();
    EXPECT_DOUBLE_EQ(s.flowSpeed, 12.5);
    // Text that does not parse as a number leaves the default in place instead of reading as 0.
    EXPECT_DOUBLE_EQ(s.flowDirection, 120.0); // not a number: the default
    EXPECT_FALSE(s.signalPresent);
    EXPECT_DOUBLE_EQ(s.widthMicrons, 2100.0); // a size of 0 would mean infinite speed
    EXPECT_DOUBLE_EQ(s.heightMicrons, 1200.0);
}

// The compass simulator's turning, stored by whoever starts it: on while a time is stored.
TEST(BorescopeScene, TurningComesFromTheProfile) {
    EXPECT_FALSE(ReadSimulatorSettings().turning.on);
    // The fields are on, heading, degrees per second and a stored time in milliseconds.
    StoreSimulatedTurning({true, 45.0, 0.5, 1700000000123});
    SimulatedTurning t = ReadSimulatorSettings().turning;
    EXPECT_TRUE(t.on);
    EXPECT_DOUBLE_EQ(t.heading, 45.0);
    EXPECT_DOUBLE_EQ(t.degreesPerSecond, 0.5);
    EXPECT_EQ(t.epochMs, 1700000000123);
    ClearSimulatedTurning();
    EXPECT_FALSE(ReadSimulatorSettings().turning.on);
    // A stored time that is not a number reads as turning off.
    Profile::WriteString("Simulator", "CompassEpoch", "yesterday");
    EXPECT_FALSE(ReadSimulatorSettings().turning.on);
}

// A turning borescope: the flow in the picture turns against the heading, so that the
// picture's direction plus the heading (what a measurement gives) stays the true flow.
TEST(BorescopeScene, FlowHoldsItsTrueDirectionWhileTheBorescopeTurns) {
    // The heading starts at 45 and turns 30 degrees a second, and the expected heading is taken at
    // epoch + tick - 5000. Ticks 5000, 6000 and 11000 give 45, 75 and 225. The picture direction
    // is then 200 minus the heading, wrapped: 155, 125 and 200 - 225 + 360 = 335.
    const std::int64_t epoch = 1700000000000;
    SceneSettings settings;
    settings.flowDirection = 200.0;
    settings.turning = {true, 45.0, 30.0, epoch};
    BorescopeScene scene(settings);
    std::vector<std::uint8_t> grey;
    const struct {
        std::uint32_t tick;
        double heading, picture;
    } steps[] = {{5000, 45.0, 155.0}, {6000, 75.0, 125.0}, {11000, 225.0, 335.0}};
    for (const auto& step : steps) {
        scene.Capture(step.tick, epoch, 32, 24, grey);
        EXPECT_NEAR(settings.turning.HeadingAt(epoch + step.tick - 5000), step.heading, 1e-9);
        EXPECT_NEAR(scene.PictureDirection(), step.picture, 1e-9) << step.tick;
        // Drift is scaled per axis by 2100/320 and 1600/240, and Y is negated because picture rows
        // grow downward. atan2(x, -y) then gives a compass angle clockwise from up. At tick 11000
        // it gives -25 degrees.
        const double measured =
            std::atan2(scene.DriftX() * 2100.0 / 320.0, -scene.DriftY() * 1600.0 / 240.0) * 180.0 /
            std::numbers::pi;
        // Adding 720 keeps the fmod argument positive, since atan2 can be negative: -25 + 225 +
        // 720 = 920, and 920 mod 360 = 200.
        EXPECT_NEAR(std::fmod(measured + step.heading + 720.0, 360.0), 200.0, 1e-6);
    }
    // Without turning the flow's direction is the picture's.
    settings.turning.on = false;
    BorescopeScene fixed(settings);
    fixed.Capture(5000, epoch, 32, 24, grey);
    fixed.Capture(9000, epoch, 32, 24, grey);
    // With turning off, the picture direction stays at the set 200 across captures.
    EXPECT_DOUBLE_EQ(fixed.PictureDirection(), 200.0);
}

namespace {
// The centroid of a region, in pixel coordinates.
struct Blob {
    double x, y;
};

// The pixels a difference-and-threshold detection marks between two 5-5-5 pictures, grouped
// into 4-connected regions of at least `minSize` pixels. `sign` +1: the second picture grew
// darker (first minus second above the threshold), -1: brighter.
std::vector<Blob> Regions(const std::vector<std::uint8_t>& first,
                          const std::vector<std::uint8_t>& second, int sign, int minSize) {
    const int w = 320, h = 240;
    std::vector<std::uint8_t> mask(w * h, 0);
    for (int i = 0; i < w * h; ++i) {
        // The difference is taken on the packed 5-5-5 words and cast to a signed 16-bit value
        // before comparing with ±500.
        const auto d =
            static_cast<std::int16_t>(PackedDib::Grey555(first[i]) - PackedDib::Grey555(second[i]));
        mask[i] = sign > 0 ? d > 500 : d < -500;
    }
    std::vector<Blob> blobs;
    std::vector<int> stack;
    // This is a flood fill with an explicit stack. Clearing a pixel's mask entry when it is pushed
    // ensures each pixel is counted once and is never a seed again.
    for (int start = 0; start < w * h; ++start) {
        if (!mask[start])
            continue;
        double sx = 0, sy = 0;
        int n = 0;
        stack = {start};
        mask[start] = 0;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            sx += p % w;
            sy += p / w;
            ++n;
            const int x = p % w, y = p / w;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : next)
                if (q[0] >= 0 && q[0] < w && q[1] >= 0 && q[1] < h && mask[q[1] * w + q[0]]) {
                    mask[q[1] * w + q[0]] = 0;
                    stack.push_back(q[1] * w + q[0]);
                }
        }
        // Regions below minSize are dropped, so isolated specks from noise are not counted.
        if (n >= minSize)
            blobs.push_back({sx / n, sy / n});
    }
    return blobs;
}
} // namespace

// Two pictures dt apart, read as the tracking run reads them: the displacement that carries
// most regions that grew brighter onto regions that grew darker is the flow times dt.
TEST(BorescopeScene, APairOfPicturesShowsTheSetFlow) {
    struct Case {
        double speed, direction;
    } cases[] = {{50, 120}, {80, 0}, {40, 270}, {60, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        SceneSettings s;
        s.seed = 17;
        s.flowSpeed = c.speed;
        s.flowDirection = c.direction;
        BorescopeScene scene(s);
        std::vector<std::uint8_t> first, second;
        scene.Capture(1000, 320, 240, first);
        scene.Capture(3000, 320, 240, second);
        const double pi = std::acos(-1.0);
        // These are the expected displacements in pixels over the 2 seconds between captures. For
        // speed 50 at 120 degrees: 50 * sin 120 * 2 * 320 / 2100 ≈ 13.2, and -50 * cos 120 * 2 *
        // 240 / 1600 = 7.5.
        const double ex = c.speed * std::sin(c.direction * pi / 180) * 2 * 320 / 2100;
        const double ey = -c.speed * std::cos(c.direction * pi / 180) * 2 * 240 / 1600;
        // Doubling DriftX and DriftY matches the 2-second displacement.
        EXPECT_NEAR(scene.DriftX() * 2, ex, 1e-9);
        EXPECT_NEAR(scene.DriftY() * 2, ey, 1e-9);

        const auto alpha = Regions(first, second, -1, 5);
        const auto beta = Regions(first, second, +1, 5);
        // Sensor noise alone must not make regions of that size: about one per particle.
        EXPECT_GE(alpha.size(), 20u);
        EXPECT_LE(alpha.size(), 60u);
        EXPECT_LE(beta.size(), 60u);
        // Every pair of regions votes for its rounded offset. The true displacement gathers many
        // votes, while chance pairings scatter.
        std::map<std::pair<int, int>, int> votes;
        for (const Blob& a : alpha)
            for (const Blob& b : beta)
                ++votes[{static_cast<int>(std::lround(b.x - a.x)),
                         static_cast<int>(std::lround(b.y - a.y))}];
        // The best displacement, counting its neighbours (jitter spreads it over a pixel).
        std::pair<int, int> best{0, 0};
        int bestCount = -1;
        // Each offset is scored with its 3 x 3 neighbourhood. The strict comparison keeps the
        // first offset, in map order, on a tie.
        for (const auto& [d, n] : votes) {
            int count = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    auto it = votes.find({d.first + dx, d.second + dy});
                    count += it == votes.end() ? 0 : it->second;
                }
            if (count > bestCount)
                best = d, bestCount = count;
        }
        EXPECT_NEAR(best.first, ex, 1.5);
        EXPECT_NEAR(best.second, ey, 1.5);
        // At least 15 region pairs must agree, so a chance peak does not pass.
        EXPECT_GE(bestCount, 15);
    }
}

TEST(BorescopeScene, TheSameSeedGivesTheSamePictures) {
    SceneSettings s;
    s.seed = 5;
    BorescopeScene a(s), b(s);
    std::vector<std::uint8_t> pa, pb;
    // Two scenes from seed 5, captured at the same ticks, give identical bytes at every capture.
    for (std::uint32_t t : {0u, 40u, 4000u}) {
        a.Capture(t, 160, 120, pa);
        b.Capture(t, 160, 120, pb);
        EXPECT_EQ(pa, pb);
    }
    // The capture fills one grey byte per pixel at the requested size.
    EXPECT_EQ(pa.size(), 160u * 120u);
}

TEST(BorescopeScene, ParticlesKeepComingInAfterAllHaveLeft) {
    SceneSettings s;
    s.seed = 9;
    s.flowSpeed = 500; // crosses the picture in a few seconds
    s.noise = 0;
    BorescopeScene scene(s);
    std::vector<std::uint8_t> first, later;
    scene.Capture(0, 320, 240, first);
    // Thirteen captures run from 0 to 60 s in 5 s steps, long enough at this speed for the first
    // particles to leave.
    for (std::uint32_t t = 0; t <= 60000; t += 5000)
        scene.Capture(t, 320, 240, later);
    // Still about as many dark and bright spots as at the start.
    auto spots = [](const std::vector<std::uint8_t>& p) {
        int n = 0;
        for (auto v : p)
            n += v < 60 || v > 220;
        return n;
    };
    // The count after a minute must stay above a third of the starting count, which is itself
    // above 100.
    EXPECT_GT(spots(later), spots(first) / 3);
    EXPECT_GT(spots(first), 100);
}
