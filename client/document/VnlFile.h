#pragma once

#include "document/DataPoint.h"
#include "document/VnlFormat.h"

#include <QString>

#include <cstdint>
#include <functional>

class QFile;

// The outcome of a file operation: on failure, a message for the user that names the file.
struct FileResult {
    bool ok = true;
    QString message;

    static FileResult Success() { return {}; }
    static FileResult Failure(const QString& message) { return {false, message}; }
};

// What reading a document file found.
struct DocumentScan {
    FileResult result;
    WellHeader header;
    std::int64_t headerSize = 0;
    std::int64_t records = 0;
    // A record with a direction outside 0..360: the file looks like the older layout.
    bool olderFormat = false;
    // Bytes after the last complete record (a record cut short), when records were read.
    std::int64_t trailingBytes = 0;
    std::int64_t fileSize = 0; // when records were read
};

// Operations on whole document files. Every rewrite writes a new file beside the document and
// renames it over the old one only once it is complete, so a failure leaves the old file as
// it was and no temporary file behind.
namespace VnlFile {

// Messages for the user; each names the file.
QString CannotOpen(const QString& path, const QString& reason);
QString CannotRead(const QString& path, const QString& reason);
QString CannotWrite(const QString& path, const QString& reason);
QString NotADocument(const QString& path, const QString& reason);

// Opens a regular file for reading (a folder, a pipe or a device is refused).
FileResult OpenForReading(const QString& path, QFile& file);

// Reads the header and, when asked, every record (handing each to onRecord).
DocumentScan Scan(const QString& path, bool readRecords,
                  const std::function<void(const CDataPoint&)>& onRecord = {});

// Writes a new file holding only the header. With mayReplace false an existing file is left
// alone and the call fails.
FileResult Create(const QString& path, const WellHeader& header, bool mayReplace);

// Writes the header of an existing document, keeping its records: in place when the new
// header has the size of the old one, else by rewriting the file. A missing file is created
// with the header alone.
FileResult SaveHeader(const QString& path, const WellHeader& header);

// Save As: writes the header and every record byte of `from` to `to` (replacing `to`).
FileResult CopyWithHeader(const QString& from, const QString& to, const WellHeader& header);

// Rewrites the document from a header and the records that `next` hands out until it
// returns false.
FileResult Rewrite(const QString& path, const WellHeader& header,
                   const std::function<bool(CDataPoint&)>& next);

// Re-generates a file of the older layout, in which each record follows the characters
// "Point", into the current layout. On failure the file is unchanged.
struct Regeneration {
    FileResult result;
    std::int64_t records = 0;
};
Regeneration Regenerate(const QString& path);

// Cuts off the part of a record that ends the file, so that records appended later are not
// misread after it. Only bytes no reader can use are removed.
FileResult DropCutShortRecord(const QString& path, const DocumentScan& scan);

// Appends records to the end of an existing file (it is never created here). A write that
// fails is cut back, so the file never ends in part of a record.
class Appender {
public:
    explicit Appender(const QString& path) : m_path(path) {}
    ~Appender();
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    FileResult Open();
    FileResult Append(const char* data, std::size_t size);
    void Close();

private:
    QString m_path;
    QFile* m_file = nullptr;
};

FileResult AppendRecords(const QString& path, const QByteArray& records);

} // namespace VnlFile
