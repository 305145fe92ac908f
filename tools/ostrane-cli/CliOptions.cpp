/*
 * Adapts the shared option reader to ostrane-cli. Parser carries a subcommand's name, finds its
 * registration, and uses its synopsis and summary for --help and for refusals; Read answers --help
 * before any parsing. TrackingOverrides registers the tracking options, each storing into one of
 * its own optional fields, and ApplyTo later copies only the given ones into a parameter set. The
 * crop goes through ParseCrop and is kept apart from ApplyTo. The readers hold references to the
 * fields and to `this`, so the overrides object must outlive the Read call.
 */
#include "CliOptions.h"

#include "Cli.h"

#include "tracking/TrackingParameters.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace CliOptions {

std::optional<TrackRect> ParseCrop(const QString& text) {
    // Built once and shared by every call; only digits are allowed, so a minus sign fails the
    // match, while spaces around numbers and commas are allowed.
    static const QRegularExpression kPattern(
        QStringLiteral(R"(^\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*$)"));
    const QRegularExpressionMatch m = kPattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern lets through a digit run too long for an int, so toInt can still fail here.
    bool ok[4] = {};
    const TrackRect r{m.captured(1).toInt(&ok[0]), m.captured(2).toInt(&ok[1]),
                      m.captured(3).toInt(&ok[2]), m.captured(4).toInt(&ok[3])};
    // Right and bottom may equal the frame size, so the whole frame passes, while "10,5,10,20"
    // fails because left is not below right.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || r.right > kFrameWidth || r.bottom > kFrameHeight ||
        r.left >= r.right || r.top >= r.bottom)
        return std::nullopt;
    return r;
}

Parser::Parser(QString command) : m_command(std::move(command)) {}

std::optional<int> Parser::Read(const QStringList& args, QStringList* positional) const {
    // Looked at over all the arguments first, so "--help" wins even next to an unknown option or a
    // missing FILE, and the command exits with Ok.
    if (AsksForHelp(args)) {
        CliOut(Help());
        return CliExit::Ok;
    }
    if (const auto problem = Parse(args, positional))
        return Refuse(*problem);
    return std::nullopt;
}

namespace {
// Linear search of the registry; null when this parser's name was never registered, and callers
// then show the bare name in place of a synopsis.
const CliCommand* Find(const QString& name) {
    for (const CliCommand& c : CliCommands()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}
} // namespace

// Used by Read for the reader's messages and by commands for their own checks after Read, such as
// a required option, so every refusal has the same form and exit code.
int Parser::Refuse(const QString& problem) const {
    const CliCommand* command = Find(m_command);
    CliErr(QStringLiteral("ostrane-cli %1: %2").arg(m_command, problem));
    CliErr(QStringLiteral("usage: ostrane-cli ") + (command ? command->synopsis : m_command));
    return CliExit::BadInput;
}

QString Parser::Help() const {
    const CliCommand* command = Find(m_command);
    QString text =
        QStringLiteral("usage: ostrane-cli %1\n").arg(command ? command->synopsis : m_command);
    if (command)
        text += command->summary + QLatin1Char('\n');
    text += QStringLiteral("\noptions:\n") + OptionLines();
    // These numbers follow the CliExit constants in Cli.h.
    text += QStringLiteral("\nexit codes: 0 done, 1 failed (including output that could not be "
                           "written), 2 bad arguments or input");
    return text;
}

void TrackingOverrides::AddTo(Parser& parser) {
    using P = TrackingParameters;
    // Builds the message from the range itself, e.g. unit "pixels" with low 1 and high 50 gives
    // "pixels from 1 to 50", so the help follows the range constants.
    const auto range = [](const P::Range& r, const char* unit) {
        return QStringLiteral("%1 from %2 to %3")
            .arg(QLatin1String(unit), QString::number(r.low), QString::number(r.high));
    };
    parser.Value(QStringLiteral("--threshold"), QStringLiteral("N"),
                 Integer(threshold, static_cast<long long>(P::kThresholdRange.low),
                         static_cast<long long>(P::kThresholdRange.high),
                         range(P::kThresholdRange, "an integer")));
    parser.Value(QStringLiteral("--min-size"), QStringLiteral("N"),
                 Integer(minSize, static_cast<long long>(P::kMinSizeRange.low),
                         static_cast<long long>(P::kMinSizeRange.high),
                         range(P::kMinSizeRange, "pixels")));
    // A field of view of 0 would log every velocity as 0; the profile refuses it too.
    const QString fieldOfView =
        QStringLiteral("micrometres above %1 up to %2")
            .arg(QString::number(P::kMicronsRange.low), QString::number(P::kMicronsRange.high));
    // Decimal includes both ends, and the next double above the low end turns that into a range
    // that leaves out the low end itself: with a low of 0, "--width 0" is refused while "--width
    // 0.001" passes.
    const double aboveLow = std::nextafter(P::kMicronsRange.low, P::kMicronsRange.high);
    parser.Value(QStringLiteral("--width"), QStringLiteral("UM"),
                 Decimal(width, aboveLow, P::kMicronsRange.high, fieldOfView));
    parser.Value(QStringLiteral("--height"), QStringLiteral("UM"),
                 Decimal(height, aboveLow, P::kMicronsRange.high, fieldOfView));
    parser.Value(QStringLiteral("--crop"), QStringLiteral("L,T,R,B"),
                 {QStringLiteral("L,T,R,B within 0,0,320,240"), [this](const QString& v) {
                      crop = ParseCrop(v);
                      return crop.has_value();
                  }});
    parser.Value(QStringLiteral("--method"), QStringLiteral("M"),
                 {QStringLiteral("particles (the difference method) or correlation"),
                  [this](const QString& v) {
                      // As with the crop, the parser's result is stored first and its emptiness
                      // decides acceptance.
                      method = P::ParseMethod(v);
                      return method.has_value();
                  }});
    parser.Value(QStringLiteral("--particles"), QStringLiteral("TONE"),
                 {QStringLiteral("dark or bright: the particles' tone against the water, for "
                                 "the difference method"),
                  [this](const QString& v) {
                      tone = P::ParseTone(v);
                      return tone.has_value();
                  }});
    // A switch can only turn lines off; without it the profile's setting stays.
    parser.Switch(QStringLiteral("--no-lines"), &noLines,
                  QStringLiteral("no movement lines (or correlation arrows) in the result image"));
}

void TrackingOverrides::ApplyTo(TrackingParameters& p) const {
    // value_or keeps the profile's value for each option the command line did not give.
    p.Threshold = threshold.value_or(p.Threshold);
    p.MinSize = minSize.value_or(p.MinSize);
    p.Width = width.value_or(p.Width);
    p.Height = height.value_or(p.Height);
    p.Method = method.value_or(p.Method);
    p.Tone = tone.value_or(p.Tone);
    // Set to 0 only when --no-lines was given; otherwise the profile's DrawLines stays.
    if (noLines)
        p.DrawLines = 0;
}

} // namespace CliOptions
