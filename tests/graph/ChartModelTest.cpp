/*
 * Tests that a chart model written by ChartModelFile reads back equal to what was written, and
 * that damaged, foreign, newer or non-regular files are refused with a message naming the file and
 * leave the target model as it was. The helpers build a sample model, read and write raw bytes,
 * and re-seal edited bodies. The file layout these tests rely on is a 20-byte header holding a
 * little-endian major version at offset 8, minor at 10 and body length at 12. Next comes a body of
 * sections, each a 4-byte tag and an 8-byte length, then a 16-byte MD5 of the body alone. NameFor
 * is checked for where a model file sits beside its document.
 */
#include "TestProfile.h"

#include "graph/core/ChartModelFile.h"
#include "graph/core/ChartRows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Fills a model with several kinds of value, such as a non-ASCII row label, a newline inside the
// title, a hidden series on the secondary axis and a bold font, so the equality checks after a
// round trip cover all of them.
ChartModel SampleModel() {
    ChartModel m;
    ChartRows::Append(m.table, {1490205933, 246.6, 126.0, 12, 0});
    ChartRows::Append(m.table, {1490205940, 10.5, 3.25, 7, 'K'});
    m.table.SetRowLabel(2, QStringLiteral("Zeit \u00e4")); // not only ASCII
    m.title = QStringLiteral("Well\nDate: Mar 22, 2017 - Depth 40 ft");
    m.footnote = QStringLiteral("written by the user");
    m.footnoteVisible = false;
    m.axes[ChartModel::DirectionAxis] = {
        QStringLiteral("Direction"), false, 0, 360, 6, 1, 1, false};
    m.series[3].markerStyle = 14;
    m.series[3].markerColor = Rgb(0, 128, 0);
    m.series[1].hidden = true;
    m.series[1].secondaryAxis = true;
    m.backdrop = Rgb(10, 20, 30);
    m.font = {QStringLiteral("DejaVu Sans"), 11.0, ChartFontSpec::kBold};
    return m;
}

QString Scratch(const QString& name) {
    return QDir(TestScratchDir()).filePath(name);
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The body of a written file with `extra` spliced in at `at`, sealed again as a writer would.
QByteArray Resealed(QByteArray file, qsizetype at, const QByteArray& extra) {
    // Strips the 20-byte header and the 16-byte digest. `at` counts from the start of the body, so
    // 0 puts `extra` before the first section.
    QByteArray body = file.mid(20, file.size() - 36);
    body.insert(at, extra);
    QByteArray out = file.left(20);
    // Only the body length is rewritten. The versions at offsets 8 and 10 are copied unchanged,
    // and the digest covers the body alone, so callers can patch the header afterwards without
    // re-sealing.
    qToLittleEndian(quint64(body.size()), out.data() + 12);
    return out + body + QCryptographicHash::hash(body, QCryptographicHash::Md5);
}

TEST(ChartModelFile, WholeModelRoundTrips) {
    const ChartModel m = SampleModel();
    const QString path = Scratch("w.VTC");
    ASSERT_TRUE(ChartModelFile::Write(path, m).ok);
    ChartModel back;
    ASSERT_TRUE(ChartModelFile::Read(path, back).ok);
    EXPECT_EQ(back, m);
    // Null cells must survive the trip: row 1, column 3 has to read back as null, not as a number.
    EXPECT_TRUE(back.table.IsNull(1, 3));
    EXPECT_EQ(ChartRows::MarkerLetter(back.table, 2), 'K'); // the letter is kept

    // An older model's three-column table keeps its shape.
    ChartModel older = m;
    // Cutting the table to three columns checks that Read takes the column count from the file
    // rather than assuming the current one.
    older.table.SetColumnCount(3);
    ASSERT_TRUE(ChartModelFile::Write(path, older).ok);
    ASSERT_TRUE(ChartModelFile::Read(path, back).ok);
    EXPECT_EQ(back.table.ColumnCount(), 3);
    EXPECT_EQ(back, older);
}

TEST(ChartModelFile, LaterVersionsMayAddSectionsAndFields) {
    const QString path = Scratch("w.VTC");
    ASSERT_TRUE(ChartModelFile::Write(path, SampleModel()).ok);
    QByteArray section("NEWS", 4);
    // An unknown section: tag "NEWS", a little-endian length of 5, then five payload bytes. Read
    // must skip it by its length.
    section.append(QByteArray("\x05\0\0\0\0\0\0\0", 8)).append("hello");
    QByteArray later = Resealed(Bytes(path), 0, section);
    // The minor version sits outside the digest, so this patch keeps the file sealed. Only a later
    // minor version is accepted; a later major is refused below.
    qToLittleEndian(quint16(7), later.data() + 10); // a later minor version
    Put(path, later);
    ChartModel back;
    const Result r = ChartModelFile::Read(path, back);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(back, SampleModel());
}

TEST(ChartModelFile, RefusesWhatIsNotAWholeModelOfOurs) {
    const QString path = Scratch("w.VTC");
    ASSERT_TRUE(ChartModelFile::Write(path, SampleModel()).ok);
    const QByteArray good = Bytes(path);
    QByteArray flipped = good;
    // Flipping bit 0x40 of the middle byte leaves the length right but breaks the MD5, so only the
    // digest check can catch it.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x40);
    QByteArray newerMajor = good;
    // Major version 2 with an intact digest, so the refusal must come from the version check
    // itself.
    qToLittleEndian(quint16(2), newerMajor.data() + 8);
    // A known section twice, sealed properly: not something we write.
    const QByteArray twice =
        Resealed(good, 0, good.mid(20, 12 + qFromLittleEndian<quint64>(good.constData() + 24)));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(good.size() - 5)},
        {"lengthened", good + "x"},
        {"one byte changed", flipped},
        {"newer major version", newerMajor},
        {"a document file", QByteArray("\x40Well", 5) + QByteArray(200, ' ')},
        {"text", QByteArray("OSTRCHRT but not really a chart model at all")},
        {"a section twice", twice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(path, c.bytes);
        // The title is set to a marker so each case can prove that a failed Read changes nothing
        // in the model it was given.
        ChartModel m = SampleModel();
        m.title = QStringLiteral("untouched");
        const Result r = ChartModelFile::Read(path, m);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QStringLiteral("w.VTC"))) << r.message.toStdString();
        EXPECT_EQ(m.title, QStringLiteral("untouched"));
    }
    ChartModel m;
    EXPECT_FALSE(ChartModelFile::Read(Scratch("missing.VTC"), m).ok);
    EXPECT_FALSE(ChartModelFile::Read(TestScratchDir(), m).ok); // a folder
    // What is no regular file is refused at once: a FIFO nobody writes, a link to a device
    // that never ends.
    const QString fifo = Scratch("fifo.VTC");
    // mkfifo returns -1 if the path already exists, so this assertion needs no fifo.VTC left in
    // the scratch folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = Scratch("zero.VTC");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {fifo, zero}) {
        const Result r = ChartModelFile::Read(path, m);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(path)) << r.message.toStdString();
    }
}

TEST(ChartModelFile, FailedWriteKeepsTheOldFile) {
    const QString path = Scratch("w.VTC");
    ASSERT_TRUE(ChartModelFile::Write(path, SampleModel()).ok);
    const QByteArray before = Bytes(path);
    // The write goes to a folder that does not exist, and its message must name that folder.
    const Result r = ChartModelFile::Write(Scratch("no-such-folder/w.VTC"), ChartModel());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("no-such-folder")));
    EXPECT_EQ(Bytes(path), before);
}

TEST(ChartModelFile, NameBesideTheDocument) {
    const struct {
        const char* document;
        const char* model;
    } cases[] = {
        {"/wells/North.vnl", "/wells/North.VTC"},
        {"/wells/north.VNL", "/wells/north.VTC"},
        {"/wells/a.Vnl.vnl", "/wells/a.VTC.vnl"},             // the first one only
        {"/Data/Mixed Case/w.vnl", "/Data/Mixed Case/w.VTC"}, // the folder keeps its case
        {"/wells.vnl/north", "/wells.vnl/north.VTC"},         // a folder's ".vnl" is not the name's
        {"/wells/north", "/wells/north.VTC"},
        {"north.vnl", "north.VTC"},
    };
    for (const auto& c : cases) {
        // The first ".vnl" in the file name is replaced by ".VTC", matched in any case; a name
        // without one gets ".VTC" appended. Folders never change.
        const QString model = ChartModelFile::NameFor(QString::fromUtf8(c.document));
        EXPECT_EQ(model, QString::fromUtf8(c.model)) << c.document;
        // The model name never equals the document's, so writing a model cannot overwrite its
        // document.
        EXPECT_NE(model, QString::fromUtf8(c.document));
    }
}

} // namespace

// Rows below resolution travel in a section of their own, which a table without such rows
// does not write: its file is byte for byte what it was.
TEST(ChartModelFile, RowsBelowResolutionRoundTripInTheirOwnSection) {
    const QString path = Scratch("r.VTC");
    ChartModel m = SampleModel();
    ASSERT_TRUE(ChartModelFile::Write(path, m).ok);
    const QByteArray plain = Bytes(path);
    EXPECT_FALSE(plain.contains("BRES"));

    // The sixth field marks this row, row 3 after the sample's two rows, as below resolution; row
    // 4 is not.
    ChartRows::Append(m.table, {1490205950, 20.0, 9.0, 4, 0, true});
    ChartRows::Append(m.table, {1490205951, 21.0, 8.0, 5, 0});
    ASSERT_TRUE(ChartModelFile::Write(path, m).ok);
    ChartModel back;
    ASSERT_TRUE(ChartModelFile::Read(path, back).ok);
    EXPECT_EQ(back, m);
    EXPECT_TRUE(back.table.IsBelowResolution(3));
    EXPECT_FALSE(back.table.IsBelowResolution(4));
    EXPECT_EQ(back.table.BelowResolutionCount(), 1);

    // A row number beyond the table is a damaged file, not a crash.
    QByteArray bad = Bytes(path);
    const qsizetype at = bad.indexOf("SERB"); // tags are stored little-endian
    ASSERT_GT(at, 0);
    // Skips the 12-byte tag and length and writes 99 four bytes into the payload, a row far past
    // the table's four.
    qToLittleEndian(quint32(99), bad.data() + at + 12 + 4);
    const QByteArray body = bad.mid(20, bad.size() - 36);
    // The body length is unchanged, so only the digest has to be recomputed to make the damage
    // pass the MD5 check.
    bad.replace(bad.size() - 16, 16, QCryptographicHash::hash(body, QCryptographicHash::Md5));
    Put(path, bad);
    ChartModel untouched;
    EXPECT_FALSE(ChartModelFile::Read(path, untouched).ok);
    // The failed Read must leave even a default model exactly as it was.
    EXPECT_EQ(untouched, ChartModel());
}
