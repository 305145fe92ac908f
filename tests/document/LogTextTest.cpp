#include "DocTestUtil.h"
#include "TestProfile.h"

#include "document/LogText.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string_view>

using namespace doctest;

namespace {
std::int64_t Local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch();
}

std::string ExportLine(const CDataPoint& p) {
    std::string out;
    LogText::LocalTime local;
    LogText::AppendExportLine(out, p, local);
    return out;
}

// A locale with a decimal comma for Qt and, where the system has one, for the C library
// (scripts/install-deps generates de_DE.UTF-8).
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : m_old(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name))
                break;
        }
    }
    // The C library's numbers have a decimal comma too.
    static bool InCLibrary() { return std::string_view(std::localeconv()->decimal_point) == ","; }
    ~DecimalCommaLocale() {
        QLocale::setDefault(m_old);
        std::setlocale(LC_ALL, "C");
    }

private:
    QLocale m_old;
};
} // namespace

TEST(ExportLine, HasTheExactFormInLocalTime) {
    ScopedTimeZone zone("America/New_York");
    const CDataPoint p = Point(Local(2017, 3, 22, 14, 5, 33), 246.6, 126.0, 12);
    EXPECT_EQ(ExportLine(p), "\"03-22-2017 14:05:33\", 246.6, 126.0,12\r\n");
    EXPECT_EQ(ExportLine(Point(Local(1998, 12, 1, 0, 0, 9), 5.04, -3.25, -7)),
              "\"12-01-1998 00:00:09\",   5.0,  -3.2,-7\r\n");
    EXPECT_EQ(ExportLine(Point(Local(2020, 1, 2, 3, 4, 5), 12345.67, 1e7, 0)),
              "\"01-02-2020 03:04:05\",12345.7,10000000.0,0\r\n");
}

TEST(ExportLine, NumbersStayInTheCLocaleWhateverTheUsersLocale) {
    ScopedTimeZone zone("Europe/Berlin");
    DecimalCommaLocale comma;
    const CDataPoint p = Point(Local(2017, 3, 22, 14, 5, 33), 246.6, 126.0, 12);
    EXPECT_EQ(ExportLine(p), "\"03-22-2017 14:05:33\", 246.6, 126.0,12\r\n");
    CDataPoint back;
    ASSERT_EQ(LogText::ParseImportLine("\"03-22-2017 14:05:33\", 246.6, 126.0,12", back),
              LogText::LineVerdict::Used);
    EXPECT_EQ(back.direction, 246.6);
    EXPECT_EQ(back.time, p.time);
    // The user's own date form is accepted too.
    ASSERT_EQ(LogText::ParseImportLine("22.03.2017 14:05:33,1.5,2,3", back),
              LogText::LineVerdict::Used);
    EXPECT_EQ(back.time, p.time);
    EXPECT_EQ(back.direction, 1.5);
    if (!DecimalCommaLocale::InCLibrary())
        GTEST_SKIP() << "only Qt had a decimal comma: the system has no de_DE.UTF-8 locale "
                        "for the C library (scripts/install-deps generates it)";
}

// The cached zone offset gives what the system gives, also across daylight saving changes.
TEST(ExportLine, LocalTimeMatchesTheSystemAcrossDaylightSaving) {
    for (const char* tz : {"America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu", "UTC"}) {
        ScopedTimeZone zone(tz);
        LogText::LocalTime local;
        std::mt19937 rng(7);
        std::int64_t t = Local(2016, 3, 1, 0, 0, 0);
        for (int i = 0; i < 4000; ++i) {
            t += std::int64_t(rng() % 7200);
            const LogText::LocalTime::Parts parts = local.Convert(t);
            const QDateTime qt = QDateTime::fromSecsSinceEpoch(t, Qt::LocalTime);
            ASSERT_EQ(parts.year, qt.date().year()) << tz << " " << t;
            ASSERT_EQ(parts.month, qt.date().month()) << tz << " " << t;
            ASSERT_EQ(parts.day, qt.date().day()) << tz << " " << t;
            ASSERT_EQ(parts.hour, qt.time().hour()) << tz << " " << t;
            ASSERT_EQ(parts.minute, qt.time().minute()) << tz << " " << t;
            ASSERT_EQ(parts.second, qt.time().second()) << tz << " " << t;
        }
    }
}

TEST(ImportLine, FollowsTheLineRules) {
    ScopedTimeZone zone("America/New_York");
    const std::int64_t t = Local(2017, 3, 22, 14, 5, 33);
    using V = LogText::LineVerdict;
    const struct {
        const char* line;
        V verdict;
        double direction, velocity;
        int count;
    } cases[] = {
        {"\"03-22-2017 14:05:33\", 246.6, 126.0,12", V::Used, 246.6, 126.0, 12},
        {"03-22-2017 14:05:33,1,2,3", V::Used, 1, 2, 3},
        {"03-22-2017 14:05:33,,1,,2,,3,", V::Used, 1, 2, 3}, // empty fields do not count
        {"03-22-2017 14:05:33,1,,2,,", V::TooFewFields, 0, 0, 0},
        {"03-22-2017 14:05:33,7,  12.5abc,4 apples,extra,more", V::Used, 7, 12.5, 4},
        {"03-22-2017 14:05:33,1e2,+3,999", V::Used, 100, 3, 999},
        // The alpha count shares its word with the below-resolution flag (bit 30).
        {"03-22-2017 14:05:33,1,2,1073741823", V::Used, 1, 2, 1073741823},
        {"03-22-2017 14:05:33,1,2,1073741824", V::CountRange, 0, 0, 0},
        {"03-22-2017 14:05:33,1e2,+3,99999999999", V::CountRange, 0, 0, 0},
        // A speed and a count are never below 0; a velocity of -0 is none.
        {"03-22-2017 14:05:33,1,-2,3", V::Negative, 0, 0, 0},
        {"03-22-2017 14:05:33,1,-1e-300,3", V::Negative, 0, 0, 0},
        {"03-22-2017 14:05:33,1,2,-3", V::Negative, 0, 0, 0},
        {"03-22-2017 14:05:33,1,2,-2147483648", V::Negative, 0, 0, 0},
        {"03-22-2017 14:05:33,1,-0,3", V::Used, 1, 0, 3},
        {"\"12-13--2026 01:20:00\",1,2,3", V::NoDate, 0, 0, 0}, // a year with a sign
        {"03-22-2017 14:05:33,0,0,0", V::Used, 0, 0, 0},
        {"03-22-2017 14:05:33,360,0,0", V::Used, 360, 0, 0},
        // A quoted field may hold commas; quotes around numbers are taken off too.
        {"\"Mar 22, 2017 14:05:33\",\"246.6\",126,12", V::Used, 246.6, 126.0, 12},
        {"1,2,3,4,5", V::WrongLength, 0, 0, 0}, // 9 characters
        {"not a date,1,2,3", V::NoDate, 0, 0, 0},
        {"\"02-30-2017 10:00:00\",1,2,3", V::NoDate, 0, 0, 0},       // no such day
        {"Mar 22, 2017 14:05:33,1,2,3", V::NoDate, 0, 0, 0},         // unquoted: the comma splits
        {"\"Mar 22, 2017 14:05:33,1,2,3", V::TooFewFields, 0, 0, 0}, // the quote never closes
        // Numbers that are none, or not finite: no record, never 0 or NaN in the file.
        {"03-22-2017 14:05:33,abc,2,3", V::NotANumber, 0, 0, 0},
        {"03-22-2017 14:05:33,1,x2,3", V::NotANumber, 0, 0, 0},
        {"03-22-2017 14:05:33,1,2,many", V::NotANumber, 0, 0, 0},
        {"03-22-2017 14:05:33,nan,2,3", V::NotANumber, 0, 0, 0},
        {"03-22-2017 14:05:33,1,inf,3", V::NotANumber, 0, 0, 0},
        {"03-22-2017 14:05:33,1,-infinity,3", V::NotANumber, 0, 0, 0},
        {"03-22-2017 14:05:33,1e999,2,3", V::NotANumber, 0, 0, 0},
        // A direction is an angle: outside 0..360 the well would read as the older layout.
        {"\"12-13-2026 01:20:00\",-10.0,80.0,20", V::DirectionRange, 0, 0, 0},
        {"03-22-2017 14:05:33,400,2,3", V::DirectionRange, 0, 0, 0},
        {"03-22-2017 14:05:33,1e200,2,3", V::DirectionRange, 0, 0, 0},
        {"03-22-2017 14:05:33,360.01,2,3", V::DirectionRange, 0, 0, 0},
        {"", V::Blank, 0, 0, 0},
        {" \t ", V::Blank, 0, 0, 0},
        {",,,,,,,,,,,,,,,,", V::TooFewFields, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CDataPoint p;
        p.marker = 'Q';
        const V verdict = LogText::ParseImportLine(c.line, p);
        ASSERT_EQ(verdict, c.verdict) << c.line;
        if (verdict != V::Used)
            continue;
        EXPECT_EQ(p.time, t) << c.line;
        EXPECT_EQ(p.direction, c.direction) << c.line;
        EXPECT_EQ(p.velocity, c.velocity) << c.line;
        EXPECT_EQ(p.particleCount, c.count) << c.line;
        EXPECT_EQ(p.alphaCount, c.count);
        EXPECT_EQ(p.betaCount, c.count);
        EXPECT_EQ(p.marker, 0);
    }
    const std::string longest = "03-22-2017 14:05:33,1,2," + std::string(230, ' ') + "3";
    CDataPoint p;
    EXPECT_EQ(LogText::ParseImportLine(longest, p), V::Used); // 255 characters
    EXPECT_EQ(LogText::ParseImportLine(longest + "3", p), V::WrongLength);
}

// The import says how many lines it skipped and why; bad values never reach the file, so the
// well stays readable and exportable.
TEST(LogFiles, ImportReportsSkippedLinesAndKeepsTheWellReadable) {
    ScopedTimeZone zone("UTC");
    const QString doc = TestScratchDir() + "/doc.vnl";
    const QString in = TestScratchDir() + "/in.txt";
    ASSERT_TRUE(WriteAll(doc, VnlFormat::EncodeHeader(SampleWell())));
    // Saved by an editor that begins UTF-8 with a byte-order mark: the first line counts.
    ASSERT_TRUE(WriteAll(in, "\xEF\xBB\xBF\"Dec 13, 2026 10:00:00\",10,2,3\n"
                             "short\n"
                             "\n"
                             "\"12-13-2026 01:20:00\",-10.0,80.0,20\n"
                             "12-13-2026 01:20:00,nan,80.0,20\r\n"
                             "12-13-2026 01:20:00,400,80.0,20\n"
                             "12-13-2026 01:20:01,20,abc,20\n"
                             "12-13-2026 01:20:02,30,80.0,20\n"
                             "12-13-2026 01:20:03,30,80.0,1073741824\n"));
    const LogText::Outcome o = LogText::ImportLog(in, doc);
    ASSERT_TRUE(o.result.ok);
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(o.skipped.Total(), 6);
    EXPECT_EQ(o.skipped.Message(),
              "6 lines skipped: 1 of the wrong length (line 2), 2 with a direction, velocity or "
              "count that is not a finite number (first on line 5), 2 with a direction outside 0 "
              "to 360 (first on line 4), 1 with a particle count of 1073741824 or more (line 9)");
    const DocumentScan scan = VnlFile::Scan(doc, true);
    EXPECT_EQ(scan.records, 2);
    EXPECT_FALSE(scan.olderFormat);
    EXPECT_EQ(scan.unsound, 0);
    EXPECT_TRUE(LogText::ExportLog(doc, TestScratchDir() + "/out.log").result.ok);
    EXPECT_EQ(ReadAll(TestScratchDir() + "/out.log"),
              "\"12-13-2026 10:00:00\",  10.0,   2.0,3\r\n"
              "\"12-13-2026 01:20:02\",  30.0,  80.0,20\r\n");
}

// A record cut short at the end of the well (a crash, a full disk) is cut off before the
// import appends, so the new records read back as they were written.
TEST(LogFiles, ImportStartsOnARecordBoundary) {
    ScopedTimeZone zone("UTC");
    const QString doc = TestScratchDir() + "/doc.vnl";
    const QString in = TestScratchDir() + "/in.txt";
    const QByteArray whole = DocumentBytes(SampleWell(), Points(2));
    ASSERT_TRUE(WriteAll(doc, whole + RecordBytes(Point(7, 8, 9)).left(17)));
    ASSERT_TRUE(WriteAll(in, "01-02-2003 04:05:06,1,2,3\n"));
    const LogText::Outcome o = LogText::ImportLog(in, doc);
    ASSERT_TRUE(o.result.ok) << o.result.message.toStdString();
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(o.cutShortBytes, 17);
    CDataPoint expected = Point(Local(2003, 1, 2, 4, 5, 6), 1, 2, 3);
    expected.alphaCount = expected.betaCount = 3;
    EXPECT_EQ(ReadAll(doc), whole + RecordBytes(expected));
}

// Export, import into an empty document, export again: the same text, and the year of the
// text is kept (not moved to 1998).
TEST(LogFiles, RoundTripKeepsEveryFieldThatIsExported) {
    ScopedTimeZone zone("America/New_York");
    const QString doc = TestScratchDir() + "/doc.vnl";
    const QString copy = TestScratchDir() + "/copy.vnl";
    const QString log = TestScratchDir() + "/out.log";
    const QString log2 = TestScratchDir() + "/out2.log";
    std::vector<CDataPoint> pts = Points(50, Local(2017, 3, 11, 23, 0, 0)); // spans a DST change
    ASSERT_TRUE(WriteAll(doc, DocumentBytes(SampleWell(), pts)));
    ASSERT_TRUE(WriteAll(copy, VnlFormat::EncodeHeader(SampleWell())));

    const LogText::Outcome out = LogText::ExportLog(doc, log);
    ASSERT_TRUE(out.result.ok) << out.result.message.toStdString();
    EXPECT_EQ(out.count, 50);
    EXPECT_EQ(LogText::ExportedMessage(out.count, log), "50 Data Records Written to " + log);
    const LogText::Outcome in = LogText::ImportLog(log, copy);
    ASSERT_TRUE(in.result.ok);
    EXPECT_EQ(in.count, 50);
    EXPECT_EQ(LogText::ImportedMessage(in.count), "50 Data Points Imported");
    ASSERT_TRUE(LogText::ExportLog(copy, log2).result.ok);
    EXPECT_EQ(ReadAll(log2), ReadAll(log));

    std::vector<std::int64_t> times;
    VnlFile::Scan(copy, true, [&](const CDataPoint& p) { times.push_back(p.time); });
    ASSERT_EQ(times.size(), 50u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], pts[i].time) << i;
}

TEST(LogFiles, AnEmptyDocumentExportsNothing) {
    const QString doc = TestScratchDir() + "/empty.vnl";
    ASSERT_TRUE(WriteAll(doc, VnlFormat::EncodeHeader(SampleWell())));
    const LogText::Outcome out = LogText::ExportLog(doc, TestScratchDir() + "/e.log");
    ASSERT_TRUE(out.result.ok);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(ReadAll(TestScratchDir() + "/e.log"), QByteArray());
}

// Garbage of every kind is skipped; only good lines become records.
TEST(LogFiles, ImportSkipsGarbageOfAnyKind) {
    ScopedTimeZone zone("UTC");
    const QString doc = TestScratchDir() + "/doc.vnl";
    const QString in = TestScratchDir() + "/in.txt";
    ASSERT_TRUE(WriteAll(doc, VnlFormat::EncodeHeader(SampleWell())));
    std::mt19937 rng(3);
    QByteArray text = "\"01-02-2003 04:05:06\",1,2,3\n";
    for (int i = 0; i < 3000; ++i)
        text += char(rng() % 256);
    text += "\n" + QByteArray(100000, 'x') + ",1,2,3\n"; // a very long line
    text += "01-02-2003 04:05:07,4,5,6";                 // the last line has no line end
    ASSERT_TRUE(WriteAll(in, text));
    const LogText::Outcome o = LogText::ImportLog(in, doc);
    ASSERT_TRUE(o.result.ok);
    std::vector<CDataPoint> got;
    VnlFile::Scan(doc, true, [&](const CDataPoint& p) { got.push_back(p); });
    ASSERT_EQ(std::int64_t(got.size()), o.count);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front().time, Local(2003, 1, 2, 4, 5, 6));
    EXPECT_EQ(got.back().time, Local(2003, 1, 2, 4, 5, 7));
    EXPECT_EQ(got.back().particleCount, 6);
}

// An import that cannot write stops and says how many records it wrote; the file holds
// exactly those, with no part of a record.
TEST(LogFiles, ImportStopsAtTheFirstFailedWrite) {
    const QString doc = TestScratchDir() + "/doc.vnl";
    const QString in = TestScratchDir() + "/in.txt";
    const QByteArray header = VnlFormat::EncodeHeader(SampleWell());
    ASSERT_TRUE(WriteAll(doc, header));
    ASSERT_TRUE(WriteAll(in, QByteArray("01-02-2003 04:05:06,1,2,3\r\n").repeated(5)));
    LogText::Outcome o;
    {
        ScopedFileSizeLimit limit(rlim_t(header.size() + 2 * 41 + 20));
        o = LogText::ImportLog(in, doc);
    }
    EXPECT_FALSE(o.result.ok);
    EXPECT_TRUE(o.result.message.contains(QDir::toNativeSeparators(doc)));
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(ReadAll(doc).size(), header.size() + 2 * 41);
}

TEST(LogFiles, RefusesToWriteTheLogOverTheDocument) {
    const QString doc = TestScratchDir() + "/doc.vnl";
    const QByteArray bytes = DocumentBytes(SampleWell(), Points(3));
    ASSERT_TRUE(WriteAll(doc, bytes));
    EXPECT_FALSE(LogText::ExportLog(doc, doc).result.ok);
    EXPECT_FALSE(LogText::ImportLog(doc, doc).result.ok);
    EXPECT_EQ(ReadAll(doc), bytes);
}

// The export's own form is read without the date parser; it must give what the parser (and
// the system's zone) gives, through the year's changes of daylight saving too.
TEST(ImportLine, TheExportFormGivesWhatTheDateParserGives) {
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
        ScopedTimeZone scoped(zone);
        for (std::int64_t t = 1483228800; t < 1483228800 + 366 * 86400; t += 3 * 3600 + 1031) {
            const QString text = QDateTime::fromSecsSinceEpoch(t).toString("MM-dd-yyyy HH:mm:ss");
            const std::string line = "\"" + text.toStdString() + "\",1,2,3";
            CDataPoint p;
            ASSERT_EQ(LogText::ParseImportLine(line, p), LogText::LineVerdict::Used) << line;
            EXPECT_EQ(p.time, LogText::ParseLocalDateTime(text)) << zone << " " << line;
        }
    }
}
