#include "Cli.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

void PrintHelp() {
    CliOut(QStringLiteral("Usage: ostrane-cli COMMAND [ARGS...]\n"));
    CliOut(QStringLiteral("Measures groundwater flow from borescope video without a window.\n"));
    CliOut(QStringLiteral("Commands:"));
    std::vector<CliCommand> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    for (const CliCommand& c : sorted)
        CliOut(QStringLiteral("  %1\n      %2").arg(c.synopsis, c.summary));
    CliOut(QStringLiteral("\nOptions:\n  -h, --help    show this help"));
}
} // namespace

void RegisterCliCommand(CliCommand command) {
    Registry().push_back(std::move(command));
}

const std::vector<CliCommand>& CliCommands() {
    return Registry();
}

void CliOut(const QString& line) {
    std::fprintf(stdout, "%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

void CliErr(const QString& line) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
}

// Whether the command line names a command that will draw.
bool DrawingCommand(int argc, char* argv[]) {
    if (argc < 2)
        return false;
    const QString name = QString::fromLocal8Bit(argv[1]);
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return std::any_of(Registry().begin(), Registry().end(), [&](const CliCommand& c) {
        return c.name == name && c.draws && c.draws(args);
    });
}

int main(int argc, char* argv[]) {
    // Pictures are drawn without a window, whatever display there is.
    const bool drawing = DrawingCommand(argc, argv);
    if (drawing && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = drawing
                                                ? std::make_unique<QApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrane-cli"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h") || args.first() == QLatin1String("help")) {
        PrintHelp();
        return args.isEmpty() ? CliExit::BadInput : CliExit::Ok;
    }
    const QString name = args.takeFirst();
    for (const CliCommand& c : Registry()) {
        if (c.name == name)
            return c.run(args);
    }
    CliErr(QStringLiteral("ostrane-cli: unknown command '%1' (see ostrane-cli --help)").arg(name));
    return CliExit::BadInput;
}
