#include "RecordFormat.h"

#include "document/DataPoint.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace CliFormat {

void AppendJsonString(std::string& out, const QString& text) {
    out += '"';
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(u));
            out += buf;
        } else {
            out += QString(c).toStdString();
        }
    }
    out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::string JsonNumber(double value) {
    std::string s;
    AppendJsonNumber(s, value);
    return s;
}

QString MarkerText(unsigned char marker) {
    return marker >= 'A' && marker <= 'Z' ? QString(QChar(marker)) : QString();
}

void AppendRecordJson(std::string& out, const CDataPoint& p) {
    out += "{\"time\": " + std::to_string(p.time);
    out += ", \"direction\": ";
    AppendJsonNumber(out, p.direction);
    out += ", \"velocity\": ";
    AppendJsonNumber(out, p.velocity);
    out += ", \"alpha\": " + std::to_string(p.alphaCount);
    out += ", \"beta\": " + std::to_string(p.betaCount);
    out += ", \"count\": " + std::to_string(p.particleCount);
    out += ", \"marker\": ";
    AppendJsonString(out, MarkerText(p.marker));
    out += '}';
}

void AppendRecordCsv(std::string& out, const CDataPoint& p) {
    out += std::to_string(p.time) + ',';
    AppendJsonNumber(out, p.direction);
    out += ',';
    AppendJsonNumber(out, p.velocity);
    out += ',' + std::to_string(p.alphaCount) + ',' + std::to_string(p.betaCount) + ',' +
           std::to_string(p.particleCount) + ',' + MarkerText(p.marker).toStdString() + '\n';
}

} // namespace CliFormat
