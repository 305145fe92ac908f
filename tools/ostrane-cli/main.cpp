#include "Cli.h"

#include "framework/Logger.h"
#include "framework/OutputGuard.h"
#include "framework/Profile.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

std::optional<QString> g_outputError;

void PrintHelp() {
    CliOut(QStringLiteral("Usage: ostrane-cli COMMAND [ARGS...]\n"));
    CliOut(QStringLiteral("Measures groundwater flow from borescope video without a window.\n"));
    CliOut(QStringLiteral("Commands:"));
    std::vector<CliCommand> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    for (const CliCommand& c : sorted)
        CliOut(QStringLiteral("  %1\n      %2").arg(c.synopsis, c.summary));
    CliOut(QStringLiteral("\nOptions:\n  -h, --help    show this help\n"
                          "  --version     print the program version"));
}

// A failed write must come back as an error, with the system's reason: a file-size limit
// would otherwise kill the program half-way through a record (SIGXFSZ), a closed pipe
// without a word (SIGPIPE).
void IgnoreWriteSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Warnings of the diagnostic log (a profile value replaced by its default, say) are meant
// for the user at the terminal too.
void ShowLogWarnings() {
    CLogger::SetSink([](const CLogger::Record& r) {
        if (r.level >= CLogger::Warn && !r.onStandardError)
            std::fprintf(stderr, "ostrane-cli: %s: %s\n", CLogger::LevelName(r.level),
                         qUtf8Printable(r.message));
    });
}

// The verdict on standard output once the command is done: the last buffered bytes must
// reach it too.
int CheckOutput(int rc) {
    if (!g_outputError && std::fflush(stdout) != 0)
        g_outputError = QString::fromLocal8Bit(std::strerror(errno));
    if (!g_outputError)
        return rc;
    CliErr(QStringLiteral("ostrane-cli: cannot write the output: %1").arg(*g_outputError));
    return rc == CliExit::Ok ? CliExit::Failure : rc;
}

// Whether the command line names a command that will draw.
bool DrawingCommand(const QStringList& arguments) {
    if (arguments.isEmpty())
        return false;
    const QString name = arguments.first();
    const QStringList args = arguments.mid(1);
    return std::any_of(Registry().begin(), Registry().end(), [&](const CliCommand& c) {
        return c.name == name && c.draws && c.draws(args);
    });
}

int Run(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h") || args.first() == QLatin1String("help")) {
        PrintHelp();
        return args.isEmpty() ? CliExit::BadInput : CliExit::Ok;
    }
    // "--version", as command-line programs answer it, is the command version.
    const QString name =
        args.first() == QLatin1String("--version") ? QStringLiteral("version") : args.first();
    args.removeFirst();
    for (const CliCommand& c : Registry()) {
        if (c.name == name)
            return c.run(args);
    }
    CliErr(QStringLiteral("ostrane-cli: unknown command '%1' (see ostrane-cli --help)").arg(name));
    return CliExit::BadInput;
}
} // namespace

void RegisterCliCommand(CliCommand command) {
    Registry().push_back(std::move(command));
}

const std::vector<CliCommand>& CliCommands() {
    return Registry();
}

bool CliWrite(const QByteArray& bytes) {
    if (g_outputError)
        return false;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        g_outputError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool CliOut(const QString& line) {
    return CliWrite(line.toUtf8() + '\n');
}

std::optional<QString> CliOutputError() {
    return g_outputError;
}

void CliErr(const QString& line) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
}

bool RefuseOutput(const QString& command, const QString& out, const QStringList& inputs) {
    const QString why = OutputGuard::Refusal(out, inputs);
    if (why.isEmpty())
        return false;
    CliErr(QStringLiteral("%1: will not write %2: %3").arg(command, out, why));
    return true;
}

int main(int argc, char* argv[]) {
    IgnoreWriteSignals();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Pictures are drawn without a window, whatever display there is.
    const bool drawing = DrawingCommand(args);
    if (drawing && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        drawing ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrane-cli"));
    // Refused before anything reads it, and before the diagnostic log reads its settings.
    if (const Result profile = Profile::Usable(); !profile.ok) {
        CliErr(QStringLiteral("ostrane-cli: ") + profile.message);
        return CliExit::BadInput;
    }
    ShowLogWarnings();
    const int rc = CheckOutput(Run(args));
    CLogger::Shutdown();
    return rc;
}
