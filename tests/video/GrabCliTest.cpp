// ostrane-cli grab: each card delivers the tracking run's frames, a video frame apart.
#include "compass/SerialPorts.h"
#include "devices/VideoDevices.h"
#include "framework/Profile.h"

#include "ProgramRun.h"
#include "TestProfile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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

// The card comes from --card, else from the window's choice, else it is the VCE card; a number
// that is no card is refused in the command line's own terms, never with the window's text.
TEST(GrabCli, ChoosesTheCardOrSaysWhichOptionIsMissing) {
    const QString windowText = "Invalid Video Card Selected";
    const struct {
        int stored; // "VideoCard" / "CardType"; -1: none stored (a fresh profile)
        QStringList args;
        int exit;
        const char* says; // in standard output for exit 0, else in standard error
    } cases[] = {
        {-1, {"--frames", "1"}, 0, "Card 1: ImperX VCE Capture Card"},
        {-1, {"--frames", "1"}, 0, "No card chosen (--card N"},
        // The manual's check of a camera on a fresh profile: the camera's own words.
        {-1, {"--source", "camera", "--device", "/dev/video9"}, 1, "/dev/video9 does not exist"},
        {-1, {"--card", "3"}, 2, "grab: --card 3 is no card type (0 MRT, 1 VCE, 2 VCE-PRO)"},
        {7, {"--frames", "1"}, 2, "(\"VideoCard\" \"CardType\" 7) is no card: give --card N"},
        {7, {"--card", "0", "--frames", "1"}, 0, "Card 0: MRT Video Card"},
        {2, {"--frames", "1"}, 0, "Card 2: ImperX VCE PRO or Express Card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ') + " stored " + QString::number(c.stored)));
        QFile::remove(Profile::Path());
        if (c.stored >= 0)
            Profile::WriteInt("VideoCard", "CardType", c.stored);
        const ProgramRun run = Grab(c.args);
        EXPECT_TRUE(ExitedWith(run, c.exit));
        EXPECT_TRUE((c.exit == 0 ? run.out : run.err).contains(c.says))
            << qPrintable(run.out + run.err);
        EXPECT_FALSE(run.err.contains(windowText)) << qPrintable(run.err);
    }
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

// ostrane-cli devices: the machine's cameras and serial ports, the same as the dialogs list.
TEST(DevicesCli, ListsTheCamerasAndPortsTheDialogsOffer) {
    ProgramOptions options;
    options.workDir = TestScratchDir();
    ProgramRun run = RunProgram(QStringLiteral(OSTRANE_CLI_PATH), {"devices"}, options);
    ASSERT_TRUE(ExitedWith(run, 0));
    EXPECT_TRUE(run.out.startsWith("Cameras (Video4Linux capture devices):\n"))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("\nSerial ports:\n")) << qPrintable(run.out);

    run = RunProgram(QStringLiteral(OSTRANE_CLI_PATH), {"devices", "--json"}, options);
    ASSERT_TRUE(ExitedWith(run, 0));
    QStringList cameras, ports;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        (o["kind"].toString() == "camera" ? cameras : ports) << o["device"].toString();
        EXPECT_TRUE(o["kind"] == "camera" || o["kind"] == "serial") << qPrintable(line);
    }
    QStringList expectedCameras, expectedPorts;
    for (const auto& camera : VideoDevices::ListCameras())
        expectedCameras << QString::fromStdString(camera.path);
    for (const auto& port : PresentSerialDevices())
        expectedPorts << QString::fromStdString(port);
    EXPECT_EQ(cameras, expectedCameras);
    EXPECT_EQ(ports, expectedPorts);

    run = RunProgram(QStringLiteral(OSTRANE_CLI_PATH), {"devices", "--all"}, options);
    EXPECT_TRUE(ExitedWith(run, 2));
}
