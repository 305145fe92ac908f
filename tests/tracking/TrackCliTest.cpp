/*
 * Checks how frame pictures are read and written, and runs the command-line track program end to
 * end. The FrameImageFiles tests round-trip 5-5-5 bitmaps, convert 24-bit pictures, refuse bad
 * files and write result images through FreeImage, then read the written pixels back with the same
 * library. The TrackCli tests start the program as its own process through RunCli, parse its JSON
 * or text output and check exit codes: 0 for a finished run, 2 for bad arguments with nothing on
 * standard output, and 1 when the result image cannot be written. Several tests write the profile
 * named by OSTRANE_PROFILE, and what they write becomes the default for every later run in the
 * same test.
 */
#include "tracking/BuiltinPictures.h"
#include "tracking/FrameImageFiles.h"

#include "ProgramRun.h"
#include "TestProfile.h"

#include <FreeImage.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace {

// Runs ostrane-cli with the test's own (empty) profile. A track run takes well under a
// second: one that has not ended after half a minute hangs.
ProgramRun RunCli(const QStringList& args) {
    // The limit only catches a hang; a normal run ends far sooner, so reaching it makes the run
    // fail instead of stalling the whole suite.
    ProgramOptions options;
    options.timeoutMs = 30000;
    return RunProgram(QStringLiteral(OSTRANE_CLI_PATH), args, options);
}

// A library answer as these tests read it: true for success, else the reason in `error`.
bool Succeeded(const Result& result, QString& error) {
    // The message is copied even on success, so `error` always holds the latest answer's text and
    // a failed ASSERT can print it.
    error = result.message;
    return result.ok;
}

// Every file these tests make or expect lives in the test's scratch directory, so names such as
// "small.png" can be reused across tests.
QString Scratch(const QString& name) {
    return TestScratchDir() + QLatin1Char('/') + name;
}

// A 24-bit picture of the given size, every pixel the given colour.
bool Save24(const QString& path, int w, int h, BYTE r, BYTE g, BYTE b, FREE_IMAGE_FORMAT fif) {
    // A plain 24-bit picture of one colour; the loader must convert it, unlike the 5-5-5 bitmap
    // that SaveFrameBmp writes.
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    RGBQUAD c{};
    c.rgbRed = r;
    c.rgbGreen = g;
    c.rgbBlue = b;
    FreeImage_FillBackground(dib, &c, 0);
    // The result depends only on the save, and the bitmap is unloaded either way, so a failed save
    // leaks nothing.
    const bool ok = FreeImage_Save(fif, dib, QFile::encodeName(path).constData(), 0);
    FreeImage_Unload(dib);
    return ok;
}

} // namespace

TEST(FrameImageFiles, A555BmpIsTakenWordForWord) {
    // 320 by 240 words, the only frame size LoadFrame accepts.
    std::vector<std::uint16_t> words(320 * 240);
    std::mt19937 rng(3);
    // Masking with 0x7FFF gives any 15-bit word, so each of the three 5-bit fields takes every
    // value and a word-for-word match proves no field is lost or shifted.
    for (auto& w : words)
        w = static_cast<std::uint16_t>(rng() & 0x7FFF);
    const QString path = Scratch("frame.bmp");
    QString error;
    ASSERT_TRUE(Succeeded(FrameImageFiles::SaveFrameBmp(words, path), error)) << qPrintable(error);
    std::vector<std::uint16_t> back;
    ASSERT_TRUE(Succeeded(FrameImageFiles::LoadFrame(path, back), error)) << qPrintable(error);
    EXPECT_EQ(back, words);
}

TEST(FrameImageFiles, OtherPicturesAreConvertedTo555) {
    QString error;
    std::vector<std::uint16_t> words;
    // The same grey picture as PNG and as 24-bit BMP must give the identical frame, so the
    // conversion does not depend on the file format.
    for (const auto& [name, fif] :
         {std::pair{"grey.png", FIF_PNG}, std::pair{"grey.bmp", FIF_BMP}}) {
        ASSERT_TRUE(Save24(Scratch(name), 320, 240, 192, 192, 192, fif));
        ASSERT_TRUE(Succeeded(FrameImageFiles::LoadFrame(Scratch(name), words), error))
            << qPrintable(error);
        // A 24-bit grey of 192 in every channel must come out exactly as the built-in grey
        // picture, word for word.
        EXPECT_EQ(words, BuiltinPictures::Picture(BuiltinPictures::kGreyPicture)) << name;
    }
}

TEST(FrameImageFiles, WrongSizeUnreadableAndMissingFilesAreRefused) {
    // A readable picture of the wrong size, so the size check is reached and its message can name
    // 32 by 24.
    ASSERT_TRUE(Save24(Scratch("small.png"), 32, 24, 0, 0, 0, FIF_PNG));
    QFile garbage(Scratch("garbage.bmp"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The file starts with the bitmap signature but holds no bitmap, so it is refused as
    // unreadable rather than as a wrong format.
    garbage.write("BM this is not a bitmap at all");
    garbage.close();
    struct Case {
        const char* file;
        const char* message;
    };
    // A missing file and an unreadable one give the same message; only the wrong size is reported
    // in detail.
    const Case cases[] = {
        {"small.png", "is 32 by 24 pixels; a frame must be 320 by 240."},
        {"garbage.bmp", "Cannot read the picture"},
        {"missing.png", "Cannot read the picture"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> words;
        QString error;
        // Each refusal must say why; contains() checks part of the message, so the path in front
        // of it may vary.
        EXPECT_FALSE(Succeeded(FrameImageFiles::LoadFrame(Scratch(c.file), words), error));
        EXPECT_TRUE(error.contains(c.message)) << qPrintable(error);
    }
}

TEST(FrameImageFiles, ResultImageIsWrittenAsPngOrBmp) {
    ResultImage img;
    img.Fill(RgbColor(192, 192, 192));
    // One yellow pixel in the top-left corner of a grey image shows whether the saved rows come
    // out top-down.
    img.SetPixel(0, 0, RgbColor(255, 255, 0)); // top left: yellow
    QString error;
    // The upper-case ".BMP" checks that the extension is matched regardless of case.
    for (const char* name : {"r.png", "r.BMP"}) {
        ASSERT_TRUE(Succeeded(FrameImageFiles::SaveResultImage(img, Scratch(name)), error)) << name;
        FIBITMAP* dib = FreeImage_Load(FreeImage_GetFileType(QFile::encodeName(Scratch(name)), 0),
                                       QFile::encodeName(Scratch(name)).constData(), 0);
        ASSERT_NE(dib, nullptr);
        RGBQUAD top{}, other{};
        // Row 239 is the top row of a 240-row picture in FreeImage's bottom-up order, so this
        // reads the yellow corner.
        FreeImage_GetPixelColor(dib, 0, 239, &top); // FreeImage counts rows from the bottom
        FreeImage_GetPixelColor(dib, 5, 5, &other);
        EXPECT_EQ(top.rgbRed, 255);
        EXPECT_EQ(top.rgbGreen, 255);
        EXPECT_EQ(top.rgbBlue, 0);
        EXPECT_EQ(other.rgbRed, 192);
        FreeImage_Unload(dib);
    }
    // Only .png and .bmp are written: a .jpg is refused, just as an unwritable directory is.
    EXPECT_FALSE(Succeeded(FrameImageFiles::SaveResultImage(img, Scratch("r.jpg")), error));
    EXPECT_FALSE(
        Succeeded(FrameImageFiles::SaveResultImage(img, Scratch("no/such/dir/r.png")), error));
    // Only the last failure, the missing directory, is checked for its message, because `error`
    // holds just the latest answer.
    EXPECT_TRUE(error.contains("Cannot write the picture")) << qPrintable(error);
}

TEST(TrackCli, TestPicturesGiveTheFlowStraightDown) {
    // test1 and test2 are the built-in pictures, not files.
    const ProgramRun run = RunCli({"track", "test1", "test2", "--json"});
    ASSERT_TRUE(ExitedWith(run, 0));
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o["matches"].toInt(), 8);
    EXPECT_EQ(o["alphaCount"].toInt(), 8);
    EXPECT_EQ(o["betaCount"].toInt(), 8);
    // The pictures move every particle straight down: the result is known exactly.
    EXPECT_EQ(o["meanDx"].toDouble(), 0.0);
    // 17.25 pixels down, with no sideways part, reads as a direction of 180 degrees.
    EXPECT_EQ(o["meanDy"].toDouble(), 17.25);
    EXPECT_EQ(o["direction"].toDouble(), 180.0);
    // The 17.25 pixels cover 17.25 × 1600 / 240 = 115 micrometres of the 1600-micrometre-high
    // view, taken 0.5 s apart, which gives 230.
    EXPECT_DOUBLE_EQ(o["velocity"].toDouble(), 17.25 * 1600.0 / 240 / 0.5);
    // The first alpha particle's rectangle and its matched beta one: the same left and right, with
    // top and bottom moved down by 17 pixels each.
    EXPECT_EQ(o["alpha"].toArray()[0].toArray(), QJsonArray({33, 35, 42, 48}));
    EXPECT_EQ(o["beta"].toArray()[0].toArray(), QJsonArray({33, 52, 42, 65}));
}

TEST(TrackCli, OptionsChangeTheCalculation) {
    auto json = [](const QStringList& extra) {
        const ProgramRun run = RunCli(QStringList{"track", "test1", "test2", "--json"} + extra);
        EXPECT_TRUE(ExitedWith(run, 0));
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    };
    // Each later run changes one option against this default run, so each effect is seen alone.
    const double base = json({})["velocity"].toDouble();
    // Twice the time between frames halves the velocity.
    EXPECT_NEAR(json({"--delay-ms", "1000"})["velocity"].toDouble(), base / 2, 1e-9);
    // Twice the view's height doubles the micrometres per pixel, and so the velocity.
    EXPECT_NEAR(json({"--height", "3200"})["velocity"].toDouble(), base * 2, 1e-9);
    // An azimuth of 270 turns the 180-degree flow to a direction of 90.
    EXPECT_NEAR(json({"--azimuth", "270"})["direction"].toDouble(), 90.0, 1e-9);
    // A minimum size of 200 leaves only 2 of the 8 particles.
    EXPECT_EQ(json({"--min-size", "200"})["alphaCount"].toInt(), 2);
    // A threshold this high finds no particles at all.
    EXPECT_EQ(json({"--threshold", "32768"})["alphaCount"].toInt(), 0);
    // The left half of the frame keeps 5 of the 8 matches.
    EXPECT_EQ(json({"--crop", "0,0,160,240"})["matches"].toInt(), 5);

    // Defaults come from the profile.
    QFile profile(qEnvironmentVariable("OSTRANE_PROFILE"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("[Metrics]\nMinSize=200\n[Borescope]\nHeight=3200.00\n");
    profile.close();
    const QJsonObject fromProfile = json({});
    // With no option given, the profile's MinSize=200 takes effect, just as --min-size 200 did
    // above.
    EXPECT_EQ(fromProfile["alphaCount"].toInt(), 2);

    // Readable lines and the result image.
    const ProgramRun text = RunCli({"track", "test1", "test2", "--min-size", "5", "--image",
                                    Scratch("result.png"), "--no-lines"});
    // The profile's MinSize=200 still applies, so it is the explicit --min-size 5 that brings the
    // count back to 8; --no-lines only changes the image.
    EXPECT_TRUE(ExitedWith(text, 0));
    EXPECT_TRUE(text.out.contains("Matches: 8")) << qPrintable(text.out);
    EXPECT_TRUE(text.out.contains("Direction: 180.00 degrees")) << qPrintable(text.out);
    EXPECT_TRUE(QFile::exists(Scratch("result.png")));
}

// The verdict on the pair, with the figures it was taken on: a moved pair is resolved by
// either method; a frozen camera (the same picture twice) is below resolution, with no shift.
TEST(TrackCli, VerdictAndQualityFigures) {
    const auto json = [](const QStringList& args) {
        const ProgramRun run = RunCli(QStringList{"track"} + args + QStringList{"--json"});
        EXPECT_TRUE(ExitedWith(run, 0)) << qPrintable(run.err);
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    };
    // test1 then test2 is a real move, which the default particle method resolves.
    const QJsonObject moved = json({"test1", "test2"});
    EXPECT_EQ(moved["belowResolution"], QJsonValue(false));
    EXPECT_EQ(moved["quality"]["verdict"].toString(), "resolved");
    EXPECT_EQ(moved["quality"]["matches"].toInt(), 8);
    // The match ratio is checked only against a lower bound, not an exact value.
    EXPECT_GE(moved["quality"]["matchRatio"].toDouble(), 1.5);
    struct Case {
        QStringList args;
        QString verdict;
    };
    // The same picture twice, once with each method, must give no shift.
    for (const Case& c : {Case{{"test1", "test1", "--method", "correlation"}, "no shift"},
                          Case{{"test2", "test2"}, "no shift"}}) {
        const QJsonObject o = json(c.args);
        EXPECT_EQ(o["belowResolution"], QJsonValue(true)) << qPrintable(c.args.join(' '));
        EXPECT_EQ(o["quality"]["verdict"].toString(), c.verdict);
        // With no shift, the shift, and the velocity derived from it, are exactly 0.
        EXPECT_EQ(o["quality"]["shiftPixels"].toDouble(), 0.0);
        EXPECT_EQ(o["velocity"].toDouble(), 0.0);
    }
    const QJsonObject correlation = json({"test1", "test2", "--method", "correlation"});
    EXPECT_EQ(correlation["quality"]["verdict"].toString(), "resolved");
    // The correlation works on 12 windows of the frame, a count this test fixes.
    EXPECT_EQ(correlation["quality"]["windows"].toInt(), 12);
    const ProgramRun text = RunCli({"track", "test1", "test1"});
    // Without --json, the verdict is printed as a readable line.
    EXPECT_TRUE(text.out.contains("Below resolution: no shift")) << qPrintable(text.out);
}

// The measuring method and the particles' tone from the command line (and the profile): the
// JSON names the method; the dark blobs read as bright particles run backwards.
TEST(TrackCli, MethodAndParticleTone) {
    auto run = [](const QStringList& extra) {
        return RunCli(QStringList{"track", "test1", "test2", "--json"} + extra);
    };
    const auto json = [](const ProgramRun& r) {
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    };
    const ProgramRun correlation = run({"--method", "correlation"});
    ASSERT_TRUE(ExitedWith(correlation, 0));
    const QJsonObject c = json(correlation);
    EXPECT_EQ(c["method"].toString(), "correlation");
    EXPECT_NEAR(c["meanDx"].toDouble(), 0.0, 0.05);
    // The correlation measures close to the 17 pixels the particle rectangles moved, so it is
    // compared within 0.05 rather than exactly; the particle method gives the exact 17.25.
    EXPECT_NEAR(c["meanDy"].toDouble(), 17.0, 0.05);
    EXPECT_EQ(c["windows"].toInt(), 12);
    EXPECT_GE(c["peakRatio"].toDouble(), 1.5);
    EXPECT_EQ(json(run({}))["method"].toString(), "particles");
    const QJsonObject bright = json(run({"--particles", "bright"}));
    // Reading the dark blobs as bright particles reverses the shift: -17.25 pixels and a direction
    // of 0 degrees.
    EXPECT_EQ(bright["meanDy"].toDouble(), -17.25);
    EXPECT_EQ(bright["direction"].toDouble(), 0.0);
    EXPECT_EQ(json(run({"--particles", "dark"}))["meanDy"].toDouble(), 17.25);
    // The pair itself says which tone its particles have.
    EXPECT_EQ(bright["quality"]["otherToneFits"], QJsonValue(true));
    EXPECT_GT(bright["quality"]["toneEvidence"].toDouble(), 0.3); // dark blobs
    const QJsonObject dark = json(run({}));
    // With the default dark tone, which fits, the other tone is not reported.
    EXPECT_EQ(dark["quality"]["otherToneFits"], QJsonValue(false));
    EXPECT_TRUE(RunCli(QStringList{"track", "test1", "test2", "--particles", "bright"})
                    .out.contains("Tone hint: the particles look dark (--particles dark)"));
    // An unknown method, an unknown tone and a missing value are all usage errors; the message
    // must name the option that caused it.
    for (const QStringList& bad : {QStringList{"--method", "fourier"},
                                   QStringList{"--particles", "grey"}, QStringList{"--method"}}) {
        const ProgramRun r = run(bad);
        EXPECT_TRUE(ExitedWith(r, 2)) << qPrintable(bad.join(' '));
        EXPECT_TRUE(r.err.contains(bad[0])) << qPrintable(r.err);
    }

    QFile profile(qEnvironmentVariable("OSTRANE_PROFILE"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The profile's method becomes the default, and --method on the command line overrides it.
    profile.write("[Metrics]\nMethod=correlation\n");
    profile.close();
    EXPECT_EQ(json(run({}))["method"].toString(), "correlation");
    EXPECT_EQ(json(run({"--method", "particles"}))["method"].toString(), "particles");
}

TEST(TrackCli, PicturesFromFilesAndBadInput) {
    QString error;
    // The built-in second picture is saved as a file, so that a file and a built-in picture can be
    // paired in one run.
    ASSERT_TRUE(Succeeded(
        FrameImageFiles::SaveFrameBmp(BuiltinPictures::Picture(BuiltinPictures::kTestPicture2),
                                      Scratch("second.bmp")),
        error));
    const ProgramRun files = RunCli({"track", "test1", Scratch("second.bmp"), "--json"});
    EXPECT_TRUE(ExitedWith(files, 0));
    EXPECT_TRUE(files.out.contains("\"matches\": 8")) << qPrintable(files.out);

    ASSERT_TRUE(Save24(Scratch("small.png"), 32, 24, 0, 0, 0, FIF_PNG));
    struct Case {
        QStringList args;
        const char* message;
    };
    // Each case is a usage error: exit code 2, and only the error stream is written.
    const Case cases[] = {
        {{"track", "test1", Scratch("small.png")},
         "is 32 by 24 pixels; a frame must be 320 by 240."},
        {{"track", Scratch("missing.bmp"), "test2"}, "Cannot read the picture"},
        {{"track", "test1"}, "two pictures expected"},
        {{"track", "test1", "test2", "--delay-ms", "0"}, "a time of 1 ms or more"},
        {{"track", "test1", "test2", "--azimuth", "-5"}, "degrees from 0 to below 360"},
        {{"track", "test1", "test2", "--crop", "10,10,5,20"}, "L,T,R,B within 0,0,320,240"},
        {{"track", "test1", "test2", "--crop", "0,0,321,240"}, "L,T,R,B within 0,0,320,240"},
        {{"track", "test1", "test2", "--crop", "1,2,3"}, "L,T,R,B within 0,0,320,240"},
        {{"track", "test1", "test2", "--image", Scratch("out.gif")}, "a .png or .bmp file"},
        {{"track", "test1", "test2", "--threshold"}, "needs a value"},
        {{"track", "test1", "test2", "--fast"}, "unknown option --fast"},
        {{"track", "test1", "test2", "--width", "wide"}, "micrometres above 0 up to 9999"},
        {{"track", "test1", "test2", "--height", "0"}, "micrometres above 0 up to 9999"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunCli(c.args);
        EXPECT_TRUE(ExitedWith(run, 2));
        EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty());
    }
    // A valid command whose image cannot be written fails with exit code 1, not the usage code 2.
    const ProgramRun unwritable =
        RunCli({"track", "test1", "test2", "--image", Scratch("no/such/dir/out.png")});
    EXPECT_TRUE(ExitedWith(unwritable, 1));
    EXPECT_TRUE(unwritable.err.contains("Cannot write the picture")) << qPrintable(unwritable.err);
}
