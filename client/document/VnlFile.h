#pragma once

#include "document/DataPoint.h"
#include "document/VnlFormat.h"
#include "framework/Result.h"

#include <QString>

#include <cstdint>
#include <functional>

class QFile;

// What reading a document file found.
struct DocumentScan {
    Result result;
    WellHeader header;
    std::int64_t headerSize = 0;
    std::int64_t records = 0;
    // A record with a direction outside 0..360: the file looks like the older layout.
    bool olderFormat = false;
    // Bytes after the last complete record (a record cut short), when records were read.
    std::int64_t trailingBytes = 0;
    std::int64_t fileSize = 0; // when records were read
    // Records that are not sound (a number that is not finite, a direction outside 0..360).
    std::int64_t unsound = 0;
    // Damaged data among the records (zeros with data after them, a record of the other
    // form): the reading stopped there, and the file needs re-generation as one of the older
    // layout does (olderFormat is set too). `damage` says where and what.
    bool damaged = false;
    QString damage;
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
Result OpenForReading(const QString& path, QFile& file);

// Whether a file may be written at `path` by replacing what is there: a missing file or a
// regular one (also through a symbolic link) may be; a folder, a pipe, a device or a link to
// nothing is refused with a message naming the path.
Result CheckReplaceable(const QString& path);

// Reads the header and, when asked, every record (handing each to onRecord).
DocumentScan Scan(const QString& path, bool readRecords,
                  const std::function<void(const CDataPoint&)>& onRecord = {});

// The one verdict on a scan of every record, for every reader of a well's values (summary,
// graph, depth profile, export, the chart): records may be read as the well's only from a
// file that could be read through, in the current layout and undamaged. A refusal names the
// file and how to mend it.
Result RecordsUsable(const DocumentScan& scan, const QString& path);

// Writes a new file holding only the header. With mayReplace false an existing file is left
// alone and the call fails.
Result Create(const QString& path, const WellHeader& header, bool mayReplace);

// Writes the header of an existing document, keeping its records: in place when the new
// header has the size of the old one, else by rewriting the file. A missing file is created
// with the header alone.
Result SaveHeader(const QString& path, const WellHeader& header);

// Save As: writes the header and every record byte of `from` to `to` (replacing `to`).
Result CopyWithHeader(const QString& from, const QString& to, const WellHeader& header);

// Rewrites the document from a header and the records that `next` hands out until it
// returns false.
Result Rewrite(const QString& path, const WellHeader& header,
               const std::function<bool(CDataPoint&)>& next);

// Re-generates a file of the older layout, in which each record follows the characters
// "Point", into the current layout. On failure the file is unchanged.
//
// Data that is neither (no "Point" in it, and not every record in the 41-byte form: a byte
// changed, a block of zeros) is a damaged well of the current layout: every intact record
// is recovered, before and after the damage, and the bytes that are no record are dropped
// and counted.
//
// A file of the current layout whose records hold a direction outside 0..360 or a number
// that is not finite looks like the older layout to every reader, but has no "Point" in it.
// Such a well (every record in the 41-byte form) is mended instead: every record is kept,
// a finite direction is wrapped into 0..360, and only a record whose numbers are not finite
// is dropped.
struct Regeneration {
    Result result;
    std::int64_t records = 0;      // records in the file afterwards
    bool mended = false;           // a well of the current layout was mended
    std::int64_t wrapped = 0;      // directions wrapped into 0..360
    std::int64_t dropped = 0;      // records dropped for numbers that are not finite
    std::int64_t droppedBytes = 0; // damaged bytes that were no record
    // What was done, in words: "re-generated: 2 records" or "mended: ..."
    QString Summary() const;
};
Regeneration Regenerate(const QString& path);

// Cuts off the part of a record that ends the file, so that records appended later are not
// misread after it. Only bytes no reader can use are removed.
Result DropCutShortRecord(const QString& path, const DocumentScan& scan);
// The words for the log when it did.
QString CutShortMessage(const QString& path, std::int64_t bytes);

// What an appender left at the end of a file. While the file is exactly so (same file, size
// and times), the next append need not look for a record cut short again.
struct AppendMark {
    bool valid = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modified = 0, changed = 0;
    bool operator==(const AppendMark&) const = default;
};

// Appends records to the end of an existing document (it is never created here). Opening
// first cuts off a record cut short at the end (a crash, a full disk, another program), so
// that appended records start on a record boundary. A write that fails is cut back, so the
// file never ends in part of a record.
class Appender {
public:
    // The mark, when given, lets a long-lived writer skip the look at the end of the file
    // while nobody else has touched it; it stays owned by the caller.
    explicit Appender(const QString& path, AppendMark* mark = nullptr)
        : m_path(path), m_mark(mark) {}
    ~Appender();
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    Result Open();
    Result Append(const char* data, std::size_t size);
    void Close();
    // The bytes of a record cut short that Open removed.
    std::int64_t DroppedBytes() const { return m_dropped; }

private:
    Result EndOnRecordBoundary();
    AppendMark CurrentMark() const;

    QString m_path;
    AppendMark* m_mark = nullptr;
    QFile* m_file = nullptr;
    std::int64_t m_dropped = 0;
    // The file's size as our appends left it: looked up once on opening, not per record.
    qint64 m_size = 0;
};

Result AppendRecords(const QString& path, const QByteArray& records, AppendMark* mark = nullptr,
                     std::int64_t* dropped = nullptr);

} // namespace VnlFile
