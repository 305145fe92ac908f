#pragma once

#include "tracking/Particle.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <map>
#include <optional>

struct TrackingParameters;

// Reading the options of the ostrane-cli subcommands: "--name VALUE" options, each with a
// reader that checks and stores its value, "--name" switches, and positional arguments.
namespace CliOptions {

// Stores a checked value, or returns what was expected (for the message to the user).
using ValueReader = std::function<std::optional<QString>(const QString& value)>;

// A finite decimal number in [low, high).
ValueReader Decimal(std::optional<double>& target, double low, double high, const char* what);

// An integer of at least `low` that fits T.
template <typename T>
ValueReader Integer(std::optional<T>& target, long long low, const char* what) {
    return [&target, low, what](const QString& value) -> std::optional<QString> {
        bool ok = false;
        const long long n = value.toLongLong(&ok);
        if (!ok || n < low || n > static_cast<long long>(std::numeric_limits<T>::max()))
            return QString::fromLatin1(what);
        target = static_cast<T>(n);
        return std::nullopt;
    };
}

// A text that must not be empty (a file name, a port).
template <typename T> ValueReader NonEmpty(T& target, const char* what) {
    return [&target, what](const QString& value) -> std::optional<QString> {
        if (value.isEmpty())
            return QString::fromLatin1(what);
        target = value;
        return std::nullopt;
    };
}

// "L,T,R,B" within the 320 by 240 frame, left below right and top below bottom.
std::optional<TrackRect> ParseCrop(const QString& text);

struct Parser {
    std::map<QString, ValueReader> values;
    std::map<QString, bool*> switches;

    // Reads the arguments; returns the message for the user on a mistake. Arguments that do
    // not start with "--" go to `positional`, or are refused when it is null.
    std::optional<QString> Parse(const QStringList& args, QStringList* positional) const;
};

// The calculation's parameters that track and measure take from the command line in place of
// the profile's.
struct TrackingOverrides {
    std::optional<std::int32_t> threshold;
    std::optional<std::uint32_t> minSize;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<TrackRect> crop;
    bool noLines = false;

    // Adds --threshold, --min-size, --width, --height, --crop and --no-lines.
    void AddTo(Parser& parser);
    // Puts the given values into the parameters (the crop rectangle is not one of them).
    void ApplyTo(TrackingParameters& params) const;

    static constexpr const char* kSynopsis =
        "[--threshold N] [--min-size N] [--width UM] [--height UM] [--crop L,T,R,B] [--no-lines]";
};

} // namespace CliOptions
