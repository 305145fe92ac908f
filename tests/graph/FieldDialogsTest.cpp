/*
 * Tests the two summary dialogs, units and period, by driving each one from inside the call that
 * opens it. DriveModal takes a callback that inspects and edits the open dialog and then accepts
 * or rejects it; the test then checks what was stored in the profile or shown on the chart.
 * TestPrompts queues answers for the message boxes a refusal opens and records their texts. The
 * period test writes a well file, loads it into a Pane, and sets a period through the dialog. It
 * then compares the printed summary with the command-line program's JSON output and clears the
 * period again.
 */
#include "ModalDriver.h"
#include "PaneFixture.h"
#include "ProgramRun.h"
#include "ScriptedPrompts.h"

#include "framework/CommandIds.h"
#include "framework/Profile.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/GraphOutput.h"
#include "graph/widgets/SummaryPeriodDlg.h"
#include "graph/widgets/SummaryUnitsDlg.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

TEST(SummaryUnitsDlg, ShowsTheStoredUnitsAndStoresTheChoiceOnOk) {
    VelocityUnits stored;
    stored.metric = true;
    stored.ownFactor = 2.5;
    // The units are written to the profile before the dialog opens, so EditSummaryUnits starts
    // from them and the callback can check the metric entry and the 2.5 factor.
    stored.Store();
    // The callback acts on the dialog that EditSummaryUnits opens below. It picks units index 0
    // and types a factor with a comma.
    auto driver = DriveModal<SummaryUnitsDlg>([](SummaryUnitsDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Summary Units");
        EXPECT_EQ(dlg->UnitsBox()->currentText(), "metric (m/day)");
        EXPECT_EQ(dlg->FactorEdit()->text(), "2.5");
        dlg->UnitsBox()->setCurrentIndex(0);
        dlg->FactorEdit()->setText("3,5");
        dlg->accept();
    });
    EditSummaryUnits(nullptr);
    // Units index 0 is stored as "US", and the comma factor "3,5" is stored as "3.5" and loads
    // back as 3.5.
    EXPECT_EQ(Profile::GetString("Summary", "Units"), "US");
    EXPECT_EQ(Profile::GetString("Summary", "Factor"), "3.5");
    EXPECT_EQ(VelocityUnits::Load().ownFactor, 3.5);
}

TEST(SummaryUnitsDlg, RefusesAFactorItCannotUseAndCancelStoresNothing) {
    SummaryUnitsDlg dlg(VelocityUnits{});
    // Each of the four texts is refused with kBadFactor, so the message count reaches 4.
    for (const char* bad : {"1", "0.5", "abc", "1000"}) {
        dlg.FactorEdit()->setText(bad);
        // A refusal shows a prompt, so an answer is queued before every accept. Ok only closes the
        // prompt, and the dialog does not end Accepted.
        TestPrompts().Answer(PromptAnswer::Ok);
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << bad;
    }
    EXPECT_EQ(TestPrompts().Messages().count(SummaryUnitsDlg::kBadFactor), 4);
    dlg.FactorEdit()->clear(); // empty: no factor of one's own
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // An empty factor is accepted and gives units equal to a default VelocityUnits.
    EXPECT_EQ(dlg.Units(), VelocityUnits{});

    // Cancel after changing the units box must leave the Units key unwritten, which the "unset"
    // default proves.
    auto driver = DriveModal<SummaryUnitsDlg>([](SummaryUnitsDlg* d) {
        d->UnitsBox()->setCurrentIndex(1);
        d->reject();
    });
    EditSummaryUnits(nullptr);
    EXPECT_EQ(Profile::GetString("Summary", "Units", "unset"), "unset");
}

// The period set in the window's dialog changes the summary the window prints exactly as
// ostrane-cli summary gives it, shades its rows on the graph, and leaves the well alone.
TEST(SummaryPeriodDlg, WindowAndCommandLineSummariseTheSamePeriod) {
    // The first three points have velocity 200 and direction 300, 250 and 200. Later points use
    // 90+i and 20+i, for example i=4 gives direction 94 and velocity 24. Every point has 8
    // particles.
    std::vector<Sample> samples;
    for (int i = 0; i < 12; ++i)
        samples.push_back({i < 3 ? 300.0 - 50 * i : 90.0 + i, i < 3 ? 200.0 : 20.0 + i, 8});
    const QString path = WellWith(samples);
    // The well's bytes are read before the pane opens, to prove later that setting and clearing a
    // period writes nothing into the well.
    const QByteArray wellBefore = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Pane pane(path);
    pane.FinishLoad();
    // The labels of rows 4 and 10 become the From and To texts. Counting both ends gives 10-4+1 =
    // 7 points, hence "7 of 12".
    const QString first = pane.Table().RowLabel(4);
    const QString last = pane.Table().RowLabel(10);
    auto driver = DriveModal<SummaryPeriodDlg>([&](SummaryPeriodDlg* dlg) {
        EXPECT_EQ(dlg->CountLabel()->text(), "12 of 12");
        // No minutes are skipped at the start, so the count covers both end rows.
        dlg->SkipBox()->setValue(0);
        dlg->FromEdit()->setText(first);
        dlg->ToEdit()->setText(last);
        EXPECT_EQ(dlg->CountLabel()->text(), "7 of 12");
        dlg->accept();
    });
    pane.doc.UpdateAllViews(
        nullptr, Hint::Command(Cmd::SummaryPeriod)); // as the document relays the command
    // PeriodBand reports the first and last rows of the period, the same rows 4 and 10 typed
    // above.
    EXPECT_EQ(pane.form->Chart()->PeriodBand(), (std::pair{4, 10}));

    const PrintContent content = GraphOutput::ContentFor(*pane.form, PrintChoice::Summary);
    EXPECT_EQ(content.figures.pointCount, 7);
    EXPECT_EQ(content.figures.period, first + " - " + last + " (7 of 12 points)");
    // The table keeps all 12 rows; the period narrows only the summary.
    EXPECT_EQ(pane.Table().RowCount(), 12);

    // The command-line summary of the same path must also report 7 points. The period set in the
    // window therefore lives where that run finds it, in the file Period::FileFor names, which is
    // gone after clearing.
    const ProgramRun run = RunProgram(OSTRANE_CLI, {"summary", path, "--json"});
    ASSERT_TRUE(ExitedWith(run, 0)) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(json["points"].toInt(), 7);
    EXPECT_EQ(json["period"].toString(), content.figures.period);
    // The doubles are compared exactly, so both sides must compute these figures the same way.
    EXPECT_EQ(json["velocity"].toObject()["average"].toDouble(), content.figures.velocity.average);
    EXPECT_EQ(json["direction"].toObject()["median"].toDouble(), content.figures.direction.median);
    EXPECT_EQ(json["vectorAzimuth"].toDouble(), content.figures.vectorAzimuth);
    EXPECT_EQ(json["vectorVelocity"].toDouble(), content.figures.vectorVelocity);

    // Nothing of the well changed; the whole log is one button away.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), wellBefore);
    // ClearPeriod alone brings the count back to all 12 points before accepting.
    auto clear = DriveModal<SummaryPeriodDlg>([](SummaryPeriodDlg* dlg) {
        dlg->ClearPeriod();
        EXPECT_EQ(dlg->CountLabel()->text(), "12 of 12");
        dlg->accept();
    });
    pane.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::SummaryPeriod));
    // After clearing, PeriodBand gives {0, 0} and the printed summary has no period text.
    EXPECT_EQ(pane.form->Chart()->PeriodBand(), (std::pair{0, 0}));
    EXPECT_FALSE(QFile::exists(Period::FileFor(path)));
    EXPECT_TRUE(GraphOutput::ContentFor(*pane.form, PrintChoice::Summary).figures.period.isEmpty());
}

// Minute 61 cannot be read, so the count label shows "(not a time)" at once. The refused accept
// leaves kBadTime as the only message.
TEST(SummaryPeriodDlg, RefusesATimeItCannotRead) {
    ChartTable table;
    SummaryPeriodDlg dlg(SummaryPeriod(), table);
    dlg.FromEdit()->setText("10:61");
    EXPECT_EQ(dlg.CountLabel()->text(), "(not a time)");
    TestPrompts().Answer(PromptAnswer::Ok);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(TestPrompts().Messages(), QStringList{SummaryPeriodDlg::kBadTime});
}

} // namespace
