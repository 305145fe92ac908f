#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

class CDataPoint;

// The forms in which ostrane-cli prints: JSON, one object per line, and the comma-separated
// records of info and measure, so that their outputs can be compared line for line.
//
// Every JSON value is written by Qt's JSON classes (strings escaped, numbers in their
// shortest exact form, NaN and infinity as null); only the layout is ours: members in the
// order given, spaced as {"key": value, "key": [a, b]}, which keeps each line easy to read and
// to compare. Every subcommand's JSON is written here, so all have that one layout.
namespace CliFormat {

// JSON already written in this layout: an object or a list of them, to go inside another.
struct JsonText {
    QByteArray text;
};

// A member's value: anything a QJsonValue holds, or JSON written by JsonNested or JsonList.
class JsonItem {
public:
    JsonItem(JsonText written) : m_text(std::move(written.text)) {}
    template <typename T, typename = std::enable_if_t<std::is_constructible_v<QJsonValue, T>>>
    JsonItem(T&& value) : m_text(Written(QJsonValue(std::forward<T>(value)))) {}
    const QByteArray& Text() const { return m_text; }

private:
    static QByteArray Written(const QJsonValue& value);
    QByteArray m_text;
};

using Member = std::pair<QLatin1String, JsonItem>;

// One value; an array has ", " between its items, anything inside them is compact.
QByteArray JsonValue(const QJsonValue& value);
// "key": value, "key": value
QByteArray JsonMembers(std::initializer_list<Member> members);
// {"key": value, "key": value}
QByteArray JsonObject(std::initializer_list<Member> members);
// An object built member by member (some members only in some cases), in the order added.
class JsonObjectBuilder {
public:
    JsonObjectBuilder(std::initializer_list<Member> members) : m_text(JsonMembers(members)) {}
    void Add(std::initializer_list<Member> members);
    JsonText Nested() const { return {'{' + m_text + '}'}; }
    QByteArray Text() const { return '{' + m_text + '}'; }

private:
    QByteArray m_text;
};
// The object as a value inside another.
JsonText JsonNested(std::initializer_list<Member> members);
// [a, b]: a list of written values.
JsonText JsonList(const std::vector<JsonText>& items);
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
