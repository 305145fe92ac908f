/*
 * Declares the version subcommand through a CliRegistration; on run it lets the option parser end
 * early with its exit code, else prints the program name and release.
 */
#include "Cli.h"
#include "CliOptions.h"

#include "framework/Version.h"

namespace {
int RunVersion(const QStringList& args) {
    if (const auto done = CliOptions::Parser(QStringLiteral("version")).Read(args))
        return *done;
    CliOut(QStringLiteral("ostrane-cli ") + QLatin1String(kOstraneRelease));
    return CliExit::Ok;
}

const CliRegistration kVersion({QStringLiteral("version"), QStringLiteral("version"),
                                QStringLiteral("print the program version"), RunVersion});
} // namespace
