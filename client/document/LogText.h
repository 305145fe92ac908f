#pragma once

#include "document/DataPoint.h"
#include "document/VnlFile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text logs: every record of a document as one comma-separated line, and back. Numbers are
// written and read in the C locale whatever the user's locale is; times are local times.
namespace LogText {

// Local calendar time of a time stamp, with the offset of the time zone cached per quarter
// of an hour, so converting a long log costs little more than formatting it.
class LocalTime {
public:
    struct Parts {
        std::int64_t year = 1970;
        int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    };
    Parts Convert(std::int64_t time);

private:
    std::int64_t m_bucket = INT64_MIN;
    std::int64_t m_offset = 0;
    bool m_bucketUniform = false;
};

// Appends "\"MM-DD-YYYY hh:mm:ss\",%6.1f,%6.1f,%d" and CR LF for the point.
void AppendExportLine(std::string& out, const CDataPoint& point, LocalTime& local);

// Parses a date and time written in the export's form or in the user's conventions, as a
// local time. Returns seconds since 1970, or nothing when the text is no date.
std::optional<std::int64_t> ParseLocalDateTime(const QString& text);

// One line of an imported text, without its line end. Lines of the wrong length, with fewer
// than four non-empty fields or without a readable date give false.
bool ParseImportLine(std::string_view line, CDataPoint& point);

struct Outcome {
    FileResult result;
    std::int64_t count = 0; // records written, also when a failure ended the work early
};

// Writes every record of the document as a line of the text file at outPath (replaced only
// once it is complete).
Outcome ExportLog(const QString& documentPath, const QString& outPath);
// Appends a record to the document for every usable line of the text file, in order; the
// first write that fails ends the import.
Outcome ImportLog(const QString& inPath, const QString& documentPath);

// The count messages.
QString ExportedMessage(std::int64_t count, const QString& outPath);
QString ImportedMessage(std::int64_t count); // without the reload question

} // namespace LogText
