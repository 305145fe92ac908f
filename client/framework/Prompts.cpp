/*
 * Keeps the process-wide prompt service in a UiSlot whose fallback is the console implementation,
 * and sends the shorthand boxes through whichever service is current. The console service prints
 * each message to standard error and gives the negative answer of its button set; each of its
 * dialogs returns no choice.
 */
#include "framework/Prompts.h"

#include "framework/UiSlot.h"

#include <cstdio>

namespace {
// Defined above the slot so that it is constructed before the slot that refers to it.
ConsolePrompts g_console;
UiSlot<IPrompts> g_prompts(g_console);
} // namespace

IPrompts& Prompts() {
    return g_prompts.Get();
}

IPrompts* SetPrompts(IPrompts* prompts) {
    return g_prompts.Set(prompts);
}

void ShowMessage(const QString& text, PromptIcon icon) {
    Prompts().Message(text, PromptButtons::Ok, icon);
}

void ShowError(const QString& text) {
    Prompts().Message(text, PromptButtons::Ok, PromptIcon::Error);
}

bool AskYesNo(const QString& text, PromptIcon icon) {
    return Prompts().Message(text, PromptButtons::YesNo, icon) == PromptAnswer::Yes;
}

PromptAnswer ConsolePrompts::Message(const QString& text, PromptButtons buttons, PromptIcon) {
    std::fprintf(stderr, "%s: %s\n", kPromptCaption, qUtf8Printable(text));
    // Ok answers Ok, YesNo answers No and OkCancel answers Cancel, so AskYesNo is always false on
    // the console.
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
        return PromptAnswer::Cancel;
    }
    return PromptAnswer::Cancel;
}

std::optional<QString> ConsolePrompts::OpenFileName(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<QString> ConsolePrompts::SaveFileName(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<std::uint32_t> ConsolePrompts::ChooseColor(std::uint32_t) {
    return std::nullopt;
}

std::optional<QString> ConsolePrompts::ChooseFont(const QString&) {
    return std::nullopt;
}
