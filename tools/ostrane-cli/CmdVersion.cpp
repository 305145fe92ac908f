#include "Cli.h"

#include "framework/Version.h"

namespace {
int RunVersion(const QStringList&) {
    CliOut(QStringLiteral("ostrane-cli ") + QLatin1String(kOstraneVersion));
    return CliExit::Ok;
}

const CliRegistration kVersion({QStringLiteral("version"), QStringLiteral("version"),
                                QStringLiteral("print the program version"), RunVersion});
} // namespace
