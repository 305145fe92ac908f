#pragma once

#include "graph/core/ChartModel.h"

#include <QDialog>

#include <array>

class ColorButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The chart's properties editor ("Graph De&signer"): titles, footnote and its visibility,
// axis titles and ranges, each series' style, the backdrop colour and the font. It edits a
// copy of the model: Cancel changes nothing.
class ChartDesignerDlg : public QDialog {
    Q_OBJECT
public:
    ChartDesignerDlg(const ChartModel& model, QWidget* parent = nullptr);
    // The edited model (valid after OK).
    const ChartModel& Result() const { return m_model; }

    QPlainTextEdit* TitleEdit() const { return m_title; }
    QPlainTextEdit* FootnoteEdit() const { return m_footnote; }
    QCheckBox* FootnoteVisible() const { return m_footnoteVisible; }
    QLineEdit* AxisTitle(int axis) const { return m_axisTitles[std::size_t(axis)]; }
    QDoubleSpinBox* DirectionMinimum() const { return m_directionMin; }
    QDoubleSpinBox* DirectionMaximum() const { return m_directionMax; }
    QCheckBox* VelocityAutomatic() const { return m_velocityAuto; }
    QComboBox* Series() const { return m_series; }
    QComboBox* SeriesStyle() const { return m_style; }
    QSpinBox* SeriesSize() const { return m_size; }
    ColorButton* SeriesColor() const { return m_color; }
    QCheckBox* SeriesHidden() const { return m_hidden; }

    void accept() override;

private:
    void StoreSeries();
    void ShowSeries(int index);

    ChartModel m_model;
    int m_current = 0;
    QPlainTextEdit* m_title;
    QPlainTextEdit* m_footnote;
    QCheckBox* m_footnoteVisible;
    std::array<QLineEdit*, 3> m_axisTitles{};
    QDoubleSpinBox* m_directionMin;
    QDoubleSpinBox* m_directionMax;
    QCheckBox* m_velocityAuto;
    QDoubleSpinBox* m_velocityMin;
    QDoubleSpinBox* m_velocityMax;
    QComboBox* m_series;
    QComboBox* m_style;
    QSpinBox* m_size;
    ColorButton* m_color;
    QCheckBox* m_hidden;
    ColorButton* m_backdrop;
};

// The short chart wizard ("Graph &Wizard"): which series are shown, whether velocity has its
// own axis, whether the legend shows, and the title. Cancel changes nothing.
class ChartWizardDlg : public QDialog {
    Q_OBJECT
public:
    ChartWizardDlg(const ChartModel& model, QWidget* parent = nullptr);
    const ChartModel& Result() const { return m_model; }

    QCheckBox* Shown(int series) const { return m_shown[std::size_t(series)]; }
    QCheckBox* VelocityAxis() const { return m_velocityAxis; }
    QCheckBox* Legend() const { return m_legend; }
    QPlainTextEdit* TitleEdit() const { return m_title; }

    void accept() override;

private:
    ChartModel m_model;
    std::array<QCheckBox*, ChartModel::kSeriesCount> m_shown{};
    QCheckBox* m_velocityAxis;
    QCheckBox* m_legend;
    QPlainTextEdit* m_title;
};
