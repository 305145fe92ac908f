#include "run/NoticePresenter.h"

#include "ScriptedPrompts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records the boxes and runs `during` while a box is "open", as a modal box runs the event
// loop of its thread.
class NestingPrompts final : public IPrompts {
public:
    NestingPrompts() : m_previous(SetPrompts(this)) {}
    ~NestingPrompts() override { SetPrompts(m_previous); }

    PromptAnswer Message(const QString& text, PromptButtons, PromptIcon icon) override {
        shown << text;
        icons.push_back(icon);
        if (during)
            during();
        return PromptAnswer::Ok;
    }
    std::optional<QString> OpenFileName(const FileDialogRequest&) override { return {}; }
    std::optional<QString> SaveFileName(const FileDialogRequest&) override { return {}; }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t) override { return {}; }
    std::optional<QString> ChooseFont(const QString&) override { return {}; }

    QStringList shown;
    std::vector<PromptIcon> icons;
    std::function<void()> during;

private:
    IPrompts* m_previous;
};

const RunNotice kNoSignal{RunNotice::Kind::Message, QStringLiteral("No Video Signal Detected !")};
const RunNotice kNoContext{RunNotice::Kind::Error, QStringLiteral("No Device Context Available !")};

} // namespace

// Nothing opens inside the call that reports; the event loop shows the notices in order, each
// in its kind of box.
TEST(NoticePresenter, ShowsQueuedNoticesFromTheEventLoopInOrder) {
    NestingPrompts prompts;
    NoticePresenter presenter;
    presenter.Post(kNoSignal);
    presenter.Post(kNoContext);
    EXPECT_TRUE(prompts.shown.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown, (QStringList{kNoSignal.text, kNoContext.text}));
    EXPECT_EQ(prompts.icons, (std::vector<PromptIcon>{PromptIcon::None, PromptIcon::Error}));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown.size(), 2);
}

// While a box is open the event loop runs on (frames keep coming and may fail the same way):
// what is reported then does not stack a second box on the first.
TEST(NoticePresenter, NoticesWhileABoxIsOpenAreDropped) {
    NestingPrompts prompts;
    NoticePresenter presenter;
    prompts.during = [&] {
        EXPECT_TRUE(presenter.IsShowing());
        presenter.Post(kNoSignal);
        QCoreApplication::processEvents();
    };
    presenter.Post(kNoContext);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown, QStringList{kNoContext.text});
    EXPECT_FALSE(presenter.IsShowing());

    // Once the box is closed, the next notice is shown again.
    prompts.during = {};
    presenter.Post(kNoSignal);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown, (QStringList{kNoContext.text, kNoSignal.text}));
}

// An owner that stops running its event loop shows what is queued at once, and only once.
TEST(NoticePresenter, FlushShowsWhatIsQueued) {
    NestingPrompts prompts;
    NoticePresenter presenter;
    presenter.Post(kNoSignal);
    presenter.Flush();
    EXPECT_EQ(prompts.shown, QStringList{kNoSignal.text});
    QCoreApplication::processEvents();
    presenter.Flush();
    EXPECT_EQ(prompts.shown, QStringList{kNoSignal.text});
}
