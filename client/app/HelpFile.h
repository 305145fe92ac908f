#pragma once

#include <QString>

#include <functional>

// Where the manual is looked for: "help/ostranehelp.pdf" in the program's folder when the
// help file path (program folder, program name, ".hlp") ends in "ostrane.hlp", else the bare
// "ostranehelp.pdf". An installed program keeps the manual in share/ostrane/help beside its
// bin folder; that place is taken when the program's own folder holds none.
QString HelpCandidate(const QString& helpFilePath);
// The help file path of the running program.
QString ProgramHelpFilePath();

// The manual's Markdown text kept beside the PDF `pdfPath` ("manual.md" in its folder).
QString ManualMarkdownBeside(const QString& pdfPath);

// Opens the manual: the candidate, else the file stored under "HelpFile"/"FileName", else the
// user may locate it (the not-found question and the open dialog, through the prompt
// service). The file that opened is stored. `open` opens a file with the desktop's viewer.
// When it cannot open a PDF that has the manual's Markdown beside it (a desktop without a
// PDF viewer), `showInside` shows that text in the program instead.
void OpenHelpFile(const QString& helpFilePath, const std::function<bool(const QString&)>& open,
                  const std::function<bool(const QString&)>& showInside = {});
