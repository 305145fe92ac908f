#include "DocTestUtil.h"
#include "TestProfile.h"

#include "document/LogText.h"
#include "document/VnlFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sys/stat.h>

using namespace doctest;

namespace {
QString Scratch(const QString& name) {
    return TestScratchDir() + QLatin1Char('/') + name;
}

// Files other than the document and the profile left in the scratch folder.
QStringList StrayFiles(const QString& keep) {
    QStringList stray;
    for (const QString& f : QDir(TestScratchDir()).entryList(QDir::Files)) {
        if (f != keep && !f.startsWith("Ostrane.ini"))
            stray << f;
    }
    return stray;
}

QByteArray CountedString(const QByteArray& text) {
    return QByteArray(1, char(text.size())) + text;
}
} // namespace

TEST(VnlHeader, TheDialogsHeaderIs203BytesOfPaddedCountedStrings) {
    WellHeader h;
    h.wellName = "AB";
    h.date = "Mar 22, 2017";
    h.declination = -10.0;
    h.depth = "123456";
    const QByteArray bytes = VnlFormat::EncodeHeader(h);
    QByteArray expected;
    expected += '@' + QByteArray("AB") + QByteArray(62, ' ');
    expected += '@' + QByteArray("Mar 22, 2017") + QByteArray(52, ' ');
    expected += QByteArray::fromHex("00000000000024c0"); // -10.0
    expected += '@' + QByteArray("123456") + QByteArray(58, ' ');
    ASSERT_EQ(bytes.size(), 203);
    EXPECT_EQ(bytes, expected);

    const QString path = Scratch("w.vnl");
    ASSERT_TRUE(VnlFile::Create(path, h, false).ok);
    EXPECT_EQ(ReadAll(path), expected);
    const DocumentScan scan = VnlFile::Scan(path, true);
    ASSERT_TRUE(scan.result.ok) << scan.result.message.toStdString();
    EXPECT_EQ(scan.header, h); // read back without the padding
    EXPECT_EQ(scan.headerSize, 203);
    EXPECT_EQ(scan.records, 0);
}

TEST(VnlHeader, ReadsLongPrefixesWideStringsAndKeepsInnerSpaces) {
    const QByteArray longName(300, 'n');
    QByteArray bytes;
    bytes += QByteArray::fromHex("ff2c01") + longName; // 0xFF, then a 16-bit length
    // A string of 16-bit characters: 0xFF, 0xFFFE, then its length and UTF-16LE text.
    bytes += QByteArray::fromHex("fffeff") + QByteArray(1, 3) +
             QByteArray::fromHex("4d006900ac20");     // "Mi€"
    bytes += QByteArray::fromHex("0000000000002440"); // 10.0
    bytes += QByteArray::fromHex("ffffff") + QByteArray::fromHex("07000000") + "a b    ";
    const QString path = Scratch("long.vnl");
    ASSERT_TRUE(WriteAll(path, bytes + RecordBytes(Point(5, 1, 2))));
    const DocumentScan scan = VnlFile::Scan(path, true);
    ASSERT_TRUE(scan.result.ok) << scan.result.message.toStdString();
    EXPECT_EQ(scan.header.wellName, QString(longName));
    EXPECT_EQ(scan.header.date, QString::fromUtf8("Mi€"));
    EXPECT_EQ(scan.header.depth, "a b");
    EXPECT_EQ(scan.header.declination, 10.0);
    EXPECT_EQ(scan.records, 1);
    // Written back in the 8-bit code page: the euro sign is 0x80 there.
    EXPECT_EQ(VnlFormat::ToFileText(QString::fromUtf8("Mi€")), QByteArray("Mi\x80"));
    EXPECT_EQ(VnlFormat::FromFileText(QByteArray("\x80\xe9")), QString::fromUtf8("€é"));
}

// Damaged or foreign files are refused with a message naming the file, never a crash.
TEST(VnlHeader, RefusesDamagedAndForeignFilesNamingThem) {
    const QByteArray good = VnlFormat::EncodeHeader(SampleWell());
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), "cut short"},
        {"name past end", QByteArray::fromHex("ff1027") + "abc", "past the end"},
        {"32-bit length past end", QByteArray::fromHex("ffffffffffffff") + "x", "past the end"},
        {"header shorter than its strings", good.left(150), "past the end"},
        {"declination cut", good.left(135), "declination is cut short"},
        {"depth missing", good.left(138), "cut short"},
        {"declination NaN",
         CountedString("a") + CountedString("b") + QByteArray::fromHex("000000000000f87f") +
             CountedString("c"),
         "declination"},
        {"declination 1e9",
         CountedString("a") + CountedString("b") + QByteArray::fromHex("0000000065cdcd41") +
             CountedString("c"),
         "declination"},
        {"binary name", CountedString(QByteArray::fromHex("0001020304")), "not text"},
        {"nested wide marker", QByteArray::fromHex("fffefffffe"), "cut short"},
        {"text file", "Hello, this is a plain text file.\nNot a well.\n", "is not a Varnel file"},
    };
    for (const Case& c : cases) {
        const QString path = Scratch(QString("bad %1.vnl").arg(c.name));
        ASSERT_TRUE(WriteAll(path, c.bytes));
        const DocumentScan scan = VnlFile::Scan(path, true);
        EXPECT_FALSE(scan.result.ok) << c.name;
        EXPECT_TRUE(scan.result.message.contains(QDir::toNativeSeparators(path))) << c.name;
        EXPECT_TRUE(scan.result.message.contains(c.reason))
            << c.name << ": " << scan.result.message.toStdString();
    }
}

TEST(VnlHeader, RefusesFoldersMissingFilesAndPipesWithoutWaiting) {
    const QString fifo = Scratch("pipe.vnl");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } cases[] = {{TestScratchDir(), "folder"},
                 {Scratch("missing.vnl"), "does not exist"},
                 {fifo, "not a regular file"}};
    for (const auto& c : cases) {
        const DocumentScan scan = VnlFile::Scan(c.path, true);
        EXPECT_FALSE(scan.result.ok);
        EXPECT_TRUE(scan.result.message.contains(QDir::toNativeSeparators(c.path)));
        EXPECT_TRUE(scan.result.message.contains(c.reason)) << scan.result.message.toStdString();
    }
}

// A large seeded random run of the reader: mutated documents and plain noise. Under the
// sanitizers this catches any read outside a buffer; every outcome must be a clean result.
// Most inputs are read from memory (the reader is the same), some through files.
TEST(VnlHeader, SurvivesRandomAndMutatedFiles) {
    std::mt19937 rng(20170322);
    const QByteArray base = DocumentBytes(SampleWell(), Points(6));
    const QString path = Scratch("fuzz.vnl");
    int accepted = 0;
    for (int i = 0; i < 30000; ++i) {
        QByteArray bytes;
        if (i % 3 == 0) {
            bytes.resize(qsizetype(rng() % 600));
            for (char& c : bytes)
                c = char(rng());
        } else {
            bytes = base.left(qsizetype(rng() % (base.size() + 1)));
            const int flips = 1 + int(rng() % 8);
            for (int f = 0; f < flips && !bytes.isEmpty(); ++f)
                bytes[qsizetype(rng() % bytes.size())] = char(rng());
        }
        if (i % 100 == 0) {
            ASSERT_TRUE(WriteAll(path, bytes));
            const DocumentScan scan = VnlFile::Scan(path, true);
            EXPECT_TRUE(scan.result.ok || !scan.result.message.isEmpty());
            continue;
        }
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        VnlReader reader(buffer, 64); // a small buffer crosses its end often
        if (const ResultWith<WellHeader> h = reader.ReadHeader(); !h.result.ok) {
            EXPECT_FALSE(h.result.message.isEmpty());
            continue;
        }
        ++accepted;
        CDataPoint p;
        std::int64_t records = 0;
        while (reader.ReadRecord(p) == VnlReader::Status::Ok)
            ++records;
        EXPECT_LE(reader.Position(), bytes.size());
        EXPECT_LE(records * 33, bytes.size());
    }
    EXPECT_GT(accepted, 0); // mutations of a good file often stay readable
}

TEST(VnlScan, OnlyDirectionsOutsideZeroTo360MarkTheOlderFormat) {
    const struct {
        double direction;
        bool older;
    } cases[] = {{0.0, false}, {360.0, false}, {180.5, false}, {361.0, true}, {-1.0, true}};
    for (const auto& c : cases) {
        const QString path = Scratch("dir.vnl");
        ASSERT_TRUE(WriteAll(
            path, DocumentBytes(SampleWell(), {Point(1, 10, 1), Point(2, c.direction, 1)})));
        const DocumentScan scan = VnlFile::Scan(path, true);
        ASSERT_TRUE(scan.result.ok);
        EXPECT_EQ(scan.olderFormat, c.older) << c.direction;
        EXPECT_EQ(scan.records, 2);
    }
}

namespace {
// A file of the older layout: each record follows a class tag ending in "Point".
QByteArray OlderLayout(const std::vector<CDataPoint>& pts, bool olderTimes) {
    QByteArray bytes = VnlFormat::EncodeHeader(SampleWell());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        bytes += i == 0 ? QByteArray::fromHex("ffff0100") + QByteArray("\x0a\x00", 2) + "CDataPoint"
                        : QByteArray("\x01\x80xPoint", 8);
        bytes += olderTimes ? OlderRecordBytes(pts[i]) : RecordBytes(pts[i]);
    }
    return bytes;
}
} // namespace

TEST(VnlRegenerate, ConvertsTheOlderLayoutWithoutLeavingATemporaryFile) {
    std::vector<CDataPoint> pts = Points(5);
    pts[2].direction = 400.0; // such files mark themselves with odd directions
    for (bool olderTimes : {false, true}) {
        const QString path = Scratch("old.vnl");
        ASSERT_TRUE(WriteAll(path, OlderLayout(pts, olderTimes)));
        ASSERT_TRUE(VnlFile::Scan(path, true).olderFormat);
        const VnlFile::Regeneration regen = VnlFile::Regenerate(path);
        ASSERT_TRUE(regen.result.ok) << regen.result.message.toStdString();
        EXPECT_EQ(regen.records, 5);
        EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), pts));
        EXPECT_TRUE(StrayFiles("old.vnl").isEmpty())
            << StrayFiles("old.vnl").join(",").toStdString();
    }
}

TEST(VnlRegenerate, FailsAndLeavesTheFileUnchanged) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        // A 'P' whose next four bytes do not complete "Point".
        {"P without oint", OlderLayout(Points(3), false).replace("xPoint", "xPaint")},
        // Records of neither layout: converting them would throw them away.
        // A whole record of the older time form is not the tail of a current one.
        {"one older-form record",
         VnlFormat::EncodeHeader(SampleWell()) + OlderRecordBytes(Point(1, 400, 1))},
        {"no Point at all", VnlFormat::EncodeHeader(SampleWell()) +
                                OlderRecordBytes(Point(1, 400, 1)) +
                                OlderRecordBytes(Point(2, 1, 1))},
    };
    for (const auto& c : cases) {
        const QString path = Scratch("keep.vnl");
        ASSERT_TRUE(WriteAll(path, c.bytes));
        const VnlFile::Regeneration regen = VnlFile::Regenerate(path);
        EXPECT_FALSE(regen.result.ok) << c.name;
        EXPECT_EQ(ReadAll(path), c.bytes) << c.name;
        EXPECT_TRUE(StrayFiles("keep.vnl").isEmpty()) << c.name;
    }

    // A good older file whose new form cannot be written completely stays as it was.
    const QString path = Scratch("keep.vnl");
    const QByteArray older = OlderLayout(Points(40), true);
    ASSERT_TRUE(WriteAll(path, older));
    {
        ScopedFileSizeLimit limit(1024);
        EXPECT_FALSE(VnlFile::Regenerate(path).result.ok);
    }
    EXPECT_EQ(ReadAll(path), older);
    EXPECT_TRUE(StrayFiles("keep.vnl").isEmpty());
}

// A well of the current layout that a bad value locked (every reader took it for the older
// layout) comes back: every record is kept, a finite direction is wrapped into 0..360, and
// only records whose numbers are not finite are dropped.
TEST(VnlRegenerate, MendsAWellLockedByValuesThatAreNoAngle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<CDataPoint> points;
        QByteArray tail;
        std::vector<double> directions; // afterwards
        std::int64_t wrapped, dropped;
    } cases[] = {
        {"imported -10", {Point(1, 10, 1), Point(2, -10, 80, 20)}, {}, {10, 350}, 1, 0},
        {"compass 377..381",
         {Point(1, 377, 1), Point(2, 381.5, 1), Point(3, 1e200, 1)},
         {},
         {17, 21.5, std::fmod(1e200, 360.0)},
         3,
         0},
        {"NaN and infinity",
         {Point(1, nan, 1), Point(2, 5, inf), Point(3, 400, 2)},
         {},
         {40},
         1,
         2},
        // A count of 80 puts a 'P' among the bytes; the records are still read as they are.
        {"a P byte and a cut tail",
         {Point(1, 361, 1, 80), Point(2, 7, 1, 80)},
         RecordBytes(Point(3, 8, 1)).left(30),
         {1, 7},
         1,
         0},
    };
    for (const auto& c : cases) {
        const QString path = Scratch("locked.vnl");
        ASSERT_TRUE(WriteAll(path, DocumentBytes(SampleWell(), c.points) + c.tail));
        const DocumentScan before = VnlFile::Scan(path, true);
        EXPECT_TRUE(before.olderFormat || before.unsound > 0) << c.name;
        const VnlFile::Regeneration regen = VnlFile::Regenerate(path);
        ASSERT_TRUE(regen.result.ok) << c.name << ": " << regen.result.message.toStdString();
        EXPECT_TRUE(regen.mended) << c.name;
        EXPECT_EQ(regen.wrapped, c.wrapped) << c.name;
        EXPECT_EQ(regen.dropped, c.dropped) << c.name;
        EXPECT_EQ(regen.records, std::int64_t(c.directions.size())) << c.name;
        std::vector<CDataPoint> after;
        const DocumentScan scan =
            VnlFile::Scan(path, true, [&](const CDataPoint& p) { after.push_back(p); });
        ASSERT_TRUE(scan.result.ok);
        EXPECT_FALSE(scan.olderFormat) << c.name;
        EXPECT_EQ(scan.unsound, 0) << c.name;
        EXPECT_EQ(scan.trailingBytes, 0) << c.name;
        EXPECT_EQ(scan.header, SampleWell());
        ASSERT_EQ(after.size(), c.directions.size()) << c.name;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].direction, c.directions[i]) << c.name << " " << i;
            // Apart from the direction, a kept record is the record it was.
            const auto same = std::find_if(c.points.begin(), c.points.end(), [&](CDataPoint p) {
                p.direction = after[i].direction;
                return p.SameRecord(after[i]);
            });
            EXPECT_NE(same, c.points.end()) << c.name << " " << i;
        }
        EXPECT_TRUE(StrayFiles("locked.vnl").isEmpty()) << c.name;
    }
    const VnlFile::Regeneration sample = {Result::Success(), 3, true, 2, 1};
    EXPECT_EQ(sample.Summary(), "mended: 3 records kept, 2 directions wrapped into 0 to 360, 1 "
                                "records dropped for numbers that are not finite");
}

// Damage in a well of the current layout: a changed byte, zeros where records belong. Zeros
// that end the file are no records (readers stop before them, an append removes them); any
// other damage marks the well for re-generation, which recovers every intact record, those
// after the damage too, and counts the bytes it dropped.
TEST(VnlDamage, ReadersStopAndRegenerationRecoversTheRecordsAfterIt) {
    const std::vector<CDataPoint> pts = Points(5);
    const QByteArray good = DocumentBytes(SampleWell(), pts);
    const qsizetype header = VnlFormat::EncodeHeader(SampleWell()).size();
    const auto at = [&](int record) { return header + record * DataRecord::kSize; };
    const QByteArray zeros(3 * DataRecord::kSize, '\0');
    QByteArray changedMarker = good;
    changedMarker[at(2)] = 0x0B;
    // The last record read without its marker gives values that look sound (its time as a
    // direction of almost 0): only its form tells it from a record.
    QByteArray changedLastMarker = good;
    changedLastMarker[at(4)] = 0x0B;
    QByteArray changedBytes = good;
    changedBytes.replace(at(1) + 2, 7, QByteArray(7, '\x55'));
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged;          // the well needs re-generation
        std::int64_t records;  // read by a scan of the undamaged well
        std::int64_t trailing; // bytes a scan leaves after the last record
        std::vector<int> kept; // after re-generation, the indices of pts
        std::int64_t droppedBytes;
    } cases[] = {
        {"zeros at the end", good + QByteArray(4096, '\0'), false, 5, 4096, {}, 0},
        {"a zero record cut short at the end", good + QByteArray(40, '\0'), false, 5, 40, {}, 0},
        {"zeros between records",
         good.left(at(2)) + zeros + good.mid(at(2)),
         true,
         0,
         0,
         {0, 1, 2, 3, 4},
         3 * DataRecord::kSize},
        {"zeros in place of records",
         good.left(at(1)) + zeros + good.mid(at(4)),
         true,
         0,
         0,
         {0, 4},
         3 * DataRecord::kSize},
        {"a time marker changed", changedMarker, true, 0, 0, {0, 1, 3, 4}, DataRecord::kSize},
        {"the last time marker changed",
         changedLastMarker,
         true,
         0,
         0,
         {0, 1, 2, 3},
         DataRecord::kSize},
        {"a marker and a time overwritten",
         changedBytes,
         true,
         0,
         0,
         {0, 2, 3, 4},
         DataRecord::kSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Scratch("damaged.vnl");
        ASSERT_TRUE(WriteAll(path, c.bytes));
        const DocumentScan scan = VnlFile::Scan(path, true);
        ASSERT_TRUE(scan.result.ok);
        EXPECT_EQ(scan.olderFormat, c.damaged);
        // Every reader of the well's values goes by this one verdict.
        const Result usable = VnlFile::RecordsUsable(scan, path);
        EXPECT_EQ(usable.ok, !c.damaged);
        if (c.damaged) {
            EXPECT_TRUE(usable.message.contains(QFileInfo(path).fileName()));
            EXPECT_TRUE(usable.message.contains(QLatin1String("re-generate it first")));
        }
        if (!c.damaged) {
            EXPECT_EQ(scan.records, c.records);
            EXPECT_EQ(scan.trailingBytes, c.trailing);
            // An append removes the zeros first, as it removes a record cut short.
            std::int64_t dropped = 0;
            ASSERT_TRUE(VnlFile::AppendRecords(path, RecordBytes(pts[0]), nullptr, &dropped).ok);
            EXPECT_EQ(dropped, c.trailing);
            EXPECT_EQ(ReadAll(path), good + RecordBytes(pts[0]));
            continue;
        }
        const VnlFile::Regeneration regen = VnlFile::Regenerate(path);
        ASSERT_TRUE(regen.result.ok) << regen.result.message.toStdString();
        EXPECT_TRUE(regen.mended);
        EXPECT_EQ(regen.droppedBytes, c.droppedBytes);
        EXPECT_TRUE(regen.Summary().endsWith(
            QStringLiteral(", %1 bytes of damaged data dropped").arg(c.droppedBytes)))
            << regen.Summary().toStdString();
        std::vector<CDataPoint> expected;
        for (int i : c.kept)
            expected.push_back(pts[std::size_t(i)]);
        EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), expected));
        EXPECT_TRUE(StrayFiles("damaged.vnl").isEmpty());
    }
}

TEST(VnlSaveHeader, RewritesTheHeaderAndKeepsEveryRecord) {
    const QString path = Scratch("hundred.vnl");
    const std::vector<CDataPoint> pts = Points(100);
    ASSERT_TRUE(WriteAll(path, DocumentBytes(SampleWell(), pts)));
    WellHeader changed = SampleWell();
    changed.wellName = "Renamed";
    changed.declination = 12.5;
    ASSERT_TRUE(VnlFile::SaveHeader(path, changed).ok);
    EXPECT_EQ(ReadAll(path), DocumentBytes(changed, pts));

    // A header of another size (a text beyond 64 characters) moves the records safely; the
    // new file keeps the permissions of the old one.
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, perms));
    changed.depth = QString(80, 'd');
    ASSERT_TRUE(VnlFile::SaveHeader(path, changed).ok);
    EXPECT_EQ(ReadAll(path), DocumentBytes(changed, pts));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, perms); // owner, group, others
    EXPECT_TRUE(StrayFiles("hundred.vnl").isEmpty());
}

TEST(VnlCopy, SaveAsCopiesTheRecordsUnderTheNewHeader) {
    const QString from = Scratch("from.vnl");
    const QString to = Scratch("to.vnl");
    QByteArray records = RecordBytes(Point(1, 2, 3)) + OlderRecordBytes(Point(4, 5, 6));
    ASSERT_TRUE(WriteAll(from, VnlFormat::EncodeHeader(SampleWell()) + records));
    ASSERT_TRUE(WriteAll(to, "old contents"));
    WellHeader h = SampleWell();
    h.wellName = "Copy";
    ASSERT_TRUE(VnlFile::CopyWithHeader(from, to, h).ok);
    EXPECT_EQ(ReadAll(to), VnlFormat::EncodeHeader(h) + records);
    EXPECT_EQ(ReadAll(from), VnlFormat::EncodeHeader(SampleWell()) + records);
}

// A rewrite that cannot be completed (here: the disk refuses to grow a file) leaves the old
// document exactly as it was and no temporary file behind.
TEST(VnlRewrite, AFailedRewriteKeepsTheDocument) {
    const QString path = Scratch("safe.vnl");
    const QByteArray original = DocumentBytes(SampleWell(), Points(200)); // ~8 KiB
    ASSERT_TRUE(WriteAll(path, original));
    WellHeader h = SampleWell();
    h.depth = QString(80, 'x');
    {
        ScopedFileSizeLimit limit(4096);
        std::size_t i = 0;
        const std::vector<CDataPoint> pts = Points(200);
        const Result r = VnlFile::Rewrite(path, SampleWell(), [&](CDataPoint& p) {
            if (i >= pts.size())
                return false;
            p = pts[i++];
            return true;
        });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QDir::toNativeSeparators(path)));
        EXPECT_FALSE(VnlFile::SaveHeader(path, h).ok); // size change: rewrite
        EXPECT_FALSE(VnlFile::CopyWithHeader(path, Scratch("as.vnl"), h).ok); // Save As
    }
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_FALSE(QFileInfo::exists(Scratch("as.vnl")));
    EXPECT_TRUE(StrayFiles("safe.vnl").isEmpty()) << StrayFiles("safe.vnl").join(",").toStdString();
}

TEST(VnlAppend, AFailedAppendLeavesNoPartOfARecord) {
    const QString path = Scratch("append.vnl");
    const QByteArray header = VnlFormat::EncodeHeader(SampleWell());
    ASSERT_TRUE(WriteAll(path, header));
    QByteArray records;
    for (const CDataPoint& p : Points(3))
        records += RecordBytes(p);
    {
        ScopedFileSizeLimit limit(header.size() + 50); // room for one record and a part
        EXPECT_FALSE(VnlFile::AppendRecords(path, records).ok);
    }
    EXPECT_EQ(ReadAll(path), header);
    EXPECT_TRUE(VnlFile::AppendRecords(path, records).ok);
    EXPECT_EQ(ReadAll(path), header + records);

    // The document is never created by an append.
    const Result missing = VnlFile::AppendRecords(Scratch("gone.vnl"), records);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains("does not exist"));
    EXPECT_FALSE(QFileInfo::exists(Scratch("gone.vnl")));
}

// Appends start on a record boundary: a record cut short at the end is cut off first, also
// when it appeared after an earlier append of the same writer.
TEST(VnlAppend, CutsOffARecordCutShortBeforeAppending) {
    const QString path = Scratch("append.vnl");
    const QByteArray start = DocumentBytes(SampleWell(), Points(2));
    const QByteArray cut = RecordBytes(Point(99, 9, 9)).left(23);
    const QByteArray one = RecordBytes(Point(5, 6, 7));
    ASSERT_TRUE(WriteAll(path, start + cut));
    VnlFile::AppendMark mark;
    std::int64_t dropped = 0;
    ASSERT_TRUE(VnlFile::AppendRecords(path, one, &mark, &dropped).ok);
    EXPECT_EQ(dropped, 23);
    EXPECT_EQ(ReadAll(path), start + one);
    // Another program leaves part of a record behind the writer's back.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(cut), cut.size());
    }
    ASSERT_TRUE(VnlFile::AppendRecords(path, one, &mark, &dropped).ok);
    EXPECT_EQ(dropped, 23);
    EXPECT_EQ(ReadAll(path), start + one + one);

    // An appender never writes into what is no well.
    ASSERT_TRUE(WriteAll(path, "Hello, this is a plain text file.\n"));
    const Result foreign = VnlFile::AppendRecords(path, one);
    EXPECT_FALSE(foreign.ok);
    EXPECT_EQ(ReadAll(path), "Hello, this is a plain text file.\n");
}

// Nothing that is not a regular file is replaced: not by Save As, not by a new document, not
// by an export.
TEST(VnlCreate, NeverReplacesWhatIsNotARegularFile) {
    const QString fifo = Scratch("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Scratch("folder.vnl");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dangling = Scratch("dangling.vnl");
    ASSERT_TRUE(QFile::link(Scratch("nowhere.vnl"), dangling));
    const QString loop = Scratch("loop.vnl");
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString doc = Scratch("doc.vnl");
    ASSERT_TRUE(WriteAll(doc, DocumentBytes(SampleWell(), Points(3))));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"},
                 {"/dev/null", "not a regular file"},
                 {folder, "folder"},
                 {dangling, "leads nowhere"},
                 {loop, "leads nowhere"}};
    for (const auto& c : cases) {
        const auto check = [&](const Result& r, const char* what) {
            EXPECT_FALSE(r.ok) << what << " " << c.path.toStdString();
            EXPECT_TRUE(r.message.contains(QDir::toNativeSeparators(c.path))) << what;
            EXPECT_TRUE(r.message.contains(c.reason)) << what << ": " << r.message.toStdString();
        };
        check(VnlFile::CopyWithHeader(doc, c.path, SampleWell()), "Save As");
        check(VnlFile::Create(c.path, SampleWell(), true), "new");
        check(LogText::ExportLog(doc, c.path).result, "export");
    }
    QFileInfo info(fifo);
    EXPECT_FALSE(info.isFile());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Scratch("nowhere.vnl")));

    // A link to a regular file is written through; the link stays a link.
    const QString target = Scratch("target.log");
    const QString link = Scratch("link.log");
    ASSERT_TRUE(WriteAll(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    const LogText::Outcome o = LogText::ExportLog(doc, link);
    ASSERT_TRUE(o.result.ok) << o.result.message.toStdString();
    EXPECT_EQ(o.count, 3);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target).count('\n'), 3);
}

TEST(VnlCreate, NeverReplacesAFileWhenAskedNotTo) {
    const QString path = Scratch("exists.vnl");
    ASSERT_TRUE(WriteAll(path, "precious"));
    const Result r = VnlFile::Create(path, SampleWell(), false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("already exists"));
    EXPECT_EQ(ReadAll(path), "precious");
}
