/*
 * Checks the CSV export of a well document: the exact text of the header, the record rows and the
 * well's cells, local ISO 8601 times with the offset in force at that moment, a round trip of
 * every record field, the refusal cases, spreadsheet-safe text and marker cells, and byte-equal
 * output from the window command and the command-line program. Tables are read back by CsvRows and
 * FromRow instead of the writer's code. AwkwardPoints supplies edge values, and Export runs
 * CsvLog::ExportCsv into the scratch folder. Times print in the process's local zone, so each test
 * that depends on time first pins the zone with ScopedTimeZone.
 */
#include "DocTestUtil.h"
#include "ProgramRun.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include "document/CsvLog.h"
#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace doctest;

namespace {

// A reader of the table written independently of the writer: RFC 4180 fields, ISO 8601
// times through Qt, numbers through strtod.
std::vector<QStringList> CsvRows(const QByteArray& bytes) {
    std::vector<QStringList> rows;
    QStringList row;
    QByteArray field;
    // Set while inside a double-quoted section, where commas and CR LF belong to the field and do
    // not end it.
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote: the second is kept and skipped
            // by ++i, so "a""b" yields a"b.
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"')
                field += bytes[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            // The opening quote itself is not added to the field.
            quoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            row << QString::fromUtf8(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            // Skips the LF of the pair, which was already consumed as the row end.
            ++i;
        } else {
            field += c;
        }
    }
    // Anything left after the last byte belongs to a line without CR LF. That partial row is
    // reported and is not returned.
    EXPECT_TRUE(field.isEmpty() && row.isEmpty()) << "the last line has no CR LF";
    return rows;
}

// Rebuilds a point from the record's eight cells and ignores the four cells of the well. The time
// cell carries its own offset, so the epoch seconds come out the same in any local zone.
CDataPoint FromRow(const QStringList& row) {
    EXPECT_EQ(row.size(), 12); // the record's eight cells and the well's four
    CDataPoint p;
    const QDateTime t = QDateTime::fromString(row.value(0), Qt::ISODate);
    EXPECT_TRUE(t.isValid()) << row.value(0).toStdString();
    p.time = t.toSecsSinceEpoch();
    // strtod with a null end pointer parses the cell's leading number. A cell that is not a number
    // gives 0, which then fails the SameRecord check.
    p.direction = std::strtod(row.value(1).toLatin1().constData(), nullptr);
    p.velocity = std::strtod(row.value(2).toLatin1().constData(), nullptr);
    p.alphaCount = row.value(3).toInt();
    p.betaCount = row.value(4).toInt();
    p.particleCount = row.value(5).toInt();
    // Only the first character is used. The marker survives the round trip for plain letters,
    // which are all that AwkwardPoints uses, and an empty cell means marker 0.
    p.marker = row.value(6).isEmpty() ? 0 : std::uint8_t(row.value(6)[0].toLatin1());
    p.belowResolution = row.value(7) == "1";
    return p;
}

// Awkward values: doubles that need 17 digits, the edges of the direction range, counts at
// their limits, a marker, the below-resolution flag.
std::vector<CDataPoint> AwkwardPoints(std::int64_t start) {
    std::vector<CDataPoint> v;
    // 0.1 + 0.2 is not the double nearest 0.3, and nextafter(90.0, 0.0) is the double just below
    // 90. Both need all 17 significant digits to read back exactly.
    const double directions[] = {
        0.0, 360.0, 0.1 + 0.2, 359.99999999999994, 246.6, std::nextafter(90.0, 0.0)};
    // 1e-300 and 5e-324, the smallest subnormal, check that tiny magnitudes are not rounded to
    // zero in the text.
    const double velocities[] = {0.0, 1e-300, 126.0, 1.0 / 3.0, 98765.43210987654, 5e-324};
    for (int i = 0; i < 6; ++i) {
        // Points lie 18000 s (five hours) apart. The marker is 'A' + i for odd i ('B', 'D', 'F')
        // and 0 for even i.
        CDataPoint p = Point(start + 3600 * 5 * i, directions[i], velocities[i], i * 7,
                             std::uint8_t(i % 2 ? 'A' + i : 0));
        // The flag is set for i = 1 and i = 4.
        p.belowResolution = i % 3 == 1;
        v.push_back(p);
    }
    // The below-resolution bit is cleared from the largest alpha count, because that bit of the
    // stored count carries the flag and would otherwise come back as the flag.
    v[2].alphaCount = std::numeric_limits<std::int32_t>::max() & ~DataRecord::kBelowResolutionBit;
    // The beta and particle counts take the int32 extremes unchanged.
    v[3].betaCount = std::numeric_limits<std::int32_t>::min();
    v[4].particleCount = std::numeric_limits<std::int32_t>::max();
    return v;
}

// Exports to out.csv in the scratch folder and returns that path even when the export fails. The
// failure is reported through the outcome's message.
QString Export(const QString& doc) {
    const QString out = TestScratchDir() + "/out.csv";
    const LogText::Outcome o = CsvLog::ExportCsv(doc, out);
    EXPECT_TRUE(o.result.ok) << o.result.message.toStdString();
    return out;
}

} // namespace

// A plain header row and rows that all parse: the well's details are cells of every row.
TEST(CsvLog, RowAndHeadHaveTheirExactForm) {
    // With New York pinned, the expected time text below carries -04:00.
    ScopedTimeZone zone("America/New_York");
    CDataPoint p = Point(1490205933, 246.6, 126.0, 12, 'A');
    p.belowResolution = true;
    WellHeader w = SampleWell();
    // A comma and quotes in the name force quoting with the quotes doubled, as the expected cells
    // show.
    w.wellName = "MW-7, \"east\"";
    w.depth = " 42 ft";
    w.declination = -10.25;
    // The cells start with a comma so they can be appended straight after a record's eighth cell.
    // The declination is a number and is written bare, while the depth keeps its leading space
    // inside quotes.
    const std::string cells = CsvLog::WellCells(w);
    EXPECT_EQ(cells, ",\"MW-7, \"\"east\"\"\",\"Mar 22, 2017\",\" 42 ft\",-10.25");
    std::string table;
    CsvLog::AppendHead(table);
    EXPECT_EQ(table, std::string(CsvLog::kHeaderRow) + "\r\n");
    // The row's cells are time, direction, velocity, alpha, beta and particle counts, marker and
    // flag. 126.0 prints as "126" and a set flag prints as "1".
    CsvLog::AppendRow(table, p, cells);
    EXPECT_TRUE(
        table.ends_with("2017-03-22T14:05:33-04:00,246.6,126,13,14,12,A,1" + cells + "\r\n"));
    // Parsing the header and the row back checks that both split into the same number of cells,
    // with no stray quoting.
    const std::vector<QStringList> rows = CsvRows(QByteArray::fromStdString(table));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].join(','), CsvLog::kHeaderRow);
    ASSERT_EQ(rows[1].size(), rows[0].size());
    // The parser returns the well's texts unchanged, so the quoting and escaping above are undone
    // exactly.
    EXPECT_EQ(rows[1].mid(8), (QStringList{w.wellName, w.date, w.depth, "-10.25"}));
}

TEST(CsvLog, TimesCarryTheOffsetInForceThen) {
    struct Case {
        const char* zone;
        std::int64_t time;
        const char* expected;
    } const cases[] = {
        {"UTC", 0, "1970-01-01T00:00:00+00:00"},
        {"America/New_York", 1489301999, "2017-03-12T01:59:59-05:00"}, // before the change
        {"America/New_York", 1489302000, "2017-03-12T03:00:00-04:00"}, // after it
        {"Asia/Kolkata", 1490205933, "2017-03-22T23:35:33+05:30"},
        {"UTC", -1, "1969-12-31T23:59:59+00:00"},
    };
    // 1489302000 is one second after the first New York case, and the clock jumps from 01:59:59 to
    // 03:00:00 with the offset changing from -05:00 to -04:00. The -1 case checks a time before
    // the epoch.
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(CsvLog::IsoLocalTime(c.time), c.expected) << c.zone << " " << c.time;
    }
}

TEST(CsvLog, EveryFieldOfEveryRecordReadsBackAtFullPrecision) {
    // The whole round trip is repeated in three zones, so a time rendered with a wrong offset
    // fails here.
    for (const char* tz : {"America/New_York", "Asia/Kolkata", "UTC"}) {
        ScopedTimeZone zone(tz);
        // Five-hour steps from the night before a change of daylight saving time.
        const std::vector<CDataPoint> points = AwkwardPoints(1489280400);
        const QString doc = TestScratchDir() + "/w.vnl";
        // The document is made of the sample well followed by the six awkward points.
        ASSERT_TRUE(WriteAll(doc, DocumentBytes(SampleWell(), points)));
        const QString out = Export(doc);
        const std::vector<QStringList> rows = CsvRows(ReadAll(out));
        ASSERT_EQ(rows.size(), 1 + points.size()) << tz;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const CDataPoint back = FromRow(rows[1 + i]);
            // SameRecord compares the record's fields, so a direction or velocity written with too
            // few digits fails here.
            EXPECT_TRUE(back.SameRecord(points[i]))
                << tz << " row " << i << ": " << rows[1 + i].join(',').toStdString();
        }
    }
}

TEST(CsvLog, RefusesTheDocumentItselfAndADamagedWellWithoutWriting) {
    const QString doc = TestScratchDir() + "/w.vnl";
    ASSERT_TRUE(WriteAll(doc, DocumentBytes(SampleWell(), Points(2))));
    const QByteArray before = ReadAll(doc);
    // Exporting onto the document's own path must fail and leave its bytes as they were.
    LogText::Outcome o = CsvLog::ExportCsv(doc, doc);
    EXPECT_FALSE(o.result.ok);
    EXPECT_TRUE(o.result.message.contains("a file this command reads"));
    EXPECT_EQ(ReadAll(doc), before);

    // A file that does not hold a well must fail with a message, and no output file may be
    // created.
    const QString bad = TestScratchDir() + "/bad.vnl";
    ASSERT_TRUE(WriteAll(bad, QByteArray("not a well")));
    const QString out = TestScratchDir() + "/bad.csv";
    o = CsvLog::ExportCsv(bad, out);
    EXPECT_FALSE(o.result.ok);
    EXPECT_FALSE(o.result.message.isEmpty());
    EXPECT_FALSE(QFile::exists(out));
}

// Text from the well reaches a spreadsheet as text: a cell that would start a formula gets a
// leading apostrophe, and no marker byte (a comma, a line feed, a quote, 0xFF, a control
// byte) ends a row early or breaks the table's UTF-8.
TEST(CsvLog, WellTextStaysTextAndEveryMarkerByteStaysInItsCell) {
    // The three well texts start with '=', '+' and '-', which must each be written with a leading
    // apostrophe.
    WellHeader well = SampleWell();
    well.wellName = "=HYPERLINK(\"http://x\",\"y\")";
    well.date = "+1 Dec";
    well.depth = "-12 m";
    // Each marker byte paired with the cell text expected for it. Line breaks and 0x81 become hex
    // text, formula characters get an apostrophe, 0xFF and 0x80 become multi-byte UTF-8, and 0
    // gives an empty cell.
    const struct {
        std::uint8_t marker;
        const char* cell;
    } markers[] = {{'A', "A"},     {',', ","},         {'\n', "0x0A"},
                   {'"', "\""},    {0xFF, "\xC3\xBF"}, {'=', "'="},
                   {'+', "'+"},    {'-', "'-"},        {'@', "'@"},
                   {'\r', "0x0D"}, {0x81, "0x81"},     {0x80, "\xE2\x82\xAC"},
                   {0, ""}};
    // One point per marker, 60 s apart, so row i + 1 of the table belongs to markers[i].
    std::vector<CDataPoint> points;
    for (const auto& m : markers)
        points.push_back(
            Point(1797076800 + 60 * std::int64_t(points.size()), 10.0, 20.0, 5, m.marker));
    const QString doc = TestScratchDir() + "/w.vnl";
    ASSERT_TRUE(WriteAll(doc, DocumentBytes(well, points)));
    const QByteArray before = ReadAll(doc);
    const QByteArray table = ReadAll(Export(doc));
    // fromUtf8 replaces invalid sequences, so re-encoding gives back the same bytes only when the
    // table is valid UTF-8.
    EXPECT_TRUE(QString::fromUtf8(table).toUtf8() == table) << "not UTF-8";
    const std::vector<QStringList> rows = CsvRows(table);
    ASSERT_EQ(rows.size(), 1 + points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Twelve cells show that no marker, not even a comma or a line break, split or merged a
        // cell.
        ASSERT_EQ(rows[1 + i].size(), 12) << "marker " << int(markers[i].marker);
        EXPECT_EQ(rows[1 + i][6], QString::fromUtf8(markers[i].cell))
            << "marker " << int(markers[i].marker);
        // The apostrophe is applied to every row, and "-12 m" gets it too because it is text.
        EXPECT_EQ(rows[1 + i].mid(8, 3), (QStringList{"'" + well.wellName, "'+1 Dec", "'-12 m"}));
    }
    // The export only reads the document.
    EXPECT_EQ(ReadAll(doc), before);
}

// The window's command and ostrane-cli write the same bytes.
TEST(CsvLog, WindowCommandAndCommandLineWriteTheSameTable) {
    // The document is opened the way the window opens it, so the command works from the loaded
    // document.
    const QString path = TestScratchDir() + "/well.vnl";
    ASSERT_TRUE(WriteAll(path, DocumentBytes(SampleWell(), AwkwardPoints(1490191533))));
    CVarnelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const QString fromWindow = TestScratchDir() + "/window.csv";
    // The scripted prompts answer the save dialog with fromWindow and dismiss the closing OK
    // message.
    TestPrompts().AnswerFile(fromWindow);
    TestPrompts().AcceptAllOkMessages();
    // Runs the export through the document's command routing, as a menu choice would.
    ASSERT_TRUE(doc.OnCmdMsg(Cmd::ExportCsv));
    const auto shown = TestPrompts().Shown();
    // The prompts come in this order: the file dialog first, proposing the well's name with a csv
    // suffix, then the message with the record count.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].file.proposedName, "MW-7");
    EXPECT_EQ(shown[0].file.defaultSuffix, "csv");
    EXPECT_EQ(shown[1].text, "6 Data Records Written to " + fromWindow);

    const QString fromCli = TestScratchDir() + "/cli.csv";
    // Runs the command-line program with the same document; it must exit with 0 and print the same
    // kind of count line.
    const ProgramRun run = RunProgram(OSTRANE_CLI, {"export", path, fromCli, "--csv"});
    ASSERT_TRUE(ExitedWith(run, 0)) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), "6 Data Records Written to " + fromCli);
    // Both outputs must match byte for byte, not just in their parsed cells.
    EXPECT_EQ(ReadAll(fromCli), ReadAll(fromWindow));
    EXPECT_TRUE(ReadAll(fromWindow).startsWith(QByteArray(CsvLog::kHeaderRow) + "\r\n"));
    // "MW-7" holds no comma or quote, so it is written unquoted between commas.
    EXPECT_TRUE(ReadAll(fromWindow).contains(",MW-7,"));
}
