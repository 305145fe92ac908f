// The document subcommands: new, info, export, import, upgrade. They run the same code as the
// application's document commands, without windows.
#include "Cli.h"
#include "RecordFormat.h"

#include "document/LogText.h"
#include "document/VnlFile.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace CliFormat;

// Parses "--key value" options; the first argument without a key is positional.
struct Options {
    QStringList positional;
    QHash<QString, QString> values;
    QStringList flags;
    QString error;
};

Options ParseOptions(const QStringList& args, const QStringList& valueKeys,
                     const QStringList& flagKeys) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (valueKeys.contains(a)) {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return o;
            }
            o.values.insert(a, args[++i]);
        } else if (flagKeys.contains(a)) {
            o.flags << a;
        } else if (a.startsWith(QLatin1String("--"))) {
            o.error = QStringLiteral("unknown option %1").arg(a);
            return o;
        } else {
            o.positional << a;
        }
    }
    return o;
}

int Usage(const QString& command, const QString& synopsis, const QString& error) {
    CliErr(
        QStringLiteral("ostrane-cli %1: %2\nUsage: ostrane-cli %3").arg(command, error, synopsis));
    return CliExit::BadInput;
}

// --- new ---------------------------------------------------------------------------------

const QString kNewSynopsis =
    QStringLiteral("new FILE --name N [--date D] [--depth X] [--declination DEG]");

int RunNew(const QStringList& args) {
    const Options o = ParseOptions(args, {"--name", "--date", "--depth", "--declination"}, {});
    if (!o.error.isEmpty() || o.positional.size() != 1)
        return Usage("new", kNewSynopsis,
                     o.error.isEmpty() ? QStringLiteral("one FILE expected") : o.error);
    if (!o.values.contains("--name"))
        return Usage("new", kNewSynopsis, QStringLiteral("--name is required"));
    WellHeader h;
    h.wellName = o.values.value("--name");
    h.date = o.values.value(
        "--date", QLocale::c().toString(QDate::currentDate(), QStringLiteral("MMM dd, yyyy")));
    h.depth = o.values.value("--depth");
    for (const QString* text : {&h.wellName, &h.date, &h.depth}) {
        if (text->size() > VnlFormat::kPaddedLength)
            return Usage("new", kNewSynopsis, QStringLiteral("texts are limited to 64 characters"));
    }
    if (o.values.contains("--declination")) {
        bool ok = false;
        h.declination = QLocale::c().toDouble(o.values.value("--declination"), &ok);
        if (!ok || !std::isfinite(h.declination))
            return Usage("new", kNewSynopsis, QStringLiteral("--declination must be a number"));
        if (std::fabs(h.declination) > VnlFormat::kDeclinationLimit) {
            CliErr(QStringLiteral("Magnetic Declination Must Be Between -360 and 360"));
            return CliExit::BadInput;
        }
    }
    const QString path = o.positional.first();
    const FileResult r = VnlFile::Create(path, h, false);
    if (!r.ok) {
        CliErr(r.message);
        return QFileInfo::exists(path) ? CliExit::BadInput : CliExit::Failure;
    }
    return CliExit::Ok;
}

// --- info --------------------------------------------------------------------------------

void Flush(std::string& out, bool force) {
    if (force || out.size() > (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
}

int RunInfo(const QStringList& args) {
    const QString synopsis = QStringLiteral("info FILE [--json]");
    const Options o = ParseOptions(args, {}, {"--json"});
    if (!o.error.isEmpty() || o.positional.size() != 1)
        return Usage("info", synopsis,
                     o.error.isEmpty() ? QStringLiteral("one FILE expected") : o.error);
    const bool json = o.flags.contains("--json");
    // The header comes first in the output, so the file is read twice: once for the header
    // and the older-format flag, once for the records as they are printed.
    const QString path = o.positional.first();
    const DocumentScan scan = VnlFile::Scan(path, true);
    if (!scan.result.ok) {
        CliErr(scan.result.message);
        return CliExit::BadInput;
    }
    std::string out;
    if (json) {
        out += "{\"wellName\": ";
        AppendJsonString(out, scan.header.wellName);
        out += ", \"date\": ";
        AppendJsonString(out, scan.header.date);
        out += ", \"depth\": ";
        AppendJsonString(out, scan.header.depth);
        out += ", \"declination\": ";
        AppendJsonNumber(out, scan.header.declination);
        out += scan.olderFormat ? ", \"olderFormat\": true" : ", \"olderFormat\": false";
        out += ", \"records\": [";
    } else {
        out += QStringLiteral("Well Name: %1\nDate: %2\nDepth: %3\nMagnetic Declination: %4\n"
                              "Older Format: %5\nRecords: %6\n")
                   .arg(scan.header.wellName, scan.header.date, scan.header.depth,
                        QString::number(scan.header.declination, 'g', 15),
                        scan.olderFormat ? QStringLiteral("yes") : QStringLiteral("no"))
                   .arg(scan.records)
                   .toStdString();
        if (scan.records > 0)
            out += kRecordCsvHeader;
    }
    bool first = true;
    const DocumentScan again = VnlFile::Scan(path, true, [&](const CDataPoint& p) {
        if (json) {
            out += first ? "\n  " : ",\n  ";
            AppendRecordJson(out, p);
        } else {
            AppendRecordCsv(out, p);
        }
        first = false;
        Flush(out, false);
    });
    if (!again.result.ok) {
        Flush(out, true);
        CliErr(again.result.message);
        return CliExit::Failure;
    }
    if (json)
        out += first ? "]}\n" : "\n]}\n";
    Flush(out, true);
    std::fflush(stdout);
    return CliExit::Ok;
}

// --- export, import, upgrade ---------------------------------------------------------------

// Export and import read records as the current layout; a file of the older layout must be
// re-generated first.
bool RefuseOlderLayout(const QString& path, int& exitCode) {
    const DocumentScan scan = VnlFile::Scan(path, true);
    if (!scan.result.ok) {
        CliErr(scan.result.message);
        exitCode = CliExit::BadInput;
        return true;
    }
    if (scan.olderFormat) {
        CliErr(QStringLiteral("%1 appears to have been created with a previous version of "
                              "Ostrane; re-generate it first (ostrane-cli upgrade FILE).")
                   .arg(path));
        exitCode = CliExit::BadInput;
        return true;
    }
    return false;
}

int RunExport(const QStringList& args) {
    if (args.size() != 2)
        return Usage("export", QStringLiteral("export FILE OUT"),
                     QStringLiteral("FILE and OUT expected"));
    int code = CliExit::Ok;
    if (RefuseOlderLayout(args[0], code))
        return code;
    const LogText::Outcome o = LogText::ExportLog(args[0], args[1]);
    if (!o.result.ok) {
        CliErr(o.result.message);
        return CliExit::Failure;
    }
    CliOut(LogText::ExportedMessage(o.count, args[1]));
    return CliExit::Ok;
}

int RunImport(const QStringList& args) {
    if (args.size() != 2)
        return Usage("import", QStringLiteral("import FILE IN"),
                     QStringLiteral("FILE and IN expected"));
    int code = CliExit::Ok;
    if (RefuseOlderLayout(args[0], code))
        return code;
    const LogText::Outcome o = LogText::ImportLog(args[1], args[0]);
    if (o.cutShortBytes > 0)
        CliErr(VnlFile::CutShortMessage(args[0], o.cutShortBytes));
    if (o.skipped.Total() > 0)
        CliErr(o.skipped.Message());
    CliOut(LogText::ImportedMessage(o.count));
    if (!o.result.ok) {
        CliErr(o.result.message);
        return CliExit::Failure;
    }
    return CliExit::Ok;
}

int RunUpgrade(const QStringList& args) {
    if (args.size() != 1)
        return Usage("upgrade", QStringLiteral("upgrade FILE"),
                     QStringLiteral("one FILE expected"));
    const DocumentScan scan = VnlFile::Scan(args[0], true);
    if (!scan.result.ok) {
        CliErr(scan.result.message);
        return CliExit::BadInput;
    }
    if (!scan.olderFormat && scan.unsound == 0) {
        CliOut(QStringLiteral("%1 is already in the current layout").arg(args[0]));
        return CliExit::Ok;
    }
    const VnlFile::Regeneration regen = VnlFile::Regenerate(args[0]);
    if (!regen.result.ok) {
        CliErr(regen.result.message);
        return CliExit::Failure;
    }
    CliOut(QStringLiteral("%1 %2").arg(args[0], regen.Summary()));
    return CliExit::Ok;
}

const CliRegistration kNew({QStringLiteral("new"), kNewSynopsis,
                            QStringLiteral("create a document file holding only the well header "
                                           "(never replaces a file)"),
                            RunNew});
const CliRegistration kInfo({QStringLiteral("info"), QStringLiteral("info FILE [--json]"),
                             QStringLiteral("print the header and every record of a document"),
                             RunInfo});
const CliRegistration kExport({QStringLiteral("export"), QStringLiteral("export FILE OUT"),
                               QStringLiteral("write the records of a document as a text log"),
                               RunExport});
const CliRegistration kImport({QStringLiteral("import"), QStringLiteral("import FILE IN"),
                               QStringLiteral("append the lines of a text log to a document"),
                               RunImport});
const CliRegistration kUpgrade({QStringLiteral("upgrade"), QStringLiteral("upgrade FILE"),
                                QStringLiteral("re-generate a document of the older layout"),
                                RunUpgrade});

} // namespace
