/*
 * Reads a small text file kept beside another file, line by line. When the file is not a regular
 * file, is too large, or has an over-long line, it is refused with a sentence for the user that
 * names the kind of file and its path. The constructor opens and checks the file and leaves it
 * Missing, Refused or Open. Next takes lines from a buffer that Fill refills in 64 KiB reads, and
 * Fill counts every byte read so that a file growing past the limit is refused too.
 */
#include "framework/SideFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qsizetype kChunk = 1 << 16;

// Rounds down: 1572864 bytes gives "1 MB".
QString Size(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}
} // namespace

SideFile::SideFile(const QString& path, const QString& what, qint64 maxBytes, std::size_t maxLine)
    : m_path(path), m_what(what), m_maxBytes(maxBytes), m_maxLine(maxLine) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, forever.
    m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only a file that does not exist stays Missing without an error. Any other open failure
    // reaches Unreadable, which reports errno from open because m_fd < 0 skips fstat.
    if (m_fd < 0 && errno == ENOENT)
        return; // Missing
    if (const QString why = Unreadable(); !why.isEmpty())
        Refuse(why);
    else
        m_state = State::Open;
}

QString SideFile::Unreadable() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a regular file but a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("it is not a regular file but a FIFO (a named pipe)");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file but a device or another special file");
    // The size is checked once here at open; Fill checks it again while reading.
    if (st.st_size > m_maxBytes)
        return TooLarge();
    return {};
}

QString SideFile::TooLarge() const {
    return QStringLiteral("it is larger than %1, more than such a file ever holds")
        .arg(Size(m_maxBytes));
}

SideFile::~SideFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void SideFile::Refuse(const QString& why) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_state = State::Refused;
    m_error = QStringLiteral("%1 %2 cannot be read: %3.")
                  .arg(m_what, QDir::toNativeSeparators(m_path), why);
}

QString SideFile::Damaged(const QString& why) const {
    return QStringLiteral("%1 %2 is damaged (line %3): %4.")
        .arg(m_what, QDir::toNativeSeparators(m_path))
        .arg(m_lineNumber)
        .arg(why);
}

bool SideFile::Fill() {
    if (m_end || m_fd < 0)
        return false;
    // Drops the bytes already consumed before appending, so the buffer holds only the unread tail
    // plus the new chunk.
    m_buffer.remove(0, m_at);
    m_at = 0;
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    ssize_t n;
    // A read interrupted by a signal is retried.
    do
        n = ::read(m_fd, m_buffer.data() + had, std::size_t(kChunk));
    while (n < 0 && errno == EINTR);
    // Shrinks the buffer to the bytes actually read; on an error or at the end, none are added.
    m_buffer.resize(had + (n > 0 ? qsizetype(n) : 0));
    if (n < 0) {
        Refuse(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (n == 0) {
        m_end = true;
        return false;
    }
    m_read += n;
    // The file grew while it was read: a file that is still being written without end.
    if (m_read > m_maxBytes) {
        Refuse(TooLarge());
        return false;
    }
    return true;
}

bool SideFile::Next(QByteArray& line) {
    line.clear();
    if (m_state != State::Open)
        return false;
    // + 1: the CR of a CRLF line end.
    const auto tooLong = [this](qsizetype length) { return std::size_t(length) > m_maxLine + 1; };
    bool overlong = false;
    for (;;) {
        if (const qsizetype eol = m_buffer.indexOf('\n', m_at); eol >= 0) {
            line = m_buffer.mid(m_at, eol - m_at);
            m_at = eol + 1;
            break;
        }
        // With no line feed yet and an unread tail already past the limit, reading stops so that a
        // huge line is never buffered whole.
        if (tooLong(m_buffer.size() - m_at)) {
            overlong = true;
            break;
        }
        // Fill returns false both at the end and after refusing, so the state tells the two apart.
        if (!Fill()) {
            if (m_state != State::Open || m_at >= m_buffer.size())
                return false;          // refused on the way, or the end
            line = m_buffer.mid(m_at); // the last line, without a line end
            m_at = m_buffer.size();
            break;
        }
    }
    // The count includes a line that is then refused, so Damaged names that line.
    ++m_lineNumber;
    if (overlong || tooLong(line.size())) {
        m_error = Damaged(QStringLiteral("a line is longer than %1 characters").arg(m_maxLine));
        m_state = State::Refused;
        line.clear();
        return false;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    // The UTF-8 byte order mark is removed from the first line only.
    if (m_lineNumber == 1 && line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    return true;
}
