/*
 * Lays out the printed summary page as a list of placed texts and horizontal lines, measured with
 * the given text metrics, without drawing anything. Layout walks down the page with a running y
 * that moves in whole or half line heights: title, well header rows, direction table, velocity
 * table with one row per unit, velocity vector, actual velocity and direction consistency. The
 * local Builder appends to the layout and reads its x0, colStep and lineH, so those must be set
 * before its column methods run. PadTo right-aligns numbers by prepending blanks until they reach
 * a target width.
 */
#include "graph/core/SummaryPage.h"

#include <QStringList>

#include <algorithm>

namespace {

// Left edge of the header labels and of the velocity conversion labels.
constexpr int kLabelX = 200;

const QStringList kHeaderLabels = {QStringLiteral("Well Name:"), QStringLiteral("Depth:"),
                                   QStringLiteral("Mag. Dec.:"), QStringLiteral("Date:"),
                                   QStringLiteral("Time:"),      QStringLiteral("Data Points:")};
const QStringList kDirectionHeaders = {QStringLiteral("Avg Dir"), QStringLiteral("Med Dir"),
                                       QStringLiteral("Min Dir"), QStringLiteral("Max Dir"),
                                       QStringLiteral("Std Dev")};
const QStringList kVelocityHeaders = {QStringLiteral("Avg Vel"), QStringLiteral("Med Vel"),
                                      QStringLiteral("Min Vel"), QStringLiteral("Max Vel"),
                                      QStringLiteral("Std Dev")};

// Gives 0 for an empty list.
int Widest(const QStringList& texts, const PageTextMetrics& metrics) {
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, metrics.Width(t));
    return widest;
}

QString Fixed(const char* format, double value) {
    return QString::asprintf(format, value);
}

// An azimuth outside 0 to 360 (kNoAzimuth, -1) also counts as no direction, even when the flag is
// clear.
bool IsUnreliable(const SummaryFigures& f) {
    return f.unreliable || f.vectorAzimuth < 0.0 || f.vectorAzimuth > 360.0;
}

class Builder {
public:
    Builder(const PageTextMetrics& metrics, SummaryPageLayout& page)
        : m_metrics(metrics), m_page(page) {}

    void Text(int x, int y, const QString& text) { m_page.texts.push_back({x, y, text}); }
    // Only horizontal lines: both ends share y.
    void Line(int x1, int y, int x2) { m_page.lines.push_back({x1, y, x2, y}); }

    // The five headers in the columns, underlined over five columns.
    void Headers(const QStringList& headers, int y) {
        // Expects at least five headers; the underline spans five column steps, so with x0 300 and
        // colStep 100 it runs to 800.
        for (int k = 0; k < 5; ++k)
            Text(m_page.x0 + k * m_page.colStep, y, headers[k]);
        Line(m_page.x0, y + m_page.lineH, m_page.x0 + 5 * m_page.colStep);
    }

    // Five figures in the columns, each padded to its header's width.
    void Figures(const QStringList& headers, const SummaryFigures::Spread& s, double scale, int y) {
        // The same order as the header lists. `scale` is 1 for directions and a unit's conversion
        // factor for velocities.
        const double values[] = {s.average, s.median, s.minimum, s.maximum, s.stdDev};
        for (int k = 0; k < 5; ++k)
            Text(m_page.x0 + k * m_page.colStep, y,
                 SummaryPage::PadTo(Fixed("% 3.2f", values[k] * scale), m_metrics.Width(headers[k]),
                                    m_metrics));
    }

    // A block title at x0 underlined over two eighths of the page.
    void BlockTitle(const QString& title, int y, int pageWidth) {
        Text(m_page.x0, y, title);
        // Integer eighths: for pageWidth 1000 the underline is 2 * 125 = 250 long.
        Line(m_page.x0, y + m_page.lineH, m_page.x0 + 2 * (pageWidth / 8));
    }

private:
    const PageTextMetrics& m_metrics;
    SummaryPageLayout& m_page;
};

} // namespace

QString SummaryPage::PadTo(QString text, int width, const PageTextMetrics& metrics) {
    // A font whose blank has no width would never get there.
    for (int now = metrics.Width(text); now < width;) {
        const int next = metrics.Width(QLatin1Char(' ') + text);
        if (next <= now)
            break;
        text.prepend(QLatin1Char(' '));
        now = next;
    }
    return text;
}

SummaryPageLayout SummaryPage::Layout(const ChartWell& well, const SummaryFigures& f,
                                      const PageTextMetrics& metrics, int pageWidth,
                                      const VelocityUnits& units) {
    SummaryPageLayout page;
    // Every vertical step below is a whole or half multiple of this height, which is the font
    // height plus 10.
    const int lineH = page.lineH = metrics.Height() + 10;
    const int W = pageWidth;
    page.colStep = W / 6;
    Builder b(metrics, page);

    const int titleWidth = metrics.Width(kTitle);
    // Centred: for W 1200 and a title 300 wide, titleX is 450.
    const int titleX = W / 2 - titleWidth / 2;
    b.Text(titleX, 4 * lineH, kTitle);
    b.Line(titleX, 5 * lineH, titleX + titleWidth);

    // Same order as kHeaderLabels. The declination always carries a sign: 12.5 gives "+12.50".
    const QStringList values = {well.name,
                                well.depth,
                                Fixed("%+3.2f", well.declination).trimmed(),
                                well.date,
                                f.firstTime + QStringLiteral(" - ") + f.lastTime,
                                Summary::PointCountText(f)};
    // Leaves a 15-unit gap after the widest label, since labels start at 200.
    const int valueX = Widest(kHeaderLabels, metrics) + 215;
    int y = 6 * lineH;
    for (int i = 0; i < kHeaderLabels.size(); ++i, y += lineH) {
        b.Text(kLabelX, y, kHeaderLabels[i]);
        b.Text(valueX, y, values[i]);
    }
    // The loop ends one row past the last header row, so y steps back onto it and later offsets
    // count from there.
    y -= lineH; // the "Data Points:" row
    // A summary of a period of the log says which points counted, on a row of its own.
    if (!f.period.isEmpty()) {
        y += lineH;
        b.Text(kLabelX, y, QStringLiteral("Period:"));
        b.Text(valueX, y, f.period);
    }

    const std::vector<VelocityRow> conversions = Velocity::Rows(units);
    QStringList conversionLabels;
    for (const VelocityRow& c : conversions)
        conversionLabels << c.label;
    const int widestHeader =
        std::max(Widest(kDirectionHeaders, metrics), Widest(kVelocityHeaders, metrics));
    // Must be set before Headers and Figures run. It clears both the widest table header (plus
    // 215) and the widest conversion label, then adds 202.
    page.x0 = std::max(widestHeader + 215, Widest(conversionLabels, metrics)) + 202;

    y += 4 * lineH;
    b.Headers(kDirectionHeaders, y);
    y += lineH + lineH / 2;
    b.Figures(kDirectionHeaders, f.direction, 1.0, y);

    y += 2 * lineH;
    b.Headers(kVelocityHeaders, y);
    y += lineH + lineH / 2;
    for (const VelocityRow& c : conversions) {
        b.Text(kLabelX, y, c.label);
        // One row per unit, with the velocity spread scaled by factor / divisor.
        b.Figures(kVelocityHeaders, f.velocity, c.factor / c.divisor, y);
        y += lineH;
    }
    // Steps back onto the last conversion row, as above.
    y -= lineH; // the last conversion row

    const bool unreliable = IsUnreliable(f);
    const int valueColumn = page.x0 + W / 8;
    // Numbers are right-aligned to the width of four integer digits and two decimals.
    const int figureWidth = metrics.Width(QStringLiteral("9999.99"));
    y += 3 * lineH;
    page.roseX = page.x0 + 3 * (W / 8);
    page.roseY = y;
    // The rose sits three eighths of the page right of x0 and stays W/24 clear of the right edge.
    // It is capped at 16 lines and becomes 0 when the columns already reach that far.
    page.roseSide = std::max(0, std::min(W - page.roseX - W / 24, 16 * lineH));
    b.BlockTitle(QStringLiteral("Velocity Vector:"), y, W);
    y += lineH + lineH / 2;
    // Without a direction, both the azimuth and the actual velocity show the note instead of
    // numbers.
    if (unreliable) {
        b.Text(page.x0, y, QStringLiteral("Azimuth: ") + kUnreliableNote);
    } else {
        b.Text(page.x0, y, QStringLiteral("Azimuth:"));
        b.Text(valueColumn, y, PadTo(Fixed("% 3.2f", f.vectorAzimuth), figureWidth, metrics));
    }

    y += 2 * lineH;
    b.BlockTitle(QStringLiteral("Actual Velocity"), y, W);
    y += lineH + lineH / 2;
    if (unreliable) {
        b.Text(page.x0, y, kUnreliableNote);
    } else {
        for (const VelocityRow& c : conversions) {
            b.Text(page.x0, y, c.label);
            b.Text(valueColumn, y,
                   PadTo(Fixed("% 4.2f", f.vectorVelocity * c.factor / c.divisor), figureWidth,
                         metrics));
            y += lineH;
        }
        // Steps back onto the last unit row.
        y -= lineH;
    }

    // How well the directions agree, so a reader can judge the azimuth above.
    y += 2 * lineH;
    b.BlockTitle(QStringLiteral("Direction consistency"), y, W);
    y += lineH + lineH / 2;
    const int consistencyColumn = page.x0 + 2 * (W / 8);
    b.Text(page.x0, y, QStringLiteral("Mean resultant length:"));
    b.Text(consistencyColumn, y, Fixed("%.3f", f.resultantLength));
    y += lineH;
    b.Text(page.x0, y, QStringLiteral("Rayleigh p-value:"));
    // "%.3g" keeps very small p-values short, e.g. "1.2e-30".
    b.Text(consistencyColumn, y, Fixed("%.3g", f.rayleighP));
    return page;
}
