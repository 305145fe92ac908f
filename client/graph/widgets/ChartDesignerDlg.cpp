/*
 * Two dialogs that edit their own copy of a chart model. The designer covers texts, axis ranges,
 * the backdrop and each series' marker; the wizard covers which series show, the velocity axis,
 * the legend and the title. Widgets are filled from the copy when built, and the copy changes only
 * in accept. The designer shows one series at a time, and switching series first stores the shown
 * widgets into the series being left.
 */
#include "graph/widgets/ChartDesignerDlg.h"

#include "graph/core/PointStyles.h"
#include "graph/widgets/ColorButton.h"

#include "framework/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox* RangeBox(double value, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    // The range is set before the value, because a QDoubleSpinBox starts at 0 to 99.99 and would
    // clamp axis values such as -10 or 360.
    box->setRange(-1.0e9, 1.0e9);
    box->setDecimals(2);
    box->setValue(value);
    return box;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // The buttons call the dialog's virtual accept and reject, so each dialog's own accept runs
    // and may refuse to close.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QStringList SeriesNames(const ChartTable& t) {
    QStringList names = {QStringLiteral("Direction"), QStringLiteral("Velocity"),
                         QStringLiteral("Markers"), QStringLiteral("Particle Count")};
    for (int c = 1; c <= t.ColumnCount(); ++c)
        if (!t.ColumnLabel(c).isEmpty())
            names[c - 1] = t.ColumnLabel(c);
    return names;
}

} // namespace

ChartDesignerDlg::ChartDesignerDlg(const ChartModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_title(new QPlainTextEdit(model.title, this)),
      m_footnote(new QPlainTextEdit(model.footnote, this)),
      m_footnoteVisible(new QCheckBox(QStringLiteral("Show footnote"), this)),
      m_directionMin(RangeBox(model.axes[ChartModel::DirectionAxis].minimum, this)),
      m_directionMax(RangeBox(model.axes[ChartModel::DirectionAxis].maximum, this)),
      m_velocityAuto(new QCheckBox(QStringLiteral("Automatic"), this)),
      m_velocityMin(RangeBox(model.axes[ChartModel::VelocityAxis].minimum, this)),
      m_velocityMax(RangeBox(model.axes[ChartModel::VelocityAxis].maximum, this)),
      m_series(new QComboBox(this)), m_style(new QComboBox(this)), m_size(new QSpinBox(this)),
      m_color(new ColorButton(0, this)), m_hidden(new QCheckBox(QStringLiteral("Hidden"), this)),
      m_backdrop(new ColorButton(model.backdrop, this)) {
    setWindowTitle(QStringLiteral("Chart Properties"));
    m_footnoteVisible->setChecked(model.footnoteVisible);
    m_velocityAuto->setChecked(model.axes[ChartModel::VelocityAxis].automatic);
    m_series->addItems(SeriesNames(model.table));
    m_style->addItems(PointStyles::Names());
    m_size->setRange(1, 100);

    auto* texts = new QFormLayout;
    texts->addRow(QStringLiteral("Title"), m_title);
    texts->addRow(QStringLiteral("Footnote"), m_footnote);
    texts->addRow(QString(), m_footnoteVisible);
    const char* axisNames[] = {"Time axis title", "Direction axis title", "Velocity axis title"};
    for (int a = 0; a < 3; ++a) {
        m_axisTitles[std::size_t(a)] = new QLineEdit(model.axes[std::size_t(a)].title, this);
        texts->addRow(QString::fromLatin1(axisNames[a]), m_axisTitles[std::size_t(a)]);
    }
    texts->addRow(QStringLiteral("Direction from"), m_directionMin);
    texts->addRow(QStringLiteral("Direction to"), m_directionMax);
    texts->addRow(QStringLiteral("Velocity scale"), m_velocityAuto);
    texts->addRow(QStringLiteral("Velocity from"), m_velocityMin);
    texts->addRow(QStringLiteral("Velocity to"), m_velocityMax);
    texts->addRow(QStringLiteral("Backdrop"), m_backdrop);

    auto* seriesBox = new QGroupBox(QStringLiteral("Series"), this);
    auto* seriesForm = new QFormLayout(seriesBox);
    seriesForm->addRow(QStringLiteral("Series"), m_series);
    seriesForm->addRow(QStringLiteral("Point style"), m_style);
    seriesForm->addRow(QStringLiteral("Size"), m_size);
    seriesForm->addRow(QStringLiteral("Color"), m_color);
    seriesForm->addRow(QString(), m_hidden);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addWidget(seriesBox);
    layout->addWidget(OkCancel(this));
    // Matches the combo box, which addItems left at index 0, and gives m_color the series' colour
    // in place of its initial 0.
    ShowSeries(0);
    connect(m_series, &QComboBox::currentIndexChanged, this, [this](int index) {
        // StoreSeries runs first, while m_current still names the series being left; only then
        // does ShowSeries move m_current to the new index.
        StoreSeries();
        ShowSeries(index);
    });
}

void ChartDesignerDlg::ShowSeries(int index) {
    m_current = index;
    const ChartSeries& s = m_model.series[std::size_t(index)];
    m_style->setCurrentIndex(PointStyles::Valid(s.markerStyle));
    // The spin box range 1..100 clamps a stored size outside it, and the clamped value is written
    // back once this series is stored.
    m_size->setValue(int(s.markerSize));
    m_color->SetColor(s.markerColor);
    m_hidden->setChecked(s.hidden);
}

void ChartDesignerDlg::StoreSeries() {
    ChartSeries& s = m_model.series[std::size_t(m_current)];
    s.markerStyle = m_style->currentIndex();
    s.markerSize = m_size->value();
    // One colour button sets the marker, fill and line colours alike, so a series with a different
    // fill or line colour loses it once stored.
    s.markerColor = s.fillColor = s.lineColor = m_color->Color();
    s.hidden = m_hidden->isChecked();
}

void ChartDesignerDlg::accept() {
    // !(max > min) also refuses equal ends; the velocity range is checked only when it is not
    // automatic.
    if (!(m_directionMax->value() > m_directionMin->value()) ||
        (!m_velocityAuto->isChecked() && !(m_velocityMax->value() > m_velocityMin->value()))) {
        ShowMessage(QStringLiteral("The end of an axis must lie above its start."),
                    PromptIcon::Warning);
        // Returning without QDialog::accept keeps the dialog open and the model copy untouched.
        return;
    }
    // Stores the series on screen, since the combo handler stores only on a switch.
    StoreSeries();
    m_model.title = m_title->toPlainText();
    m_model.footnote = m_footnote->toPlainText();
    m_model.footnoteVisible = m_footnoteVisible->isChecked();
    for (int a = 0; a < 3; ++a)
        m_model.axes[std::size_t(a)].title = m_axisTitles[std::size_t(a)]->text();
    ChartAxis& direction = m_model.axes[ChartModel::DirectionAxis];
    // The direction axis is always fixed by its two values, while the velocity values are kept
    // even when the scale is automatic.
    direction.automatic = false;
    direction.minimum = m_directionMin->value();
    direction.maximum = m_directionMax->value();
    ChartAxis& velocity = m_model.axes[ChartModel::VelocityAxis];
    velocity.automatic = m_velocityAuto->isChecked();
    velocity.minimum = m_velocityMin->value();
    velocity.maximum = m_velocityMax->value();
    m_model.backdrop = m_backdrop->Color();
    QDialog::accept();
}

ChartWizardDlg::ChartWizardDlg(const ChartModel& model, QWidget* parent)
    : QDialog(parent), m_model(model),
      m_velocityAxis(new QCheckBox(QStringLiteral("Velocity on its own axis"), this)),
      m_legend(new QCheckBox(QStringLiteral("Show the legend"), this)),
      m_title(new QPlainTextEdit(model.title, this)) {
    setWindowTitle(QStringLiteral("Chart Wizard"));
    auto* layout = new QVBoxLayout(this);
    auto* seriesBox = new QGroupBox(QStringLiteral("Series shown"), this);
    auto* seriesLayout = new QVBoxLayout(seriesBox);
    const QStringList names = SeriesNames(model.table);
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        m_shown[std::size_t(s)] = new QCheckBox(names[s], seriesBox);
        // A box is checked when its series is not hidden.
        m_shown[std::size_t(s)]->setChecked(!model.series[std::size_t(s)].hidden);
        seriesLayout->addWidget(m_shown[std::size_t(s)]);
    }
    // Series 1 is the velocity series in SeriesNames' order.
    m_velocityAxis->setChecked(model.series[1].secondaryAxis);
    m_legend->setChecked(model.legendVisible);
    layout->addWidget(seriesBox);
    layout->addWidget(m_velocityAxis);
    layout->addWidget(m_legend);
    layout->addWidget(m_title);
    layout->addWidget(OkCancel(this));
}

void ChartWizardDlg::accept() {
    for (int s = 0; s < ChartModel::kSeriesCount; ++s)
        m_model.series[std::size_t(s)].hidden = !m_shown[std::size_t(s)]->isChecked();
    m_model.series[1].secondaryAxis = m_velocityAxis->isChecked();
    m_model.legendVisible = m_legend->isChecked();
    m_model.title = m_title->toPlainText();
    QDialog::accept();
}
