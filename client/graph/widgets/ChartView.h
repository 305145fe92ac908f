#pragma once

#include "graph/core/ChartModel.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class QCustomPlot;
class QCPScatterStyle;
class QCPGraph;
class QCPItemRect;
class QCPPainter;
class QCPItemText;
class QCPTextElement;
class QPainter;
class QAction;
class QKeyEvent;

// The time of each row on a time axis, in seconds from the first row's midnight, in row order.
// A row that knows the time of its point (ChartTable::RowTime) stands as far after the row
// before as that time says, when that row knew its time too: gaps of days and months are
// drawn to scale. Otherwise the row's label says it ("HH:MM:SS", the point's local time of
// day): a label that goes back by more than two hours starts the next day; one that goes back
// by less is a clock set back (summer time's end), and time stands still over it; a label
// that is no time of day (a designer's text) stands at its predecessor's time. Between two
// rows known by their labels alone, a gap of a day or more shows as less than a day: the
// labels do not say more.
class RowClock {
public:
    double Next(const QString& label, std::int64_t time = ChartTable::kNoTime);
    // Seconds after midnight of "HH:MM:SS", or -1.
    static int SecondOfDay(const QString& label);

private:
    int m_lastSecond = -1;
    std::int64_t m_lastTime = ChartTable::kNoTime;
    double m_lastKey = 0.0;
};

// Draws a ChartModel with QCustomPlot: the four series against time (the axis proportional to
// the rows' times, the default) or against the row number (one step per point, labelled with
// the row labels); direction on the left axis, velocity on the right. The time axis can be
// zoomed and panned with the mouse (wheel, drag) and keys (+, -, Left, Right, Home for the
// whole log). The view keeps no data of its own beyond QCustomPlot's and the rows' times;
// the model stays the truth.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    // Shows the whole model again (after a model read, a reset, a dialog).
    void Show(const ChartModel& model);
    // Takes the rows the table gained since the view last saw it into the drawing, without
    // drawing (a load feeds the hidden view batch by batch, so the end of the load copies
    // nothing). A table that shrank is taken again whole. The cost does not grow with the
    // rows already drawn.
    void TakeNewRows(const ChartModel& model);
    // Takes the new rows and draws the chart with them (a live point). While the rows drawn
    // last would move by less than half a pixel, only the new rows are drawn, on a layer of
    // their own over the drawing kept of the others; a chart of a million rows is not drawn
    // again for every point.
    void AppendLastRow(const ChartModel& model);
    int Rows() const { return m_rows; }

    // The drawing's copy of a model's rows, made on any thread (a bulk load's thread) from a
    // model that no other thread changes meanwhile, and taken by the view at once.
    struct PreparedRows;
    // `hideBelowResolution` stands for the model's flag, which the pane sets later.
    static std::shared_ptr<PreparedRows> PrepareRows(const ChartModel& model,
                                                     bool hideBelowResolution);
    // Takes prepared rows as the view's rows, without drawing. False, and the view unchanged,
    // when they do not fit the model (other rows, or another choice of the rows below
    // resolution): the caller shows the model instead.
    bool TakePreparedRows(const std::shared_ptr<PreparedRows>& rows, const ChartModel& model);
    // Shades rows `first` to `last` (the summary's period) behind the series; 0, 0 removes the
    // band.
    void SetPeriodBand(int first, int last);
    // The rows shaded, or 0, 0.
    std::pair<int, int> PeriodBand() const { return m_bandRows; }
    // The points a series (0 to 3) holds for drawing: rows with a value that are not left out.
    int SeriesPoints(int series) const;
    // Texts, axes and series looks, without touching the data.
    void ApplyLook(const ChartModel& model);
    // The same, with the series of many points drawn one at a time, each in a turn of the
    // event loop of its own after the rest of the chart: the first drawing of a chart of a
    // million points would hold the window up for longer than a user should wait.
    void ApplyLookInParts(const ChartModel& model);
    // True while series of such a drawing are still to be drawn.
    bool IsDrawingInParts() const { return !m_partsToDraw.empty(); }

    // The point number (row) under a position of this widget, or 0.
    int RowAt(const QPoint& position) const;

    // The time axis: proportional to the time (true) or one step per point.
    bool IsTimeProportional() const { return m_proportional; }
    void SetTimeProportional(bool proportional, const ChartModel& model);
    // Where row `row` lies on the time axis (seconds, or the row number).
    double KeyOf(int row) const;
    // Shows the whole log again after a zoom or pan.
    void ShowWholeLog();
    bool IsZoomed() const { return m_zoomed; }
    // The zoom and pan keys; false for a key that is none of them.
    bool HandleKey(QKeyEvent* event);
    // Zooms the time axis by `factor` (below 1 zooms in) about its centre; pans by `fraction`
    // of the range shown.
    void ZoomTime(double factor);
    void PanTime(double fraction);
    // The context menu's "Proportional Time Axis" and "Show Whole Log".
    QAction* ProportionalAction() const { return m_proportionalAction; }
    QAction* WholeLogAction() const { return m_wholeLogAction; }
    // Draws the chart into a rectangle of a painter (printing) and as a picture.
    void Render(QPainter& painter, const QRect& target);
    QImage Picture(const QSize& size);
    // Draws the chart in vectors, laid out at `size` (pixels at 96 per inch), onto a device
    // that no painter is active on (an SVG, PDF or metafile writer).
    bool PaintVector(QPaintDevice& device, const QSize& size);
    // The same drawing scaled into a rectangle of a painter in any units (a printed page),
    // drawn straight onto the painter's device.
    void RenderVector(QCPPainter& painter, const QRect& target);

    QCustomPlot* Plot() const { return m_plot; }
    // The marker letters written beside the marked points, in row order.
    QStringList Letters() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

signals:
    void hoveredRow(int row, const QPoint& globalPosition);
    // The user chose the time axis in the context menu: the owner shows its model with it
    // (SetTimeProportional).
    void timeAxisChosen(bool proportional);

private:
    void Clear();
    // True (and a whole drawing when shown) while the chart is hidden.
    bool WaitForShow();
    // Appends prepared rows to the view's rows.
    void TakeRows(PreparedRows& rows, const ChartModel& model);
    // Letters beside the marked rows given.
    void AddLetters(const ChartModel& model, const std::vector<int>& rows);
    void StyleLetter(QCPItemText* letter) const;
    void SetFonts(const QFont& font);
    bool MayDrawRecentOnly(bool layoutChanged) const;
    void DrawNextPart();
    // Shows the series still to be drawn in parts at once (a whole drawing, a picture).
    void TakeAllParts();
    void DrawRecent(int from);
    void UpdateTimeTicks(const ChartModel& model);
    void UpdateVelocityRange();
    // The time axis's range: the whole log unless the user zoomed or panned.
    void UpdateTimeRange();
    // Half a step of the time axis beyond the first and last rows.
    double KeyPad() const;
    // The series' markers as drawn on the screen (small pictures drawn once and copied to
    // every point: far quicker for a million points) or as shapes (vector output).
    void UseScreenMarkers(bool screen);

    QCustomPlot* m_plot;
    QCPTextElement* m_title;
    QCPTextElement* m_footnote;
    QCPItemRect* m_band = nullptr; // the summary's period
    std::pair<int, int> m_bandRows{0, 0};
    QCPGraph* m_graphs[ChartModel::kSeriesCount];
    // The rows added since the chart was last drawn whole, drawn over that drawing.
    QCPGraph* m_recent[ChartModel::kSeriesCount];
    // The series' markers as shapes and as the screen draws them.
    std::vector<QCPScatterStyle> m_shapeMarkers;
    std::vector<QCPScatterStyle> m_screenMarkers;
    // The letters beside the marked points, drawn with the "Markers" series.
    std::vector<QCPItemText*> m_letters;
    QColor m_letterColor = Qt::black;
    bool m_lettersShown = true;
    bool m_drawWhenShown = false;
    std::vector<int> m_partsToDraw;   // series hidden until their turn
    bool m_partsFirstDrawing = false; // the next whole drawing leaves them out
    int m_drawnRows = 0;
    double m_drawnVelocityLow = 0.0;
    double m_drawnVelocityHigh = 0.0;
    QFont m_font;
    int m_rows = 0;
    double m_velocityLow = 0.0;
    double m_velocityHigh = 0.0;
    bool m_haveVelocity = false;
    // The time axis.
    bool m_proportional = true;
    bool m_zoomed = false;
    bool m_settingRange = false; // the view sets the range, not the user
    std::vector<double> m_times; // of each row, from row 1
    RowClock m_clock;            // after the last row
    double m_drawnKeyLower = 0.0;
    double m_drawnKeyUpper = 0.0;
    QAction* m_proportionalAction;
    QAction* m_wholeLogAction;
};

// The scatter style of a point style (0 to 14) in a colour, at a marker size.
class QCPScatterStyle;
QCPScatterStyle ScatterFor(int pointStyle, double size, ChartColor color, double penWidth);
