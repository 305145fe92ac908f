/*
 * Collects option definitions: value options with a reader, switches that set a bool, and a count
 * of positional arguments. Parse then walks the argument list once, sends each "--" word to its
 * definition, stores values through the reader's callback and gathers the other words as
 * positional. The first problem found ends the walk and comes back as a message for the user.
 * OptionLines renders the same definitions as aligned help text, so every Value, Switch and
 * Positional call must come before Parse or OptionLines.
 */
#include "OptionReader.h"

#include <algorithm>
#include <cmath>

namespace CliOptions {

ValueReader Decimal(std::optional<double>& target, double low, double high, const QString& what) {
    // The lambda holds `target` by reference, so the optional must outlive the reader and the
    // Parse call; a refused value leaves it as it was.
    return {what, [&target, low, high](const QString& value) {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (!ok || !std::isfinite(d) || d < low || d > high)
                    return false;
                target = d;
                return true;
            }};
}

void OptionReader::Value(const QString& name, const QString& argument, ValueReader reader) {
    // `flag` stays null, which is how Parse tells a value option from a switch.
    m_options.push_back({name, argument, reader.expected, std::move(reader.store), nullptr});
}

void OptionReader::Switch(const QString& name, bool* target, const QString& help) {
    m_options.push_back({name, {}, help, {}, target});
}

void OptionReader::Positional(int count, const QString& names, const QString& whenWrong) {
    m_positionalCount = count;
    m_positionalNames = names;
    m_positionalProblem = whenWrong;
}

bool OptionReader::AsksForHelp(const QStringList& args) {
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

std::optional<QString> OptionReader::Parse(const QStringList& args, QStringList* positional) const {
    QStringList loose;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Any word not starting with "--", such as "-5" or "-x", and a bare "--" count as
        // positional.
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            // With no Positional call the count is 0, so the first loose word is refused at once.
            if (m_positionalCount == 0)
                return QStringLiteral("unexpected argument '%1'").arg(a);
            loose << a;
            continue;
        }
        // Exact match only: "--width=3" matches no name and is reported as unknown; if a name were
        // registered twice, the first definition wins.
        const auto option = std::find_if(m_options.begin(), m_options.end(),
                                         [&a](const Option& o) { return o.name == a; });
        if (option == m_options.end())
            return QStringLiteral("unknown option %1").arg(a);
        if (option->flag) {
            *option->flag = true;
            continue;
        }
        if (i + 1 >= args.size())
            return QStringLiteral("option %1 needs a value").arg(a);
        // The next word is taken whatever it looks like, so "--width -3" hands "-3" to the reader
        // and "--name --date" makes "--date" the name.
        const QString& v = args[++i];
        if (!option->store(v))
            return QStringLiteral("option %1: %2 expected, not '%3'").arg(a, option->help, v);
    }
    // Checked only after every option was read, so with Positional(2, ...) and one file, any
    // option error is reported before the whenWrong message.
    if (loose.size() != m_positionalCount)
        return m_positionalProblem;
    if (positional)
        *positional = loose;
    return std::nullopt;
}

QString OptionReader::OptionLines() const {
    std::vector<std::pair<QString, QString>> lines;
    for (const Option& o : m_options)
        lines.emplace_back(o.argument.isEmpty() ? o.name : o.name + QLatin1Char(' ') + o.argument,
                           o.help);
    // Added to the help only; Parse does not know it, and AsksForHelp finds these words before
    // Parse runs.
    lines.emplace_back(QStringLiteral("-h, --help"), QStringLiteral("show this help"));
    qsizetype width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.first.size());
    QString text;
    for (const auto& [left, right] : lines)
        text += QStringLiteral("  %1  %2\n").arg(left, -int(width)).arg(right);
    return text;
}

} // namespace CliOptions
