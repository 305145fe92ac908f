#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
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
    std::function<bool(const QStringList& args)> draws = {};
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

// Standard output is checked: the first write or flush that fails is remembered with the
// system's reason (a full disk, a closed pipe), later output is dropped, and the program
// ends with a message and exit code Failure. CliOut writes a line, CliWrite bytes as they
// are; both return false once the output has failed.
bool CliOut(const QString& line);
bool CliWrite(const QByteArray& bytes);
// Why standard output failed, or nullopt while it works.
std::optional<QString> CliOutputError();

// Writes a line to standard error.
void CliErr(const QString& line);

// Every command that writes a file asks this first (see OutputGuard): an output that would
// replace a well, a recording or one of the command's `inputs` is refused with a message
// naming the file ("ostrane-cli graph: will not write W.vnl: It is ..."); returns true then,
// and the command ends with CliExit::BadInput, the file untouched.
bool RefuseOutput(const QString& command, const QString& out, const QStringList& inputs);
