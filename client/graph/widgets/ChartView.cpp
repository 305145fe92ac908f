#include "graph/widgets/ChartView.h"

#include "graph/core/ChartRows.h"
#include "graph/core/PointStyles.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QColor ToQColor(ChartColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QFont ToQFont(const ChartFontSpec& spec) {
    QFont f(spec.face);
    f.setPointSizeF(spec.size > 0 ? spec.size : 8.0);
    f.setBold(spec.flags & ChartFontSpec::kBold);
    f.setItalic(spec.flags & ChartFontSpec::kItalic);
    return f;
}

QString SeriesLayer(int series) {
    return QStringLiteral("series%1").arg(series + 1);
}

// A series of more points than this is drawn on its own turn of the event loop.
constexpr int kPointsDrawnInParts = 20000;

// A marker as the screen draws it: the shape drawn once into a small picture, which is then
// copied to each point (a point lands on whole pixels, at most half a pixel from where the
// shape would be drawn). Drawing the shape at each of a million points takes several times as
// long. Shapes stay shapes where the picture would be scaled (a screen of more device pixels
// than pixels).
QCPScatterStyle ScreenMarker(const QCPScatterStyle& shape, const QPen& graphPen,
                             const QCustomPlot& plot) {
    if (shape.isNone() || shape.shape() == QCPScatterStyle::ssPixmap ||
        plot.bufferDevicePixelRatio() != 1.0)
        return shape;
    const double penWidth = shape.isPenDefined() ? shape.pen().widthF() : graphPen.widthF();
    // Odd, so the shape's centre is a pixel's centre.
    const int side = (int(std::ceil(shape.size() + std::max(penWidth, 1.0))) + 2) | 1;
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QCPPainter painter(&picture);
    painter.setAntialiasing(true);
    shape.applyTo(&painter, graphPen);
    shape.drawShape(&painter, side / 2.0, side / 2.0);
    painter.end();
    return QCPScatterStyle(picture);
}

// Marker sizes are points; QCustomPlot's are pixels across.
double Pixels(double size) {
    return std::clamp(size, 1.0, 100.0) * 1.5;
}

// Tick labels of the proportional time axis: the time of day; past the first day, its day.
class TimeOfDayTicker : public QCPAxisTickerTime {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override {
        const double day = std::floor(tick / 86400.0);
        const QString time =
            QCPAxisTickerTime::getTickLabel(tick - day * 86400.0, locale, formatChar, precision);
        return day >= 1.0 ? QStringLiteral("%1\nday %2").arg(time).arg(day + 1.0) : time;
    }
};

// How far the keys and the wheel zoom and pan.
constexpr double kZoomStep = 0.8;
constexpr double kPanStep = 0.25;
// A label going back by more than this starts the next day.
constexpr int kDayTurn = 2 * 3600;

} // namespace

int RowClock::SecondOfDay(const QString& label) {
    if (label.size() != 8 || label[2] != QLatin1Char(':') || label[5] != QLatin1Char(':'))
        return -1;
    const auto two = [&](int at) {
        const QChar a = label[at], b = label[at + 1];
        return a.isDigit() && b.isDigit() ? (a.unicode() - '0') * 10 + (b.unicode() - '0') : -1;
    };
    const int h = two(0), m = two(3), sec = two(6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return -1;
    return h * 3600 + m * 60 + sec;
}

double RowClock::Next(const QString& label, std::int64_t time) {
    const int second = SecondOfDay(label);
    const std::int64_t lastTime = std::exchange(m_lastTime, time);
    if (time != ChartTable::kNoTime && lastTime != ChartTable::kNoTime) {
        m_lastKey += double(time - lastTime);
        if (second >= 0)
            m_lastSecond = second;
        return m_lastKey;
    }
    if (second < 0)
        return m_lastKey;
    if (m_lastSecond < 0) {
        m_lastKey = second;
    } else {
        const int step = second - m_lastSecond;
        if (step >= 0)
            m_lastKey += step;
        else if (step < -kDayTurn)
            m_lastKey += step + 86400;
    }
    m_lastSecond = second;
    return m_lastKey;
}

QCPScatterStyle ScatterFor(int pointStyle, double size, ChartColor color, double penWidth) {
    using S = QCPScatterStyle;
    const QColor c = ToQColor(color);
    const QPen pen(c, std::max(penWidth, 1.0));
    const double px = Pixels(size);
    switch (PointStyles::Valid(pointStyle)) {
    case 0: { // a short horizontal dash
        QPainterPath dash;
        dash.moveTo(-0.5, 0.0);
        dash.lineTo(0.5, 0.0);
        return S(dash, pen, Qt::NoBrush, px);
    }
    case 1:
        return S(S::ssPlus, pen, Qt::NoBrush, px);
    case 2:
        return S(S::ssCross, pen, Qt::NoBrush, px);
    case 3:
        return S(S::ssStar, pen, Qt::NoBrush, px);
    case 4:
        return S(S::ssCircle, pen, Qt::NoBrush, px);
    case 5:
        return S(S::ssSquare, pen, Qt::NoBrush, px);
    case 6:
        return S(S::ssDiamond, pen, Qt::NoBrush, px);
    case 7:
        return S(S::ssTriangle, pen, Qt::NoBrush, px);
    case 8:
        return S(S::ssTriangleInverted, pen, Qt::NoBrush, px);
    case 9:
        return S(S::ssCircle, pen, QBrush(c), px);
    case 10:
        return S(S::ssSquare, pen, QBrush(c), px);
    case 11:
        return S(S::ssDiamond, pen, QBrush(c), px);
    case 12:
        return S(S::ssTriangle, pen, QBrush(c), px);
    case 13:
        return S(S::ssTriangleInverted, pen, QBrush(c), px);
    default: { // "3D Ball": a circle shaded from a highlight to the colour's dark side
        QRadialGradient ball(-0.2, -0.2, 0.7);
        ball.setCoordinateMode(QGradient::ObjectMode);
        ball.setCenter(0.35, 0.35);
        ball.setFocalPoint(0.3, 0.3);
        ball.setRadius(0.7);
        ball.setColorAt(0.0, Qt::white);
        ball.setColorAt(0.6, c);
        ball.setColorAt(1.0, c.darker(250));
        return S(S::ssCircle, QPen(c.darker(250), 1.0), QBrush(ball), px);
    }
    }
}

ChartView::ChartView(QWidget* parent)
    : QWidget(parent), m_plot(new QCustomPlot(this)), m_shapeMarkers(ChartModel::kSeriesCount),
      m_screenMarkers(ChartModel::kSeriesCount) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_plot->setNoAntialiasingOnDrag(true);
    // A pane being shown is laid out at no size for a moment, and the chart draws itself on
    // every resize: a pixel keeps its paint buffers real devices.
    m_plot->setMinimumSize(1, 1);
    m_plot->plotLayout()->insertRow(0);
    m_title = new QCPTextElement(m_plot, QString());
    m_plot->plotLayout()->addElement(0, 0, m_title);
    m_plot->plotLayout()->addElement(2, 0, m_footnote = new QCPTextElement(m_plot, QString()));
    m_plot->yAxis2->setVisible(true);
    m_plot->legend->setVisible(true);
    m_plot->xAxis->setTicker(QSharedPointer<TimeOfDayTicker>::create());
    m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerTime>()->setTimeFormat(
        QStringLiteral("%h:%m:%s"));
    // The time axis zooms (wheel) and pans (drag); the value axes keep their ranges.
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoomAxes(m_plot->xAxis, nullptr);
    m_plot->axisRect()->setRangeDragAxes(m_plot->xAxis, nullptr);
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_settingRange)
            m_zoomed = true;
    });
    m_proportionalAction = new QAction(QStringLiteral("Proportional Time Axis"), this);
    m_proportionalAction->setCheckable(true);
    m_proportionalAction->setChecked(true);
    m_proportionalAction->setToolTip(
        QStringLiteral("Space the points by their times; off: one step per point"));
    connect(m_proportionalAction, &QAction::triggered, this, &ChartView::timeAxisChosen);
    m_wholeLogAction = new QAction(QStringLiteral("Show Whole Log (Home)"), this);
    connect(m_wholeLogAction, &QAction::triggered, this, &ChartView::ShowWholeLog);
    auto* zoomIn = new QAction(QStringLiteral("Zoom In (+)"), this);
    connect(zoomIn, &QAction::triggered, this, [this] { ZoomTime(kZoomStep); });
    auto* zoomOut = new QAction(QStringLiteral("Zoom Out (-)"), this);
    connect(zoomOut, &QAction::triggered, this, [this] { ZoomTime(1.0 / kZoomStep); });
    m_plot->addActions({zoomIn, zoomOut, m_wholeLogAction, m_proportionalAction});
    m_plot->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto fixed = QSharedPointer<QCPAxisTickerFixed>::create();
    fixed->setTickStep(60.0);
    fixed->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    m_plot->yAxis->setTicker(fixed);
    // Each series draws into a buffer of its own, which stays as it is while only the recent
    // rows (a layer above them) are drawn again, and which can be drawn alone.
    QCPLayer* below = m_plot->layer(QStringLiteral("main"));
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        m_plot->addLayer(SeriesLayer(s), below, QCustomPlot::limAbove);
        below = m_plot->layer(SeriesLayer(s));
        below->setMode(QCPLayer::lmBuffered);
    }
    m_plot->addLayer(QStringLiteral("recent"), below, QCustomPlot::limAbove);
    m_plot->layer(QStringLiteral("recent"))->setMode(QCPLayer::lmBuffered);
    // The title and footnote (layer "main") are drawn again alone when the footnote changes,
    // the axes with their tick labels and titles when a live row changes them.
    m_plot->layer(QStringLiteral("main"))->setMode(QCPLayer::lmBuffered);
    m_plot->layer(QStringLiteral("axes"))->setMode(QCPLayer::lmBuffered);
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        m_graphs[s] = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        m_graphs[s]->setAdaptiveSampling(true);
        m_graphs[s]->setLayer(SeriesLayer(s));
        m_recent[s] = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        m_recent[s]->setLayer(QStringLiteral("recent"));
        m_recent[s]->removeFromLegend();
    }
    // Every whole drawing includes every row: the recent layer starts afresh.
    connect(m_plot, &QCustomPlot::beforeReplot, this, [this] {
        if (m_partsFirstDrawing)
            m_partsFirstDrawing = false;
        else
            TakeAllParts();
        for (QCPGraph* g : m_recent)
            g->data()->clear();
        m_drawnRows = m_rows;
        m_drawnVelocityLow = m_plot->yAxis2->range().lower;
        m_drawnVelocityHigh = m_plot->yAxis2->range().upper;
        m_drawnKeyLower = m_plot->xAxis->range().lower;
        m_drawnKeyUpper = m_plot->xAxis->range().upper;
    });
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] {
        if (!m_partsToDraw.empty())
            QTimer::singleShot(0, this, &ChartView::DrawNextPart);
    });
    setMouseTracking(true);
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        const QPoint local = m_plot->mapTo(this, e->position().toPoint());
        emit hoveredRow(RowAt(local), e->globalPosition().toPoint());
    });
}

ChartView::~ChartView() = default;

void ChartView::Clear() {
    for (QCPItemText* letter : m_letters)
        m_plot->removeItem(letter);
    m_letters.clear();
    for (QCPGraph* g : m_graphs)
        g->data()->clear();
    for (QCPGraph* g : m_recent)
        g->data()->clear();
    m_rows = 0;
    m_haveVelocity = false;
    m_times.clear();
    m_clock = RowClock();
}

void ChartView::Show(const ChartModel& model) {
    Clear();
    TakeNewRows(model);
    ApplyLook(model);
}

struct ChartView::PreparedRows {
    // Keyed by row number; the view puts them on its time axis when it takes them.
    QVector<QCPGraphData> series[ChartModel::kSeriesCount];
    std::vector<double> times; // of rows `from` on
    RowClock clock;            // after the last of them
    int from = 1;
    std::vector<int> marked; // rows with a letter
    double velocityLow = 0.0;
    double velocityHigh = 0.0;
    bool haveVelocity = false;
    int rows = 0; // the model's rows (the last one taken)
    bool hideBelowResolution = false;
};

namespace {

// The drawing's copy of rows `from` to the last of a model: each series' points in one block
// in key order, the marked rows and the velocities' range.
// A row below resolution is left out while such rows are hidden.
void Collect(const ChartModel& model, int from, bool hideBelowResolution,
             ChartView::PreparedRows& out, const RowClock& clock = RowClock()) {
    const ChartTable& t = model.table;
    out.from = from;
    out.clock = clock;
    out.times.reserve(std::size_t(std::max(t.RowCount() - from + 1, 0)));
    for (int r = from; r <= t.RowCount(); ++r)
        out.times.push_back(out.clock.Next(t.RowLabel(r), t.RowTime(r)));
    const auto left = [&](int r) { return hideBelowResolution && t.IsBelowResolution(r); };
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        QVector<QCPGraphData>& block = out.series[s];
        block.reserve(t.RowCount() - from + 1);
        for (int r = from; r <= t.RowCount(); ++r)
            if (!t.IsNull(r, s + 1) && !left(r))
                block.append(QCPGraphData(r, t.Data(r, s + 1)));
    }
    for (int r = from; r <= t.RowCount(); ++r) {
        if (left(r))
            continue;
        if (!t.IsNull(r, 3) && ChartRows::MarkerLetter(t, r) != 0)
            out.marked.push_back(r);
        const double v = t.Data(r, 2);
        out.velocityLow = out.haveVelocity ? std::min(out.velocityLow, v) : v;
        out.velocityHigh = out.haveVelocity ? std::max(out.velocityHigh, v) : v;
        out.haveVelocity = true;
    }
    out.rows = t.RowCount();
    out.hideBelowResolution = hideBelowResolution;
}

} // namespace

std::shared_ptr<ChartView::PreparedRows> ChartView::PrepareRows(const ChartModel& model,
                                                                bool hideBelowResolution) {
    auto rows = std::make_shared<PreparedRows>();
    Collect(model, 1, hideBelowResolution, *rows);
    return rows;
}

bool ChartView::TakePreparedRows(const std::shared_ptr<PreparedRows>& rows,
                                 const ChartModel& model) {
    if (!rows || rows->rows != model.table.RowCount() ||
        rows->hideBelowResolution != model.hideBelowResolution)
        return false;
    Clear();
    TakeRows(*rows, model);
    return true;
}

void ChartView::TakeNewRows(const ChartModel& model) {
    const ChartTable& t = model.table;
    if (t.RowCount() < m_rows)
        Clear();
    if (t.RowCount() == m_rows)
        return;
    PreparedRows rows;
    Collect(model, m_rows + 1, model.hideBelowResolution, rows, m_clock);
    TakeRows(rows, model);
}

void ChartView::TakeRows(PreparedRows& rows, const ChartModel& model) {
    // Taken whole when the view holds none yet (a well opened): no copy of a million times.
    if (m_times.empty())
        m_times = std::move(rows.times);
    else
        m_times.insert(m_times.end(), rows.times.begin(), rows.times.end());
    m_clock = rows.clock;
    // An empty container takes the block itself (QCustomPlot shares it, and the block lets
    // go of it), so a table shown whole is copied once.
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        if (m_proportional)
            for (QCPGraphData& d : rows.series[s])
                d.key = m_times[std::size_t(d.key) - 1];
        QCPGraphDataContainer& data = *m_graphs[s]->data();
        if (data.isEmpty())
            data.set(rows.series[s], true);
        else
            data.add(rows.series[s], true);
        rows.series[s] = QVector<QCPGraphData>();
    }
    AddLetters(model, rows.marked);
    if (rows.haveVelocity) {
        m_velocityLow =
            m_haveVelocity ? std::min(m_velocityLow, rows.velocityLow) : rows.velocityLow;
        m_velocityHigh =
            m_haveVelocity ? std::max(m_velocityHigh, rows.velocityHigh) : rows.velocityHigh;
        m_haveVelocity = true;
    }
    m_rows = rows.rows;
}

void ChartView::AddLetters(const ChartModel& model, const std::vector<int>& rows) {
    const ChartTable& t = model.table;
    for (const int r : rows) {
        auto* letter = new QCPItemText(m_plot);
        letter->setLayer(SeriesLayer(2));
        letter->setClipToAxisRect(false);
        letter->position->setType(QCPItemPosition::ptPlotCoords);
        letter->position->setCoords(KeyOf(r), t.Data(r, 3));
        letter->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        letter->setPadding(QMargins(4, 0, 0, 2));
        letter->setText(QString(QLatin1Char(ChartRows::MarkerLetter(t, r))));
        StyleLetter(letter);
        m_letters.push_back(letter);
    }
}

void ChartView::StyleLetter(QCPItemText* letter) const {
    QFont bold = m_font;
    bold.setBold(true);
    letter->setFont(bold);
    letter->setColor(m_letterColor);
    letter->setVisible(m_lettersShown);
    letter->position->setAxes(m_plot->xAxis, m_graphs[2]->valueAxis());
}

QStringList ChartView::Letters() const {
    QStringList letters;
    for (const QCPItemText* letter : m_letters)
        letters << letter->text();
    return letters;
}

int ChartView::SeriesPoints(int series) const {
    return series >= 0 && series < ChartModel::kSeriesCount ? m_graphs[series]->dataCount() : 0;
}

void ChartView::AppendLastRow(const ChartModel& model) {
    const int before = m_rows;
    const std::size_t letters = m_letters.size();
    TakeNewRows(model);
    UpdateTimeTicks(model);
    UpdateTimeRange();
    UpdateVelocityRange();
    const QString footnote = m_footnote->text();
    m_footnote->setText(model.footnote);
    const QString timeTitle = model.axes[ChartModel::TimeAxis].title;
    const bool timeTitleChanged = m_plot->xAxis->label() != timeTitle;
    m_plot->xAxis->setLabel(timeTitle);
    if (WaitForShow())
        return;
    // A footnote of as many lines takes the same place: it is drawn again alone.
    if (!MayDrawRecentOnly(footnote.count(QLatin1Char('\n')) !=
                           model.footnote.count(QLatin1Char('\n')))) {
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    DrawRecent(before + 1);
    // A marked point's letter is drawn with the markers, which are few.
    if (m_letters.size() != letters)
        m_plot->layer(SeriesLayer(2))->replot();
    if (footnote != model.footnote)
        m_plot->layer(QStringLiteral("main"))->replot();
    // The time title counts the rows: the axes are drawn again with it.
    if (timeTitleChanged)
        m_plot->layer(QStringLiteral("axes"))->replot();
}

bool ChartView::MayDrawRecentOnly(bool layoutChanged) const {
    // With the time axis starting where it did, a point drawn at key k moved by at most
    // width * (upper - drawn upper) / (upper - lower) pixels since. The layout, axes and
    // ranges must otherwise be as drawn.
    const double width = m_plot->axisRect()->width();
    const QCPRange velocity = m_plot->yAxis2->range();
    const QCPRange keys = m_plot->xAxis->range();
    return m_drawnRows > 0 && m_rows > m_drawnRows && !layoutChanged &&
           keys.lower == m_drawnKeyLower && keys.upper >= m_drawnKeyUpper &&
           width * (keys.upper - m_drawnKeyUpper) < 0.5 * keys.size() &&
           velocity.lower == m_drawnVelocityLow && velocity.upper == m_drawnVelocityHigh;
}

void ChartView::DrawRecent(int from) {
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        const QCPGraphDataContainer& all = *m_graphs[s]->data();
        QCPGraphDataContainer& recent = *m_recent[s]->data();
        // From the last row drawn on, so a series' line joins the drawing below.
        const double first = KeyOf(recent.isEmpty() ? std::max(m_drawnRows, 1) : from);
        for (auto it = all.findBegin(first, false); it != all.constEnd(); ++it)
            if (recent.isEmpty() || it->key > (recent.constEnd() - 1)->key)
                recent.add(*it);
    }
    m_plot->layer(QStringLiteral("recent"))->replot();
}

void ChartView::UpdateTimeTicks(const ChartModel& model) {
    auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (!ticker) // the proportional axis labels the time itself
        return;
    ticker->clear();
    // No more labels than any screen or page could show side by side: a label on each of a
    // million rows (a designer's choice for a short chart) would only cost time and draw
    // over each other.
    constexpr int kMostLabels = 2000;
    const int every = std::max({model.axes[ChartModel::TimeAxis].divisionsPerLabel, 1,
                                (m_rows + kMostLabels - 1) / kMostLabels});
    for (int r = 1; r <= m_rows; r += every)
        ticker->addTick(r, model.table.RowLabel(r));
}

void ChartView::UpdateVelocityRange() {
    // A margin of a twentieth of the span on each side, so that the highest and lowest
    // points are drawn whole rather than cut in half by the axis rectangle.
    if (!m_haveVelocity) {
        m_plot->yAxis2->setRange(0.0, 1.0);
    } else if (m_velocityHigh > m_velocityLow) {
        const double margin = (m_velocityHigh - m_velocityLow) / 20.0;
        m_plot->yAxis2->setRange(m_velocityLow - margin, m_velocityHigh + margin);
    } else {
        m_plot->yAxis2->setRange(m_velocityLow - 1.0, m_velocityHigh + 1.0);
    }
}

double ChartView::KeyOf(int row) const {
    if (!m_proportional || row < 1 || row > int(m_times.size()))
        return row;
    return m_times[std::size_t(row) - 1];
}

double ChartView::KeyPad() const {
    if (!m_proportional)
        return 0.5;
    // About a fortieth of the log's span, at least a second, so the first and last points are
    // drawn whole. A power of two: it changes only when the span doubles, so a live point
    // mostly leaves the axis's start where it was and is drawn alone (MayDrawRecentOnly).
    const double span = m_times.empty() ? 0.0 : m_times.back() - m_times.front();
    return std::exp2(std::ceil(std::log2(std::max(1.0, span / 40.0))));
}

void ChartView::UpdateTimeRange() {
    if (m_zoomed)
        return;
    m_settingRange = true;
    if (m_proportional && !m_times.empty())
        m_plot->xAxis->setRange(m_times.front() - KeyPad(), m_times.back() + KeyPad());
    else if (m_proportional)
        m_plot->xAxis->setRange(0.0, 60.0);
    else
        m_plot->xAxis->setRange(0.5, std::max(m_rows, 1) + 0.5);
    m_settingRange = false;
}

void ChartView::ShowWholeLog() {
    m_zoomed = false;
    UpdateTimeRange();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::ZoomTime(double factor) {
    m_zoomed = true;
    m_plot->xAxis->scaleRange(factor, m_plot->xAxis->range().center());
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::PanTime(double fraction) {
    m_zoomed = true;
    m_plot->xAxis->moveRange(m_plot->xAxis->range().size() * fraction);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartView::HandleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomTime(kZoomStep);
        return true;
    case Qt::Key_Minus:
        ZoomTime(1.0 / kZoomStep);
        return true;
    case Qt::Key_Left:
        PanTime(-kPanStep);
        return true;
    case Qt::Key_Right:
        PanTime(kPanStep);
        return true;
    case Qt::Key_Home:
    case Qt::Key_0:
        ShowWholeLog();
        return true;
    default:
        return false;
    }
}

void ChartView::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event))
        QWidget::keyPressEvent(event);
}

void ChartView::SetTimeProportional(bool proportional, const ChartModel& model) {
    m_proportionalAction->setChecked(proportional);
    if (proportional == m_proportional)
        return;
    m_proportional = proportional;
    m_zoomed = false;
    if (proportional) {
        auto ticker = QSharedPointer<TimeOfDayTicker>::create();
        ticker->setTimeFormat(QStringLiteral("%h:%m:%s"));
        m_plot->xAxis->setTicker(ticker);
    } else {
        m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    }
    const std::pair<int, int> band = m_bandRows;
    Show(model);
    m_bandRows = {0, 0};
    SetPeriodBand(band.first, band.second);
}

void ChartView::SetFonts(const QFont& font) {
    m_title->setFont(font);
    m_footnote->setFont(font);
    m_plot->legend->setFont(font);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis, m_plot->yAxis2}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
}

void ChartView::ApplyLookInParts(const ChartModel& model) {
    ApplyLook(model);
    for (int s = 0; s < ChartModel::kSeriesCount; ++s)
        if (m_graphs[s]->visible() && m_graphs[s]->dataCount() > kPointsDrawnInParts) {
            m_graphs[s]->setVisible(false);
            m_recent[s]->setVisible(false);
            m_partsToDraw.push_back(s);
        }
    m_partsFirstDrawing = !m_partsToDraw.empty();
}

void ChartView::DrawNextPart() {
    if (m_partsToDraw.empty())
        return;
    const int s = m_partsToDraw.front();
    m_partsToDraw.erase(m_partsToDraw.begin());
    m_graphs[s]->setVisible(true);
    m_recent[s]->setVisible(true);
    m_plot->layer(SeriesLayer(s))->replot();
    if (!m_partsToDraw.empty())
        QTimer::singleShot(0, this, &ChartView::DrawNextPart);
}

void ChartView::TakeAllParts() {
    for (const int s : m_partsToDraw) {
        m_graphs[s]->setVisible(true);
        m_recent[s]->setVisible(true);
    }
    m_partsToDraw.clear();
}

void ChartView::ApplyLook(const ChartModel& model) {
    // The looks given here decide which series show.
    m_partsToDraw.clear();
    m_partsFirstDrawing = false;
    m_font = ToQFont(model.font);
    SetFonts(m_font);
    m_title->setText(model.title);
    m_footnote->setText(model.footnote);
    m_footnote->setVisible(model.footnoteVisible);
    m_plot->legend->setVisible(model.legendVisible);
    m_plot->setBackground(QBrush(ToQColor(model.backdrop)));
    m_plot->legend->setBrush(QBrush(ToQColor(model.backdrop)));

    QCPAxis* axes[] = {m_plot->xAxis, m_plot->yAxis, m_plot->yAxis2};
    for (int a = 0; a < 3; ++a) {
        const ChartAxis& spec = model.axes[std::size_t(a)];
        axes[a]->setLabel(spec.title);
        axes[a]->grid()->setVisible(spec.grid);
    }
    const ChartAxis& direction = model.axes[ChartModel::DirectionAxis];
    if (!direction.automatic && direction.maximum > direction.minimum) {
        m_plot->yAxis->setRange(direction.minimum, direction.maximum);
        auto fixed = m_plot->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
        if (fixed && direction.majorDivisions > 0)
            fixed->setTickStep((direction.maximum - direction.minimum) / direction.majorDivisions);
    } else {
        m_plot->yAxis->rescale();
    }
    const ChartAxis& velocity = model.axes[ChartModel::VelocityAxis];
    if (!velocity.automatic && velocity.maximum > velocity.minimum)
        m_plot->yAxis2->setRange(velocity.minimum, velocity.maximum);
    else
        UpdateVelocityRange();
    UpdateTimeTicks(model);
    UpdateTimeRange();

    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        const ChartSeries& spec = model.series[std::size_t(s)];
        QCPGraph* g = m_graphs[s];
        g->setName(model.table.ColumnLabel(s + 1).isEmpty()
                       ? QStringList{QStringLiteral("Direction"), QStringLiteral("Velocity"),
                                     QStringLiteral("Markers"), QStringLiteral("Particle Count")}[s]
                       : model.table.ColumnLabel(s + 1));
        g->setValueAxis(spec.secondaryAxis ? m_plot->yAxis2 : m_plot->yAxis);
        g->setLineStyle(spec.lineStyle == 0 ? QCPGraph::lsNone : QCPGraph::lsLine);
        g->setPen(QPen(ToQColor(spec.lineColor)));
        g->setScatterStyle(spec.markerVisible ? ScatterFor(spec.markerStyle, spec.markerSize,
                                                           spec.markerColor, spec.penWidth)
                                              : QCPScatterStyle());
        m_shapeMarkers[std::size_t(s)] = g->scatterStyle();
        m_screenMarkers[std::size_t(s)] = ScreenMarker(g->scatterStyle(), g->pen(), *m_plot);
        g->setVisible(!spec.hidden);
        QCPGraph* recent = m_recent[s];
        recent->setValueAxis(g->valueAxis());
        recent->setLineStyle(g->lineStyle());
        recent->setPen(g->pen());
        recent->setVisible(g->visible());
    }
    UseScreenMarkers(true);
    const ChartSeries& markers = model.series[2];
    m_letterColor = ToQColor(markers.markerVisible ? markers.markerColor : markers.lineColor);
    m_lettersShown = !markers.hidden;
    for (QCPItemText* letter : m_letters)
        StyleLetter(letter);
    if (!WaitForShow())
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::UseScreenMarkers(bool screen) {
    const std::vector<QCPScatterStyle>& markers = screen ? m_screenMarkers : m_shapeMarkers;
    for (int s = 0; s < ChartModel::kSeriesCount; ++s) {
        m_graphs[s]->setScatterStyle(markers[std::size_t(s)]);
        m_recent[s]->setScatterStyle(markers[std::size_t(s)]);
    }
}

bool ChartView::WaitForShow() {
    // A hidden chart (the graph pane in the normal view) has nothing to draw on: drawing it
    // only makes the painter complain. It is drawn whole when it is shown.
    if (m_plot->isVisible())
        return false;
    m_drawWhenShown = true;
    return true;
}

void ChartView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(m_drawWhenShown, false))
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

int ChartView::RowAt(const QPoint& position) const {
    const QPoint inPlot = m_plot->mapFrom(this, position);
    const double key = m_plot->xAxis->pixelToCoord(inPlot.x());
    if (!m_proportional) {
        const long row = std::lround(key);
        return row >= 1 && row <= m_rows ? int(row) : 0;
    }
    if (m_times.empty())
        return 0;
    // The row nearest in time, if it lies within a few pixels.
    const auto after = std::lower_bound(m_times.begin(), m_times.end(), key);
    auto nearest = after;
    if (after == m_times.end() || (after != m_times.begin() && key - *(after - 1) < *after - key))
        nearest = after - 1;
    const double pixels = std::abs(m_plot->xAxis->coordToPixel(*nearest) - inPlot.x());
    return pixels <= 8.0 ? int(nearest - m_times.begin()) + 1 : 0;
}

void ChartView::Render(QPainter& painter, const QRect& target) {
    painter.drawImage(target, Picture(target.size()));
}

bool ChartView::PaintVector(QPaintDevice& device, const QSize& size) {
    TakeAllParts();
    QCPPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    UseScreenMarkers(false);
    m_plot->toPainter(&painter, size.width(), size.height());
    UseScreenMarkers(true);
    return painter.end();
}

void ChartView::RenderVector(QCPPainter& painter, const QRect& target) {
    TakeAllParts();
    // The chart is laid out as on a screen page of the same physical size (96 pixels per
    // inch) and scaled onto the device, so its lines, markers and fonts keep their sizes
    // relative to the page. Fonts given in points would be sized for the device and then
    // scaled again: they are given in layout pixels while the chart draws.
    const double deviceDpi = painter.device() ? painter.device()->logicalDpiX() : 0.0;
    const double scale = deviceDpi > 0 ? deviceDpi / 96.0 : 1.0;
    const QSize layout(std::max(1, int(target.width() / scale)),
                       std::max(1, int(target.height() / scale)));
    QFont layoutFont = m_font;
    layoutFont.setPixelSize(std::max(1, int(std::lround(m_font.pointSizeF() * 96.0 / 72.0))));
    SetFonts(layoutFont);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(double(target.width()) / layout.width(),
                  double(target.height()) / layout.height());
    UseScreenMarkers(false);
    m_plot->toPainter(&painter, layout.width(), layout.height());
    UseScreenMarkers(true);
    painter.restore();
    SetFonts(m_font);
}

QImage ChartView::Picture(const QSize& size) {
    TakeAllParts();
    return m_plot->toPixmap(size.width(), size.height()).toImage();
}
