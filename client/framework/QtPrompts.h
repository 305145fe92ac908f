#pragma once

#include "framework/Prompts.h"

#include <functional>

class QWidget;

// The prompt service of the desktop application: Qt's message boxes and standard dialogs.
class QtPrompts final : public IPrompts {
public:
    // Dialogs are centred on the parent the function returns (may return nullptr).
    explicit QtPrompts(std::function<QWidget*()> parent = {});

    PromptAnswer Message(const QString& text, PromptButtons buttons, PromptIcon icon) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) override;
    std::optional<QString> ChooseFont(const QString& initialDescription) override;

private:
    QWidget* Parent() const;
    std::function<QWidget*()> m_parent;
};
