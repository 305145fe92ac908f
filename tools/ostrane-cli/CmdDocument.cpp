// The document subcommands: new, info, export, import, upgrade. They run the same code as the
// application's document commands, without windows.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "document/CsvLog.h"
#include "document/LogText.h"
#include "document/VnlFile.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace CliFormat;

// --- new ---------------------------------------------------------------------------------

// A header text: at most 64 characters and nothing the reader would refuse.
template <typename T> CliOptions::ValueReader HeaderText(T& target, const char* what) {
    // The same text serves --help and the message about a refused value, so it names the kind of
    // header field.
    return {QStringLiteral("%1 of at most 64 characters without control characters")
                .arg(QLatin1String(what)),
            [&target](const QString& value) {
                // A refused value leaves the target as it was, so a bad --date is an error, not a
                // blank date; size() counts UTF-16 code units.
                if (value.size() > VnlFormat::kPaddedLength || !VnlFormat::IsHeaderText(value))
                    return false;
                target = value;
                return true;
            }};
}

int RunNew(const QStringList& args) {
    WellHeader h;
    std::optional<QString> name;
    std::optional<double> declination;
    // The C locale keeps the month abbreviation in English whatever the user's locale, so the
    // default date has the same form on every machine; --date replaces it.
    h.date = QLocale::c().toString(QDate::currentDate(), QStringLiteral("MMM dd, yyyy"));
    CliOptions::Parser parser(QStringLiteral("new"));
    parser.Positional(1, QStringLiteral("FILE"), QStringLiteral("one FILE expected"));
    parser.Value(QStringLiteral("--name"), QStringLiteral("N"), HeaderText(name, "a name"));
    parser.Value(QStringLiteral("--date"), QStringLiteral("D"), HeaderText(h.date, "a date"));
    parser.Value(QStringLiteral("--depth"), QStringLiteral("X"), HeaderText(h.depth, "a depth"));
    // The reader accepts any finite number, and the range is checked after parsing, so a
    // declination out of range gets the application's own message rather than the reader's; the
    // help text still names the range.
    const double unbounded = std::numeric_limits<double>::max();
    parser.Value(QStringLiteral("--declination"), QStringLiteral("DEG"),
                 CliOptions::Decimal(declination, -unbounded, unbounded,
                                     QStringLiteral("degrees, -360 to 360")));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    // A required option is checked after Read, through Refuse, so the usage line is printed as for
    // parse errors.
    if (!name)
        return parser.Refuse(QStringLiteral("--name is required"));
    h.wellName = *name;
    if (declination) {
        h.declination = *declination;
        // Only a magnitude greater than the limit is refused, so exactly the limit, positive or
        // negative, passes.
        if (std::fabs(h.declination) > VnlFormat::kDeclinationLimit) {
            CliErr(QStringLiteral("Magnetic Declination Must Be Between -360 and 360"));
            return CliExit::BadInput;
        }
    }
    const QString path = positional.first();
    const Result r = VnlFile::Create(path, h, false);
    if (!r.ok) {
        CliErr(r.message);
        // A failed create on a path that exists counts as bad input, since new never replaces a
        // file; otherwise the write itself failed.
        return QFileInfo::exists(path) ? CliExit::BadInput : CliExit::Failure;
    }
    return CliExit::Ok;
}

// --- info --------------------------------------------------------------------------------

// Output goes out in pieces of about 64 KiB, so a well of any length needs little memory.
bool Flush(QByteArray& out, bool force) {
    // Below 65536 bytes nothing is written unless `force` is set, so memory stays near that size
    // for any number of records.
    if (!force && out.size() < (1 << 16))
        return true;
    const bool written = CliWrite(out);
    // Cleared even after a failed write: that output is dropped, and the false return stops
    // further work.
    out.clear();
    return written;
}

int RunInfo(const QStringList& args) {
    bool json = false;
    CliOptions::Parser parser(QStringLiteral("info"));
    parser.Positional(1, QStringLiteral("FILE"), QStringLiteral("one FILE expected"));
    parser.Switch(QStringLiteral("--json"), &json,
                  QStringLiteral("print one JSON object, a record per line"));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    // The header comes first in the output, so the file is read twice: once for the header
    // and the older-format flag, once for the records as they are printed.
    const QString path = positional.first();
    // This first scan gives the header, the older-format flag and the record count that come
    // before the records in the output.
    const DocumentScan scan = VnlFile::Scan(path, true);
    if (!scan.result.ok) {
        CliErr(scan.result.message);
        return CliExit::BadInput;
    }
    QByteArray out;
    if (json) {
        // The opening of the object is written by hand so the records can be streamed into its
        // array without being held in memory.
        out += '{' +
               JsonMembers({{QLatin1String("wellName"), scan.header.wellName},
                            {QLatin1String("date"), scan.header.date},
                            {QLatin1String("depth"), scan.header.depth},
                            {QLatin1String("declination"), scan.header.declination},
                            {QLatin1String("olderFormat"), scan.olderFormat}}) +
               ", \"records\": [";
    } else {
        out += QStringLiteral("Well Name: %1\nDate: %2\nDepth: %3\nMagnetic Declination: %4\n"
                              "Older Format: %5\nRecords: %6\n")
                   .arg(scan.header.wellName, scan.header.date, scan.header.depth,
                        QString::number(scan.header.declination, 'g', 15),
                        scan.olderFormat ? QStringLiteral("yes") : QStringLiteral("no"))
                   .arg(scan.records)
                   .toUtf8();
        // The CSV header row is printed only when there are records to follow it.
        if (scan.records > 0)
            out += kRecordCsvHeader;
    }
    bool first = true;
    bool written = true;
    const DocumentScan again = VnlFile::Scan(path, true, [&](const CDataPoint& p) {
        // After a failed write, nothing more is built, but the scan still runs to the end of the
        // file.
        if (!written)
            return; // the output is gone; the scan has nothing left to do
        if (json)
            out += (first ? "\n  " : ",\n  ") + RecordJson(p);
        else
            out += RecordCsv(p);
        first = false;
        written = Flush(out, false);
    });
    // The file read fine in the first scan, so an error now counts as Failure rather than
    // BadInput; records already gathered are written first, showing how far the scan got.
    if (!again.result.ok) {
        Flush(out, true);
        CliErr(again.result.message);
        return CliExit::Failure;
    }
    if (json)
        out += first ? "]}\n" : "\n]}\n";
    // This last write's result is not checked here; the output check in Cli.h still ends the
    // program with Failure.
    Flush(out, true);
    return CliExit::Ok;
}

// --- export, import, upgrade ---------------------------------------------------------------

} // namespace

namespace {

// Export and import read records as the current layout; a file of the older layout or a
// damaged one must be re-generated first.
bool RefuseOlderLayout(const QString& path, int& exitCode) {
    // Scans the whole file to decide, so a large document is read once more before its export or
    // import starts.
    const Result usable = VnlFile::RecordsUsable(VnlFile::Scan(path, true), path);
    if (usable.ok)
        return false;
    CliErr(usable.message);
    // The exit code is written only on refusal; callers start it at Ok.
    exitCode = CliExit::BadInput;
    return true;
}

// The arguments of export, import and upgrade: file names only.
std::optional<int> ReadFiles(const QString& command, const QStringList& args, int count,
                             const QString& names, QStringList& files) {
    CliOptions::Parser parser(command);
    // For two names the message joins them: "FILE IN" gives "FILE IN" with " and " in place of the
    // space, so "FILE and IN expected"; a count of 1 uses fixed text.
    parser.Positional(
        count, names,
        count == 1 ? QStringLiteral("one FILE expected")
                   : QStringLiteral("%1 expected")
                         .arg(QString(names).replace(QLatin1Char(' '), QStringLiteral(" and "))));
    // No options are registered, so any "--" word is an unknown option, while -h and --help are
    // still answered by Read.
    return parser.Read(args, &files);
}

int RunExport(const QStringList& arguments) {
    CliOptions::Parser parser(QStringLiteral("export"));
    parser.Positional(2, QStringLiteral("FILE OUT"), QStringLiteral("FILE and OUT expected"));
    bool csv = false;
    parser.Switch(QStringLiteral("--csv"), &csv,
                  QStringLiteral("a table for a spreadsheet (the well's description as comment "
                                 "rows, a header row, every field at full precision) in place "
                                 "of the text log"));
    QStringList args;
    if (const auto done = parser.Read(arguments, &args))
        return *done;
    // The output name is checked before the input is scanned; passing the input lets the check
    // refuse an OUT that names the document itself.
    if (RefuseOutput(QStringLiteral("ostrane-cli export"), args[1], {args[0]}))
        return CliExit::BadInput;
    int code = CliExit::Ok;
    if (RefuseOlderLayout(args[0], code))
        return code;
    // --csv chooses the spreadsheet table; without it the text log is written, and both give a
    // count and a result.
    const LogText::Outcome o =
        csv ? CsvLog::ExportCsv(args[0], args[1]) : LogText::ExportLog(args[0], args[1]);
    if (!o.result.ok) {
        CliErr(o.result.message);
        return CliExit::Failure;
    }
    CliOut(LogText::ExportedMessage(o.count, args[1]));
    return CliExit::Ok;
}

int RunImport(const QStringList& arguments) {
    QStringList args;
    if (const auto done =
            ReadFiles(QStringLiteral("import"), arguments, 2, QStringLiteral("FILE IN"), args))
        return *done;
    int code = CliExit::Ok;
    if (RefuseOlderLayout(args[0], code))
        return code;
    // The log comes first here and the document second, the reverse of the command line's FILE IN
    // order.
    const LogText::Outcome o = LogText::ImportLog(args[1], args[0]);
    // The warnings about a cut-short file and skipped lines are printed even when the import then
    // fails.
    if (o.cutShortBytes > 0)
        CliErr(VnlFile::CutShortMessage(args[0], o.cutShortBytes));
    if (o.skipped.Total() > 0)
        CliErr(o.skipped.Message());
    // The count is printed before any error, so the user sees how many lines went in before it
    // stopped.
    CliOut(LogText::ImportedMessage(o.count));
    if (!o.result.ok) {
        CliErr(o.result.message);
        return CliExit::Failure;
    }
    return CliExit::Ok;
}

int RunUpgrade(const QStringList& arguments) {
    QStringList args;
    if (const auto done =
            ReadFiles(QStringLiteral("upgrade"), arguments, 1, QStringLiteral("FILE"), args))
        return *done;
    const DocumentScan scan = VnlFile::Scan(args[0], true);
    if (!scan.result.ok) {
        CliErr(scan.result.message);
        return CliExit::BadInput;
    }
    // A document in the current layout with no unsound records is left alone and the command exits
    // with Ok without writing.
    if (!scan.olderFormat && scan.unsound == 0) {
        CliOut(QStringLiteral("%1 is already in the current layout").arg(args[0]));
        return CliExit::Ok;
    }
    const VnlFile::Regeneration regen = VnlFile::Regenerate(args[0]);
    if (!regen.result.ok) {
        CliErr(regen.result.message);
        return CliExit::Failure;
    }
    // The Regeneration summary follows the file name on one line.
    CliOut(QStringLiteral("%1 %2").arg(args[0], regen.Summary()));
    return CliExit::Ok;
}

// Each name must match the one its Run function gives its Parser, or --help and refusals fall back
// to the bare name; registration order across files is not fixed by C++.
const CliRegistration kNew({QStringLiteral("new"),
                            QStringLiteral("new FILE --name N [--date D] [--depth X] "
                                           "[--declination DEG]"),
                            QStringLiteral("create a document file holding only the well header "
                                           "(never replaces a file)"),
                            RunNew});
const CliRegistration kInfo({QStringLiteral("info"), QStringLiteral("info FILE [--json]"),
                             QStringLiteral("print the header and every record of a document"),
                             RunInfo});
const CliRegistration kExport({QStringLiteral("export"), QStringLiteral("export FILE OUT [--csv]"),
                               QStringLiteral("write the records of a document as a text log "
                                              "or a spreadsheet table"),
                               RunExport});
const CliRegistration kImport({QStringLiteral("import"), QStringLiteral("import FILE IN"),
                               QStringLiteral("append the lines of a text log to a document"),
                               RunImport});
const CliRegistration kUpgrade({QStringLiteral("upgrade"), QStringLiteral("upgrade FILE"),
                                QStringLiteral("re-generate a document of the older layout"),
                                RunUpgrade});

} // namespace
