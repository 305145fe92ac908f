#pragma once

#include "framework/Prompts.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <deque>
#include <mutex>
#include <variant>
#include <vector>

// The prompt service of the tests. It records every message box and dialog that the code
// shows and gives the answers the test scripted, in order. A prompt the test did not script
// an answer for fails the test (its text is in the failure), so an unexpected error box
// never goes unnoticed; answers left unused at the end of a test fail it too.
class ScriptedPrompts final : public IPrompts {
public:
    enum class Kind { Message, OpenFile, SaveFile, Color, Font };

    struct Record {
        Kind kind = Kind::Message;
        QString text; // the message, or the dialog's title
        PromptButtons buttons = PromptButtons::Ok;
        PromptIcon icon = PromptIcon::None;
        FileDialogRequest file; // file dialogs only
    };

    // Scripted answers, taken in order by the prompts of the matching kind.
    void Answer(PromptAnswer answer);
    void AnswerFile(std::optional<QString> path); // open or save dialog; nullopt = Cancel
    void AnswerColor(std::optional<std::uint32_t> color);
    void AnswerFont(std::optional<QString> description);
    // Message boxes with only an OK button are then answered OK without a script (still
    // recorded), for tests that look at the texts afterwards.
    void AcceptAllOkMessages(bool on = true) { m_acceptOk = on; }

    std::vector<Record> Shown() const;
    // The texts of all message boxes shown, in order.
    QStringList Messages() const;
    int PendingAnswers() const;
    void Clear();

    PromptAnswer Message(const QString& text, PromptButtons buttons, PromptIcon icon) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) override;
    std::optional<QString> ChooseFont(const QString& initialDescription) override;

private:
    using Scripted =
        std::variant<PromptAnswer, std::optional<QString>, std::optional<std::uint32_t>,
                     std::pair<int, std::optional<QString>>>;
    template <typename T> std::optional<T> Take(const Record& record);

    mutable std::mutex m_lock;
    std::deque<Scripted> m_answers;
    std::vector<Record> m_shown;
    bool m_acceptOk = false;
};

// The scripted service of the running test (installed before each test, removed after).
ScriptedPrompts& TestPrompts();

class ScriptedPromptsListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo&) override;
};
