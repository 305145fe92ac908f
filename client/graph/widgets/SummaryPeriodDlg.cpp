/*
 * Edits and stores the summary period. The dialog reads two optional times of day and a skip in
 * minutes, counts with Period::Rows the chart rows the period takes as the user types, and keeps
 * the result only when OK finds both times readable. EditSummaryPeriod reads the stored period
 * from the file beside the chart model, runs the dialog and writes the new one. ShowPeriodBand
 * reads that file again and shades the chart from the first to the last row of the period.
 */
#include "graph/widgets/SummaryPeriodDlg.h"

#include "graph/core/ChartTable.h"
#include "graph/widgets/ChartPane.h"
#include "graph/widgets/ChartView.h"

#include "framework/Logger.h"
#include "framework/Prompts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Three outcomes: an outer nullopt when ParseTime rejects the text, an empty inner value for a
// blank field (no bound), or the time read.
std::optional<std::optional<int>> TimeOf(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::optional<int>();
    const std::optional<int> t = SummaryPeriod::ParseTime(text);
    if (!t)
        return std::nullopt;
    return t;
}

} // namespace

SummaryPeriodDlg::SummaryPeriodDlg(const SummaryPeriod& period, const ChartTable& table,
                                   QWidget* parent)
    : QDialog(parent), m_table(table), m_period(period) {
    setWindowTitle(QStringLiteral("Summary Period"));
    auto* form = new QFormLayout;
    m_from = new QLineEdit(this);
    m_from->setPlaceholderText(QStringLiteral("the first point"));
    m_to = new QLineEdit(this);
    m_to->setPlaceholderText(QStringLiteral("the last point"));
    if (period.from)
        m_from->setText(SummaryPeriod::TimeText(*period.from));
    if (period.to)
        m_to->setText(SummaryPeriod::TimeText(*period.to));
    m_skip = new QSpinBox(this);
    // The skip runs from 0 to 1440 minutes, one day.
    m_skip->setRange(0, 24 * 60);
    m_skip->setSuffix(QStringLiteral(" min"));
    m_skip->setValue(period.skipMinutes);
    m_count = new QLabel(this);
    form->addRow(QStringLiteral("&From:"), m_from);
    form->addRow(QStringLiteral("&To:"), m_to);
    form->addRow(QStringLiteral("&Skip the first:"), m_skip);
    form->addRow(QStringLiteral("Points:"), m_count);
    auto* note = new QLabel(QStringLiteral("Only the points in the period enter the summary; "
                                           "the well keeps every record."),
                            this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A reset-role button does not close the dialog; it only empties the fields.
    QPushButton* whole =
        buttons->addButton(QStringLiteral("&Whole Log"), QDialogButtonBox::ResetRole);
    connect(whole, &QPushButton::clicked, this, &SummaryPeriodDlg::ClearPeriod);
    connect(buttons, &QDialogButtonBox::accepted, this, &SummaryPeriodDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SummaryPeriodDlg::reject);
    for (QLineEdit* edit : {m_from, m_to})
        connect(edit, &QLineEdit::textChanged, this, &SummaryPeriodDlg::UpdateCount);
    connect(m_skip, &QSpinBox::valueChanged, this, &SummaryPeriodDlg::UpdateCount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(340);
    // Called once here so the count shows for the period the dialog opened with.
    UpdateCount();
}

std::optional<SummaryPeriod> SummaryPeriodDlg::Entered() const {
    const auto from = TimeOf(m_from);
    const auto to = TimeOf(m_to);
    // One unreadable field makes the whole entry unreadable, even when the other reads.
    if (!from || !to)
        return std::nullopt;
    SummaryPeriod p;
    p.from = *from;
    p.to = *to;
    p.skipMinutes = m_skip->value();
    return p;
}

void SummaryPeriodDlg::UpdateCount() {
    const std::optional<SummaryPeriod> p = Entered();
    if (!p) {
        m_count->setText(QStringLiteral("(not a time)"));
        return;
    }
    // Shown as "120 of 480": the rows in the period over all rows of the table.
    m_count->setText(
        QStringLiteral("%1 of %2").arg(Period::Rows(m_table, *p).size()).arg(m_table.RowCount()));
}

void SummaryPeriodDlg::ClearPeriod() {
    m_from->clear();
    m_to->clear();
    // Clearing the edits and resetting the spin box fire their change signals where the values
    // change, so the count follows.
    m_skip->setValue(0);
}

void SummaryPeriodDlg::accept() {
    const std::optional<SummaryPeriod> p = Entered();
    if (!p) {
        ShowMessage(kBadTime, PromptIcon::Warning);
        // If the start reads, the end is the bad field; otherwise the start is taken, even when
        // both are bad.
        QLineEdit* bad = TimeOf(m_from) ? m_to : m_from;
        bad->setFocus();
        bad->selectAll();
        return;
    }
    // m_period changes only here, so after Cancel Period() returns the period the dialog was
    // given.
    m_period = *p;
    QDialog::accept();
}

void EditSummaryPeriod(IChartPane& form, QWidget* parent) {
    const QString path = Period::FileFor(form.ModelFileName());
    // After a failed read the dialog still opens, with whatever value Read returned.
    const ResultWith<SummaryPeriod> stored = Period::Read(path);
    // A damaged period file is replaced by whatever the user sets now.
    if (!stored.result.ok)
        LogReport("SummaryPeriod", CLogger::Warn, stored.result.message);
    SummaryPeriodDlg dialog(stored.value, form.Model().table, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A failed write is shown and the band is left as it was.
    if (const Result written = Period::Write(path, dialog.Period()); !written.ok) {
        ShowError(written.message);
        return;
    }
    ShowPeriodBand(form);
}

void ShowPeriodBand(IChartPane& form) {
    ChartView* view = form.Chart();
    // No chart, or a model without a file name, leaves the band untouched.
    if (!view || form.ModelFileName().isEmpty())
        return;
    const ResultWith<SummaryPeriod> period = Period::Read(Period::FileFor(form.ModelFileName()));
    // An unreadable file or a period that is not set clears the band with 0, 0.
    if (!period.result.ok || !period.value.IsSet()) {
        view->SetPeriodBand(0, 0);
        return;
    }
    const std::vector<int> rows = Period::Rows(form.Model().table, period.value);
    // The band runs from the first row Period::Rows returns to the last; a period with no rows
    // clears it.
    if (rows.empty())
        view->SetPeriodBand(0, 0);
    else
        view->SetPeriodBand(rows.front(), rows.back());
}
