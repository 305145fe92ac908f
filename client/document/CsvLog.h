#pragma once

#include "document/LogText.h"
#include "document/VnlFormat.h"

#include <QString>

#include <cstdint>
#include <string>

// The data log as a table for a spreadsheet: comma-separated values with a header row, which
// any reader takes without options (no comment rows). One row per record with every stored
// field, followed by the well's description in the same columns of every row ("Well Name",
// "Date", "Depth", "Magnetic Declination (deg)"), so the table says which well it is and
// tables of several wells can be put together: the time in ISO 8601 local time with its offset from
// UTC
// ("2026-12-13T10:02:00+01:00"), direction and velocity in the shortest form that reads back
// to the same double, the three particle counts, the marker letter (empty for none) and the
// below-resolution flag (0 or 1). Numbers are in the C locale, text in UTF-8, lines end in
// CR LF, and a field holding a comma, a quote or a line break is quoted. Text that would
// start a formula ("=", "+", "-", "@") is written with a leading apostrophe, so spreadsheets
// show it as text; a marker byte that is no printable character is written as "0x0A".
namespace CsvLog {

// The column names of the header row.
inline constexpr const char* kHeaderRow =
    "Time,Direction (deg),Velocity (um/s),Alpha Count,Beta Count,Particle Count,Marker,"
    "Below Resolution,Well Name,Date,Depth,Magnetic Declination (deg)";

// The header row, ending in CR LF.
void AppendHead(std::string& out);
// The well's cells that end every row, from their leading comma on.
std::string WellCells(const WellHeader& well);
// One record's row with the well's cells, ending in CR LF.
void AppendRow(std::string& out, const CDataPoint& point, const std::string& wellCells);

// "2026-12-13T10:02:00+01:00": the time in local time with the offset in force then.
std::string IsoLocalTime(std::int64_t time);

// Writes the well and every record of the document as a table at outPath (replaced only
// once it is complete). The count is the number of records written.
LogText::Outcome ExportCsv(const QString& documentPath, const QString& outPath);

} // namespace CsvLog
