#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Every message box and standard dialog of the program goes through one service, so that
// tests can read each text shown and give the answers. The application installs the Qt
// implementation (QtPrompts), command-line programs keep the console one, and tests install
// a scripted double.

enum class PromptButtons { Ok, YesNo, OkCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct FileDialogRequest {
    QString title;                // empty: the platform's default title
    QString filter;               // e.g. "Varnel Files (*.vnl);;All Files (*)"
    QString defaultSuffix;        // without the dot, appended when the user types none
    QString proposedName;         // initial file name or path
    QString directory;            // the folder shown first; empty: the platform's choice
    bool confirmOverwrite = true; // save dialogs only
};

class IPrompts {
public:
    virtual ~IPrompts() = default;

    // A message box with the caption "Ostrane".
    virtual PromptAnswer Message(const QString& text, PromptButtons buttons, PromptIcon icon) = 0;
    virtual std::optional<QString> OpenFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SaveFileName(const FileDialogRequest& request) = 0;
    // Colours are 0x00BBGGRR values.
    virtual std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) = 0;
    // Fonts travel as QFont::toString() descriptions, so this interface needs no GUI module.
    virtual std::optional<QString> ChooseFont(const QString& initialDescription) = 0;
};

// The caption of every message box.
inline const char* const kPromptCaption = "Ostrane";

// The service in use. Never null: without an installed one, the console service answers.
IPrompts& Prompts();
// Installs a service (not owned); nullptr goes back to the console service. Returns the
// previous one.
IPrompts* SetPrompts(IPrompts* prompts);

// Shorthands for the common boxes.
void ShowMessage(const QString& text, PromptIcon icon = PromptIcon::None);
void ShowError(const QString& text);
bool AskYesNo(const QString& text, PromptIcon icon = PromptIcon::Question);

// Writes every message to standard error and answers No / Cancel; used by ostrane-cli.
class ConsolePrompts final : public IPrompts {
public:
    PromptAnswer Message(const QString& text, PromptButtons buttons, PromptIcon icon) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) override;
    std::optional<QString> ChooseFont(const QString& initialDescription) override;
};
