#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writing a whole file so that a failure leaves nothing half-written.
namespace FileWrite {

// Writes all bytes, going on after a partial write (a write that meets a file-size limit
// or a full disk first returns what fitted; only the next one fails and says why). Returns
// false when a write fails, with the device's errorString() telling the reason.
bool WriteAll(QIODevice& device, const char* data, qint64 size);

// Writes `bytes` as the whole new content of `path`: into a temporary file beside it, renamed
// into place only when every byte was written, so a failed write (a full disk, a file-size
// limit) leaves neither a partial file nor a changed old one. A `path` that exists and is not
// a regular file (or a link to one) is refused, never replaced. On failure returns false with
// the reason in the system's words in *reason, such as "No space left on device".
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason);

} // namespace FileWrite
