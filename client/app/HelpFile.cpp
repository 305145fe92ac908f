/*
 * Finds and opens the program's manual. HelpCandidate turns the help file path into a first path
 * to try. OpenHelpFile hands that path to the caller's `open`, then tries the path stored in the
 * profile. After that it asks the user to pick a file through the prompt service, going round
 * until one opens or the user gives up. A path that opens is written to the profile, so the next
 * call can fall back to it.
 */
#include "app/HelpFile.h"

#include "framework/Profile.h"
#include "framework/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kProgramHelp = QStringLiteral("ostrane.hlp");
const QString kManual = QStringLiteral("ostranehelp.pdf");
} // namespace

QString HelpCandidate(const QString& helpFilePath) {
    // Only the name is compared without case: the folders of a Linux path keep theirs.
    const QFileInfo help(helpFilePath);
    if (help.fileName().compare(kProgramHelp, Qt::CaseInsensitive) != 0)
        return kManual;
    const QDir folder = help.dir();
    const QString beside = folder.filePath(QStringLiteral("help/") + kManual);
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral("../share/ostrane/help/") + kManual));
    // The copy beside the program wins. The installed copy is taken only when the first is absent.
    // When neither exists, the beside path is still returned, so the not-found question names it.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return installed;
    return beside;
}

QString ProgramHelpFilePath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // For a program file named ostrane this gives ostrane.hlp in the program's own folder, which
    // HelpCandidate recognises.
    return program.dir().filePath(program.completeBaseName() + QStringLiteral(".hlp"));
}

QString ManualMarkdownBeside(const QString& pdfPath) {
    return QFileInfo(pdfPath).dir().filePath(QStringLiteral("manual.md"));
}

void OpenHelpFile(const QString& helpFilePath, const std::function<bool(const QString&)>& open,
                  const std::function<bool(const QString&)>& showInside) {
    const QString first = HelpCandidate(helpFilePath);
    QString candidate = first;
    // The profile's path gets a single try, so a stored path that also fails falls through to the
    // question instead of looping.
    bool storedTried = false;
    for (;;) {
        if (open(candidate)) {
            Profile::WriteString(QStringLiteral("HelpFile"), QStringLiteral("FileName"), candidate);
            return;
        }
        // The manual is there but nothing can show a PDF: its text is shown inside.
        const QString markdown = ManualMarkdownBeside(candidate);
        if (showInside && QFileInfo(candidate).isFile() && QFileInfo(markdown).isFile() &&
            showInside(markdown))
            return;
        if (!storedTried) {
            storedTried = true;
            const QString stored =
                Profile::GetString(QStringLiteral("HelpFile"), QStringLiteral("FileName"));
            if (!stored.isEmpty()) {
                candidate = stored;
                continue;
            }
        }
        // The question always names the first candidate, even when the path that just failed was
        // the stored one or one the user chose.
        if (!AskYesNo(QStringLiteral("Ostrane Help File Not Found !\nFile: ") + first +
                      QStringLiteral("\nDo you want to try to locate the file yourself?")))
            return;
        FileDialogRequest request;
        request.filter = QStringLiteral("PDF Files (*.pdf);;All Files (*)");
        // The dialog opens on the path that just failed.
        request.proposedName = candidate;
        const std::optional<QString> chosen = Prompts().OpenFileName(request);
        if (!chosen)
            return;
        // A chosen file goes round again. The loop ends on a successful open, on the inside view,
        // on a No, or on a cancelled dialog.
        candidate = *chosen;
    }
}
