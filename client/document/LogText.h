#pragma once

#include "document/DataPoint.h"
#include "document/VnlFile.h"

#include <QString>

#include <cstdint>
#include <functional>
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

// What became of one line of an imported text.
enum class LineVerdict {
    Used,
    Blank,          // nothing but blanks: not counted as skipped
    WrongLength,    // under 10 or over 255 characters
    TooFewFields,   // fewer than four non-empty fields
    NoDate,         // the first field is no date and time
    NotANumber,     // direction, velocity or count missing, or a number that is not finite
    DirectionRange, // a direction outside 0 to 360
    CountRange,     // a particle count the record cannot hold (see kBelowResolutionBit)
    Negative,       // a velocity or a particle count below 0: no flow or count is less than none
};
inline constexpr int kLineVerdicts = 9;

// One line of an imported text, without its line end. A field in double quotes may hold
// commas. The point is filled only for a used line.
LineVerdict ParseImportLine(std::string_view line, CDataPoint& point);

// The lines an import skipped, by reason, with the first line of each reason.
struct SkippedLines {
    std::int64_t count[kLineVerdicts] = {};
    std::int64_t firstLine[kLineVerdicts] = {};

    void Add(LineVerdict why, std::int64_t lineNumber);
    std::int64_t Total() const;
    // "3 lines skipped: 1 of the wrong length (line 2), ..."; empty when none was skipped.
    QString Message() const;
};

struct Outcome {
    Result result;
    std::int64_t count = 0;         // records written, also when a failure ended the work early
    SkippedLines skipped;           // import only
    std::int64_t cutShortBytes = 0; // import only: a record cut short, removed before appending
};

// Writes the document's records as text at outPath, replaced only once it is complete: `head`
// (when given) writes what precedes the records, from the well's description; `row` writes
// one record. The document itself, a damaged document and an output that is not a regular
// file are refused.
using HeadText = std::function<void(std::string&, const WellHeader&)>;
using RowText = std::function<void(std::string&, const CDataPoint&)>;
Outcome ExportText(const QString& documentPath, const QString& outPath, const HeadText& head,
                   const RowText& row);
// Writes every record of the document as a line of the text file at outPath.
Outcome ExportLog(const QString& documentPath, const QString& outPath);
// Appends a record to the document for every usable line of the text file, in order; the
// first write that fails ends the import.
Outcome ImportLog(const QString& inPath, const QString& documentPath);

// The count messages.
QString ExportedMessage(std::int64_t count, const QString& outPath);
QString ImportedMessage(std::int64_t count); // without the reload question

} // namespace LogText
