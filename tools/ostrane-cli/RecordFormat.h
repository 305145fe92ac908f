#pragma once

#include <QString>

#include <string>

class CDataPoint;

// The forms in which ostrane-cli prints data points and values, shared by the commands that
// print records (info, measure), so that their outputs can be compared line for line.
namespace CliFormat {

// A JSON string with quotes and escapes.
void AppendJsonString(std::string& out, const QString& text);
// The shortest text that reads back as the same double; "null" for NaN and infinity, which
// JSON cannot hold.
void AppendJsonNumber(std::string& out, double value);
std::string JsonNumber(double value);

// "A" to "Z", or empty for no marker.
QString MarkerText(unsigned char marker);

// The header line of the comma-separated form, with its line feed.
inline constexpr const char* kRecordCsvHeader = "time,direction,velocity,alpha,beta,count,marker\n";
// {"time": s, "direction": d, "velocity": v, "alpha": n, "beta": n, "count": n, "marker": m}
void AppendRecordJson(std::string& out, const CDataPoint& point);
// time,direction,velocity,alpha,beta,count,marker and a line feed.
void AppendRecordCsv(std::string& out, const CDataPoint& point);

} // namespace CliFormat
