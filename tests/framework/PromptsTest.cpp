/*
 * Tests the prompt service behind AskYesNo, ShowMessage, ShowError and Prompts(). The scripted
 * double hands out queued answers in order, records each prompt shown and reports a gtest failure
 * when a prompt is unscripted or meets an answer of another kind. With no service installed, a
 * console service answers No. The Qt service shows a QMessageBox with the program's caption.
 */
#include "framework/Prompts.h"
#include "framework/QtPrompts.h"

#include "ModalDriver.h"
#include "ScriptedPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// Four answers of four kinds are queued, and each call takes the next one. Shown lists the prompts
// in call order with their text, buttons, kind and file request, and no answer is left over.
TEST(Prompts, DoubleRecordsTextsAndGivesScriptedAnswersInOrder) {
    TestPrompts().Answer(PromptAnswer::Yes);
    TestPrompts().AnswerFile(QString("/tmp/out.log"));
    TestPrompts().AnswerColor(0x0000FF00u);
    TestPrompts().AnswerFont(std::nullopt);

    EXPECT_TRUE(AskYesNo("Overwrite?"));
    FileDialogRequest req;
    req.filter = "Log Files (*.log)";
    req.defaultSuffix = "log";
    EXPECT_EQ(Prompts().SaveFileName(req), std::optional<QString>("/tmp/out.log"));
    EXPECT_EQ(Prompts().ChooseColor(0xFF), std::optional<std::uint32_t>(0x0000FF00u));
    EXPECT_EQ(Prompts().ChooseFont("Arial,10"), std::nullopt);

    const auto shown = TestPrompts().Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Overwrite?");
    EXPECT_EQ(shown[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(shown[1].kind, ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(shown[1].file.defaultSuffix, "log");
    EXPECT_EQ(TestPrompts().PendingAnswers(), 0);
}

// EXPECT_NONFATAL_FAILURE checks that the double reports a failure containing the given text while
// this test goes on running.
TEST(Prompts, AnUnexpectedMessageFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(ShowError("Unable To Lock Memory !"),
                            "unexpected message box: \"Unable To Lock Memory !\"");
    // The answer of an unscripted question is the safe one.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(AskYesNo("Delete?")), "Delete?");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Prompts().OpenFileName({}), std::nullopt), "file open");
}

// A message that meets a queued file answer fails and leaves the answer queued, so the next file
// dialog still receives /x.
TEST(Prompts, AnswerOfTheWrongKindIsNotTaken) {
    TestPrompts().AnswerFile(QString("/x"));
    EXPECT_NONFATAL_FAILURE(ShowMessage("hello"), "hello");
    EXPECT_EQ(TestPrompts().PendingAnswers(), 1);
    EXPECT_EQ(Prompts().OpenFileName({}), std::optional<QString>("/x"));
}

// Messages that only need OK pass without a script once this is set, and Messages still records
// their texts in order.
TEST(Prompts, OkMessagesCanBeAcceptedWithoutAScript) {
    TestPrompts().AcceptAllOkMessages();
    ShowMessage("Enter an integer.");
    ShowError("Enter a number.");
    EXPECT_EQ(TestPrompts().Messages(), QStringList({"Enter an integer.", "Enter a number."}));
}

TEST(Prompts, ConsoleServiceIsUsedWhenNoneIsInstalled) {
    // SetPrompts returns the service that was installed before. It is put back at the end so the
    // checks and later tests use the double again.
    IPrompts* previous = SetPrompts(nullptr);
    EXPECT_NE(dynamic_cast<ConsolePrompts*>(&Prompts()), nullptr);
    EXPECT_FALSE(AskYesNo("Overwrite?")); // the console answers No
    SetPrompts(previous);
    EXPECT_EQ(&Prompts(), &TestPrompts());
}

TEST(Prompts, QtServiceShowsCaptionTextAndButtons) {
    QtPrompts qt;
    QString caption, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    {
        // The callback gets the box the Qt service opens. It records the caption, text, buttons
        // and icon, then clicks Yes to close it, so Message returns Yes. The driver is scoped to
        // end before the checks below.
        const auto driver = DriveModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            icon = box->icon();
            ASSERT_TRUE(box->button(QMessageBox::Yes));
            box->button(QMessageBox::Yes)->click();
        });
        // YesNo maps to the Yes and No buttons, and PromptIcon::Error maps to the Critical icon.
        EXPECT_EQ(qt.Message("Compass Problem !", PromptButtons::YesNo, PromptIcon::Error),
                  PromptAnswer::Yes);
    }
    EXPECT_EQ(caption, "Ostrane");
    EXPECT_EQ(text, "Compass Problem !");
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(icon, QMessageBox::Critical);
}
