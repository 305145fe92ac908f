#pragma once

#include "graph/core/ChartDocument.h"
#include "graph/core/Summary.h"
#include "graph/core/VelocityUnits.h"

#include <QString>

#include <vector>

// The printed well analysis summary, laid out in the device units of the page it goes on
// (printer pixels). The layout is plain data, so it is checked without a printer; the
// widget side measures the texts with the page's font and draws the items.
// Measures texts in the page's font, in device units.
class PageTextMetrics {
public:
    virtual ~PageTextMetrics() = default;
    virtual int Width(const QString& text) const = 0;
    virtual int Height() const = 0; // the height of a line of text
};

struct PageText {
    int x = 0;
    int y = 0; // the top of the text's line
    QString text;
};

struct PageLine {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

struct SummaryPageLayout {
    int lineH = 0;   // text height + 10
    int colStep = 0; // page width / 6
    int x0 = 0;      // the first figure column
    std::vector<PageText> texts;
    std::vector<PageLine> lines;
    // The free square right of the velocity vector and direction consistency blocks, where
    // the direction rose goes: x, y, side.
    int roseX = 0;
    int roseY = 0;
    int roseSide = 0;
};

namespace SummaryPage {

inline const QString kTitle = QStringLiteral("Well Analysis Summary");
inline const QString kUnreliableNote =
    QStringLiteral("*** NOTE: Unreliable for directional determination");

// Lays the page out for a page `pageWidth` device units wide, with the velocity rows of
// `units`. All divisions truncate.
SummaryPageLayout Layout(const ChartWell& well, const SummaryFigures& figures,
                         const PageTextMetrics& metrics, int pageWidth,
                         const VelocityUnits& units = {});

// `text` with blanks in front until it is at least `width` wide.
QString PadTo(QString text, int width, const PageTextMetrics& metrics);

} // namespace SummaryPage
