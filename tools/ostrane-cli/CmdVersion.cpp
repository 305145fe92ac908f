#include "Cli.h"

namespace {
int RunVersion(const QStringList&) {
    CliOut(QStringLiteral("ostrane-cli 8.1"));
    return CliExit::Ok;
}

const CliRegistration kVersion({QStringLiteral("version"), QStringLiteral("version"),
                                QStringLiteral("print the program version"), RunVersion});
} // namespace
