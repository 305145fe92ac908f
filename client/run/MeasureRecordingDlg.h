#pragma once

#include "run/RecordingMeasure.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress of "Measure Recording...": frames done of all, the time left as far as it can
// be told, and Cancel, which ends the run after the pair in progress (the well keeps what was
// logged until then). Closing the window cancels too.
class MeasureRecordingDlg : public QDialog {
    Q_OBJECT
public:
    MeasureRecordingDlg(const QString& recording, const QString& well, QWidget* parent = nullptr);

    // Shows the dialog (modal to the application) and measures; hides it when done.
    RecordingMeasure::Outcome Run(RecordingMeasure& measure, const TrackingParameters& parameters);

    // "Frame 120 of 900", with "about 1 min 20 s left" once enough frames have passed to
    // tell (the time so far, scaled to the frames left).
    static QString ProgressText(std::size_t done, std::size_t total, qint64 elapsedMs);

    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* StatusLabel() const { return m_status; }

protected:
    void reject() override;

private:
    void Show(std::size_t done, std::size_t total);

    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QElapsedTimer m_clock;
    RecordingMeasure* m_measure = nullptr;
};
