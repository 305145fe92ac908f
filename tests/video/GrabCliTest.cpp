// ostrane-cli grab: each card delivers the tracking run's frames, a video frame apart.
#include "framework/Profile.h"

#include "ProgramRun.h"
#include "TestProfile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

ProgramRun Grab(const QStringList& args) {
    ProgramOptions options;
    options.workDir = TestScratchDir(); // "mrt.ini" and the log go there
    return RunProgram(QStringLiteral(OSTRANE_CLI_PATH), QStringList{"grab"} + args, options);
}
} // namespace

TEST(GrabCli, EveryCardDeliversTrackingFramesAVideoFrameApart) {
    for (int card : {0, 1, 2}) {
        SCOPED_TRACE(card);
        const ProgramRun run = Grab({"--card", QString::number(card), "--frames", "12"});
        ASSERT_TRUE(ExitedWith(run, 0));
        const QRegularExpression line(
            R"(^frame (\d+): stamp (\d+) ms.*, 320 x 240, 16 bits, 153600 bytes of pixels$)",
            QRegularExpression::MultilineOption);
        std::vector<std::uint32_t> stamps;
        for (auto it = line.globalMatch(run.out); it.hasNext();)
            stamps.push_back(it.next().captured(2).toUInt());
        ASSERT_EQ(stamps.size(), 12u) << qPrintable(run.out);
        for (std::size_t i = 1; i < stamps.size(); ++i)
            EXPECT_LT(stamps[i - 1], stamps[i]); // rising; one slow frame may shorten the next gap
        // Never faster than the video: a busy machine only makes the gaps longer. The exact
        // pace of each card is checked on a virtual clock (test_video_threads).
        const double mean = double(stamps.back() - stamps.front()) / 11.0;
        EXPECT_GE(mean, 30.0);
    }
}

TEST(GrabCli, RecordsBitmapFilesNamedWithTheirStamps) {
    const QString out = QDir(TestScratchDir()).filePath("frames");
    const ProgramRun run = Grab({"--card", "1", "--frames", "3", "--out", out});
    ASSERT_TRUE(ExitedWith(run, 0));
    QStringList files = QDir(out).entryList({"*.bmp"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    // The index lists each file with the stamp the program printed for it.
    const QString index = ReadText(QDir(out).filePath("index.txt"));
    EXPECT_TRUE(index.startsWith("Ostrane recording 1\nStart ")) << qPrintable(index);
    EXPECT_TRUE(index.contains("\nCard 1\nSource scene\n")) << qPrintable(index);
    EXPECT_TRUE(index.contains("\nFrames 3\n")) << qPrintable(index);
    const QRegularExpression printed(R"(^frame (\d+): stamp (\d+) ms)",
                                     QRegularExpression::MultilineOption);
    for (auto it = printed.globalMatch(run.out); it.hasNext();) {
        const auto m = it.next();
        const QString name = QStringLiteral("frame%1-%2ms.bmp")
                                 .arg(m.captured(1).toInt(), 6, 10, QChar('0'))
                                 .arg(m.captured(2));
        EXPECT_TRUE(files.contains(name)) << qPrintable(name);
        EXPECT_TRUE(index.contains(QStringLiteral("\n%1 %2\n").arg(m.captured(2), name)));
    }
    for (const QString& f : files) {
        QFile file(QDir(out).filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_EQ(bytes.size(), 14 + 40 + 153600);
        EXPECT_TRUE(bytes.startsWith("BM"));
        EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 54); // pixels right after the header
    }
}

TEST(GrabCli, RefusesCardTypesOutsideTheTable) {
    const QString text = "Invalid Video Card Selected !\nPlease Select a Video Card";
    ProgramRun run = Grab({"--card", "3"});
    EXPECT_TRUE(ExitedWith(run, 2));
    EXPECT_TRUE(run.err.contains(text)) << qPrintable(run.err);
    // Without --card the stored type is used: none stored, or a strange one.
    run = Grab({});
    EXPECT_TRUE(ExitedWith(run, 2));
    EXPECT_TRUE(run.err.contains(text));
    Profile::WriteInt("VideoCard", "CardType", 7);
    run = Grab({"--frames", "1"});
    EXPECT_TRUE(ExitedWith(run, 2));
    Profile::WriteInt("VideoCard", "CardType", 2);
    run = Grab({"--frames", "1"});
    EXPECT_TRUE(ExitedWith(run, 0));
}

TEST(GrabCli, BadArguments) {
    const QStringList cases[] = {
        {"--card", "x"},
        {"--frames", "0"},
        {"--frames"},
        {"--colour", "red"},
        {"--card", "1", "--frames", "-4"},
    };
    for (const QStringList& args : cases) {
        const ProgramRun run = Grab(args);
        EXPECT_TRUE(ExitedWith(run, 2));
        EXPECT_TRUE(run.err.contains("grab")) << qPrintable(run.err);
    }
}

TEST(GrabCli, SourcesWithoutPicturesAreNamed) {
    // This machine has no camera: the device's own words, before any card starts.
    ProgramRun run = Grab({"--card", "1", "--source", "camera", "--device", "/dev/video9"});
    EXPECT_TRUE(ExitedWith(run, 1));
    EXPECT_TRUE(run.err.contains("/dev/video9 does not exist")) << qPrintable(run.err);
    Profile::WriteString("Source", "Kind", "recording");
    Profile::WriteString("Source", "Folder", TestScratchDir() + "/nothing");
    run = Grab({"--card", "1"});
    EXPECT_TRUE(ExitedWith(run, 1));
    EXPECT_TRUE(run.err.contains("/nothing does not exist")) << qPrintable(run.err);
    run = Grab({"--card", "1", "--source", "film"});
    EXPECT_TRUE(ExitedWith(run, 2));
    EXPECT_TRUE(run.err.contains("scene, camera or recording")) << qPrintable(run.err);
}

TEST(GrabCli, ACardThatCannotStartFails) {
    // The card sees no video signal: every snap fails and no frame arrives.
    Profile::WriteInt("Simulator", "SignalPresent", 0);
    const ProgramRun run = Grab({"--card", "0", "--frames", "2"});
    EXPECT_TRUE(ExitedWith(run, 1));
    EXPECT_TRUE(run.err.contains("only 0 of 2 frames arrived")) << qPrintable(run.err);
}
