/*
 * Drives the well configuration dialog and the data editing dialog through their child widgets,
 * found by object name, while ScriptedPrompts answers and records every message box. CWellCnfgDlg
 * validates its fields on accept, stays open on the first field it refuses, and leaves Values
 * unchanged. CEditDataDlg empties the CDataLoader it is given when it is built and lists the
 * points in its model. On an accepted close it puts the remaining rows back into that loader in
 * their order; a refused or cancelled close leaves the loader empty.
 */
#include "DocTestUtil.h"
#include "ScriptedPrompts.h"

#include "document/DataLoader.h"
#include "document/EditDataDlg.h"
#include "document/WellCnfgDlg.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <limits>

using namespace doctest;

namespace {
QLineEdit* Field(QWidget& dialog, const char* name) {
    // Looks the edit up by object name. A missing name records a failure and returns null.
    auto* edit = dialog.findChild<QLineEdit*>(name);
    EXPECT_NE(edit, nullptr) << name;
    return edit;
}

void Click(QWidget& dialog, const char* name) {
    // ASSERT in a void helper returns from the helper only, not from the calling test.
    auto* button = dialog.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

void SelectRows(CEditDataDlg& dialog, std::initializer_list<int> rows) {
    QItemSelectionModel* sel = dialog.List()->selectionModel();
    // The selection is cleared first so the rows of an earlier call do not stay selected.
    sel->clearSelection();
    for (int r : rows) {
        const QModelIndex index = dialog.Model()->index(r, 0);
        // Each row becomes the current index in turn, so after the loop the last listed row is
        // current, and the edit fields show that row.
        sel->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}
} // namespace

TEST(WellCnfgDlg, ShowsTheValuesAndReturnsTheEditedOnes) {
    CWellCnfgDlg dialog(SampleWell());
    EXPECT_EQ(dialog.windowTitle(), "Well Configuration");
    EXPECT_EQ(Field(dialog, "wellName")->text(), "MW-7");
    // The sample well's declination is shown as "-10", without decimals.
    EXPECT_EQ(Field(dialog, "declination")->text(), "-10");
    Field(dialog, "depth")->setText("100 m");
    Field(dialog, "declination")->setText("12.25");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    WellHeader expected = SampleWell();
    expected.depth = "100 m";
    expected.declination = 12.25;
    // Values returns the sample well with only the two edited fields changed.
    EXPECT_EQ(dialog.Values(), expected);
}

// The dialog stays open on the first field it refuses, checking date, name, depth, then the
// declination.
TEST(WellCnfgDlg, RefusesBadFieldsAndStaysOpen) {
    const QString tooLong(65, 'x');
    const struct {
        const char* field;
        QString text;
        const char* message;
    } cases[] = {
        {"date", tooLong, "Please enter no more than 64 characters."},
        {"wellName", tooLong, "Please enter no more than 64 characters."},
        {"depth", tooLong, "Please enter no more than 64 characters."},
        {"declination", "west", "Please enter a number."},
        {"declination", "360.5", "Magnetic Declination Must Be Between -360 and 360"},
        {"declination", "-361", "Magnetic Declination Must Be Between -360 and 360"},
    };
    // Message boxes are answered at once. Clear in each case leaves only that case's message to
    // compare.
    TestPrompts().AcceptAllOkMessages();
    for (const auto& c : cases) {
        TestPrompts().Clear();
        CWellCnfgDlg dialog(SampleWell());
        Field(dialog, c.field)->setText(c.text);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field;
        EXPECT_EQ(TestPrompts().Messages(), QStringList{c.message}) << c.field;
        // A refused accept leaves Values at the values the dialog was given.
        EXPECT_EQ(dialog.Values(), SampleWell()); // nothing taken
    }
    // Exactly 64 characters and -360 are accepted, so both limits are inclusive.
    CWellCnfgDlg edge(SampleWell());
    Field(edge, "wellName")->setText(QString(64, 'n'));
    Field(edge, "declination")->setText("-360");
    edge.accept();
    EXPECT_EQ(edge.result(), QDialog::Accepted);
}

namespace {
struct EditFixture : ::testing::Test {
    CDataLoader queue;
    // Six points are queued in SetUp before each test, and the dialog under test takes them.
    std::vector<CDataPoint> pts = Points(6);
    void SetUp() override {
        for (const CDataPoint& p : pts)
            queue.Add(p);
    }
    std::vector<CDataPoint> Drain() {
        // Drain empties the queue into a vector, keeping the order in which the points come out.
        std::vector<CDataPoint> out;
        while (auto p = queue.RemoveHead())
            out.push_back(*p);
        return out;
    }
};
} // namespace

TEST_F(EditFixture, ListsEveryPointWithItsTexts) {
    CEditDataDlg dialog(queue);
    EXPECT_EQ(dialog.windowTitle(), "Edit Data");
    // Building the dialog moved every point out of the loader into its model.
    EXPECT_EQ(queue.GetCount(), 0); // the dialog took them all
    ASSERT_EQ(dialog.Model()->rowCount(), 6);
    const QAbstractItemModel* m = dialog.Model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Time");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Count");
    // 1490191543 is 2017-03-22 14:05:43 UTC, and the test runs in UTC.
    EXPECT_EQ(m->data(m->index(1, 0), Qt::DisplayRole).toString(), "14:05:43");
    // Direction and velocity are shown with two decimals; the count is shown as an integer.
    EXPECT_EQ(m->data(m->index(1, 1), Qt::DisplayRole).toString(), "1.00");
    EXPECT_EQ(m->data(m->index(1, 2), Qt::DisplayRole).toString(), "101.00");
    EXPECT_EQ(m->data(m->index(1, 3), Qt::DisplayRole).toString(), "6");
    // The first column, the time, is 80 pixels wide.
    EXPECT_EQ(dialog.List()->columnWidth(0), 80);

    SelectRows(dialog, {4});
    // Selecting row 4 fills the edit fields with that point's values, without decimals.
    EXPECT_EQ(Field(dialog, "direction")->text(), "4");
    EXPECT_EQ(Field(dialog, "velocity")->text(), "104");
    EXPECT_EQ(Field(dialog, "count")->text(), "9");
    // The time field shows the same text as the row's time cell.
    EXPECT_EQ(Field(dialog, "time")->text(), m->data(m->index(4, 0)).toString());
}

TEST_F(EditFixture, DeletesSelectedRowsAndOkReturnsTheRestInOrder) {
    TestPrompts().AcceptAllOkMessages();
    CEditDataDlg dialog(queue);
    Click(dialog, "delete");
    // Delete with nothing selected shows this message and removes nothing.
    EXPECT_EQ(TestPrompts().Messages(), QStringList{"No Items Have Been Selected !"});

    SelectRows(dialog, {1, 2, 3});
    Click(dialog, "update");
    // Update needs exactly one selected row; with three selected it shows this message.
    EXPECT_EQ(TestPrompts().Messages().last(), "More Than 1 Item Is Selected !");
    Click(dialog, "delete");
    // Deleting rows 1 to 3 leaves the points that were rows 0, 4 and 5.
    EXPECT_EQ(dialog.Model()->rowCount(), 3);

    SelectRows(dialog, {0});
    Field(dialog, "direction")->setText("123");
    const int shown = int(TestPrompts().Messages().size());
    Click(dialog, "update"); // one row: nothing happens, the row keeps its values
    Click(dialog, "add");
    EXPECT_EQ(TestPrompts().Messages().size(), shown);
    // The typed 123 did not reach the model, because neither update nor add showed a message or
    // changed a row.
    EXPECT_EQ(dialog.Model()->Point(0).direction, 0.0);

    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The accepted close put the three remaining points back into the queue, in their listed
    // order.
    const std::vector<CDataPoint> rest = Drain();
    ASSERT_EQ(rest.size(), 3u);
    // Whole records come back, also the fields the list does not show.
    EXPECT_TRUE(rest[0].SameRecord(pts[0]));
    EXPECT_TRUE(rest[1].SameRecord(pts[4]));
    EXPECT_TRUE(rest[2].SameRecord(pts[5]));
}

TEST_F(EditFixture, OkChecksTheEditFields) {
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {{"direction", "360.5", "Please enter a number between 0 and 360."},
                 {"direction", "", "Please enter a number between 0 and 360."},
                 {"direction", "nan", "Please enter a number between 0 and 360."},
                 {"velocity", "inf", "Please enter a number between 0 and 99999.99."},
                 {"velocity", "-1", "Please enter a number between 0 and 99999.99."},
                 {"velocity", "100000", "Please enter a number between 0 and 99999.99."},
                 {"count", "-3", "Please enter a positive integer."},
                 {"count", "x", "Please enter a positive integer."}};
    TestPrompts().AcceptAllOkMessages();
    CEditDataDlg dialog(queue);
    for (const auto& c : cases) {
        TestPrompts().Clear();
        // Each case resets all three fields to valid boundary values (0, 99999.99 and 0), so only
        // the case's own field is wrong.
        Field(dialog, "direction")->setText("0");
        Field(dialog, "velocity")->setText("99999.99");
        Field(dialog, "count")->setText("0");
        Field(dialog, c.field)->setText(c.text);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field << " " << c.text;
        EXPECT_EQ(TestPrompts().Messages(), QStringList{c.message}) << c.text;
        // A refused accept puts nothing back into the queue.
        EXPECT_EQ(queue.GetCount(), 0);
    }
    // Six refusals in a row leave every listed point in place.
    EXPECT_EQ(dialog.Model()->rowCount(), 6); // the rows are still there
}

// Rows that would lock the well once written back (a direction outside 0..360, a number that
// is not finite) are refused until they are deleted.
TEST_F(EditFixture, OkRefusesRowsThatAreNoAngleUntilTheyAreDeleted) {
    CDataLoader bad;
    std::vector<CDataPoint> rows = Points(4);
    // Row 1 has a direction outside 0..360 and row 3 a velocity that is not a number. Rows 0 and 2
    // are sound.
    rows[1].direction = 400;
    rows[3].velocity = std::numeric_limits<double>::quiet_NaN();
    for (const CDataPoint& p : rows)
        bad.Add(p);
    TestPrompts().AcceptAllOkMessages();
    CEditDataDlg dialog(bad);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    // The message counts the bad rows and names the first one by its time cell, taken from
    // CellText for row 1.
    EXPECT_TRUE(TestPrompts().Messages()[0].startsWith(
        "2 rows hold a direction outside 0 to 360 or a number that is not finite (the first at " +
        DataPointModel::CellText(rows[1], 0) + ")"))
        << TestPrompts().Messages()[0].toStdString();
    // While it is refused, nothing is written back to the loader and all four rows stay listed.
    EXPECT_EQ(bad.GetCount(), 0);
    EXPECT_EQ(dialog.Model()->rowCount(), 4);

    SelectRows(dialog, {1, 3});
    Click(dialog, "delete");
    // With both bad rows deleted, the accept succeeds and returns rows 0 and 2 in order.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(bad.GetCount(), 2);
    EXPECT_TRUE(bad.RemoveHead()->SameRecord(rows[0]));
    EXPECT_TRUE(bad.RemoveHead()->SameRecord(rows[2]));
}

TEST_F(EditFixture, CancelLeavesTheQueueEmpty) {
    CEditDataDlg dialog(queue);
    SelectRows(dialog, {0});
    Click(dialog, "delete");
    // A cancelled close puts nothing back, and the dialog's own rows are cleared as well.
    dialog.reject();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(dialog.Model()->rowCount(), 0);
}
