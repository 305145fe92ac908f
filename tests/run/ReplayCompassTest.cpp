// The files beside a recording and a well, read as the data files are: a FIFO, a device, a
// folder, a huge or a damaged file in their place is refused at once with its name, and a
// recording's compass gives the same directions in the window's Measure Recording as in
// ostrane-cli measure --replay.
#include "run/RecordingMeasure.h"

#include "devices/Recording.h"
#include "document/VnlFile.h"
#include "framework/Profile.h"
#include "graph/core/SummaryPeriod.h"
#include "run/RunRecorder.h"

#include "ProgramRun.h"
#include "RecordingFixture.h"
#include "TestProfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include <sys/stat.h>

namespace {

QString Scratch(const QString& name) {
    return QDir(TestScratchDir()).filePath(name);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every entry of a folder with its kind and, for a regular file, its content's digest: the
// folder after a test must be the folder before it, byte for byte.
QStringList Fingerprint(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString entry = path + QStringLiteral(" mode %1").arg(st.st_mode, 0, 8);
        if (S_ISREG(st.st_mode)) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            if (file.open(QIODevice::ReadOnly) && st.st_size < (64 << 20))
                hash.addData(&file);
            entry += QStringLiteral(" size %1 ").arg(st.st_size) + hash.result().toHex();
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

// What one kind of side file becomes in a test: a FIFO nobody writes, a link to an endless
// device, a folder, a file larger than its kind ever is, a line longer than a line can be.
enum class Bad { Fifo, Zero, Folder, Huge, LongLine };

void MakeBad(const QString& path, Bad bad, qint64 hugeBytes, int longLine) {
    QFile::remove(path);
    QDir(path).removeRecursively();
    const QByteArray native = QFile::encodeName(path);
    switch (bad) {
    case Bad::Fifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0644), 0);
        break;
    case Bad::Zero:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Bad::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Bad::Huge: {
        QFile file(path); // sparse: no room taken on the disk
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(hugeBytes));
        break;
    }
    case Bad::LongLine:
        WriteFile(path, QByteArray(longLine, '7') + '\n');
        break;
    }
}

} // namespace

// Each reader of a side file with each kind of bad file: refused at once (a FIFO would hang
// the reader, /dev/zero exhaust its memory), with a message that names the file; the file
// stays as it was.
TEST(SideFiles, EveryReaderRefusesWhatIsNotASmallRegularFileAndNamesIt) {
    const QString rec = Scratch(QStringLiteral("side-rec"));
    ASSERT_TRUE(recordingtest::MakeRecording(rec, 3));
    const QString well = Scratch(QStringLiteral("side.vnl"));
    const struct Reader {
        const char* name;
        QString path;     // the side file
        qint64 hugeBytes; // larger than any file of its kind
        int longLine;     // longer than any line of it, in a file of a size it may have
        std::function<Result()> read;
    } readers[] = {
        {"compass record", QDir(rec).filePath(QStringLiteral("compass.txt")),
         RecordedCompass::kMaxBytes + 1, 100,
         [&] {
             const auto opened = Recording::Open(rec.toStdString());
             if (!opened.result.ok)
                 return opened.result;
             return RecordedAzimuth(*opened.value).result;
         }},
        {"summary period", Period::FileFor(well), 300LL << 20, 1000,
         [&] { return Period::Read(Period::FileFor(well)).result; }},
        {"index", QDir(rec).filePath(QStringLiteral("index.txt")), 300LL << 20, 5000,
         [&] { return Recording::Open(rec.toStdString()).result; }},
    };
    const struct {
        Bad bad;
        const char* says;
    } kinds[] = {{Bad::Fifo, "FIFO"},
                 {Bad::Zero, "device"},
                 {Bad::Folder, "folder"},
                 {Bad::Huge, "larger than"},
                 {Bad::LongLine, "longer than"}};
    for (const Reader& reader : readers) {
        QFile::copy(reader.path, reader.path + QStringLiteral(".good"));
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(reader.name) + ": " + kind.says);
            MakeBad(reader.path, kind.bad, reader.hugeBytes, reader.longLine);
            const QStringList before =
                Fingerprint(rec) + Fingerprint(QFileInfo(reader.path).path());
            const Result read = reader.read();
            EXPECT_FALSE(read.ok);
            EXPECT_TRUE(read.message.contains(QDir::toNativeSeparators(reader.path)))
                << read.message.toStdString();
            EXPECT_TRUE(read.message.contains(QLatin1String(kind.says)))
                << read.message.toStdString();
            EXPECT_EQ(Fingerprint(rec) + Fingerprint(QFileInfo(reader.path).path()), before);
        }
        QFile::remove(reader.path);
        QDir(reader.path).removeRecursively();
        QFile::rename(reader.path + QStringLiteral(".good"), reader.path);
    }
}

namespace {

double MeanDirection(const std::vector<CDataPoint>& points) {
    double s = 0.0, c = 0.0;
    for (const CDataPoint& p : points) {
        s += std::sin(p.direction * std::numbers::pi / 180.0);
        c += std::cos(p.direction * std::numbers::pi / 180.0);
    }
    const double mean = std::atan2(s, c) * 180.0 / std::numbers::pi;
    return mean < 0.0 ? mean + 360.0 : mean;
}

// A replay's well: its declination and records, or the refusal.
struct Replayed {
    static Replayed Refused(const QString& error) {
        Replayed r;
        r.error = error;
        return r;
    }
    bool ok = false;
    QString error;
    double declination = 0.0;
    std::vector<CDataPoint> records;
};

Replayed ReadWell(const QString& path) {
    Replayed r;
    r.ok = true;
    const DocumentScan scan =
        VnlFile::Scan(path, true, [&](const CDataPoint& p) { r.records.push_back(p); });
    EXPECT_TRUE(scan.result.ok) << scan.result.message.toStdString();
    r.declination = scan.header.declination;
    return r;
}

// The window's way: the core of File > Measure Recording, with the compass's set azimuth 0.
Replayed ByWindow(const QString& recording, const QString& well) {
    RecordingMeasure measure;
    QString error;
    if (!measure.OpenRecording(recording, error))
        return Replayed::Refused(error);
    EXPECT_TRUE(measure.CreateWell(well, error)) << error.toStdString();
    measure.SetAzimuth(0.0);
    TrackingParameters parameters;
    parameters.Load();
    const RecordingMeasure::Outcome outcome = measure.Run(parameters);
    EXPECT_EQ(outcome.status, RecordingMeasure::Status::Done) << outcome.error.toStdString();
    return ReadWell(well);
}

// The command line's way, with the profile's set azimuth 0.
Replayed ByCli(const QString& recording, const QString& well) {
    ProgramOptions options;
    options.timeoutMs = 60000;
    const ProgramRun run = RunProgram(QStringLiteral(OSTRANE_CLI),
                                      {"measure", "--replay", recording, "--out", well}, options);
    EXPECT_TRUE(run.finished);
    if (run.exitCode != 0) {
        EXPECT_TRUE(ExitedWith(run, 2)) << run.err.toStdString();
        return Replayed::Refused(run.err);
    }
    EXPECT_TRUE(ExitedWith(run, 0)) << run.err.toStdString();
    return ReadWell(well);
}

} // namespace

// The compass of a recording as it was kept, well and damaged, through both ways of measuring
// it again. The scene flows at 250 degrees in the picture; a direction is that turned by the
// compass and the declination (10) of the recorded run. Both ways log the same records; a
// damaged record or value stops both with the file and the line, and makes no well.
TEST(ReplayCompass, BothWaysReadTheRecordedCompassAlikeAndRefuseDamage) {
    Profile::WriteInt(QStringLiteral("Compass"), QStringLiteral("Automatic"), 0);
    Profile::WriteString(QStringLiteral("Compass"), QStringLiteral("ManualAzimuth"),
                         QStringLiteral("0.00"));
    Profile::WriteInt(QStringLiteral("Tracking"), QStringLiteral("LogDelay"), 0);
    const QByteArray header = "Ostrane compass 1\n";
    const struct {
        const char* name;
        const char* azimuth;            // the index's "Azimuth" (null: none)
        std::optional<QByteArray> file; // compass.txt (none: no file)
        double direction;               // expected mean direction; < 0: refused
        const char* says;               // in the refusal
    } cases[] = {
        {"index azimuth, no record", "90.00", std::nullopt, 350.0, nullptr},
        {"record", "90.00", header + "0 30.00\n", 290.0, nullptr},
        {"record with BOM and CRLF", "90.00", "\xEF\xBB\xBFOstrane compass 1\r\n0 30.00\r\n", 290.0,
         nullptr},
        {"letter O for a zero", "90.00", header + "0 9O.00\n", -1,
         "compass.txt is damaged (line 2)"},
        {"header only", "90.00", header, -1, "compass.txt is damaged (line 1)"},
        {"sample beyond 360", "90.00", header + "0 30.00\n400 361\n", -1,
         "compass.txt is damaged (line 3)"},
        {"damaged index azimuth", "9O.00", std::nullopt, -1, "index.txt is damaged: its Azimuth"},
    };
    SceneSettings scene;
    scene.flowSpeed = 150.0;
    scene.flowDirection = 250.0;
    scene.particles = 80;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rec = Scratch(QStringLiteral("compass-rec-%1").arg(++n));
        std::vector<std::pair<std::string, std::string>> settings = {{"Declination", "10.00"}};
        if (c.azimuth)
            settings.emplace_back("Azimuth", c.azimuth);
        ASSERT_TRUE(recordingtest::MakeRecording(rec, 40, scene, 100, settings));
        if (c.file)
            WriteFile(QDir(rec).filePath(QStringLiteral("compass.txt")), *c.file);
        const QStringList before = Fingerprint(rec);
        const QString windowWell = Scratch(QStringLiteral("window-%1.vnl").arg(n));
        const QString cliWell = Scratch(QStringLiteral("cli-%1.vnl").arg(n));
        const Replayed window = ByWindow(rec, windowWell);
        const Replayed cli = ByCli(rec, cliWell);
        EXPECT_EQ(Fingerprint(rec), before);
        if (c.direction < 0) {
            for (const Replayed* r : {&window, &cli}) {
                EXPECT_FALSE(r->ok);
                EXPECT_TRUE(r->error.contains(QLatin1String(c.says))) << r->error.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(windowWell));
            EXPECT_FALSE(QFileInfo::exists(cliWell));
            continue;
        }
        ASSERT_TRUE(window.ok && cli.ok) << window.error.toStdString() << cli.error.toStdString();
        ASSERT_GE(window.records.size(), 3u);
        EXPECT_EQ(window.declination, 10.0);
        EXPECT_EQ(cli.declination, 10.0);
        EXPECT_NEAR(std::remainder(MeanDirection(window.records) - c.direction, 360.0), 0.0, 3.0)
            << MeanDirection(window.records);
        ASSERT_EQ(window.records.size(), cli.records.size());
        for (std::size_t i = 0; i < cli.records.size(); ++i) {
            EXPECT_EQ(window.records[i].direction, cli.records[i].direction) << i;
            EXPECT_EQ(window.records[i].velocity, cli.records[i].velocity) << i;
        }
    }
}

// A recording dated outside years 0 to 9999 cannot be a well's date: refused, not dated
// -4369.
TEST(ReplayCompass, ARecordingStartingOutsideYears0To9999IsRefused) {
    const QString rec = Scratch(QStringLiteral("dated"));
    ASSERT_TRUE(recordingtest::MakeRecording(rec, 3));
    const QString index = QDir(rec).filePath(QStringLiteral("index.txt"));
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    for (const char* start : {"-200000000000000", "-62167219200001", "253402300800000"}) {
        SCOPED_TRACE(start);
        QByteArray bytes = good;
        bytes.replace("Start 1700000000000", QByteArray("Start ") + start);
        WriteFile(index, bytes);
        const auto opened = Recording::Open(rec.toStdString());
        EXPECT_FALSE(opened.result.ok);
        EXPECT_TRUE(opened.result.message.contains(QStringLiteral("from year 0 to 9999")))
            << opened.result.message.toStdString();
    }
    // The first and last millisecond of the range are fine.
    for (const char* start : {"-62167219200000", "253402300799999"}) {
        QByteArray bytes = good;
        bytes.replace("Start 1700000000000", QByteArray("Start ") + start);
        WriteFile(index, bytes);
        EXPECT_TRUE(Recording::Open(rec.toStdString()).result.ok) << start;
    }
}
