/*
 * Turns the stored report font into a QFont and draws the summary page: SummaryPage::Layout places
 * the texts, lines and the rose's square, measuring with font metrics of the painter's device, and
 * this code paints them.
 */
#include "graph/widgets/SummaryPainter.h"

#include "graph/widgets/RosePainter.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// Gives the layout text sizes measured for the painter's device, so a printer page is measured in
// its own pixels.
class PainterMetrics final : public PageTextMetrics {
public:
    PainterMetrics(const QFont& font, QPaintDevice* device) : m_metrics(font, device) {}
    int Width(const QString& text) const override { return m_metrics.horizontalAdvance(text); }
    int Height() const override { return m_metrics.height(); }
    int Ascent() const { return m_metrics.ascent(); }

private:
    QFontMetrics m_metrics;
};

} // namespace

QFont ToQFont(const ReportFont& font) {
    QFont f(font.faceName);
    // A height from the profile as it is stored; -2147483648 has no positive counterpart, and
    // no page has room for letters taller than this.
    constexpr long long kTallest = 2000;
    // A height of 0 keeps the default size; any other uses its magnitude up to the cap: -24 gives
    // 24 pixels, 5000 gives 2000.
    if (font.height != 0)
        f.setPixelSize(int(std::min(std::llabs(static_cast<long long>(font.height)), kTallest)));
    // A weight of 0 or less keeps the default; others are clamped to 1 to 1000.
    if (font.weight > 0)
        f.setWeight(QFont::Weight(std::clamp(font.weight, 1, 1000)));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    return f;
}

SummaryPageLayout DrawSummaryPage(QPainter& painter, const ChartWell& well,
                                  const SummaryFigures& figures, const ReportFont& font,
                                  const VelocityUnits& units, const Rose::Picture* rose) {
    painter.save();
    if (font.IsChosen())
        painter.setFont(ToQFont(font));
    painter.setPen(QPen(Qt::black, 0));
    // Measures the font actually in use, the report font or the painter's own.
    const PainterMetrics metrics(painter.font(), painter.device());
    const SummaryPageLayout page =
        SummaryPage::Layout(well, figures, metrics, painter.device()->width(), units);
    // Texts are placed by the top of their line; the painter writes on the baseline.
    for (const PageText& t : page.texts)
        painter.drawText(t.x, t.y + metrics.Ascent(), t.text);
    for (const PageLine& l : page.lines)
        painter.drawLine(l.x1, l.y1, l.x2, l.y2);
    // The rose is drawn only when one is given and the layout left it a square with a positive
    // side.
    if (rose && page.roseSide > 0)
        RosePainter::Draw(painter, QRectF(page.roseX, page.roseY, page.roseSide, page.roseSide),
                          rose->rose, rose->notes);
    painter.restore();
    return page;
}
