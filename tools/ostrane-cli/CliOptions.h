#pragma once

#include "tracking/MeasureMethod.h"
#include "tracking/Particle.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

struct TrackingParameters;

// The one option reader of the ostrane-cli subcommands: "--name VALUE" options, each with a
// reader that checks and stores its value, "--name" switches, positional arguments, and
// --help (-h), which every subcommand answers with its synopsis and options.
namespace CliOptions {

// How an option's value is checked and stored: `expected` says what the option takes (shown
// by --help and in the message about a bad value); `store` keeps a good value and returns
// false for a bad one.
struct ValueReader {
    QString expected;
    std::function<bool(const QString& value)> store;
};

// A finite decimal number from `low` to `high`, both included.
ValueReader Decimal(std::optional<double>& target, double low, double high, const QString& what);

// An integer from `low` to `high` that fits T.
template <typename T>
ValueReader Integer(std::optional<T>& target, long long low, long long high, const QString& what) {
    return {what, [&target, low, high](const QString& value) {
                bool ok = false;
                const long long n = value.toLongLong(&ok);
                if (!ok || n < low || n > high ||
                    n < static_cast<long long>(std::numeric_limits<T>::min()) ||
                    static_cast<unsigned long long>(n) >
                        static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                    return false;
                target = static_cast<T>(n);
                return true;
            }};
}

// A text that must not be empty (a file name, a port).
template <typename T> ValueReader NonEmpty(T& target, const QString& what) {
    return {what, [&target](const QString& value) {
                if (value.isEmpty())
                    return false;
                target = value;
                return true;
            }};
}

// "L,T,R,B" within the 320 by 240 frame, left below right and top below bottom.
std::optional<TrackRect> ParseCrop(const QString& text);

class Parser {
public:
    // The options of the subcommand `command`; its synopsis and summary for --help come from
    // its registration.
    explicit Parser(QString command);

    void Value(const QString& name, const QString& argument, ValueReader reader);
    void Switch(const QString& name, bool* target, const QString& help);
    // Takes exactly `count` positional arguments (`names` for --help, e.g. "FILE OUT");
    // without this call any argument that is not an option is refused.
    void Positional(int count, const QString& names, const QString& whenWrong);

    // Reads the arguments. Returns an exit code when the command ends here: Ok after printing
    // the help for --help, BadInput after printing what is wrong and the usage; nullopt when
    // the command goes on.
    std::optional<int> Read(const QStringList& args, QStringList* positional = nullptr) const;
    // Prints a problem found after reading, with the usage; returns BadInput.
    int Refuse(const QString& problem) const;
    // The synopsis, the summary and one line per option.
    QString Help() const;

private:
    std::optional<QString> Parse(const QStringList& args, QStringList* positional) const;

    struct Option {
        QString name;
        QString argument; // empty for a switch
        QString help;
        std::function<bool(const QString&)> store;
        bool* flag = nullptr;
    };
    QString m_command;
    std::vector<Option> m_options;
    int m_positionalCount = 0;
    QString m_positionalNames;
    QString m_positionalProblem;
};

// The calculation's parameters that track and measure take from the command line in place of
// the profile's, within the ranges the Tracking Configuration dialog allows.
struct TrackingOverrides {
    std::optional<std::int32_t> threshold;
    std::optional<std::uint32_t> minSize;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<TrackRect> crop;
    std::optional<MeasureMethod> method;
    std::optional<ParticleTone> tone;
    bool noLines = false;

    // Adds --threshold, --min-size, --width, --height, --crop, --method, --particles and
    // --no-lines.
    void AddTo(Parser& parser);
    // Puts the given values into the parameters (the crop rectangle is not one of them).
    void ApplyTo(TrackingParameters& params) const;

    static constexpr const char* kSynopsis =
        "[--method particles|correlation] [--particles dark|bright] [--threshold N] "
        "[--min-size N] [--width UM] [--height UM] [--crop L,T,R,B] [--no-lines]";
};

} // namespace CliOptions
