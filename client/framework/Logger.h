#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <source_location>

// The process-wide diagnostic log. Records below the "LOGGER"/"LEVEL" threshold are not
// written; each record is written and flushed as one unit, whatever thread reports it.
//
// A bare "LOGGER"/"FILENAME" names a file in the state folder (StateFolder()); a name with a
// folder is used as given. The log is only ever a regular file of its own: it is opened
// without following a symbolic link, and when it cannot be had (a link, a FIFO, a device,
// another program's lock, no permission) the records go to standard error after one warning
// that says why.
//
// The log keeps the runs before this one: each run writes at the end of it ("APPEND" 1, the
// default). A log that has grown to kMaxLogBytes is moved aside to the same name with ".1"
// (replacing an older one) and a new log begins; "APPEND" 0 moves it aside at every start.
class CLogger {
public:
    static constexpr long long kMaxLogBytes = 1024 * 1024;

    // One record as a sink sees it.
    struct Record {
        std::uint32_t level;
        QString message;
        QString text;         // the whole line as written, with its line feed
        bool onStandardError; // the log itself goes to standard error
    };
    // Sees every record that passes the threshold, besides the file. Called under the
    // logger's lock, one record at a time, from the reporting thread; it must not report to
    // the logger itself.
    using Sink = std::function<void(const Record& record)>;

    enum Level : std::uint32_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // The logger, created on first use (which opens the file).
    static CLogger& Instance();
    // Destroys the logger and closes its file; a later Instance() makes a new one.
    static void Shutdown();

    // Writes one record when level >= threshold. Returns the flush's result (0 on success),
    // or 0 when nothing was written.
    int Log(const char* source, long line, const QString& message, std::uint32_t level);

    // "DEBUG" ... "FATAL", "????" for 5 and above.
    static const char* LevelName(std::uint32_t level);
    // The record as written, without the time taken here (for tests and callers alike).
    static QString FormatRecord(const QString& dateTime, const char* source, long line,
                                std::uint32_t level, const QString& message);

    // Creates the logger if needed and writes, all under one lock, so a report from another
    // thread can never meet a logger that Shutdown() is destroying.
    static int Report(const char* source, long line, const QString& message, std::uint32_t level);

    // Routes records to `sink` as well (an empty function removes it). Set once by the
    // program or a test before reporting starts; it outlives Shutdown().
    static void SetSink(Sink sink);

    // $XDG_STATE_HOME/Ostrane, or ~/.local/state/Ostrane when that is not set.
    static QString StateFolder();
    // The log file a "FILENAME" value names: an absolute path as it is; a relative one inside
    // StateFolder(), never outside it (then the default "logger.log" there).
    static QString LogPath(const QString& fileName);

    std::uint32_t Threshold() const { return m_threshold; }
    // True when the log file is open (not when records go to standard error in its place).
    bool IsOpen() const { return m_file && m_file != stderr; }
    // True when records go to standard error because the log file could not be had.
    bool WritesToStandardError() const { return m_file == stderr; }

private:
    CLogger();
    int WriteLocked(const char* source, long line, const QString& message, std::uint32_t level);

    std::uint32_t m_threshold = Warn;
    std::FILE* m_file = nullptr; // owned, unless it is stderr
};

// Reports through the logger with the caller's source line: LogReport("CTrackView",
// CLogger::Debug, "Preparing Video"). Free functions report as "GLOBAL".
int LogReport(const char* source, std::uint32_t level, const QString& message,
              std::source_location where = std::source_location::current());
