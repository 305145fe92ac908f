/*
 * Builds and refreshes the status panel of a document view: a grid of fixed captions and keyed
 * field labels, two indicator buttons and two colour swatches. Text goes first into m_texts by
 * field and reaches the labels only in ShowAll, which OnUpdate and RefreshAzimuth call after each
 * change. Document hints set the tracking and preview flags, a new point, a test result or the
 * capture delay, while a timer polls the true azimuth. Clicks on the indicators and letter keys
 * send command and marker hints to all views.
 */
#include "run/MetricForm.h"

#include "document/DataPoint.h"
#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"
#include "framework/DocHints.h"
#include "run/HintObjects.h"
#include "tracking/ColorWnd.h"

#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <vector>

namespace {

// Help rows added at the bottom of the form, one label each, in this order.
const char* const kHelpLines[] = {
    "F1: Toggle Tracking On/Off", "F2: Toggle Video Preview On/Off",
    "F3: Well Configuration",     "F4: Particle Tracking Configuration",
    "F5: Video Configuration",    "F6: Save Video Configuration",
    "F7: Compass Configuration",
};

// Formats one number printf-style; the figures use "%3.2f" for directions and "%.2f" for
// velocities.
QString Fixed(const char* format, double value) {
    return QString::asprintf(format, value);
}

} // namespace

// ---- the colour label -------------------------------------------------------------------

ParticleColorLabel::ParticleColorLabel(const QString& text, std::function<std::uint32_t()> color,
                                       QWidget* parent)
    : QLabel(text, parent), m_color(std::move(color)) {
    setAutoFillBackground(false);
    setMargin(2);
}

// The colour is asked for on every paint, but the brush and text colour are rebuilt only on the
// first paint or when the colour changed, so an unchanged colour costs only the fill.
void ParticleColorLabel::paintEvent(QPaintEvent* event) {
    const std::uint32_t color = m_color();
    if (!m_made || color != m_last) {
        m_last = color;
        m_brush = QBrush(CColorWnd::ToQColor(color));
        m_made = true;
        // Dark colours get light text, so the label stays readable on any colour.
        QPalette p = palette();
        // QColor lightness runs 0 to 255. Pure blue (0,0,255) has lightness 127 and gets black
        // text; dark red (128,0,0) has 64 and gets white.
        p.setColor(QPalette::WindowText, m_brush.color().lightness() < 110 ? Qt::white : Qt::black);
        setPalette(p);
    }
    QPainter(this).fillRect(rect(), m_brush);
    QLabel::paintEvent(event);
}

// ---- the form ---------------------------------------------------------------------------

CMetricForm::CMetricForm(CVarnelDoc* document, QWidget* parent) : QWidget(parent), m_doc(document) {
    SetDocument(document);
    setFocusPolicy(Qt::StrongFocus);
    // Both pictures are made before Build, because the indicator lambda in Build gives every
    // button m_off as its first icon.
    m_on = IndicatorPicture(true);
    m_off = IndicatorPicture(false);
    Build();
    m_timer.setInterval(kAzimuthRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CMetricForm::RefreshAzimuth);
}

CMetricForm::~CMetricForm() {
    // Stopped before the document link is dropped, so no timeout reaches RefreshAzimuth during
    // teardown.
    m_timer.stop();
    SetDocument(nullptr);
}

QPixmap CMetricForm::IndicatorPicture(bool on) {
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(on ? QColor(40, 190, 60) : QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(3, 3, 42, 42), 8, 8);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (on) {
        // A tick.
        QPainterPath tick;
        tick.moveTo(13, 25);
        tick.lineTo(21, 33);
        tick.lineTo(35, 15);
        p.drawPath(tick);
    } else {
        // A bar: off.
        p.drawLine(QPointF(14, 24), QPointF(34, 24));
    }
    return picture;
}

// Each field is keyed by its enum value in both maps, and its text starts empty, so ShowAll can
// set every label before any data arrives.
QLabel* CMetricForm::AddField(int field, Qt::Alignment alignment) {
    auto* label = new QLabel(this);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_fields[field] = label;
    m_texts[field] = QString();
    return label;
}

void CMetricForm::Build() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    const auto left = Qt::AlignLeft;
    const auto right = Qt::AlignRight;
    int row = 0;
    const auto caption = [this](const char* text) {
        return new QLabel(QString::fromLatin1(text), this);
    };

    auto* status = caption("Status:");
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    // Columns 0 to 4: captions go in column 0 and values in 1 to 4, so full-width rows span five
    // columns.
    grid->addWidget(status, row++, 0, 1, 5);

    const auto indicator = [this](QToolButton*& button, int command) {
        button = new QToolButton(this);
        button->setIconSize(QSize(48, 48));
        button->setIcon(m_off);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // A click does not change the icon itself; it only sends the toggle command to the views,
        // and the icon changes when OnUpdate receives a TrackingOn/Off or PreviewOn/Off hint.
        connect(button, &QToolButton::clicked, this,
                [this, command] { SendToViews(Hint::Command(command)); });
    };
    indicator(m_trackingBox, Cmd::ToggleTracking);
    indicator(m_previewBox, Cmd::TogglePreview);
    grid->addWidget(caption("Tracking:"), row, 0);
    grid->addWidget(m_trackingBox, row, 1);
    grid->addWidget(caption("Preview:"), row, 2, 1, 2, right | Qt::AlignVCenter);
    grid->addWidget(m_previewBox, row++, 4);

    grid->addWidget(caption("Time:"), row, 0);
    grid->addWidget(AddField(Time, left), row++, 1, 1, 4);

    // The swatches read the document's colours on each paint, so a parameter change needs only an
    // update() call.
    m_alpha = new ParticleColorLabel(
        QStringLiteral("Alpha:"), [this] { return m_doc->AlphaColor(); }, this);
    m_beta = new ParticleColorLabel(
        QStringLiteral("Beta:"), [this] { return m_doc->BetaColor(); }, this);
    grid->addWidget(m_alpha, row, 0);
    grid->addWidget(AddField(AlphaCount, left), row, 1);
    grid->addWidget(m_beta, row, 2);
    grid->addWidget(AddField(BetaCount, left), row++, 3, 1, 2);

    grid->addWidget(caption("Matches:"), row, 0);
    grid->addWidget(AddField(Matches, left), row++, 1, 1, 4);

    grid->addWidget(caption("True\nAzimuth:"), row, 0);
    QLabel* azimuth = AddField(TrueAzimuth, left);
    azimuth->setWordWrap(true);
    grid->addWidget(azimuth, row++, 1, 1, 4);

    // The figures form a table: a caption on the left of each row, and every figure right-
    // aligned in the column of its own heading.
    const auto headings = [&](std::initializer_list<const char*> heads) {
        std::vector<QLabel*> labels;
        for (const char* head : heads) {
            labels.push_back(caption(head));
            // Heading i goes into column i, so the first heading sits in column 1 above the first
            // value; the labels are returned in order so tooltips can be attached.
            grid->addWidget(labels.back(), row, int(labels.size()), right | Qt::AlignVCenter);
        }
        ++row;
        return labels;
    };
    const auto valueRow = [&](QLabel* name, std::initializer_list<int> fields) {
        grid->addWidget(name, row, 0);
        int c = 1;
        for (int f : fields)
            grid->addWidget(AddField(f, right), row, c++);
        ++row;
    };
    // Index 1 is the "Avg." heading, which later gets the average tooltip.
    m_averageCaption = headings({"Last", "Avg.", "Min", "Max"})[1];
    valueRow(caption("Azimuth:"), {LastDirection, SummaryDirection, MinDirection, MaxDirection});
    valueRow(caption("Velocity:"), {LastVelocity, SummaryVelocity, MinVelocity, MaxVelocity});
    grid->setRowMinimumHeight(row++, 4);
    const std::vector<QLabel*> countHeads = headings({"Count", "Origin"});
    // Wrapped where the captions' column is narrower than it, like "True Azimuth".
    QLabel* points = caption("Data Points:");
    points->setWordWrap(true);
    valueRow(points, {PointCount, AuxCount});

    const QString averageTip = QStringLiteral(
        "Avg.: the mean velocity vector of the data points so far. Its bearing is the mean "
        "direction of flow; its length is the mean velocity when all points point one way, "
        "and shorter (even below the minimum) when their directions scatter.");
    for (int f : {SummaryDirection, SummaryVelocity})
        m_fields[f]->setToolTip(averageTip);
    m_averageCaption->setToolTip(averageTip);

    const QString countTip = QStringLiteral("The number of data points in the log.");
    const QString originTip =
        QStringLiteral("Origin of the last point: 0 measured, 1000 synthetic (Ctrl+Shift+D), "
                       "1 rebuilt from the graph.");
    for (QLabel* label : {points, countHeads[0], m_fields[PointCount]})
        label->setToolTip(countTip);
    for (QLabel* label : {countHeads[1], m_fields[AuxCount]})
        label->setToolTip(originTip);

    // Without the automatic capture delay the row stays hidden and the form looks as ever.
    m_delayCaption = caption("Delay:");
    grid->addWidget(m_delayCaption, row, 0);
    grid->addWidget(AddField(CaptureDelay, left), row, 1, 1, 2);
    grid->addWidget(AddField(Resolution, right), row++, 3, 1, 2);
    // Hidden until ShowCaptureDelay runs; ShowPoint may show the Resolution field alone to carry
    // its notes.
    for (QWidget* w : {m_delayCaption, m_fields[CaptureDelay], m_fields[Resolution]})
        w->hide();
    QLabel* notLogged = AddField(NotLogged, left);
    notLogged->setWordWrap(true);
    grid->addWidget(notLogged, row++, 0, 1, 5);
    // Shown by ShowStatistics only when the document reports points that were not logged without a
    // reading.
    notLogged->hide();

    grid->setRowMinimumHeight(row++, 8);
    for (const char* line : kHelpLines)
        grid->addWidget(caption(line), row++, 0, 1, 5);
    // The extra last row takes the spare height so the rows keep to the top; column 0 keeps only
    // its captions' width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 1);
}

// The azimuth is read once and then polled; both icons begin off until a tracking or preview hint
// arrives.
void CMetricForm::OnInitialUpdate() {
    // The statistics are shown from the start, so the user sees a log without points as such.
    ShowStatistics();
    RefreshAzimuth();
    m_timer.start();
    m_trackingBox->setIcon(m_off);
    m_previewBox->setIcon(m_off);
    m_alpha->update();
    m_beta->update();
}

// Every hint ends in ShowAll, so texts changed by any case reach the labels; an unknown hint just
// rewrites the labels with the current texts.
void CMetricForm::OnUpdate(View*, Hint hint, const HintObject& object) {
    switch (hint.Own()) {
    case DocHint::TrackingOff:
    case DocHint::TrackingOn:
        // Both hints of a pair share one case, and the flag is true only for the On hint.
        m_tracking = hint == DocHint::TrackingOn;
        break;
    case DocHint::PreviewOff:
    case DocHint::PreviewOn:
        m_preview = hint == DocHint::PreviewOn;
        break;
    case DocHint::ParametersChanged:
        update();
        m_alpha->update();
        m_beta->update();
        break;
    case DocHint::NewDataPoint:
        if (const CDataPoint* point = HintRead::Point(object))
            ShowPoint(*point);
        ShowStatistics();
        break;
    case DocHint::TestResult:
        // A check: the figures of the test pictures, the log's statistics left alone.
        if (const CDataPoint* point = HintRead::Point(object)) {
            ShowPoint(*point);
            // ShowPoint has just set Time, so the note is added to this point's time only, and the
            // next point overwrites it.
            m_texts[Time] += QStringLiteral("  test, not logged");
        }
        break;
    case DocHint::CaptureDelay:
        ShowCaptureDelay(HintValue<int>(object));
        break;
    default:
        break;
    }
    ShowAll();
}

void CMetricForm::RefreshAzimuth() {
    const double azimuth = m_doc->GetTrueAzimuth();
    // A negative azimuth shows the document's status text instead. For example, 123.456 with a
    // declination of 2.5 shows "123.46 (Mag. Dec:2.50)".
    m_texts[TrueAzimuth] = azimuth < 0.0 ? m_doc->AzimuthStatusText()
                                         : QString::asprintf("%3.2f (Mag. Dec:%3.2f)", azimuth,
                                                             m_doc->GetDeclination());
    ShowAll();
}

void CMetricForm::ShowPoint(const CDataPoint& point) {
    // point.time is taken as seconds since the epoch and shown as local hours, minutes and
    // seconds.
    m_texts[Time] = QDateTime::fromSecsSinceEpoch(point.time).toString(QStringLiteral("HH:mm:ss"));
    m_texts[AlphaCount] = QString::number(point.alphaCount);
    m_texts[BetaCount] = QString::number(point.betaCount);
    m_texts[Matches] = QString::number(point.particleCount);
    m_texts[LastDirection] = Fixed("%3.2f", point.direction);
    m_texts[LastVelocity] = Fixed("%.2f", point.velocity);
    m_texts[AuxCount] = QString::number(static_cast<std::uint32_t>(point.auxCount));
    QStringList notes;
    if (point.belowResolution)
        notes << QStringLiteral("below resolution");
    if (point.otherTone)
        notes << QStringLiteral("the other particle tone fits better (F4)");
    // The notes text is replaced with each point, so it empties when a later pair has no notes,
    // though the field stays shown.
    m_texts[Resolution] = notes.join(QStringLiteral(", "));
    // The delay's row also carries the notes on a pair when the delay is fixed.
    if (!notes.isEmpty())
        m_fields[Resolution]->show();
}

void CMetricForm::ShowCaptureDelay(int milliseconds) {
    // For example, 250 gives "250 ms"; the first delay hint makes the whole row visible, and this
    // code never hides it again.
    m_texts[CaptureDelay] = QStringLiteral("%1 ms").arg(milliseconds);
    for (QWidget* w : {m_delayCaption, m_fields[CaptureDelay], m_fields[Resolution]})
        w->show();
}

void CMetricForm::ShowStatistics() {
    const LogStatistics& s = m_doc->Statistics();
    double azimuth = 0.0;
    double velocity = 0.0;
    if (s.summaryAt != s.added && s.MeanVector(azimuth, velocity)) {
        // Points since the graph's last summary (which comes every 32nd point): the mean
        // velocity vector of the points so far, from the first point on.
        const bool vanishes = azimuth < 0.0;
        m_texts[SummaryDirection] = vanishes ? QStringLiteral("?????") : Fixed("%3.2f", azimuth);
        m_texts[SummaryVelocity] = vanishes ? QStringLiteral("?????") : Fixed("%.2f", velocity);
    } else if (s.summaryDirection < 0.0 || s.summaryDirection > 360.0) {
        m_texts[SummaryDirection] = QStringLiteral("?????");
        m_texts[SummaryVelocity] = QStringLiteral("?????");
    } else {
        m_texts[SummaryDirection] = Fixed("%3.2f", s.summaryDirection);
        m_texts[SummaryVelocity] = Fixed("%.2f", s.summaryVelocity);
    }
    m_texts[MaxDirection] = Fixed("%3.2f", s.maxDirection);
    m_texts[MinDirection] = Fixed("%3.2f", s.minDirection);
    m_texts[MaxVelocity] = Fixed("%.2f", s.maxVelocity);
    m_texts[MinVelocity] = Fixed("%.2f", s.minVelocity);
    // pointCount is printed with "%.0f", as a floating value rounded to a whole number.
    m_texts[PointCount] = Fixed("%.0f", s.pointCount);
    // The note appears once the count is positive, and this method never hides it again.
    if (const std::int64_t n = m_doc->NotLoggedWithoutReading(); n > 0) {
        m_texts[NotLogged] = CVarnelDoc::NotLoggedText(n);
        m_fields[NotLogged]->show();
    }
}

void CMetricForm::ShowAll() {
    // The icons follow the flags kept from the last tracking and preview hints.
    m_trackingBox->setIcon(m_tracking ? m_on : m_off);
    m_previewBox->setIcon(m_preview ? m_on : m_off);
    for (const auto& [field, label] : m_fields)
        label->setText(m_texts[field]);
}

// Read-only lookups: an unknown field gives an empty text or a null label rather than adding an
// entry to the maps.
QString CMetricForm::Text(int field) const {
    const auto it = m_texts.find(field);
    return it == m_texts.end() ? QString() : it->second;
}

const QLabel* CMetricForm::FieldLabel(int field) const {
    const auto it = m_fields.find(field);
    return it == m_fields.end() ? nullptr : it->second;
}

QString CMetricForm::ToolTip(int field) const {
    const auto it = m_fields.find(field);
    return it == m_fields.end() ? QString() : it->second->toolTip();
}

// Only AlphaLabel and BetaLabel name the swatches; any other field gives null.
ParticleColorLabel* CMetricForm::ColorLabel(int field) const {
    return field == AlphaLabel ? m_alpha : field == BetaLabel ? m_beta : nullptr;
}

void CMetricForm::SendToViews(Hint hint, const HintObject& object) {
    m_doc->UpdateAllViews(this, hint, object);
}

void CMetricForm::keyPressEvent(QKeyEvent* event) {
    // Ctrl or Alt makes a key a command, so it is not read as a marker; Shift is allowed, so 'a'
    // and 'A' both give 'A'.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (const char letter = MarkerOfKey(event->text(), command)) {
        SendToViews(DocHint::Marker, HintRead::FromMarker(letter));
        return;
    }
    // Keys that give no marker go on to QWidget's own handling.
    QWidget::keyPressEvent(event);
}
