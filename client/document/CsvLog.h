#pragma once

#include "document/LogText.h"
#include "document/VnlFormat.h"

#include <QString>

#include <cstdint>
#include <string>

// The data log as a table for a spreadsheet: comma-separated values with a header row. The
// well's description leads as comment rows ("# Well Name,MW-7"), one row per record follows
// with every stored field: the time in ISO 8601 local time with its offset from UTC
// ("2026-12-13T10:02:00+01:00"), direction and velocity in the shortest form that reads back
// to the same double, the three particle counts, the marker letter (empty for none) and the
// below-resolution flag (0 or 1). Numbers are in the C locale, text in UTF-8, lines end in
// CR LF, and a field holding a comma, a quote or a line break is quoted. Text that would
// start a formula ("=", "+", "-", "@") is written with a leading apostrophe, so spreadsheets
// show it as text; a marker byte that is no printable character is written as "0x0A".
namespace CsvLog {

// The column names of the header row.
inline constexpr const char* kHeaderRow = "Time,Direction (deg),Velocity (um/s),Alpha Count,"
                                          "Beta Count,Particle Count,Marker,Below Resolution";

// The comment rows and the header row, each ending in CR LF.
void AppendHead(std::string& out, const WellHeader& well);
// One record's row, ending in CR LF.
void AppendRow(std::string& out, const CDataPoint& point);

// "2026-12-13T10:02:00+01:00": the time in local time with the offset in force then.
std::string IsoLocalTime(std::int64_t time);

// Writes the well and every record of the document as a table at outPath (replaced only
// once it is complete). The count is the number of records written.
LogText::Outcome ExportCsv(const QString& documentPath, const QString& outPath);

} // namespace CsvLog
