/*
 * Writes the JSON and comma-separated text the command-line tool prints. QJsonDocument formats
 * each single value, and this code lays out members and array items with ", " between them.
 * JsonValue and JsonMembers build on Compact, and JsonObject, JsonObjectBuilder, JsonNested and
 * JsonList wrap their results in braces or brackets. JsonText lets JSON that is already written go
 * in as a member value without being escaped again. RecordJson and RecordCsv turn one data point
 * into a line of either form.
 */
#include "RecordFormat.h"

#include "document/DataPoint.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace CliFormat {

namespace {
// Qt writes a value only inside an array or object: write it as the only item of an array
// and take the brackets off.
QByteArray Compact(const QJsonValue& value) {
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For example, the value 3 comes out of Qt as [3], and mid(1, size - 2) keeps 3; a string
    // keeps its quotes and escapes.
    return text.mid(1, text.size() - 2);
}
} // namespace

QByteArray JsonValue(const QJsonValue& value) {
    if (!value.isArray())
        return Compact(value);
    QByteArray text = "[";
    const QJsonArray items = value.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += Compact(items[i]);
    }
    return text + ']';
}

QByteArray JsonItem::Written(const QJsonValue& value) {
    return JsonValue(value);
}

QByteArray JsonMembers(std::initializer_list<Member> members) {
    QByteArray text;
    for (const auto& [key, value] : members) {
        if (!text.isEmpty())
            text += ", ";
        // The key also goes through Compact, so it is quoted and escaped, while the value's text
        // is used exactly as already written.
        text += Compact(QJsonValue(key)) + ": " + value.Text();
    }
    return text;
}

QByteArray JsonObject(std::initializer_list<Member> members) {
    return '{' + JsonMembers(members) + '}';
}

void JsonObjectBuilder::Add(std::initializer_list<Member> members) {
    const QByteArray more = JsonMembers(members);
    // The separator goes in only between two non-empty parts, so an empty Add or an empty starting
    // list leaves no stray comma.
    if (!m_text.isEmpty() && !more.isEmpty())
        m_text += ", ";
    m_text += more;
}

JsonText JsonNested(std::initializer_list<Member> members) {
    return {JsonObject(members)};
}

JsonText JsonList(const std::vector<JsonText>& items) {
    QByteArray text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += items[i].text;
    }
    return {text + ']'};
}

QJsonValue Rounded(double value, int digits) {
    if (!std::isfinite(value))
        return QJsonValue::Null;
    // Rounds by going through text: 3.14159 with 4 digits prints as "3.142", which is read back as
    // a double.
    return QString::number(value, 'g', digits).toDouble();
}

QString MarkerText(unsigned char marker) {
    return marker >= 'A' && marker <= 'Z' ? QString(QChar(marker)) : QString();
}

QByteArray RecordJson(const CDataPoint& p) {
    JsonObjectBuilder json({{QLatin1String("time"), qint64(p.time)},
                            {QLatin1String("direction"), p.direction},
                            {QLatin1String("velocity"), p.velocity},
                            {QLatin1String("alpha"), qint64(p.alphaCount)},
                            {QLatin1String("beta"), qint64(p.betaCount)},
                            {QLatin1String("count"), qint64(p.particleCount)},
                            {QLatin1String("marker"), MarkerText(p.marker)}});
    // Only a flagged point carries the member: the records of a well without any print as
    // they always have.
    if (p.belowResolution)
        json.Add({{QLatin1String("belowResolution"), true}});
    return json.Text();
}

QByteArray RecordCsv(const CDataPoint& p) {
    // Direction and velocity go through JsonValue, so they print in the same form as in the JSON
    // records; the marker column is empty when there is no marker.
    return QByteArray::number(qint64(p.time)) + ',' + JsonValue(p.direction) + ',' +
           JsonValue(p.velocity) + ',' + QByteArray::number(p.alphaCount) + ',' +
           QByteArray::number(p.betaCount) + ',' + QByteArray::number(p.particleCount) + ',' +
           MarkerText(p.marker).toUtf8() + '\n';
}

} // namespace CliFormat
