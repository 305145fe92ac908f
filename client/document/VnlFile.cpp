#include "document/VnlFile.h"

#include "framework/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <vector>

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
    FileResult Open() {
        if (QFileInfo(m_path).isDir())
            return Failed(QStringLiteral("It is a folder."));
        // Unbuffered: QSaveFile notices a failed write, not a failed flush of its buffer.
        return m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
                   ? FileResult::Success()
                   : Failed(m_file.errorString());
    }
    bool Write(const char* data, qint64 size) { return FileWrite::WriteAll(m_file, data, size); }
    bool Write(const QByteArray& bytes) { return WriteAll(m_file, bytes); }
    FileResult Failed(const QString& reason) {
        m_file.cancelWriting();
        return FileResult::Failure(VnlFile::CannotWrite(m_path, reason));
    }
    FileResult WriteFailed() { return Failed(m_file.errorString()); }
    FileResult Commit() {
        // QSaveFile renames only when every write succeeded; otherwise it removes its file.
        return m_file.commit()
                   ? FileResult::Success()
                   : FileResult::Failure(VnlFile::CannotWrite(m_path, m_file.errorString()));
    }

private:
    QString m_path;
    QSaveFile m_file;
};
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

FileResult OpenForReading(const QString& path, QFile& file) {
    const QFileInfo info(path);
    if (!info.exists())
        return FileResult::Failure(CannotOpen(path, QStringLiteral("The file does not exist.")));
    if (info.isDir())
        return FileResult::Failure(CannotOpen(path, QStringLiteral("It is a folder.")));
    if (!info.isFile())
        return FileResult::Failure(CannotOpen(path, QStringLiteral("It is not a regular file.")));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileResult::Failure(CannotOpen(path, file.errorString()));
    return FileResult::Success();
}

DocumentScan Scan(const QString& path, bool readRecords,
                  const std::function<void(const CDataPoint&)>& onRecord) {
    DocumentScan scan;
    QFile file;
    scan.result = OpenForReading(path, file);
    if (!scan.result.ok)
        return scan;
    VnlReader reader(file);
    QString why;
    if (!reader.ReadHeader(scan.header, &why)) {
        scan.result = FileResult::Failure(file.error() == QFile::NoError
                                              ? NotADocument(path, why)
                                              : CannotRead(path, file.errorString()));
        return scan;
    }
    scan.headerSize = reader.Position();
    if (!readRecords)
        return scan;
    CDataPoint point;
    for (;;) {
        const VnlReader::Status s = reader.ReadRecord(point);
        if (s == VnlReader::Status::End)
            break;
        if (s == VnlReader::Status::Error) {
            scan.result = FileResult::Failure(CannotRead(path, reader.ErrorString()));
            return scan;
        }
        ++scan.records;
        if (point.direction < 0.0 || point.direction > 360.0)
            scan.olderFormat = true;
        if (onRecord)
            onRecord(point);
    }
    scan.fileSize = file.size();
    scan.trailingBytes = scan.fileSize - reader.Position();
    return scan;
}

FileResult DropCutShortRecord(const QString& path, const DocumentScan& scan) {
    if (scan.trailingBytes <= 0)
        return FileResult::Success();
    QFile file(path);
    // Only the file as it was scanned: if anything was written since, it is left alone.
    if (file.size() != scan.fileSize)
        return FileResult::Success();
    if (!file.resize(scan.fileSize - scan.trailingBytes))
        return FileResult::Failure(CannotWrite(path, file.errorString()));
    return FileResult::Success();
}

FileResult Create(const QString& path, const WellHeader& header, bool mayReplace) {
    if (!mayReplace && QFileInfo::exists(path))
        return FileResult::Failure(CannotWrite(path, QStringLiteral("The file already exists.")));
    // A header the reader would refuse must never be written: the well could not be opened.
    for (const QString* text : {&header.wellName, &header.date, &header.depth}) {
        if (!VnlFormat::IsHeaderText(*text))
            return FileResult::Failure(CannotWrite(
                path, QStringLiteral("The well name, date and depth may not hold control "
                                     "characters.")));
    }
    Replacement out(path);
    if (FileResult r = out.Open(); !r.ok)
        return r;
    if (!out.Write(VnlFormat::EncodeHeader(header)))
        return out.WriteFailed();
    return out.Commit();
}

FileResult CopyWithHeader(const QString& from, const QString& to, const WellHeader& header) {
    if (!QFileInfo::exists(from))
        return Create(to, header, true); // nothing logged survives to copy
    QFile in;
    if (FileResult r = OpenForReading(from, in); !r.ok)
        return r;
    VnlReader reader(in);
    WellHeader old;
    QString why;
    if (!reader.ReadHeader(old, &why))
        return FileResult::Failure(NotADocument(from, why));
    Replacement out(to);
    if (FileResult r = out.Open(); !r.ok)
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

FileResult SaveHeader(const QString& path, const WellHeader& header) {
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
        return FileResult::Failure(CannotWrite(path, file.errorString()));
    if (!WriteAll(file, bytes) || !file.flush())
        return FileResult::Failure(CannotWrite(path, file.errorString()));
    return FileResult::Success();
}

FileResult Rewrite(const QString& path, const WellHeader& header,
                   const std::function<bool(CDataPoint&)>& next) {
    Replacement out(path);
    if (FileResult r = out.Open(); !r.ok)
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

Regeneration Regenerate(const QString& path) {
    Regeneration regen;
    QFile in;
    if (regen.result = OpenForReading(path, in); !regen.result.ok)
        return regen;
    VnlReader reader(in);
    WellHeader header;
    QString why;
    if (!reader.ReadHeader(header, &why)) {
        regen.result = FileResult::Failure(NotADocument(path, why));
        return regen;
    }
    const std::int64_t dataBytes = in.size() - reader.Position();
    const auto next = [&](CDataPoint& point) {
        // Each record of the older layout follows bytes ending in "Point".
        char c = 0;
        do {
            if (reader.ReadRaw(&c, 1) != 1)
                return false;
        } while (c != 'P');
        char rest[4];
        if (reader.ReadRaw(rest, 4) != 4)
            return false;
        if (std::memcmp(rest, "oint", 4) != 0) {
            regen.result = FileResult::Failure(
                NotADocument(path, QStringLiteral("a record of the older layout is damaged")));
            return false;
        }
        if (reader.ReadRecord(point) != VnlReader::Status::Ok)
            return false;
        ++regen.records;
        return true;
    };
    // Rewrite only after the whole file has been converted, so a failure changes nothing.
    std::vector<CDataPoint> points;
    CDataPoint p;
    while (next(p))
        points.push_back(p);
    if (!regen.result.ok)
        return regen;
    if (in.error() != QFile::NoError) {
        regen.result = FileResult::Failure(CannotRead(path, in.errorString()));
        return regen;
    }
    if (points.empty() && dataBytes > 0) {
        // Data without a single "Point": not the older layout, and converting it would
        // throw the data away.
        regen.result = FileResult::Failure(
            NotADocument(path, QStringLiteral("its records are not of the older layout")));
        return regen;
    }
    in.close();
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

FileResult Appender::Open() {
    Close();
    const QFileInfo info(m_path);
    if (info.isDir())
        return FileResult::Failure(CannotWrite(m_path, QStringLiteral("It is a folder.")));
    if (info.exists() && !info.isFile())
        return FileResult::Failure(
            CannotWrite(m_path, QStringLiteral("It is not a regular file.")));
    m_file = new QFile(m_path);
    // The document must exist: a file made here would have no header.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly |
                      QIODevice::Unbuffered)) {
        const QString reason =
            m_file->exists() ? m_file->errorString() : QStringLiteral("The file does not exist.");
        Close();
        return FileResult::Failure(CannotWrite(m_path, reason));
    }
    return FileResult::Success();
}

FileResult Appender::Append(const char* data, std::size_t size) {
    if (!m_file)
        return FileResult::Failure(CannotWrite(m_path, QStringLiteral("The file is not open.")));
    const qint64 before = m_file->size();
    if (FileWrite::WriteAll(*m_file, data, qint64(size)))
        return FileResult::Success();
    const QString reason = m_file->errorString();
    // Never leave part of a record at the end: the next record would be misread.
    m_file->resize(before);
    return FileResult::Failure(CannotWrite(m_path, reason));
}

void Appender::Close() {
    delete m_file;
    m_file = nullptr;
}

FileResult AppendRecords(const QString& path, const QByteArray& records) {
    Appender appender(path);
    if (FileResult r = appender.Open(); !r.ok)
        return r;
    return appender.Append(records.constData(), std::size_t(records.size()));
}

} // namespace VnlFile
