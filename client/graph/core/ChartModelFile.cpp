/*
 * Writes and reads a chart model as a binary file: a preamble of magic bytes, major and minor
 * version and body length, then a body of sections, each a 4-byte tag and 8-byte length before its
 * bytes, then an MD5 digest of the body. Each section is a QDataStream blob in little-endian order
 * with double precision, except the table's rows, which are packed by hand. Read checks the size,
 * magic, major version, length and digest before it parses any section, fills a fresh model and
 * moves it into the caller's only when everything holds; unknown tags are skipped, a known one
 * twice is refused and four sections are required. ReadForWell also demands that the stored well
 * stamp match the well file's current size, modification time and record count.
 */
#include "graph/core/ChartModelFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMagic("OSTRCHRT", 8);
// The preamble: 8 magic bytes, a 2-byte major and a 2-byte minor version, and the body's length in
// 8 bytes, 20 in all.
constexpr int kPreambleSize = 8 + 2 + 2 + 8;
// The length of an MD5 digest, which ends the file.
constexpr int kDigestSize = 16;

// The first character goes into the top byte of the tag.
quint32 Tag(const char (&name)[5]) {
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 |
           quint32(quint8(name[2])) << 8 | quint32(quint8(name[3]));
}
const quint32 kTexts = Tag("TEXT");
const quint32 kAxes = Tag("AXES");
const quint32 kSeries = Tag("SERS");
const quint32 kTable = Tag("TABL");
const quint32 kBelowResolution = Tag("BRES");
const quint32 kWell = Tag("WELL");

// Writer and reader share these settings, so a blob written with them reads back field for field.
void Prepare(QDataStream& s) {
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// Builds one blob with a stream.
QByteArray Blob(const std::function<void(QDataStream&)>& fill) {
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    Prepare(s);
    fill(s);
    return bytes;
}

// Reads one blob; false when it ends early or holds nonsense.
bool Parse(const QByteArray& bytes, const std::function<void(QDataStream&)>& read) {
    QDataStream s(bytes);
    Prepare(s);
    read(s);
    // A read past the blob's end or a value the stream cannot take leaves its status other than
    // Ok.
    return s.status() == QDataStream::Ok;
}

QByteArray TextsBlob(const ChartModel& m) {
    return Blob([&](QDataStream& s) {
        s << m.title << m.footnote << m.footnoteVisible << m.legendVisible << m.backdrop
          << m.font.face << m.font.size << qint32(m.font.flags);
    });
}

bool ReadTexts(const QByteArray& b, ChartModel& m) {
    qint32 flags = 0;
    return Parse(b,
                 [&](QDataStream& s) {
                     s >> m.title >> m.footnote >> m.footnoteVisible >> m.legendVisible >>
                         m.backdrop >> m.font.face >> m.font.size >> flags;
                 }) &&
           ((m.font.flags = flags), true);
}

// A list of records, each in its own blob so that later versions may append fields.
template <typename T, std::size_t N>
QByteArray ListBlob(const std::array<T, N>& items, QByteArray (*one)(const T&)) {
    return Blob([&](QDataStream& s) {
        s << quint32(N);
        for (const T& item : items)
            s << one(item);
    });
}

template <typename T, std::size_t N>
bool ReadList(const QByteArray& b, std::array<T, N>& items, bool (*one)(const QByteArray&, T&)) {
    bool ok = true;
    const bool parsed = Parse(b, [&](QDataStream& s) {
        quint32 count = 0;
        s >> count;
        // Fewer records than we know is a damaged file; more are a later version's.
        ok = count >= N && count < 1024;
        for (std::size_t i = 0; ok && i < N; ++i) {
            QByteArray item;
            s >> item;
            ok = s.status() == QDataStream::Ok && one(item, items[i]);
        }
    });
    return parsed && ok;
}

QByteArray AxisBlob(const ChartAxis& a) {
    return Blob([&](QDataStream& s) {
        s << a.title << a.automatic << a.minimum << a.maximum << qint32(a.majorDivisions)
          << qint32(a.divisionsPerLabel) << qint32(a.divisionsPerTick) << a.grid;
    });
}

bool ReadAxis(const QByteArray& b, ChartAxis& a) {
    // The counts pass through qint32 locals and reach the axis only when the blob parsed.
    qint32 major = 0, perLabel = 0, perTick = 0;
    if (!Parse(b, [&](QDataStream& s) {
            s >> a.title >> a.automatic >> a.minimum >> a.maximum >> major >> perLabel >> perTick >>
                a.grid;
        }))
        return false;
    a.majorDivisions = major;
    a.divisionsPerLabel = perLabel;
    a.divisionsPerTick = perTick;
    return true;
}

QByteArray SeriesBlob(const ChartSeries& x) {
    return Blob([&](QDataStream& s) {
        s << x.markerVisible << qint32(x.markerStyle) << x.markerSize << x.penWidth << x.markerColor
          << x.fillColor << qint32(x.lineStyle) << x.lineColor << x.hidden << x.secondaryAxis;
    });
}

bool ReadSeries(const QByteArray& b, ChartSeries& x) {
    // The style and line style pass through qint32 locals and reach the series only when the blob
    // parsed.
    qint32 style = 0, line = 0;
    if (!Parse(b, [&](QDataStream& s) {
            s >> x.markerVisible >> style >> x.markerSize >> x.penWidth >> x.markerColor >>
                x.fillColor >> line >> x.lineColor >> x.hidden >> x.secondaryAxis;
        }))
        return false;
    x.markerStyle = style;
    x.lineStyle = line;
    return true;
}

// The table: columns and their labels, then the rows packed by hand (a well may have a
// million): a null mask byte, the label's length and bytes, one double per column.
QByteArray TableBlob(const ChartTable& t) {
    QByteArray head = Blob([&](QDataStream& s) {
        s << qint32(t.ColumnCount());
        for (int c = 1; c <= t.ColumnCount(); ++c)
            s << t.ColumnLabel(c);
        s << qint32(t.RowCount());
    });
    QByteArray rows;
    // Room for two head bytes, a label of about 8 bytes and 8 bytes per column in each row.
    rows.reserve(qsizetype(t.RowCount()) * (2 + 8 + 8 * t.ColumnCount()));
    for (int r = 1; r <= t.RowCount(); ++r) {
        quint8 nulls = 0;
        for (int c = 1; c <= t.ColumnCount(); ++c)
            nulls |= quint8(t.IsNull(r, c) ? 1u << (c - 1) : 0u);
        // At most 255 bytes of UTF-8, since the length is stored in a single byte.
        const QByteArray label = t.RowLabel(r).toUtf8().left(255);
        rows.append(char(nulls)).append(char(label.size())).append(label);
        for (int c = 1; c <= t.ColumnCount(); ++c) {
            char bytes[8];
            qToLittleEndian(t.Data(r, c), bytes);
            rows.append(bytes, 8);
        }
    }
    // The raw rows follow the streamed head directly; ReadTable carries on from the stream's
    // position.
    return head + rows;
}

bool ReadTable(const QByteArray& b, ChartTable& t) {
    QDataStream s(b);
    Prepare(s);
    qint32 columns = 0, rows = 0;
    s >> columns;
    // At least one column and at most kMaxColumns, before any table is built.
    if (s.status() != QDataStream::Ok || columns < 1 || columns > ChartTable::kMaxColumns)
        return false;
    t = ChartTable();
    t.SetColumnCount(columns);
    for (int c = 1; c <= columns; ++c) {
        QString label;
        s >> label;
        t.SetColumnLabel(c, label);
    }
    s >> rows;
    // Where the streamed head ends and the packed rows begin.
    const qint64 start = s.device()->pos();
    // The smallest row has an empty label: two head bytes and 8 per column.
    const qint64 smallest = 2 + 8 * qint64(columns);
    // The row count may not exceed what the remaining bytes could hold, so SetRowCount never sizes
    // a table beyond the data: with 3 columns (26 bytes at least) and 2600 bytes left, at most 100
    // rows.
    if (s.status() != QDataStream::Ok || rows < 0 || rows > (b.size() - start) / smallest)
        return false;
    t.SetRowCount(rows);
    const char* p = b.constData() + start;
    const char* end = b.constData() + b.size();
    for (int r = 1; r <= rows; ++r) {
        if (end - p < 2)
            return false;
        const quint8 nulls = quint8(p[0]);
        const int length = quint8(p[1]);
        p += 2;
        // The label and every column's double must still lie within the blob.
        if (end - p < length + 8 * columns)
            return false;
        t.SetRowLabelUtf8(r, p, length);
        p += length;
        for (int c = 1; c <= columns; ++c, p += 8)
            t.SetData(r, c, qFromLittleEndian<double>(p), (nulls >> (c - 1)) & 1u);
    }
    return true;
}

// The rows below resolution, by number; a table without any writes no such section, so its
// file is what it always was.
QByteArray BelowResolutionBlob(const ChartTable& t) {
    // The empty blob makes Write leave this section out.
    if (t.BelowResolutionCount() == 0)
        return {};
    return Blob([&](QDataStream& s) {
        // The count, then each such row's 1-based number.
        s << quint32(t.BelowResolutionCount());
        for (int r = 1; r <= t.RowCount(); ++r) {
            if (t.IsBelowResolution(r))
                s << quint32(r);
        }
    });
}

bool ReadBelowResolution(const QByteArray& b, std::vector<quint32>& rows) {
    return Parse(b, [&](QDataStream& s) {
        quint32 count = 0;
        s >> count;
        // Each row number takes 4 bytes, so a count beyond the blob's size/4 cannot be real; the
        // corrupt status makes Parse return false.
        if (count > quint32(b.size() / 4)) {
            s.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        rows.resize(count);
        for (quint32& r : rows)
            s >> r;
    });
}

// The stamp of the well; none when it is not known, so the file is what it always was.
QByteArray WellBlob(const WellStamp& well) {
    // A stamp with records below zero is not known; the empty blob makes Write leave the section
    // out.
    if (well.records < 0)
        return {};
    return Blob([&](QDataStream& s) {
        s << qint64(well.records) << qint64(well.size) << qint64(well.modified);
    });
}

bool ReadWell(const QByteArray& b, WellStamp& well) {
    return Parse(b, [&](QDataStream& s) {
        qint64 records = -1, size = -1, modified = 0;
        s >> records >> size >> modified;
        well = {records, size, modified};
    });
}

QString Refused(const QString& path, const QString& why) {
    return QStringLiteral("%1 is not a chart model file of this program (%2).")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QString ChartModelFile::NameFor(const QString& documentPath) {
    const QFileInfo info(documentPath);
    // The folder part is kept exactly as written in the path.
    const QString folderPart = documentPath.left(documentPath.size() - info.fileName().size());
    QString name = info.fileName();
    // The first ".vnl", in any case, becomes ".VTC": "a.vnl" gives "a.VTC", "b.VNL.bak" gives
    // "b.VTC.bak", and a name without one, "c.txt", gets "c.txt.VTC".
    const qsizetype at = name.indexOf(QLatin1String(".vnl"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.replace(at, 4, QStringLiteral(".VTC"));
    else
        name += QStringLiteral(".VTC");
    return folderPart + name;
}

Result ChartModelFile::Write(const QString& path, const ChartModel& model) {
    QByteArray body;
    // The sections in the order written; Read accepts them in any order.
    const std::pair<quint32, QByteArray> sections[] = {
        {kTexts, TextsBlob(model)},
        {kAxes, ListBlob(model.axes, &AxisBlob)},
        {kSeries, ListBlob(model.series, &SeriesBlob)},
        {kTable, TableBlob(model.table)},
        {kBelowResolution, BelowResolutionBlob(model.table)},
        {kWell, WellBlob(model.well)},
    };
    for (const auto& [tag, content] : sections) {
        // Only the two optional sections are left out when empty.
        if ((tag == kBelowResolution || tag == kWell) && content.isEmpty())
            continue;
        // Each section's head: its tag in 4 bytes and its length in 8, little-endian.
        char head[12];
        qToLittleEndian(tag, head);
        qToLittleEndian(quint64(content.size()), head + 4);
        body.append(head, 12).append(content);
    }
    char preamble[kPreambleSize];
    std::memcpy(preamble, kMagic.constData(), 8);
    qToLittleEndian(kMajorVersion, preamble + 8);
    qToLittleEndian(kMinorVersion, preamble + 10);
    qToLittleEndian(quint64(body.size()), preamble + 12);

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(preamble, kPreambleSize) != kPreambleSize ||
        file.write(body) != body.size() ||
        file.write(QCryptographicHash::hash(body, QCryptographicHash::Md5)) != kDigestSize ||
        !file.commit())
        return {false, QStringLiteral("Cannot write the chart model file %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString())};
    return {};
}

Result ChartModelFile::Read(const QString& path, ChartModel& model) {
    if (!QFileInfo(path).isFile())
        return {
            false,
            QStringLiteral("There is no chart model file %1.").arg(QDir::toNativeSeparators(path))};
    // Opened without waiting and looked at through the open handle: a FIFO or a device put
    // there since the look above is refused, never waited on or read without end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    QFile file;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // When open failed, errno tells why; a later failure reports EINVAL.
        const QString why = QString::fromLocal8Bit(std::strerror(fd < 0 ? errno : EINVAL));
        // Once QFile holds the handle it closes it itself; before that it must be closed here.
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        return {false, QStringLiteral("Cannot read the chart model file %1: %2")
                           .arg(QDir::toNativeSeparators(path), why)};
    }
    // The size comes from the open handle, before anything is read.
    if (st.st_size > kMaxFileSize)
        return {false, Refused(path, QStringLiteral("too large"))};
    const QByteArray bytes = file.readAll();
    // The shortest acceptable file is a preamble and a digest with an empty body.
    if (bytes.size() < kPreambleSize + kDigestSize || !bytes.startsWith(kMagic))
        return {false, Refused(path, QStringLiteral("no chart model"))};
    const quint16 major = qFromLittleEndian<quint16>(bytes.constData() + 8);
    // Only the major version must match; a later minor version is read, its unknown sections
    // skipped.
    if (major != kMajorVersion)
        return {false, Refused(path, QStringLiteral("format %1").arg(major))};
    const quint64 length = qFromLittleEndian<quint64>(bytes.constData() + 12);
    // The stored length must equal exactly the bytes between the preamble and the digest.
    if (length != quint64(bytes.size() - kPreambleSize - kDigestSize))
        return {false, Refused(path, QStringLiteral("cut short or lengthened"))};
    // Views into the bytes read: a model of a million rows is tens of megabytes.
    const QByteArray body =
        QByteArray::fromRawData(bytes.constData() + kPreambleSize, qsizetype(length));
    // The digest is compared with the file's last 16 bytes.
    if (QCryptographicHash::hash(body, QCryptographicHash::Md5) != bytes.right(kDigestSize))
        return {false, Refused(path, QStringLiteral("damaged"))};

    // Parsed into a model of its own, so the caller's is untouched on any failure.
    ChartModel read;
    std::vector<quint32> belowResolution; // applied once the table is there
    // Texts 1, axes 2, series 4, table 8, below resolution 16, well 32.
    unsigned found = 0;                   // one bit per known section
    for (qsizetype at = 0; at < body.size();) {
        if (body.size() - at < 12)
            return {false, Refused(path, QStringLiteral("damaged"))};
        const quint32 tag = qFromLittleEndian<quint32>(body.constData() + at);
        const quint64 size = qFromLittleEndian<quint64>(body.constData() + at + 4);
        at += 12;
        // A section's length may not run past the body's end.
        if (size > quint64(body.size() - at))
            return {false, Refused(path, QStringLiteral("damaged"))};
        const QByteArray content = QByteArray::fromRawData(body.constData() + at, qsizetype(size));
        at += qsizetype(size);
        bool ok = true;
        // A tag whose bit was already set leaves found equal to before, which marks it as a
        // duplicate.
        const unsigned before = found;
        if (tag == kTexts)
            ok = (found |= 1u, ReadTexts(content, read));
        else if (tag == kAxes)
            ok = (found |= 2u, ReadList(content, read.axes, &ReadAxis));
        else if (tag == kSeries)
            ok = (found |= 4u, ReadList(content, read.series, &ReadSeries));
        else if (tag == kTable)
            ok = (found |= 8u, ReadTable(content, read.table));
        else if (tag == kBelowResolution)
            ok = (found |= 16u, ReadBelowResolution(content, belowResolution));
        else if (tag == kWell)
            ok = (found |= 32u, ReadWell(content, read.well));
        // Other tags are a later version's sections; a known one twice is not ours.
        if (!ok || (found == before && (tag == kTexts || tag == kAxes || tag == kSeries ||
                                        tag == kTable || tag == kBelowResolution || tag == kWell)))
            return {false, Refused(path, QStringLiteral("damaged"))};
    }
    // 15 is the four required sections; without a well section the stamp keeps records -1.
    if ((found & 15u) != 15u)
        return {false, Refused(path, QStringLiteral("incomplete"))};
    // Applied only after every section, since this one may come before the table; each row number
    // must lie within the table.
    for (const quint32 row : belowResolution) {
        if (row < 1 || row > quint32(read.table.RowCount()))
            return {false, Refused(path, QStringLiteral("damaged"))};
        read.table.SetBelowResolution(int(row), true);
    }
    model = std::move(read);
    return {};
}

WellStamp ChartModelFile::StampOf(const QString& documentPath, std::int64_t records) {
    struct stat st {};
    // A size of -2 marks a well file that cannot be looked at or is not a regular file.
    if (::stat(QFile::encodeName(documentPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {records, -2, 0};
    return {records, std::int64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

Result ChartModelFile::ReadForWell(const QString& path, const QString& documentPath,
                                   std::int64_t records, ChartModel& model) {
    ChartModel read;
    if (Result r = Read(path, read); !r.ok)
        return r;
    // A model stored without a well stamp is refused, as is one whose records, size or
    // modification time differ from the well's now.
    if (read.well.records < 0 || read.well != StampOf(documentPath, records))
        return {false,
                QStringLiteral("The chart model file %1 was made from another state of "
                               "%2; the chart is rebuilt from the well.")
                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(documentPath))};
    model = std::move(read);
    return {};
}
