#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <initializer_list>
#include <utility>

class CDataPoint;

// The forms in which ostrane-cli prints: JSON, one object per line, and the comma-separated
// records of info and measure, so that their outputs can be compared line for line.
//
// Every JSON value is written by Qt's JSON classes (strings escaped, numbers in their
// shortest exact form, NaN and infinity as null); only the layout is ours: members in the
// order given, spaced as {"key": value, "key": [a, b]}, which keeps each line easy to read and
// to compare.
namespace CliFormat {

using Member = std::pair<QLatin1String, QJsonValue>;

// One value; an array has ", " between its items, anything inside them is compact.
QByteArray JsonValue(const QJsonValue& value);
// "key": value, "key": value
QByteArray JsonMembers(std::initializer_list<Member> members);
// {"key": value, "key": value}
QByteArray JsonObject(std::initializer_list<Member> members);
// The number to `digits` significant digits (as printed before), null when not finite.
QJsonValue Rounded(double value, int digits);

// "A" to "Z", or empty for no marker.
QString MarkerText(unsigned char marker);

// The header line of the comma-separated form, with its line feed.
inline constexpr const char* kRecordCsvHeader = "time,direction,velocity,alpha,beta,count,marker\n";
// {"time": s, "direction": d, "velocity": v, "alpha": n, "beta": n, "count": n, "marker": m},
// and "belowResolution": true at the end for a point below resolution.
QByteArray RecordJson(const CDataPoint& point);
// time,direction,velocity,alpha,beta,count,marker and a line feed.
QByteArray RecordCsv(const CDataPoint& point);

} // namespace CliFormat
