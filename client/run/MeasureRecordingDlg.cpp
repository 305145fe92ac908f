/*
 * Shows a modal progress window while a RecordingMeasure runs. Run starts the clock, shows the
 * window and drives measure.Run with a callback that updates the bar and status through Show and
 * ProgressText. reject turns Cancel, and closing the window, into a request to the running
 * measure. It closes the dialog normally only when no run is in hand.
 */
#include "run/MeasureRecordingDlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Below this many frames, or this much time, an estimate would mostly be the start's noise.
constexpr std::size_t kFramesBeforeEstimate = 10;
constexpr qint64 kMsBeforeEstimate = 1000;

// Formats whole seconds coarsely: 45 gives "45 s", 125 gives "2 min 5 s", and 3725 gives "1 h 2
// min", because seconds are dropped above an hour.
QString Duration(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}
} // namespace

MeasureRecordingDlg::MeasureRecordingDlg(const QString& recording, const QString& well,
                                         QWidget* parent)
    : QDialog(parent), m_status(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("MeasureRecordingDlg"));
    setWindowTitle(QStringLiteral("Measure Recording"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* what =
        new QLabel(QStringLiteral("Measuring %1\ninto %2")
                       .arg(QDir::toNativeSeparators(recording), QDir::toNativeSeparators(well)),
                   this);
    what->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(what);
    // A range of 0 to 1 with value 0 shows an empty bar until the first progress report switches
    // it to per mille.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(360);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    connect(m_cancel, &QPushButton::clicked, this, &MeasureRecordingDlg::reject);
    layout->addWidget(buttons);
    m_status->setText(QStringLiteral("Starting..."));
}

QString MeasureRecordingDlg::ProgressText(std::size_t done, std::size_t total, qint64 elapsedMs) {
    QString text = QStringLiteral("Frame %1 of %2").arg(done).arg(total);
    // No estimate is given when the run is finished or still too young. Example: 120 of 900 after
    // 12000 ms is 100 ms per frame; 780 frames are left, which rounds to 78 s and shows as "about
    // 1 min 18 s left".
    if (done >= total || done < kFramesBeforeEstimate || elapsedMs < kMsBeforeEstimate)
        return text;
    const double perFrame = double(elapsedMs) / double(done);
    const auto left = qint64(perFrame * double(total - done) / 1000.0 + 0.5);
    return text + QStringLiteral(", about %1 left").arg(Duration(left));
}

void MeasureRecordingDlg::Show(std::size_t done, std::size_t total) {
    // The bar counts in per mille: a frame count may exceed what an int holds.
    if (m_bar->maximum() != 1000)
        m_bar->setRange(0, 1000);
    // With a total of 0 the bar shows full rather than dividing by zero.
    m_bar->setValue(total ? int(done * 1000 / total) : 1000);
    m_status->setText(ProgressText(done, total, m_clock.elapsed()));
}

RecordingMeasure::Outcome MeasureRecordingDlg::Run(RecordingMeasure& measure,
                                                   const TrackingParameters& parameters) {
    m_measure = &measure;
    m_clock.start();
    show();
    const RecordingMeasure::Outcome outcome =
        measure.Run(parameters, [this](std::size_t done, std::size_t total) { Show(done, total); });
    m_measure = nullptr;
    hide();
    return outcome;
}

void MeasureRecordingDlg::reject() {
    // While a run is in hand, the button is disabled so Cancel is requested only once, and the
    // window stays open until the run ends.
    if (m_measure) {
        m_cancel->setEnabled(false);
        m_status->setText(QStringLiteral("Cancelling after the pair in progress..."));
        m_measure->Cancel();
        return; // Run hides the dialog when the run has ended
    }
    QDialog::reject();
}
