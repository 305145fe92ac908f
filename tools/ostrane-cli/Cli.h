#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The subcommands of ostrane-cli. Each Cmd*.cpp file of this folder registers its commands
// with a static CliRegistration, so adding a subcommand touches no other file.
struct CliCommand {
    QString name;
    QString synopsis; // one line for --help, e.g. "track FIRST SECOND [options]"
    QString summary;  // what it does, one line
    // Runs with the arguments after the command name; returns the exit code.
    std::function<int(const QStringList& args)> run;
    // Whether these arguments make it draw with the graph's widgets: it then runs with a GUI
    // application on the offscreen platform. None: never.
    std::function<bool(const QStringList& args)> draws;
};

// Exit codes shared by the subcommands.
namespace CliExit {
inline constexpr int Ok = 0;
inline constexpr int Failure = 1;
inline constexpr int BadInput = 2; // bad arguments, unreadable or unsuitable input
} // namespace CliExit

void RegisterCliCommand(CliCommand command);
const std::vector<CliCommand>& CliCommands();

struct CliRegistration {
    explicit CliRegistration(CliCommand command) { RegisterCliCommand(std::move(command)); }
};

// Writes a line to standard output / standard error.
void CliOut(const QString& line);
void CliErr(const QString& line);
