#include "document/CsvLog.h"

#include "document/CivilTime.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>

namespace CsvLog {
namespace {

using CivilTime::CivilFromDays;
using CivilTime::FloorDiv;
using CivilTime::LocalOffset;

// The shortest text that reads back to the same double.
void AppendDouble(std::string& out, double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendInt(std::string& out, std::int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// A text that a spreadsheet would take for a formula: it begins with one of the characters
// that start one ("=1+2", "+1", "-1", "@SUM(A1)"), or with a tab or carriage return that
// some drop before looking.
bool LooksLikeFormula(const QString& text) {
    static const QString kStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && kStarts.contains(text.front());
}

// A field as the table needs it: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line break, or begins or ends with a blank that a spreadsheet would drop. Text
// from the well that looks like a formula gets a leading apostrophe, so a spreadsheet shows
// it as the text it is and never runs it.
void AppendField(std::string& out, const QString& text) {
    const bool formula = LooksLikeFormula(text);
    const QByteArray bytes = (formula ? QStringLiteral("'") + text : text).toUtf8();
    const bool quote = formula || bytes.contains(',') || bytes.contains('"') ||
                       bytes.contains('\n') || bytes.contains('\r') ||
                       (!bytes.isEmpty() && (bytes.front() == ' ' || bytes.back() == ' '));
    if (!quote) {
        out.append(bytes.constData(), std::size_t(bytes.size()));
        return;
    }
    out += '"';
    for (char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The marker is one byte of the file's code page: a printable one is that character (in UTF-8,
// quoted or guarded like any text), any other byte its value ("0x0A"), so no byte of a record
// can end a row early or break the table's UTF-8.
void AppendMarker(std::string& out, std::uint8_t marker) {
    const QString text = VnlFormat::FromFileText(QByteArray(1, char(marker)));
    if (text.front().isPrint()) {
        AppendField(out, text);
        return;
    }
    char buf[8];
    const int n = std::snprintf(buf, sizeof buf, "0x%02X", unsigned(marker));
    out.append(buf, std::size_t(n > 0 ? n : 0));
}

} // namespace

std::string IsoLocalTime(std::int64_t time) {
    const std::int64_t offset = LocalOffset(time);
    const std::int64_t local = time + offset;
    const std::int64_t days = FloorDiv(local, 86400);
    const std::int64_t secs = local - days * 86400;
    std::int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    const std::int64_t offMinutes = (offset < 0 ? -offset : offset) / 60;
    char buf[80];
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                                static_cast<long long>(year), month, day, int(secs / 3600),
                                int(secs / 60 % 60), int(secs % 60), offset < 0 ? '-' : '+',
                                int(offMinutes / 60), int(offMinutes % 60));
    return std::string(buf, std::size_t(n > 0 ? n : 0));
}

void AppendHead(std::string& out) {
    out += kHeaderRow;
    out += "\r\n";
}

std::string WellCells(const WellHeader& well) {
    std::string cells;
    for (const QString& text : {well.wellName, well.date, well.depth}) {
        cells += ',';
        AppendField(cells, text);
    }
    cells += ',';
    AppendDouble(cells, well.declination);
    return cells;
}

void AppendRow(std::string& out, const CDataPoint& point, const std::string& wellCells) {
    out += IsoLocalTime(point.time);
    out += ',';
    AppendDouble(out, point.direction);
    out += ',';
    AppendDouble(out, point.velocity);
    for (std::int32_t count : {point.alphaCount, point.betaCount, point.particleCount}) {
        out += ',';
        AppendInt(out, count);
    }
    out += ',';
    if (point.marker != 0)
        AppendMarker(out, point.marker);
    out += point.belowResolution ? ",1" : ",0";
    out += wellCells;
    out += "\r\n";
}

LogText::Outcome ExportCsv(const QString& documentPath, const QString& outPath) {
    // The head comes first and brings the well; every row repeats its cells.
    auto cells = std::make_shared<std::string>();
    return LogText::ExportText(
        documentPath, outPath,
        [cells](std::string& out, const WellHeader& well) {
            *cells = WellCells(well);
            AppendHead(out);
        },
        [cells](std::string& out, const CDataPoint& point) { AppendRow(out, point, *cells); });
}

} // namespace CsvLog
