#pragma once

#include "graph/core/SummaryPeriod.h"

#include <QDialog>

class IChartPane;
class ChartTable;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Summary Period": the part of the log the summary is made of, as a start and an end time of
// day and a number of minutes after the first point to leave out. It shows how many of the
// chart's points the period holds as the user types. OK refuses a time it cannot read, with
// a message, and stays open.
class SummaryPeriodDlg : public QDialog {
    Q_OBJECT
public:
    SummaryPeriodDlg(const SummaryPeriod& period, const ChartTable& table,
                     QWidget* parent = nullptr);

    SummaryPeriod Period() const { return m_period; }

    QLineEdit* FromEdit() const { return m_from; }
    QLineEdit* ToEdit() const { return m_to; }
    QSpinBox* SkipBox() const { return m_skip; }
    QLabel* CountLabel() const { return m_count; }
    // Empties every field: the whole log counts.
    void ClearPeriod();

    void accept() override;

    static inline const QString kBadTime =
        QStringLiteral("Please enter a time of day as HH:MM or HH:MM:SS, or leave it empty.");

private:
    // The period the fields hold; nothing while a time cannot be read.
    std::optional<SummaryPeriod> Entered() const;
    void UpdateCount();

    const ChartTable& m_table;
    SummaryPeriod m_period;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QSpinBox* m_skip = nullptr;
    QLabel* m_count = nullptr;
};

// The "Summary Period..." command of a graph pane: runs the dialog with the well's stored
// period and stores the new one beside the chart model file (a failure is shown).
void EditSummaryPeriod(IChartPane& form, QWidget* parent);

// Shades the pane's rows in the well's stored period (none without one).
void ShowPeriodBand(IChartPane& form);
