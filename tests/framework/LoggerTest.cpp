/*
 * Tests CLogger, a process-wide file logger that takes its settings from the LOGGER section of the
 * profile (FILENAME, LEVEL, APPEND) when its instance is created. The fixture points FILENAME into
 * the scratch folder before each test and calls Shutdown after it. As a result, each test's first
 * Instance or LogReport opens the log afresh with that test's settings. Lines reads the file back
 * as records, and tests change profile values only between a Shutdown and the next log call.
 */
#include "framework/Logger.h"
#include "framework/Profile.h"

#include "TestProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class LoggerTest : public ::testing::Test {
protected:
    // FILENAME must be written before any log call, because the instance reads it only when it is
    // created.
    void SetUp() override {
        m_path = TestScratchDir() + "/logger.log";
        Profile::WriteString("LOGGER", "FILENAME", m_path);
    }
    // Dropping the instance here makes the next test open the log again with its own profile
    // values.
    void TearDown() override { CLogger::Shutdown(); }

    // split leaves an empty last element after the final newline. Removing it makes a file of N
    // records give N lines, and an empty file, which splits to one empty string, give none.
    QStringList Lines() const {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QString m_path;
};

} // namespace

// Level 0 writes everything. Log returns 0, and the record is the date and time, class:line, the
// level name and the message, separated by tabs.
TEST_F(LoggerTest, RecordFormatWithLevelZero) {
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    EXPECT_EQ(CLogger::Instance().Log("COstraneApp", 163, "Starting Ostrane..", CLogger::Info), 0);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    static const QRegularExpression re(
        R"(^\[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\]\t\[COstraneApp:163\]\t\[INFO\]\tStarting Ostrane\.\.$)");
    EXPECT_TRUE(re.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(LoggerTest, LevelNames) {
    const std::pair<unsigned, const char*> names[] = {
        {0, "DEBUG"}, {1, "INFO"}, {2, "WARN"}, {3, "ERROR"},
        {4, "FATAL"}, {5, "????"}, {7, "????"}, {0xFFFFFFFFu, "????"}};
    for (const auto& [level, name] : names)
        EXPECT_STREQ(CLogger::LevelName(level), name) << level;
    EXPECT_EQ(CLogger::FormatRecord("01/02/2026 03:04:05", "GLOBAL", 7, 7, "odd"),
              "[01/02/2026 03:04:05]\t[GLOBAL:7]\t[????]\todd\n");
}

TEST_F(LoggerTest, ThresholdDecidesWhatIsWritten) {
    // Default threshold 2: INFO and DEBUG reports are not written, but the file is made.
    EXPECT_EQ(LogReport("CTrackView", CLogger::Debug, "Preparing Video"), 0);
    EXPECT_EQ(LogReport("COstraneApp", CLogger::Info, "Starting Ostrane.."), 0);
    EXPECT_TRUE(QFile::exists(m_path));
    EXPECT_TRUE(Lines().isEmpty());
    LogReport("CVceProCard", CLogger::Warn, "warned");
    // Level 7 is above the default threshold of 2, so it is written even though it has no name.
    LogReport("CVceProCard", 7, "odd level");
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("\t[WARN]\twarned"));
    EXPECT_TRUE(lines[1].contains("\t[????]\todd level"));
    // The line number is the caller's.
    EXPECT_TRUE(lines[0].contains(QRegularExpression(R"(\[CVceProCard:\d+\])")));
}

TEST_F(LoggerTest, LevelFiveOrMoreWritesOnlyThoseLevels) {
    Profile::WriteInt("LOGGER", "LEVEL", 5);
    for (unsigned level = 0; level < 5; ++level)
        LogReport("GLOBAL", level, "dropped");
    LogReport("GLOBAL", 5, "kept");
    EXPECT_EQ(Lines().size(), 1);
    // The new LEVEL only takes effect after this Shutdown, since the next instance reads it when
    // it opens.
    CLogger::Shutdown();
    // A negative LEVEL is a huge unsigned threshold: nothing at all is written.
    Profile::WriteInt("LOGGER", "LEVEL", -1);
    LogReport("GLOBAL", 100, "dropped");
    EXPECT_EQ(Lines().size(), 1); // the earlier run's record, nothing more
}

TEST_F(LoggerTest, AppendKeepsEarlierRunsTruncateStartsEmpty) {
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    Profile::WriteInt("LOGGER", "APPEND", 1);
    LogReport("GLOBAL", CLogger::Info, "run 1");
    CLogger::Shutdown();
    LogReport("GLOBAL", CLogger::Info, "run 2");
    CLogger::Shutdown();
    EXPECT_EQ(Lines().size(), 2);

    Profile::WriteInt("LOGGER", "APPEND", 0);
    // Both earlier runs were appended to one file before truncation was switched on.
    CLogger::Instance(); // opening alone starts an empty file; the last one is kept aside
    EXPECT_TRUE(Lines().isEmpty());
    LogReport("GLOBAL", CLogger::Info, "run 3");
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_TRUE(Lines()[0].endsWith("run 3"));
    // The file moved aside holds both earlier runs, counted by the text of their INFO records.
    QFile older(m_path + ".1");
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(older.readAll()).count("\t[INFO]\trun "), 2);
}

// By default the runs before this one stay in the log; at its size limit the log is moved
// aside to one older file (an older one goes) and a new one begins.
TEST_F(LoggerTest, KeepsTheLastRunsWithinASizeLimit) {
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    // Removing any leftover .1 lets the checks below prove that no rotation happened while the log
    // was small.
    QFile::remove(m_path + ".1");
    LogReport("GLOBAL", CLogger::Info, "run 1");
    CLogger::Shutdown();
    LogReport("GLOBAL", CLogger::Info, "run 2");
    CLogger::Shutdown();
    ASSERT_EQ(Lines().size(), 2);
    EXPECT_FALSE(QFile::exists(m_path + ".1"));

    // Appends one line of kMaxLogBytes bytes, which pushes the log past the limit so the next
    // opening moves it aside.
    const auto grow = [&] {
        QFile log(m_path);
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write(QByteArray(int(CLogger::kMaxLogBytes), 'x') + "\n");
    };
    grow();
    LogReport("GLOBAL", CLogger::Info, "run 3");
    CLogger::Shutdown();
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_TRUE(Lines()[0].endsWith("run 3"));
    // The moved file is the grown log, so its size exceeds the limit.
    EXPECT_GT(QFileInfo(m_path + ".1").size(), CLogger::kMaxLogBytes);

    grow();
    LogReport("GLOBAL", CLogger::Info, "run 4");
    CLogger::Shutdown();
    EXPECT_TRUE(Lines()[0].endsWith("run 4"));
    QFile older(m_path + ".1");
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    const QByteArray kept = older.readAll();
    EXPECT_TRUE(kept.startsWith("[")); // the log of run 3, not the one before it
    EXPECT_TRUE(kept.contains("run 3"));
    // Run 2 only ever lived in the earlier .1. Its absence shows that file was replaced rather
    // than kept as a second older file.
    EXPECT_FALSE(kept.contains("run 2"));
}

// Eight threads each write 300 DEBUG records of about 200 bytes while a ninth thread shuts the
// logger down 20 times. Every line read back must match the whole record pattern, which fails if
// two writes mix.
TEST_F(LoggerTest, RecordsFromManyThreadsDoNotInterleave) {
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    constexpr int kThreads = 8;
    constexpr int kRecords = 300;
    const QString payload(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &payload] {
            for (int i = 0; i < kRecords; ++i)
                LogReport("GLOBAL", CLogger::Debug,
                          QString("t%1 r%2 %3").arg(t).arg(i).arg(payload));
        });
    // Shutting down while others report must neither crash nor lose the file.
    std::thread stopper([] {
        for (int i = 0; i < 20; ++i)
            CLogger::Shutdown();
    });
    for (auto& th : threads)
        th.join();
    stopper.join();
    CLogger::Shutdown();
    static const QRegularExpression re(
        R"(^\[[^\]]+\]\t\[GLOBAL:\d+\]\t\[DEBUG\]\tt\d r\d+ x{200}$)");
    // Shutdown and re-creation may move the log aside, so count only that every line is whole.
    const QStringList lines = Lines();
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& l : lines)
        ASSERT_TRUE(re.match(l).hasMatch()) << l.left(120).toStdString();
}

TEST_F(LoggerTest, UnopenableFileIsNotFatal) {
    Profile::WriteString("LOGGER", "FILENAME", TestScratchDir() + "/no/such/folder/logger.log");
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    // A missing folder leaves the instance unopened, yet even a Fatal report still returns 0.
    EXPECT_FALSE(CLogger::Instance().IsOpen());
    EXPECT_EQ(LogReport("GLOBAL", CLogger::Fatal, "nowhere to go"), 0);
    CLogger::Shutdown();
    // A directory in place of the file: the same.
    Profile::WriteString("LOGGER", "FILENAME", TestScratchDir());
    EXPECT_EQ(LogReport("GLOBAL", CLogger::Fatal, "nowhere to go"), 0);
}

// While the logger has the file open, it holds a lock on it, so a non-blocking exclusive flock
// from another descriptor fails. Opening without O_TRUNC leaves the one record in place.
TEST_F(LoggerTest, ASecondWriterIsDenied) {
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    LogReport("GLOBAL", CLogger::Info, "first");
    ASSERT_TRUE(CLogger::Instance().IsOpen());
    // Another open of the same file (as another program would do) must not cut it.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    EXPECT_EQ(Lines().size(), 1);
}

TEST_F(LoggerTest, ABareNameLivesInTheStateFolder) {
    Profile::WriteString("LOGGER", "FILENAME", "logger.log");
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    LogReport("GLOBAL", CLogger::Info, "here");
    CLogger::Shutdown();
    // A name without a folder goes under the state folder, which in these tests is the scratch
    // folder's state/Ostrane.
    const QString path = TestScratchDir() + "/state/Ostrane/logger.log";
    EXPECT_EQ(CLogger::LogPath("logger.log"), path);
    // A relative name stays inside the state folder, whatever the current folder is.
    const QString state = TestScratchDir() + "/state/Ostrane";
    // Each relative name is normalised. Any name that would leave the state folder, including a
    // sibling folder whose name begins with the same text, falls back to logger.log inside it,
    // while an absolute path is kept as given.
    const struct {
        const char* name;
        QString path;
    } cases[] = {{"logs/run.log", state + "/logs/run.log"},
                 {"a/../b.log", state + "/b.log"},
                 {"../../../../etc/passwd", state + "/logger.log"},
                 {"../Ostrane-other/x.log", state + "/logger.log"},
                 {"..", state + "/logger.log"},
                 {"/var/tmp/ostrane.log", "/var/tmp/ostrane.log"}};
    for (const auto& c : cases)
        EXPECT_EQ(CLogger::LogPath(QString::fromLatin1(c.name)), c.path) << c.name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("\there\n"));
}

TEST_F(LoggerTest, ALogThatIsNotARegularFileIsNeverTouched) {
    const QString target = TestScratchDir() + "/precious.txt";
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("precious\n");
    precious.close();
    const QString link = TestScratchDir() + "/link.log";
    ASSERT_TRUE(QFile::link(target, link));
    const QString fifo = TestScratchDir() + "/fifo.log";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO with a reader would take the records away from the log; with none it would
    // stall the open.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A symlink, a FIFO and a folder are each refused. The instance stays unopened, its reports go
    // to standard error, and Log still returns 0.
    for (const QString& name : {link, fifo, TestScratchDir()}) {
        Profile::WriteString("LOGGER", "FILENAME", name);
        EXPECT_FALSE(CLogger::Instance().IsOpen()) << name.toStdString();
        EXPECT_TRUE(CLogger::Instance().WritesToStandardError()) << name.toStdString();
        EXPECT_EQ(LogReport("GLOBAL", CLogger::Fatal, "to standard error"), 0);
        CLogger::Shutdown();
    }
    char buffer[16];
    // The FIFO's reader gets no bytes, so no record went into the pipe; the target of the link is
    // checked just after.
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), "precious\n");
}

// The sink receives only records that are written. Under the default threshold the Info report is
// dropped, the Error one is seen, and nothing arrives after SetSink({}) removes the sink. The
// record's text is the exact line in the file, newline included.
TEST_F(LoggerTest, TheSinkSeesEveryWrittenRecord) {
    std::vector<CLogger::Record> seen;
    CLogger::SetSink([&seen](const CLogger::Record& r) { seen.push_back(r); });
    LogReport("CTrackView", CLogger::Info, "below the threshold");
    LogReport("CTrackView", CLogger::Error, "seen");
    CLogger::SetSink({});
    LogReport("CTrackView", CLogger::Error, "after the sink went");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, CLogger::Error);
    EXPECT_EQ(seen[0].message, "seen");
    EXPECT_FALSE(seen[0].onStandardError);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(seen[0].text, lines[0] + '\n');
}
