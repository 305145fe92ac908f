#include "DocTestUtil.h"
#include "TestProfile.h"

#include "document/LogWriter.h"
#include "document/VnlFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace doctest;
using namespace std::chrono_literals;

namespace {
struct WriterFixture : ::testing::Test {
    QString path = TestScratchDir() + "/log.vnl";
    QByteArray header = VnlFormat::EncodeHeader(SampleWell());
    QStringList failures;
    int recoveries = 0;

    void SetUp() override { ASSERT_TRUE(WriteAll(path, header)); }

    std::unique_ptr<LogWriter> MakeWriter() {
        auto w = std::make_unique<LogWriter>(path);
        w->SetRetryInterval(20ms);
        QObject::connect(
            w.get(), &LogWriter::writeFailed, w.get(), [this](const QString& m) { failures << m; },
            Qt::QueuedConnection);
        QObject::connect(
            w.get(), &LogWriter::writeRecovered, w.get(), [this] { ++recoveries; },
            Qt::QueuedConnection);
        return w;
    }

    QByteArray Expected(const std::vector<CDataPoint>& pts) const {
        QByteArray b = header;
        for (const CDataPoint& p : pts)
            b += RecordBytes(p);
        return b;
    }
};
} // namespace

TEST_F(WriterFixture, AppendsEveryRecordInLoggingOrder) {
    auto writer = MakeWriter();
    const std::vector<CDataPoint> pts = Points(500);
    for (const CDataPoint& p : pts)
        writer->Append(p);
    ASSERT_TRUE(writer->WaitUntilWritten(5s));
    EXPECT_EQ(ReadAll(path), Expected(pts));
    EXPECT_TRUE(failures.isEmpty());
}

// The file disappears for a while (a network share, a removed stick): the records wait, the
// user hears of it once, and they all arrive in order once the file is back.
TEST_F(WriterFixture, KeepsRecordsWhileTheFileIsGoneAndTellsOnce) {
    auto writer = MakeWriter();
    const std::vector<CDataPoint> pts = Points(30);
    const QString away = path + ".away";
    ASSERT_TRUE(QFile::rename(path, away));
    for (const CDataPoint& p : pts)
        writer->Append(p);
    ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty(); }));
    QThread::msleep(100); // several retries fail meanwhile
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(writer->Pending(), 30);
    EXPECT_FALSE(QFile::exists(path)); // an append never creates a document without header

    ASSERT_TRUE(QFile::rename(away, path));
    ASSERT_TRUE(writer->WaitUntilWritten(5s));
    EXPECT_EQ(ReadAll(path), Expected(pts));
    EXPECT_TRUE(WaitFor([&] { return recoveries == 1; }));
}

// A full disk: no record reaches the file in part, none is lost, and they all go once there
// is room again.
TEST_F(WriterFixture, AFullDiskLosesNothing) {
    auto writer = MakeWriter();
    const std::vector<CDataPoint> pts = Points(10);
    {
        ScopedFileSizeLimit limit(rlim_t(header.size() + 100));
        {
            LogWriter::Pause pause(writer.get()); // all ten go in one write
            for (const CDataPoint& p : pts)
                writer->Append(p);
        }
        ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty(); }));
        EXPECT_EQ(ReadAll(path), header);
        EXPECT_EQ(writer->Pending(), 10);
        // What the program may report as kept is what is in the file: nothing yet.
        EXPECT_EQ(writer->Appended(), 10u);
        EXPECT_EQ(writer->Written(), 0u);
    }
    ASSERT_TRUE(writer->WaitUntilWritten(5s));
    EXPECT_EQ(ReadAll(path), Expected(pts));
    EXPECT_EQ(writer->Written(), 10u);
    EXPECT_EQ(failures.size(), 1);
}

// The document path leads to a device (/dev/full), not a file: the user is told, and
// when the document moves elsewhere the waiting records follow it there.
TEST_F(WriterFixture, RecordsFollowTheDocumentToANewPath) {
    const QString full = TestScratchDir() + "/full.vnl";
    ASSERT_EQ(symlink("/dev/full", QFile::encodeName(full).constData()), 0);
    auto writer = std::make_unique<LogWriter>(full);
    writer->SetRetryInterval(10s); // a new path must not wait for the next retry
    int told = 0;
    QObject::connect(
        writer.get(), &LogWriter::writeFailed, writer.get(), [&](const QString&) { ++told; },
        Qt::QueuedConnection);
    const std::vector<CDataPoint> pts = Points(3);
    for (const CDataPoint& p : pts)
        writer->Append(p);
    ASSERT_TRUE(WaitFor([&] { return told == 1; }));
    {
        LogWriter::Pause pause(writer.get());
        writer->SetPath(path);
    }
    ASSERT_TRUE(writer->WaitUntilWritten(2s));
    EXPECT_EQ(ReadAll(path), Expected(pts));
}

// While paused (a rewrite of the file runs) nothing is written; queued records go to the
// file that is there afterwards.
TEST_F(WriterFixture, APauseHoldsRecordsUntilTheRewriteIsDone) {
    auto writer = MakeWriter();
    const std::vector<CDataPoint> pts = Points(4);
    {
        LogWriter::Pause pause(writer.get());
        writer->Append(pts[0]);
        writer->Append(pts[1]);
        QThread::msleep(50);
        EXPECT_EQ(ReadAll(path), header);
        WellHeader h = SampleWell();
        h.wellName = "Rewritten";
        header = VnlFormat::EncodeHeader(h);
        ASSERT_TRUE(VnlFile::Rewrite(path, h, [](CDataPoint&) { return false; }).ok);
    }
    writer->Append(pts[2]);
    ASSERT_TRUE(writer->WaitUntilWritten(5s));
    EXPECT_EQ(ReadAll(path), Expected({pts[0], pts[1], pts[2]}));
}

namespace {
// Holds the writer's next write in flight until released.
struct WriteGate {
    std::mutex lock;
    std::condition_variable changed;
    bool inFlight = false;
    bool released = false;

    std::function<void()> Hook() {
        return [this] {
            std::unique_lock<std::mutex> l(lock);
            inFlight = true;
            changed.notify_all();
            changed.wait(l, [this] { return released; });
        };
    }
    bool WaitInFlight() {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, 10s, [this] { return inFlight; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> l(lock);
            released = true;
        }
        changed.notify_all();
    }
};
} // namespace

// The header changes (a rewrite of the file) while a write is in flight: the pause waits for
// the write to end, so the write cannot land in the file about to be replaced; records
// appended during the pause go to the new file after it.
TEST_F(WriterFixture, APauseWaitsForTheWriteInFlight) {
    auto writer = MakeWriter();
    WriteGate gate;
    writer->SetWriteHook(gate.Hook());
    const std::vector<CDataPoint> pts = Points(3);
    writer->Append(pts[0]);
    ASSERT_TRUE(gate.WaitInFlight());

    WellHeader changed = SampleWell();
    changed.wellName = "Renamed during the run";
    std::atomic<bool> paused = false;
    std::atomic<bool> rewritten = false;
    std::thread rewriter([&] {
        LogWriter::Pause pause(writer.get());
        paused = true;
        writer->Append(pts[1]);
        // The document rewrites what it holds: the record logged before the pause.
        bool given = false;
        rewritten = VnlFile::Rewrite(path, changed, [&](CDataPoint& p) {
                        p = pts[0];
                        return !std::exchange(given, true);
                    }).ok;
    });
    // Either the pause is seen waiting, or (a fault) it was taken with the write in flight.
    const bool decided = WaitFor([&] { return writer->PausesWaiting() == 1 || paused; }, 10000);
    EXPECT_TRUE(decided);
    EXPECT_FALSE(paused) << "the pause was taken while a write was in flight";
    gate.Release();
    rewriter.join();
    ASSERT_TRUE(rewritten);
    writer->Append(pts[2]);
    ASSERT_TRUE(writer->WaitUntilWritten(5s));
    header = VnlFormat::EncodeHeader(changed);
    EXPECT_EQ(ReadAll(path), Expected(pts));
    EXPECT_TRUE(failures.isEmpty());
}

// The writer's end makes one last attempt at what is queued, at once (not after the retry
// interval); when that fails too, it ends without creating a file.
TEST_F(WriterFixture, TheEndMakesOneLastAttempt) {
    for (const bool fileBack : {true, false}) {
        SCOPED_TRACE(fileBack ? "the file is back" : "the file is still away");
        ASSERT_TRUE(WriteAll(path, header));
        failures.clear();
        auto writer = MakeWriter();
        writer->SetRetryInterval(std::chrono::hours(1));
        const std::vector<CDataPoint> pts = Points(5);
        const QString away = path + ".away";
        ASSERT_TRUE(QFile::rename(path, away));
        for (const CDataPoint& p : pts)
            writer->Append(p);
        ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty(); }));
        if (fileBack) {
            ASSERT_TRUE(QFile::rename(away, path));
        }
        writer.reset(); // returns at once: the stop wakes the retry wait
        if (fileBack) {
            EXPECT_EQ(ReadAll(path), Expected(pts));
        } else {
            EXPECT_FALSE(QFile::exists(path));
            ASSERT_TRUE(QFile::rename(away, path));
        }
    }
}
