#include "document/VnlFile.h"

#include "framework/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {
QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool WriteAll(QIODevice& device, const QByteArray& bytes) {
    return FileWrite::WriteAll(device, bytes.constData(), bytes.size());
}

// A new file beside `path` that replaces it on Commit (QSaveFile never writes in place).
class Replacement {
public:
    explicit Replacement(const QString& path) : m_path(path), m_file(path) {
        m_file.setDirectWriteFallback(false);
    }
    Result Open() {
        if (Result r = VnlFile::CheckReplaceable(m_path); !r.ok)
            return r;
        // Unbuffered: QSaveFile notices a failed write, not a failed flush of its buffer.
        return m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
                   ? Result::Success()
                   : Failed(m_file.errorString());
    }
    bool Write(const char* data, qint64 size) { return FileWrite::WriteAll(m_file, data, size); }
    bool Write(const QByteArray& bytes) { return WriteAll(m_file, bytes); }
    Result Failed(const QString& reason) {
        m_file.cancelWriting();
        return Result::Failure(VnlFile::CannotWrite(m_path, reason));
    }
    Result WriteFailed() { return Failed(m_file.errorString()); }
    Result Commit() {
        // QSaveFile renames only when every write succeeded; otherwise it removes its file.
        return m_file.commit()
                   ? Result::Success()
                   : Result::Failure(VnlFile::CannotWrite(m_path, m_file.errorString()));
    }

private:
    QString m_path;
    QSaveFile m_file;
};

// Why something that exists at a path is no file to read or replace; empty for a regular
// file (also behind a symbolic link).
QString NotARegularFile(const QFileInfo& info) {
    if (info.isDir())
        return QStringLiteral("It is a folder.");
    if (!info.isFile())
        return QStringLiteral("It is not a regular file.");
    return {};
}

std::int64_t Nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

namespace VnlFile {

QString CannotOpen(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open the file %1.\n%2").arg(Shown(path), reason);
}

QString CannotRead(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read the file %1.\n%2").arg(Shown(path), reason);
}

QString CannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write the file %1.\n%2").arg(Shown(path), reason);
}

QString NotADocument(const QString& path, const QString& reason) {
    return QStringLiteral("%1 is not a Varnel file or is damaged: %2.").arg(Shown(path), reason);
}

Result OpenForReading(const QString& path, QFile& file) {
    const QFileInfo info(path);
    if (!info.exists())
        return Result::Failure(CannotOpen(path, QStringLiteral("The file does not exist.")));
    if (const QString why = NotARegularFile(info); !why.isEmpty())
        return Result::Failure(CannotOpen(path, why));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Failure(CannotOpen(path, file.errorString()));
    return Result::Success();
}

Result CheckReplaceable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        // A link to nothing, or a loop of links: writing through it would make a file
        // somewhere else, or fail in a way nobody could read.
        if (info.isSymLink())
            return Result::Failure(
                CannotWrite(path, QStringLiteral("It is a symbolic link that leads nowhere.")));
        return Result::Success();
    }
    if (const QString why = NotARegularFile(info); !why.isEmpty())
        return Result::Failure(CannotWrite(path, why));
    return Result::Success();
}

DocumentScan Scan(const QString& path, bool readRecords,
                  const std::function<void(const CDataPoint&)>& onRecord) {
    DocumentScan scan;
    QFile file;
    scan.result = OpenForReading(path, file);
    if (!scan.result.ok)
        return scan;
    VnlReader reader(file);
    const ResultWith<WellHeader> header = reader.ReadHeader();
    if (!header.result.ok) {
        scan.result = Result::Failure(file.error() == QFile::NoError
                                          ? NotADocument(path, header.result.message)
                                          : CannotRead(path, file.errorString()));
        return scan;
    }
    scan.header = header.value;
    scan.headerSize = reader.Position();
    if (!readRecords)
        return scan;
    CDataPoint point;
    for (;;) {
        const VnlReader::Status s = reader.ReadRecord(point);
        if (s == VnlReader::Status::End)
            break;
        if (s == VnlReader::Status::Error) {
            scan.result = Result::Failure(CannotRead(path, reader.ErrorString()));
            return scan;
        }
        if (s == VnlReader::Status::Damaged) {
            scan.damaged = true;
            scan.damage = reader.ErrorString();
            scan.olderFormat = true;
            scan.fileSize = file.size();
            return scan;
        }
        ++scan.records;
        if (point.direction < 0.0 || point.direction > 360.0)
            scan.olderFormat = true;
        if (!DataRecord::IsSound(point))
            ++scan.unsound;
        if (onRecord)
            onRecord(point);
    }
    scan.fileSize = file.size();
    scan.trailingBytes = scan.fileSize - reader.Position();
    return scan;
}

Result RecordsUsable(const DocumentScan& scan, const QString& path) {
    if (!scan.result.ok)
        return scan.result;
    static const QLatin1String mend("re-generate it first (ostrane-cli upgrade FILE), or open "
                                    "it in Ostrane");
    if (scan.damaged)
        return Result::Failure(
            QStringLiteral("%1 is damaged: %2; %3.").arg(Shown(path), scan.damage, mend));
    if (scan.olderFormat)
        return Result::Failure(QStringLiteral("%1 appears to have been created with a previous "
                                              "version of Ostrane; %2.")
                                   .arg(Shown(path), mend));
    return Result::Success();
}

QString CutShortMessage(const QString& path, std::int64_t bytes) {
    return QStringLiteral("Removed %1 bytes of a record cut short at the end of %2")
        .arg(bytes)
        .arg(Shown(path));
}

Result DropCutShortRecord(const QString& path, const DocumentScan& scan) {
    if (scan.trailingBytes <= 0)
        return Result::Success();
    QFile file(path);
    // Only the file as it was scanned: if anything was written since, it is left alone.
    if (file.size() != scan.fileSize)
        return Result::Success();
    if (!file.resize(scan.fileSize - scan.trailingBytes))
        return Result::Failure(CannotWrite(path, file.errorString()));
    return Result::Success();
}

Result Create(const QString& path, const WellHeader& header, bool mayReplace) {
    if (!mayReplace && QFileInfo::exists(path))
        return Result::Failure(CannotWrite(path, QStringLiteral("The file already exists.")));
    // A header the reader would refuse must never be written: the well could not be opened.
    for (const QString* text : {&header.wellName, &header.date, &header.depth}) {
        if (!VnlFormat::IsHeaderText(*text))
            return Result::Failure(CannotWrite(
                path, QStringLiteral("The well name, date and depth may not hold control "
                                     "characters.")));
    }
    Replacement out(path);
    if (Result r = out.Open(); !r.ok)
        return r;
    if (!out.Write(VnlFormat::EncodeHeader(header)))
        return out.WriteFailed();
    return out.Commit();
}

Result CopyWithHeader(const QString& from, const QString& to, const WellHeader& header) {
    if (!QFileInfo::exists(from))
        return Create(to, header, true); // nothing logged survives to copy
    QFile in;
    if (Result r = OpenForReading(from, in); !r.ok)
        return r;
    VnlReader reader(in);
    if (const ResultWith<WellHeader> old = reader.ReadHeader(); !old.result.ok)
        return Result::Failure(NotADocument(from, old.result.message));
    Replacement out(to);
    if (Result r = out.Open(); !r.ok)
        return r;
    if (!out.Write(VnlFormat::EncodeHeader(header)))
        return out.WriteFailed();
    // The records are copied byte for byte, whatever their form.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const std::size_t n = reader.ReadRaw(chunk.data(), std::size_t(chunk.size()));
        if (n == 0)
            break;
        if (!out.Write(chunk.constData(), qint64(n)))
            return out.WriteFailed();
    }
    if (in.error() != QFile::NoError)
        return out.Failed(CannotRead(from, in.errorString()));
    return out.Commit();
}

Result SaveHeader(const QString& path, const WellHeader& header) {
    if (!QFileInfo::exists(path))
        return Create(path, header, false);
    const DocumentScan scan = Scan(path, false);
    if (!scan.result.ok)
        return scan.result;
    const QByteArray bytes = VnlFormat::EncodeHeader(header);
    if (bytes.size() != scan.headerSize)
        return CopyWithHeader(path, path, header); // the records would move
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return Result::Failure(CannotWrite(path, file.errorString()));
    if (!WriteAll(file, bytes) || !file.flush())
        return Result::Failure(CannotWrite(path, file.errorString()));
    return Result::Success();
}

Result Rewrite(const QString& path, const WellHeader& header,
               const std::function<bool(CDataPoint&)>& next) {
    Replacement out(path);
    if (Result r = out.Open(); !r.ok)
        return r;
    QByteArray bytes = VnlFormat::EncodeHeader(header);
    CDataPoint point;
    while (next(point)) {
        const DataRecord::Bytes record = DataRecord::Encode(point);
        bytes.append(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
        if (bytes.size() >= (1 << 16)) {
            if (!out.Write(bytes))
                return out.WriteFailed();
            bytes.clear();
        }
    }
    if (!out.Write(bytes))
        return out.WriteFailed();
    return out.Commit();
}

namespace {
// Reads the records of a well written in the current layout (every record in the 41-byte
// form, as every writer of ours writes them), mending each. False as soon as a record is of
// another form: the data is then not of the current layout. A record cut short at the end
// is left out, as every reader leaves it out.
bool ReadMended(VnlReader& reader, std::vector<CDataPoint>& points, Regeneration& regen) {
    DataRecord::Bytes bytes;
    for (;;) {
        const std::size_t n = reader.ReadRaw(bytes.data(), bytes.size());
        CDataPoint point;
        const std::size_t used = DataRecord::Decode(bytes.data(), n, point);
        if (n < bytes.size())
            return used == 0; // a whole record of the older time form is no tail
        if (used != DataRecord::kSize)
            return false;
        switch (DataRecord::MendRecord(point)) {
        case DataRecord::Mend::Dropped:
            ++regen.dropped;
            continue;
        case DataRecord::Mend::Wrapped:
            ++regen.wrapped;
            break;
        case DataRecord::Mend::Kept:
            break;
        }
        points.push_back(point);
    }
}

// Reads the records of the older layout, each after bytes ending in "Point".
void ReadOlderLayout(VnlReader& reader, const QString& path, std::vector<CDataPoint>& points,
                     Regeneration& regen) {
    for (;;) {
        char c = 0;
        do {
            if (reader.ReadRaw(&c, 1) != 1)
                return;
        } while (c != 'P');
        char rest[4];
        if (reader.ReadRaw(rest, 4) != 4)
            return;
        if (std::memcmp(rest, "oint", 4) != 0) {
            regen.result = Result::Failure(
                NotADocument(path, QStringLiteral("a record of the older layout is damaged")));
            return;
        }
        CDataPoint point;
        if (reader.ReadRecord(point) != VnlReader::Status::Ok)
            return;
        points.push_back(point);
    }
}

// Whether the data from `start` on holds the characters "Point" that begin each record of
// the older layout.
bool HoldsPoint(QFile& file, std::int64_t start) {
    if (!file.seek(start))
        return false;
    QByteArray tail;
    for (;;) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty())
            return false;
        const QByteArray window = tail + chunk;
        if (window.contains("Point"))
            return true;
        tail = window.right(4);
    }
}

bool MarkerAt(const unsigned char* data) {
    std::uint32_t marker = 0;
    for (int i = 3; i >= 0; --i)
        marker = marker << 8 | data[i];
    return marker == DataRecord::kTimeMarker;
}

// Reads a damaged well of the current layout from the start of its records: a record is taken
// where its time marker begins one (mended as ReadMended does); every other byte is dropped
// and counted, so the records after the damage are found again. A record of the older form
// cannot be told from the tail of a damaged record (its time then reads as 0 or as any other
// value), so none is taken here.
// Returns the records found by their time marker: without any, the data is not of the current
// layout at all, and taking a few records of the older form from it would throw the rest away.
std::int64_t ReadSalvaged(VnlReader& reader, std::vector<CDataPoint>& points, Regeneration& regen) {
    std::int64_t marked = 0;
    std::vector<unsigned char> buffer;
    std::size_t at = 0;
    bool atEnd = false;
    const std::size_t look = DataRecord::kSize;
    for (;;) {
        if (!atEnd && buffer.size() - at < look) {
            buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(at));
            at = 0;
            const std::size_t old = buffer.size();
            buffer.resize(old + (1 << 16));
            const std::size_t n = reader.ReadRaw(buffer.data() + old, 1 << 16);
            buffer.resize(old + n);
            atEnd = n == 0;
            continue;
        }
        const std::size_t available = buffer.size() - at;
        if (available == 0)
            return marked;
        const unsigned char* data = buffer.data() + at;
        if (available >= DataRecord::kSize && MarkerAt(data)) {
            CDataPoint point;
            DataRecord::Decode(data, DataRecord::kSize, point);
            at += DataRecord::kSize;
            ++marked;
            const DataRecord::Mend mend = DataRecord::MendRecord(point);
            if (mend == DataRecord::Mend::Dropped) {
                ++regen.dropped;
                continue;
            }
            if (mend == DataRecord::Mend::Wrapped)
                ++regen.wrapped;
            points.push_back(point);
            continue;
        }
        ++regen.droppedBytes;
        ++at;
    }
}

} // namespace

QString Regeneration::Summary() const {
    if (!mended)
        return QStringLiteral("re-generated: %1 records").arg(records);
    QString text = QStringLiteral("mended: %1 records kept, %2 directions wrapped into 0 to 360, "
                                  "%3 records dropped for numbers that are not finite")
                       .arg(records)
                       .arg(wrapped)
                       .arg(dropped);
    if (droppedBytes > 0)
        text += QStringLiteral(", %1 bytes of damaged data dropped").arg(droppedBytes);
    return text;
}

Regeneration Regenerate(const QString& path) {
    Regeneration regen;
    QFile in;
    if (regen.result = OpenForReading(path, in); !regen.result.ok)
        return regen;
    WellHeader header;
    std::vector<CDataPoint> points;
    std::int64_t dataStart = 0;
    {
        VnlReader reader(in);
        const ResultWith<WellHeader> read = reader.ReadHeader();
        if (!read.result.ok) {
            regen.result = Result::Failure(NotADocument(path, read.result.message));
            return regen;
        }
        header = read.value;
        dataStart = reader.Position();
        regen.mended = ReadMended(reader, points, regen);
    }
    const std::int64_t dataBytes = in.size() - dataStart;
    if (!regen.mended && in.error() == QFile::NoError) {
        // Not of the current layout: the older one, converted as it always was, or a damaged
        // well of the current layout.
        points.clear();
        regen.wrapped = regen.dropped = 0;
        const bool older = HoldsPoint(in, dataStart);
        if (!in.seek(dataStart)) {
            regen.result = Result::Failure(CannotRead(path, in.errorString()));
            return regen;
        }
        VnlReader reader(in);
        if (older) {
            ReadOlderLayout(reader, path, points, regen);
        } else if (ReadSalvaged(reader, points, regen) > 0) {
            regen.mended = true;
        } else {
            points.clear();
            regen.wrapped = regen.dropped = regen.droppedBytes = 0;
        }
        if (!regen.result.ok)
            return regen;
        if (points.empty() && dataBytes > 0) {
            // Data without a single "Point": not the older layout, and converting it would
            // throw the data away.
            regen.result = Result::Failure(
                NotADocument(path, QStringLiteral("its records are not of the older layout")));
            return regen;
        }
    }
    // Rewrite only after the whole file has been read, so a failure changes nothing.
    if (in.error() != QFile::NoError) {
        regen.result = Result::Failure(CannotRead(path, in.errorString()));
        return regen;
    }
    in.close();
    regen.records = std::int64_t(points.size());
    std::size_t i = 0;
    regen.result = Rewrite(path, header, [&](CDataPoint& out) {
        if (i >= points.size())
            return false;
        out = points[i++];
        return true;
    });
    return regen;
}

Appender::~Appender() {
    Close();
}

Result Appender::Open() {
    Close();
    m_dropped = 0;
    const QFileInfo info(m_path);
    if (info.exists()) {
        if (const QString why = NotARegularFile(info); !why.isEmpty())
            return Result::Failure(CannotWrite(m_path, why));
    }
    m_file = new QFile(m_path);
    // The document must exist: a file made here would have no header.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly |
                      QIODevice::Unbuffered)) {
        const QString reason =
            m_file->exists() ? m_file->errorString() : QStringLiteral("The file does not exist.");
        Close();
        return Result::Failure(CannotWrite(m_path, reason));
    }
    if (Result r = EndOnRecordBoundary(); !r.ok) {
        Close();
        return r;
    }
    m_size = m_file->size();
    return Result::Success();
}

Result Appender::EndOnRecordBoundary() {
    if (m_mark && m_mark->valid && *m_mark == CurrentMark())
        return Result::Success(); // exactly as the last append left it
    const DocumentScan scan = Scan(m_path, true);
    if (!scan.result.ok)
        return scan.result;
    // In the older layout the records do not follow each other, so its end is left alone.
    if (!scan.olderFormat && scan.trailingBytes > 0) {
        if (Result r = DropCutShortRecord(m_path, scan); !r.ok)
            return r;
        if (m_file->size() == scan.fileSize - scan.trailingBytes)
            m_dropped = scan.trailingBytes;
    }
    if (m_mark)
        *m_mark = CurrentMark();
    return Result::Success();
}

AppendMark Appender::CurrentMark() const {
    struct stat st = {};
    if (!m_file || ::fstat(m_file->handle(), &st) != 0)
        return {};
    AppendMark mark;
    mark.valid = true;
    mark.device = st.st_dev;
    mark.inode = st.st_ino;
    mark.size = st.st_size;
    mark.modified = Nanoseconds(st.st_mtim);
    mark.changed = Nanoseconds(st.st_ctim);
    return mark;
}

Result Appender::Append(const char* data, std::size_t size) {
    if (!m_file)
        return Result::Failure(CannotWrite(m_path, QStringLiteral("The file is not open.")));
    const qint64 before = m_size;
    if (FileWrite::WriteAll(*m_file, data, qint64(size))) {
        m_size += qint64(size);
        if (m_mark)
            *m_mark = CurrentMark();
        return Result::Success();
    }
    const QString reason = m_file->errorString();
    // Never leave part of a record at the end: the next record would be misread.
    m_file->resize(before);
    if (m_mark)
        m_mark->valid = false; // whether the cut worked is not known: look again next time
    return Result::Failure(CannotWrite(m_path, reason));
}

void Appender::Close() {
    delete m_file;
    m_file = nullptr;
}

Result AppendRecords(const QString& path, const QByteArray& records, AppendMark* mark,
                     std::int64_t* dropped) {
    Appender appender(path, mark);
    Result r = appender.Open();
    if (dropped)
        *dropped = appender.DroppedBytes();
    if (!r.ok)
        return r;
    return appender.Append(records.constData(), std::size_t(records.size()));
}

} // namespace VnlFile
