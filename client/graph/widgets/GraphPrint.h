#pragma once

#include "framework/ReportFont.h"
#include "graph/core/ChartDocument.h"
#include "graph/core/DirectionRose.h"
#include "graph/core/PrintChoice.h"
#include "graph/core/Summary.h"
#include "graph/core/VelocityUnits.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

class ChartView;
class QPagedPaintDevice;
class QCPPainter;

// What a print job puts on paper: the summary page, the graph page or both, by the choice.
// The figures are computed before the job is made, so every page shows the same ones.
struct PrintContent {
    PrintChoice choice = PrintChoice::Summary;
    ChartWell well;
    SummaryFigures figures;
    ReportFont font;
    VelocityUnits units;
    // The direction rose drawn beside the figures on the summary page; none: no rose.
    std::optional<Rose::Picture> rose;
    ChartView* chart = nullptr; // draws the graph page; none leaves that page blank
    QString folder;             // the well's folder, where pictures of the pages are proposed
};

namespace GraphPrint {

// Draws page `page` (1 or 2) of the job with a painter that is on that page: the summary
// page in the device's units, or the chart drawn into the whole page.
void PaintPage(QCPPainter& painter, const PrintContent& content, int page);

// Draws every page of the job on a printer or a PDF writer; false when no painter can start
// on it (no printer, a file that cannot be written).
bool PrintPages(QPagedPaintDevice& device, const PrintContent& content);

// The summary page of a report: PDF by the extension "pdf" (any case), otherwise a grey-scale
// image of the page at 300 dots per inch in the format the extension names. A letter page
// in landscape, as the application prints by default.
bool WriteSummaryPage(const PrintContent& content, const QString& path);

// The graph written in the format the file's extension names (see ImageFormats), laid out at
// `size` pixels: raster images as they show on screen, SVG, PDF and metafiles as vectors.
bool WriteGraph(ChartView& chart, const QString& path, const QSize& size);

// A picture (a summary page image) in the format the extension names; vector formats hold
// the picture as an image.
bool WriteImage(const QImage& image, const QString& path);

// Asked by every window command before it writes a picture, a page or a print file that the
// user named: one that would replace a well, a recording or one of `inputs` (see OutputGuard)
// is refused in a message box naming the file. True when refused; nothing is written then.
bool RefuseOutputFile(const QString& path, const QStringList& inputs = {});

} // namespace GraphPrint
