#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// A small text file that lies beside a well or a recording (a recording's index and compass
// record, a well's summary period file), read line by line as the data files are read:
//
// - only a regular file (also behind a symbolic link) is read: a FIFO, a device or a folder is
//   refused at once, and opening never waits (O_NONBLOCK, then fstat), so a FIFO nobody writes
//   cannot hang the program, nor /dev/zero fill its memory;
// - the file is read in chunks and never held whole; a file larger than its kind can be, or a
//   line longer than a line can be, is refused without being read on;
// - a UTF-8 byte order mark before the first line and the carriage return of a CRLF line end
//   are dropped, so a file saved by an editor on another system reads the same.
//
// Every failure is a text for the user that names the file. Not thread-safe; one reader per
// thread.
class SideFile {
public:
    enum class State {
        Missing, // nothing at the path: the file is not there, which is no error by itself
        Open,    // readable; Next gives its lines
        Refused, // there, but not a file to read (Error says why)
    };

    // Opens `path` with `what` naming the kind of file in messages ("the compass record").
    // Files over `maxBytes` and lines over `maxLine` characters are refused.
    SideFile(const QString& path, const QString& what, qint64 maxBytes, std::size_t maxLine = 4096);
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    State GetState() const { return m_state; }
    bool IsOpen() const { return m_state == State::Open; }
    // Why the file is refused or reading it stopped; empty while all is well.
    const QString& Error() const { return m_error; }

    // The next line without its line end. False at the end of the file, and when reading
    // fails or meets a line or a file too long (then Error says so).
    bool Next(QByteArray& line);
    // The number of the line Next gave last, from 1.
    int LineNumber() const { return m_lineNumber; }
    // A message for a damaged line: "<what> PATH is damaged (line N): WHY".
    QString Damaged(const QString& why) const;
    const QString& Path() const { return m_path; }

private:
    // Why the open file is not one to read; empty when it is.
    QString Unreadable() const;
    QString TooLarge() const;
    bool Fill();
    void Refuse(const QString& why);

    QString m_path;
    QString m_what;
    qint64 m_maxBytes;
    std::size_t m_maxLine;
    int m_fd = -1;
    State m_state = State::Missing;
    QString m_error;
    int m_lineNumber = 0;
    qint64 m_read = 0;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_end = false;
};
