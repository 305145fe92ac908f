/*
 * Drives the tracking configuration dialog as a user would and checks what it saves to the
 * profile. Each test builds an OpenDialog, which fills the controls from the profile and shows
 * them, then types into the edits by member name, presses Ok or Cancel and reads the outcome back
 * through Profile or TrackingParameters::Load. Message boxes and the colour chooser are answered
 * by TestPrompts, whose queued answers are used in order and whose record lists every prompt
 * shown. A bad field shows one message, keeps the dialog open with that field focused and saves
 * nothing; Ok saves every field at once, and a changed borescope size asks first.
 */
#include "tracking/TrackingConfigDialog.h"
#include "tracking/ColorWnd.h"

#include "framework/Profile.h"

#include "ScriptedPrompts.h"
#include "TrackingTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The dialog as the user meets it: filled from the profile, shown.
struct OpenDialog {
    // Built before the constructor body runs, so InitDialog fills an existing dialog.
    TrackingConfigDialog dlg;
    OpenDialog() {
        // InitDialog loads from the profile and must come before show, so the first view already
        // holds the stored values.
        dlg.InitDialog();
        dlg.show();
        dlg.activateWindow();
    }
    // Sets the text directly, so validation only happens when Ok is pressed.
    void Type(const char* member, const QString& text) { dlg.Edit(member)->setText(text); }
    // Clicks the box's own Ok button, so the dialog's whole Ok path runs: validation, the size
    // prompt and saving.
    void PressOk() { dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
    // A refused Ok leaves the dialog visible; an accepted or cancelled one hides it.
    bool Closed() const { return !dlg.isVisible(); }
};

} // namespace

TEST(TrackingConfigDialog, ShowsTheProfileValuesInItsControls) {
    // Only these three values are written; every other control must show its default.
    Profile::WriteString("Borescope", "Width", "2000.50");
    Profile::WriteInt("Metrics", "DrawLines", 0);
    Profile::WriteInt("Metrics", "BetaColor", 0x00FF0000);
    OpenDialog d;
    EXPECT_EQ(d.dlg.windowTitle(), "Tracking Configuration");
    EXPECT_EQ(d.dlg.Edit("FrameDelay")->text(), "500");
    EXPECT_EQ(d.dlg.Edit("Threshold")->text(), "2000");
    EXPECT_EQ(d.dlg.Edit("MinSize")->text(), "5");
    EXPECT_EQ(d.dlg.Edit("MaxVelocity")->text(), "500");
    EXPECT_EQ(d.dlg.Edit("MinMatches")->text(), "2");
    EXPECT_EQ(d.dlg.Edit("LogDelay")->text(), "0");
    // The stored "2000.50" is shown as "2000.5".
    EXPECT_EQ(d.dlg.Edit("Width")->text(), "2000.5");
    EXPECT_EQ(d.dlg.Edit("Height")->text(), "1600");
    // The edit carries its control number as a property, which the test reads from the edit
    // itself.
    EXPECT_EQ(d.dlg.Edit("FrameDelay")->property("controlId").toInt(), 1021);
    EXPECT_FALSE(d.dlg.DrawLinesBox()->isChecked());
    EXPECT_EQ(d.dlg.AlphaSwatch()->Color(), 65280u);
    EXPECT_EQ(d.dlg.BetaSwatch()->Color(), 0x00FF0000u);
}

TEST(TrackingConfigDialog, OkSavesEveryFieldWithoutAWarningWhenTheSizeStays) {
    OpenDialog d;
    // Several values sit on the edge of their ranges: 32768 is the largest MinSize and 3600 the
    // largest LogDelay, and 4000000000 needs an unsigned 32-bit field.
    d.Type("FrameDelay", "40000");
    d.Type("Threshold", "1500");
    d.Type("MinSize", "32768");
    d.Type("MaxVelocity", "4000000000");
    d.Type("MinMatches", "0");
    d.Type("LogDelay", "3600");
    // "2100.00" equals the stored width as a number, so the size is unchanged and no warning is
    // shown, although the text differs.
    d.Type("Width", "2100.00"); // the same value in other words: no warning
    d.dlg.DrawLinesBox()->setChecked(false);
    d.PressOk();
    EXPECT_TRUE(d.Closed());
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(TestPrompts().Shown().empty());
    TrackingParameters p;
    p.Load();
    // Every field is compared at once, so a field that Ok does not save would fail here.
    const TrackingParameters expected{40000, 1500,  0,   4000000000u, 0,     3600,
                                      32768, 65280, 255, 2100.0,      1600.0};
    EXPECT_EQ(p, expected);
    // The width is stored as text with two decimals.
    EXPECT_EQ(Profile::GetString("Borescope", "Width"), "2100.00");
}

TEST(TrackingConfigDialog, BadFieldsAreReportedAndKeepTheDialogOpen) {
    struct Case {
        const char* member;
        const char* text;
        const char* message;
    };
    // Some texts give the plain "Enter an integer." rather than the range message: "12.5" and
    // "99999999999" are not read as integers at all. "-5" for MinSize and "4294967296", one past
    // the largest unsigned 32-bit value, give "Enter a positive integer."
    const Case cases[] = {
        {"FrameDelay", "fast", "Enter an integer."},
        {"FrameDelay", "0", "Enter an integer between 1 and 99999."},
        {"FrameDelay", "100000", "Enter an integer between 1 and 99999."},
        {"FrameDelay", "12.5", "Enter an integer."},
        {"FrameDelay", "99999999999", "Enter an integer."},
        {"Threshold", "-1", "Enter an integer between 0 and 100000."},
        {"Threshold", "100001", "Enter an integer between 0 and 100000."},
        {"MinSize", "-5", "Enter a positive integer."},
        {"MinSize", "0", "Enter an integer between 1 and 32768."},
        {"MinSize", "32769", "Enter an integer between 1 and 32768."},
        {"MaxVelocity", "", "Enter a positive integer."},
        {"MaxVelocity", "4294967296", "Enter a positive integer."},
        {"MinMatches", "two", "Enter a positive integer."},
        {"LogDelay", "3601", "Enter an integer between 0 and 3600."},
        {"Width", "wide", "Enter a number."},
        {"Width", "10000", "Enter a number between 0 and 9999."},
        {"Height", "-0.5", "Enter a number between 0 and 9999."},
        {"Height", "inf", "Enter a number."},
        {"MaxDelay", "0", "Enter an integer between 1 and 99999."},
        {"MaxDelay", "soon", "Enter an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " = '" << c.text << "'");
        // Cleared for each case, so the check below sees only this case's message.
        TestPrompts().Clear();
        TestPrompts().AcceptAllOkMessages();
        OpenDialog d;
        // Changed before the bad field, so an unchanged LogDelay in the profile proves that
        // nothing was saved, not only the bad value.
        d.Type("LogDelay", "60"); // a good change that must not be saved either
        d.Type(c.member, c.text);
        d.PressOk();
        EXPECT_EQ(TestPrompts().Messages(), QStringList{c.message});
        EXPECT_FALSE(d.Closed());
        // Focus goes back to the field that was refused, ready to be corrected.
        EXPECT_EQ(d.dlg.focusWidget(), d.dlg.Edit(c.member));
        EXPECT_EQ(Profile::GetInt("Metrics", "LogDelay", -1), -1); // nothing saved
    }
}

// The automatic delay runs from the Capture Delay up to the Maximum Delay: a maximum below
// the start is explained and nothing is saved; without the automatic delay it is no matter.
TEST(TrackingConfigDialog, MaximumDelayBelowTheCaptureDelayIsRefused) {
    TestPrompts().AcceptAllOkMessages();
    {
        OpenDialog d;
        // The check applies only with the automatic delay on.
        d.dlg.AutoDelayBox()->setChecked(true);
        d.Type("FrameDelay", "2000");
        d.Type("MaxDelay", "1500");
        d.PressOk();
        EXPECT_EQ(TestPrompts().Messages(),
                  QStringList{"The Maximum Delay (1500 ms) is below the Capture Delay (2000 ms): "
                              "the automatic delay starts at the Capture Delay and goes up to the "
                              "Maximum Delay. Enter a Maximum Delay of at least 2000 ms."});
        EXPECT_FALSE(d.Closed());
        EXPECT_EQ(d.dlg.focusWidget(), d.dlg.Edit("MaxDelay"));
        EXPECT_EQ(Profile::GetInt("Metrics", "MaxDelay", -1), -1);
        // A maximum equal to the capture delay is accepted: the delay then stays fixed.
        d.Type("MaxDelay", "2000"); // equal is a fixed delay, and sound
        d.PressOk();
        EXPECT_TRUE(d.Closed());
    }
    TestPrompts().Clear();
    OpenDialog off;
    off.dlg.AutoDelayBox()->setChecked(false);
    // 1 is below the capture delay but accepted, because the automatic delay is off.
    off.Type("MaxDelay", "1");
    off.PressOk();
    EXPECT_TRUE(off.Closed());
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
}

TEST(TrackingConfigDialog, MaxVelocityAndMinMatchesHaveNoRange) {
    OpenDialog d;
    // 0 and 4294967295, the two ends of the unsigned 32-bit range, are both accepted and saved as
    // typed.
    d.Type("MaxVelocity", "0");
    d.Type("MinMatches", "4294967295");
    d.PressOk();
    EXPECT_TRUE(d.Closed());
    TrackingParameters p;
    p.Load();
    EXPECT_EQ(p.MaxVelocity, 0u);
    EXPECT_EQ(p.MinMatches, 4294967295u);
}

TEST(TrackingConfigDialog, ChangedBorescopeSizeAsksFirst) {
    const QString warning = "Warning !\nChanging the Borescope Image Size values may yield "
                            "invalid results !\nAre you sure you want to change the values?";
    {
        // The queued Yes answers the size prompt, which must be the only prompt shown.
        TestPrompts().Answer(PromptAnswer::Yes);
        OpenDialog d;
        d.Type("Width", "2100.5");
        d.PressOk();
        EXPECT_TRUE(d.Closed());
        ASSERT_EQ(TestPrompts().Shown().size(), 1u);
        EXPECT_EQ(TestPrompts().Shown()[0].text, warning);
        EXPECT_EQ(TestPrompts().Shown()[0].buttons, PromptButtons::YesNo);
        // The new width is saved with two decimals.
        EXPECT_EQ(Profile::GetString("Borescope", "Width"), "2100.50");
    }
    TestPrompts().Clear();
    {
        // No: width and height go back to the stored ones, the other changes stand.
        TestPrompts().Answer(PromptAnswer::No);
        OpenDialog d;
        // The width starts from the 2100.5 saved in the block above, since the profile persists,
        // so 3000 is a change and the prompt appears.
        d.Type("Width", "3000");
        d.Type("Height", "2000");
        d.Type("Threshold", "2500");
        d.PressOk();
        EXPECT_TRUE(d.Closed());
        EXPECT_EQ(TestPrompts().Messages(), QStringList{warning});
        TrackingParameters p;
        p.Load();
        // No puts back the stored 2100.5 and 1600, while the threshold typed in the same Ok is
        // still saved.
        EXPECT_EQ(p.Width, 2100.5);
        EXPECT_EQ(p.Height, 1600.0);
        EXPECT_EQ(p.Threshold, 2500);
    }
}

TEST(TrackingConfigDialog, SwatchesOpenTheColourChooserAndTheirColoursAreSaved) {
    // Answers are used in order: the first goes to the alpha swatch's chooser, the second, a
    // cancel, to the beta one.
    TestPrompts().AnswerColor(0x00336699u);
    TestPrompts().AnswerColor(std::nullopt); // Cancel keeps the colour
    OpenDialog d;
    QTest::mouseClick(d.dlg.AlphaSwatch(), Qt::LeftButton);
    QTest::mouseClick(d.dlg.BetaSwatch(), Qt::LeftButton);
    // The right click opens no chooser, so exactly two prompts are shown.
    QTest::mouseClick(d.dlg.BetaSwatch(), Qt::RightButton); // only the left button chooses
    const auto shown = TestPrompts().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(d.dlg.AlphaSwatch()->Color(), 0x00336699u);
    // The cancelled chooser leaves the beta swatch at its default of 255.
    EXPECT_EQ(d.dlg.BetaSwatch()->Color(), 255u);
    // The swatch is painted in its colour.
    const QImage img = d.dlg.AlphaSwatch()->grab().toImage();
    // 0x00336699 paints as red 0x99, green 0x66, blue 0x33: the lowest byte of the stored colour
    // is red.
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), QColor(0x99, 0x66, 0x33));
    d.PressOk();
    TrackingParameters p;
    p.Load();
    EXPECT_EQ(p.AlphaColor, 0x00336699u);
    EXPECT_EQ(p.BetaColor, 255u);
}

TEST(TrackingConfigDialog, CancelSavesNothingAndOpeningReloads) {
    OpenDialog d;
    d.Type("Threshold", "999");
    // Cancel clicks the box's own button, the same way PressOk clicks Ok.
    d.dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(d.Closed());
    EXPECT_EQ(d.dlg.result(), QDialog::Rejected);
    // No Threshold key was written, so reading it gives the -1 default.
    EXPECT_EQ(Profile::GetInt("Metrics", "Threshold", -1), -1);
    // Opening again reloads from the profile and discards the 999 typed before the cancel.
    d.dlg.InitDialog();
    EXPECT_EQ(d.dlg.Edit("Threshold")->text(), "2000");
}

TEST(TrackingConfigDialog, MeasuringChoicesShowTheProfileAndOkSavesThem) {
    // The tone is written as "Bright" but read back by the dialog; it is saved below in lower
    // case.
    Profile::WriteString("Metrics", "Method", "correlation");
    Profile::WriteString("Metrics", "ParticleTone", "Bright");
    Profile::WriteInt("Metrics", "AutoDelay", 1);
    Profile::WriteInt("Metrics", "MaxDelay", 20000);
    OpenDialog d;
    EXPECT_EQ(d.dlg.MethodBox()->currentIndex(), 1);
    EXPECT_EQ(d.dlg.ToneBox()->currentIndex(), 1);
    // The tone box is disabled while the correlation is chosen and enabled again when the particle
    // method is chosen.
    EXPECT_FALSE(d.dlg.ToneBox()->isEnabled()); // the correlation has no use for it
    EXPECT_TRUE(d.dlg.AutoDelayBox()->isChecked());
    EXPECT_EQ(d.dlg.Edit("MaxDelay")->text(), "20000");

    d.dlg.MethodBox()->setCurrentIndex(0);
    EXPECT_TRUE(d.dlg.ToneBox()->isEnabled());
    d.dlg.ToneBox()->setCurrentIndex(0);
    d.dlg.AutoDelayBox()->setChecked(false);
    d.Type("MaxDelay", "15000");
    d.PressOk();
    EXPECT_TRUE(d.Closed());
    EXPECT_TRUE(TestPrompts().Shown().empty());
    // The choices are saved as lower-case words.
    EXPECT_EQ(Profile::GetString("Metrics", "Method"), "particles");
    EXPECT_EQ(Profile::GetString("Metrics", "ParticleTone"), "dark");
    EXPECT_EQ(Profile::GetInt("Metrics", "AutoDelay", -1), 0);
    EXPECT_EQ(Profile::GetInt("Metrics", "MaxDelay", -1), 15000);

    // And back: what was chosen is what the next opening shows and the next job gets.
    OpenDialog again;
    again.dlg.MethodBox()->setCurrentIndex(1);
    again.dlg.ToneBox()->setCurrentIndex(1);
    again.PressOk();
    TrackingParameters p;
    p.Load();
    // The saved choices reach the job's settings through ForJob.
    EXPECT_EQ(p.ForJob().Method, MeasureMethod::Correlation);
    EXPECT_EQ(p.ForJob().Tone, ParticleTone::Bright);
}
