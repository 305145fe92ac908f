#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <source_location>

// The process-wide diagnostic log. Records below the "LOGGER"/"LEVEL" threshold are not
// written; each record is written and flushed as one unit, whatever thread reports it.
class CLogger {
public:
    enum Level : std::uint32_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // The logger, created on first use (which opens the file).
    static CLogger& Instance();
    // Destroys the logger and closes its file; a later Instance() makes a new one.
    static void Shutdown();
    // The folder a relative "FILENAME" is taken in (made when missing); empty: the current
    // working folder. Applies to the next logger created.
    static void SetFolder(const QString& folder);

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

    std::uint32_t Threshold() const { return m_threshold; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    CLogger();
    int WriteLocked(const char* source, long line, const QString& message, std::uint32_t level);

    std::uint32_t m_threshold = Warn;
    std::FILE* m_file = nullptr;
};

// Reports through the logger with the caller's source line: LogReport("CTrackView",
// CLogger::Debug, "Preparing Video"). Free functions report as "GLOBAL".
int LogReport(const char* source, std::uint32_t level, const QString& message,
              std::source_location where = std::source_location::current());
