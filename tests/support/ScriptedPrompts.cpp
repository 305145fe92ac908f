/*
 * Keeps a queue of scripted answers and a list of every prompt shown, both guarded by one mutex.
 * Each prompt method records itself through Take, which hands out the front answer only if it has
 * the type that kind of prompt uses; otherwise the test fails and the prompt gets a refusing
 * default. The listener installs a fresh instance as the prompt service at each test start. At
 * each test end it fails the test for unused answers and removes the instance.
 */
#include "ScriptedPrompts.h"

#include <memory>

namespace {
// SetPrompts receives only a raw pointer to this, so it is uninstalled before it is reset.
std::unique_ptr<ScriptedPrompts> g_prompts;

const char* KindName(ScriptedPrompts::Kind k) {
    switch (k) {
    case ScriptedPrompts::Kind::Message:
        return "message box";
    case ScriptedPrompts::Kind::OpenFile:
        return "file open dialog";
    case ScriptedPrompts::Kind::SaveFile:
        return "file save dialog";
    case ScriptedPrompts::Kind::Color:
        return "colour dialog";
    case ScriptedPrompts::Kind::Font:
        return "font dialog";
    }
    return "prompt";
}

// Fonts are scripted as a pair so that they do not collide with file answers.
constexpr int kFontTag = 1;
} // namespace

void ScriptedPrompts::Answer(PromptAnswer answer) {
    std::lock_guard g(m_lock);
    m_answers.emplace_back(answer);
}

void ScriptedPrompts::AnswerFile(std::optional<QString> path) {
    std::lock_guard g(m_lock);
    m_answers.emplace_back(std::move(path));
}

void ScriptedPrompts::AnswerColor(std::optional<std::uint32_t> color) {
    std::lock_guard g(m_lock);
    m_answers.emplace_back(color);
}

void ScriptedPrompts::AnswerFont(std::optional<QString> description) {
    std::lock_guard g(m_lock);
    // Only the pair type tells a font answer apart in the variant; the tag's value is never read
    // back.
    m_answers.emplace_back(std::make_pair(kFontTag, std::move(description)));
}

std::vector<ScriptedPrompts::Record> ScriptedPrompts::Shown() const {
    std::lock_guard g(m_lock);
    return m_shown;
}

QStringList ScriptedPrompts::Messages() const {
    std::lock_guard g(m_lock);
    QStringList texts;
    for (const Record& r : m_shown)
        if (r.kind == Kind::Message)
            texts << r.text;
    return texts;
}

int ScriptedPrompts::PendingAnswers() const {
    std::lock_guard g(m_lock);
    return static_cast<int>(m_answers.size());
}

void ScriptedPrompts::Clear() {
    std::lock_guard g(m_lock);
    m_answers.clear();
    m_shown.clear();
}

template <typename T> std::optional<T> ScriptedPrompts::Take(const Record& record) {
    std::lock_guard g(m_lock);
    m_shown.push_back(record);
    // Only the front answer is looked at. If a file answer is queued first, a message box fails
    // even with a PromptAnswer behind it, and the file answer stays queued. The OK-only shortcut
    // applies only when no matching answer is at the front.
    if (m_answers.empty() || !std::holds_alternative<T>(m_answers.front())) {
        if (record.kind == Kind::Message && record.buttons == PromptButtons::Ok && m_acceptOk)
            return std::nullopt;
        ADD_FAILURE() << "unexpected " << KindName(record.kind) << ": \""
                      << record.text.toStdString() << "\"";
        return std::nullopt;
    }
    T value = std::get<T>(m_answers.front());
    m_answers.pop_front();
    return value;
}

PromptAnswer ScriptedPrompts::Message(const QString& text, PromptButtons buttons, PromptIcon icon) {
    const auto a = Take<PromptAnswer>(Record{Kind::Message, text, buttons, icon, {}});
    if (a)
        return *a;
    // Without an answer, Message returns the refusing choice for its buttons: Ok for OK alone, No
    // for yes/no, and Cancel for OK/Cancel.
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

std::optional<QString> ScriptedPrompts::OpenFileName(const FileDialogRequest& request) {
    const auto a = Take<std::optional<QString>>(
        Record{Kind::OpenFile, request.title, PromptButtons::Ok, PromptIcon::None, request});
    // Take yields an empty optional when nothing matched, or a nullopt inside when the script
    // answered Cancel; both become nullopt here.
    return a ? *a : std::nullopt;
}

std::optional<QString> ScriptedPrompts::SaveFileName(const FileDialogRequest& request) {
    const auto a = Take<std::optional<QString>>(
        Record{Kind::SaveFile, request.title, PromptButtons::Ok, PromptIcon::None, request});
    return a ? *a : std::nullopt;
}

std::optional<std::uint32_t> ScriptedPrompts::ChooseColor(std::uint32_t initial) {
    const auto a = Take<std::optional<std::uint32_t>>(
        Record{Kind::Color, QString::number(initial), PromptButtons::Ok, PromptIcon::None, {}});
    return a ? *a : std::nullopt;
}

std::optional<QString> ScriptedPrompts::ChooseFont(const QString& initialDescription) {
    const auto a = Take<std::pair<int, std::optional<QString>>>(
        Record{Kind::Font, initialDescription, PromptButtons::Ok, PromptIcon::None, {}});
    return a ? a->second : std::nullopt;
}

ScriptedPrompts& TestPrompts() {
    // Used before any test has started, this creates and installs an instance; OnTestStart
    // replaces it, dropping anything scripted there.
    if (!g_prompts) {
        g_prompts = std::make_unique<ScriptedPrompts>();
        SetPrompts(g_prompts.get());
    }
    return *g_prompts;
}

// Each test thus starts with no answers, no records and AcceptAllOkMessages off.
void ScriptedPromptsListener::OnTestStart(const ::testing::TestInfo&) {
    g_prompts = std::make_unique<ScriptedPrompts>();
    SetPrompts(g_prompts.get());
}

void ScriptedPromptsListener::OnTestEnd(const ::testing::TestInfo&) {
    // The test is still the current one while its listeners hear of its end (they hear it
    // before the result printer, appended listeners in reverse order), so this failure counts
    // against it: an answer nobody asked for means a prompt the test expected never came.
    if (g_prompts && g_prompts->PendingAnswers() > 0)
        ADD_FAILURE() << g_prompts->PendingAnswers()
                      << " scripted prompt answer(s) were not used: a prompt the test expected "
                         "was never shown";
    SetPrompts(nullptr);
    g_prompts.reset();
}
