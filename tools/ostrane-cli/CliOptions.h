#pragma once

#include "OptionReader.h"

#include "tracking/MeasureMethod.h"
#include "tracking/Particle.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TrackingParameters;

// The options of the ostrane-cli subcommands: the shared option reader, --help (-h), which
// every subcommand answers with its synopsis and options, and refusals with the usage.
namespace CliOptions {

// "L,T,R,B" within the 320 by 240 frame, left below right and top below bottom.
std::optional<TrackRect> ParseCrop(const QString& text);

class Parser : public OptionReader {
public:
    // The options of the subcommand `command`; its synopsis and summary for --help come from
    // its registration.
    explicit Parser(QString command);

    // Reads the arguments. Returns an exit code when the command ends here: Ok after printing
    // the help for --help, BadInput after printing what is wrong and the usage; nullopt when
    // the command goes on.
    std::optional<int> Read(const QStringList& args, QStringList* positional = nullptr) const;
    // Prints a problem found after reading, with the usage; returns BadInput.
    int Refuse(const QString& problem) const;
    // The synopsis, the summary and one line per option.
    QString Help() const;

private:
    QString m_command;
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
