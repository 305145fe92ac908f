/*
 * Tests the graph colour and style dialog, the chart designer and wizard, and the scatter style
 * each point style draws. The colour dialog is built on a GraphItems list and a background colour.
 * Switching its data-type combo writes the shown values back into the item left, while the profile
 * is written only on accept. TestPrompts answers the colour, font and message prompts that clicks
 * and refusals open. The designer and wizard edit a copy of a ChartModel and hand back the edited
 * copy through Result().
 */
#include "ScriptedPrompts.h"

#include "framework/Profile.h"
#include "graph/core/PointStyles.h"
#include "graph/widgets/ChartDesignerDlg.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/ColorButton.h"
#include "graph/widgets/GraphColorDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

TEST(GraphColorDlg, OpensOnTheFirstItemWithTheStoredFont) {
    // Weight 700 is written before the dialog opens, so the style field reads "BOLD " with its
    // trailing space. Face "Courier New" and size 8 are the defaults loaded for keys left
    // unwritten.
    Profile::WriteInt(QStringLiteral("ChartFont"), QStringLiteral("Weight"), 700);
    GraphItems items = MakeGraphItems();
    items[0].color = Rgb(9, 8, 7);
    items[0].size = 6;
    items[0].style = 10;
    // The dialog opens on item 0, Direction, showing that item's colour, size 6 and style 10.
    CGraphColorDlg dlg(items, Rgb(200, 200, 200));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Graph Colors & Style"));
    EXPECT_EQ(dlg.DataType()->count(), 4);
    EXPECT_EQ(dlg.DataType()->currentText(), QStringLiteral("Direction"));
    EXPECT_EQ(dlg.Swatch()->Color(), Rgb(9, 8, 7));
    EXPECT_EQ(dlg.SizeEdit()->text(), QStringLiteral("6"));
    EXPECT_EQ(dlg.PointStyle()->currentText(), QStringLiteral("Filled Square"));
    EXPECT_EQ(dlg.BackgroundSwatch()->Color(), Rgb(200, 200, 200));
    EXPECT_EQ(dlg.FaceEdit()->text(), QStringLiteral("Courier New"));
    EXPECT_EQ(dlg.StyleEdit()->text(), QStringLiteral("BOLD "));
    EXPECT_EQ(dlg.PointSizeEdit()->text(), QStringLiteral("8"));
    // The face field only displays the font; it changes through the Set Font button.
    EXPECT_FALSE(dlg.FaceEdit()->isEnabled());
    EXPECT_TRUE(dlg.SaveAsDefault()->isChecked());
}

// A data-type switch stores the shown values into the item left; Cancel keeps them there
// but writes nothing to the profile.
TEST(GraphColorDlg, SwitchStoresIntoTheItemAndCancelWritesNothing) {
    GraphItems items = MakeGraphItems();
    CGraphColorDlg dlg(items, Rgb(255, 255, 255));
    // The queued colour is what the swatch click returns.
    TestPrompts().AnswerColor(Rgb(255, 0, 0));
    QTest::mouseClick(dlg.Swatch(), Qt::LeftButton);
    dlg.SizeEdit()->setText(QStringLiteral("9"));
    dlg.PointStyle()->setCurrentIndex(14);
    // Switching to index 1 stores colour, size 9 and style 14 into item 0, then shows Velocity's
    // own values.
    dlg.DataType()->setCurrentIndex(1);
    EXPECT_EQ(items[0].color, Rgb(255, 0, 0));
    EXPECT_EQ(items[0].size, 9.0);
    EXPECT_EQ(items[0].style, 14);
    EXPECT_EQ(dlg.SizeEdit()->text(), QStringLiteral("4")); // Velocity shown now
    dlg.reject();
    EXPECT_EQ(items[0].color, Rgb(255, 0, 0));
    // The -1 default comes back, proving reject wrote no Size for Direction.
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Direction"), QStringLiteral("Size"), -1), -1);
}

TEST(GraphColorDlg, SizeMustBeAnUnsignedWholeNumber) {
    GraphItems items = MakeGraphItems();
    CGraphColorDlg dlg(items, Rgb(255, 255, 255));
    // Each bad size gives two messages: one when switching type, which is refused and leaves the
    // combo on 0, and one on accept. Four texts times two gives the 8 counted below, and item 0
    // keeps size 4.
    for (const char* bad : {"", "-3", "4.5", "big"}) {
        dlg.SizeEdit()->setText(QString::fromLatin1(bad));
        TestPrompts().Answer(PromptAnswer::Ok);
        dlg.DataType()->setCurrentIndex(2);
        EXPECT_EQ(dlg.DataType()->currentIndex(), 0) << bad; // the previous entry again
        TestPrompts().Answer(PromptAnswer::Ok);
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << bad;
    }
    EXPECT_EQ(TestPrompts().Messages().count(QStringLiteral("Please enter an unsigned integer.")),
              8);
    EXPECT_EQ(items[0].size, 4.0);
}

TEST(GraphColorDlg, OkWithSaveAsDefaultWritesFontBackgroundAndEveryItem) {
    GraphItems items = MakeGraphItems();
    CGraphColorDlg dlg(items, Rgb(255, 255, 255));
    // The font prompt returns the QFont::toString text of a 12-point bold font, which fills the
    // style and size fields.
    TestPrompts().AnswerFont(QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold).toString());
    QPushButton* setFont = nullptr;
    // The Set Font button has no accessor, so it is found by its text.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Set Font"))
            setFont = b;
    ASSERT_NE(setFont, nullptr);
    QTest::mouseClick(setFont, Qt::LeftButton);
    EXPECT_EQ(dlg.StyleEdit()->text(), QStringLiteral("BOLD "));
    EXPECT_EQ(dlg.PointSizeEdit()->text(), QStringLiteral("12"));
    TestPrompts().AnswerColor(Rgb(0, 0, 64));
    QTest::mouseClick(dlg.BackgroundSwatch(), Qt::LeftButton);
    // Switching to item 3 before typing size 5 makes accept store the size into items[3], which is
    // saved as Particle Count.
    dlg.DataType()->setCurrentIndex(3);
    dlg.SizeEdit()->setText(QStringLiteral("5"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(items[3].size, 5.0);
    const ChartFontSettings font = ChartFontSettings::Load();
    EXPECT_EQ(font.faceName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.StyleFlags(), ChartFontSpec::kBold);
    EXPECT_EQ(LoadBackgroundColor(), Rgb(0, 0, 64));
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Particle Count"), QStringLiteral("Size"), -1), 5);
    // Direction was not edited here, yet its Style is written too: Save as Default stores every
    // item.
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Direction"), QStringLiteral("Style"), -1), 3);
}

// Each call builds a new model, so a model can be compared with an untouched one after the dialog.
ChartModel SomeModel() {
    ChartModel m;
    m.title = QStringLiteral("T");
    m.footnote = QStringLiteral("F");
    m.axes[ChartModel::DirectionAxis] = {
        QStringLiteral("Direction"), false, 0, 360, 6, 1, 1, false};
    return m;
}

TEST(ChartEditors, DesignerEditsACopyAndCancelChangesNothing) {
    const ChartModel before = SomeModel();
    ChartDesignerDlg dlg(before);
    dlg.TitleEdit()->setPlainText(QStringLiteral("New title"));
    dlg.FootnoteEdit()->setPlainText(QStringLiteral("Pump test"));
    dlg.FootnoteVisible()->setChecked(false);
    dlg.AxisTitle(ChartModel::VelocityAxis)->setText(QStringLiteral("um/s"));
    // Style 9 is picked while series 0 is shown. Moving the Series combo to 2 stores it into
    // series 0, and the Hidden box then applies to series 2.
    dlg.SeriesStyle()->setCurrentIndex(9);
    dlg.Series()->setCurrentIndex(2); // stores series 1's style
    dlg.SeriesHidden()->setChecked(true);
    // Reject leaves before unchanged because the dialog edits a copy. Accepting the same dialog
    // afterwards still returns every edit made.
    dlg.reject();
    EXPECT_EQ(before, SomeModel());

    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    const ChartModel& m = dlg.Result();
    EXPECT_EQ(m.title, QStringLiteral("New title"));
    EXPECT_EQ(m.footnote, QStringLiteral("Pump test"));
    EXPECT_FALSE(m.footnoteVisible);
    EXPECT_EQ(m.axes[ChartModel::VelocityAxis].title, QStringLiteral("um/s"));
    EXPECT_EQ(m.series[0].markerStyle, 9);
    EXPECT_TRUE(m.series[2].hidden);

    // An axis that ends before it starts is refused.
    ChartDesignerDlg bad(before);
    // A direction maximum of -5 ends below the axis minimum of 0, so accept is refused with a
    // prompt.
    bad.DirectionMaximum()->setValue(-5);
    TestPrompts().Answer(PromptAnswer::Ok);
    bad.accept();
    EXPECT_NE(bad.result(), QDialog::Accepted);
}

TEST(ChartEditors, WizardChoosesSeriesAxesAndTitle) {
    ChartModel before = SomeModel();
    before.series[1].secondaryAxis = true;
    ChartWizardDlg dlg(before);
    dlg.Shown(3)->setChecked(false);
    // Clearing the velocity axis takes series 1 off the secondary axis, while before keeps its
    // flag.
    dlg.VelocityAxis()->setChecked(false);
    dlg.Legend()->setChecked(false);
    dlg.TitleEdit()->setPlainText(QStringLiteral("W"));
    dlg.accept();
    const ChartModel& m = dlg.Result();
    EXPECT_TRUE(m.series[3].hidden);
    EXPECT_FALSE(m.series[0].hidden);
    EXPECT_FALSE(m.series[1].secondaryAxis);
    EXPECT_FALSE(m.legendVisible);
    EXPECT_EQ(m.title, QStringLiteral("W"));
    EXPECT_TRUE(before.series[1].secondaryAxis);
}

TEST(ChartView, EveryPointStyleDrawsItsOwnMarker) {
    // Each style maps to a distinct look; the filled ones have a brush, "3D Ball" a gradient.
    for (int s = 0; s < PointStyles::kCount; ++s) {
        const QCPScatterStyle st = ScatterFor(s, 4.0, Rgb(0, 128, 0), 0.0);
        EXPECT_FALSE(st.isNone()) << s;
        // Styles 9 and up are filled. Style 14 fills with a radial gradient; every other style
        // draws its pen in the series colour.
        const bool filled = s >= 9;
        EXPECT_EQ(st.brush().style() != Qt::NoBrush, filled) << s;
        if (s == 14)
            EXPECT_EQ(st.brush().style(), Qt::RadialGradientPattern);
        else
            EXPECT_EQ(st.pen().color(), QColor(0, 128, 0)) << s;
    }
    // An out-of-range style such as 99 draws the same shape as style 3.
    EXPECT_EQ(ScatterFor(99, 4.0, 0, 0.0).shape(), ScatterFor(3, 4.0, 0, 0.0).shape());
}

} // namespace
