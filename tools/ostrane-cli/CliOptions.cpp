#include "CliOptions.h"

#include "tracking/TrackingParameters.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace CliOptions {

ValueReader Decimal(std::optional<double>& target, double low, double high, const char* what) {
    return [&target, low, high, what](const QString& value) -> std::optional<QString> {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < low || d >= high)
            return QString::fromLatin1(what);
        target = d;
        return std::nullopt;
    };
}

std::optional<TrackRect> ParseCrop(const QString& text) {
    static const QRegularExpression kPattern(
        QStringLiteral(R"(^\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*$)"));
    const QRegularExpressionMatch m = kPattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok[4] = {};
    const TrackRect r{m.captured(1).toInt(&ok[0]), m.captured(2).toInt(&ok[1]),
                      m.captured(3).toInt(&ok[2]), m.captured(4).toInt(&ok[3])};
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || r.right > kFrameWidth || r.bottom > kFrameHeight ||
        r.left >= r.right || r.top >= r.bottom)
        return std::nullopt;
    return r;
}

std::optional<QString> Parser::Parse(const QStringList& args, QStringList* positional) const {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            if (!positional)
                return QStringLiteral("unexpected argument '%1'").arg(a);
            *positional << a;
            continue;
        }
        if (const auto s = switches.find(a); s != switches.end()) {
            *s->second = true;
            continue;
        }
        const auto reader = values.find(a);
        if (reader == values.end())
            return QStringLiteral("unknown option %1").arg(a);
        if (i + 1 >= args.size())
            return QStringLiteral("option %1 needs a value").arg(a);
        const QString& v = args[++i];
        if (const auto expected = reader->second(v))
            return QStringLiteral("option %1: %2 expected, not '%3'").arg(a, *expected, v);
    }
    return std::nullopt;
}

void TrackingOverrides::AddTo(Parser& parser) {
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    parser.values[QStringLiteral("--threshold")] = Integer(threshold, INT_MIN, "an integer");
    parser.values[QStringLiteral("--min-size")] = Integer(minSize, 0, "a number of pixels");
    parser.values[QStringLiteral("--width")] =
        Decimal(width, 0.0, kUnbounded, "micrometres, 0 or more");
    parser.values[QStringLiteral("--height")] =
        Decimal(height, 0.0, kUnbounded, "micrometres, 0 or more");
    parser.values[QStringLiteral("--crop")] = [this](const QString& v) -> std::optional<QString> {
        crop = ParseCrop(v);
        if (!crop)
            return QStringLiteral("L,T,R,B within 0,0,320,240");
        return std::nullopt;
    };
    parser.switches[QStringLiteral("--no-lines")] = &noLines;
}

void TrackingOverrides::ApplyTo(TrackingParameters& p) const {
    p.Threshold = threshold.value_or(p.Threshold);
    p.MinSize = minSize.value_or(p.MinSize);
    p.Width = width.value_or(p.Width);
    p.Height = height.value_or(p.Height);
    if (noLines)
        p.DrawLines = 0;
}

} // namespace CliOptions
