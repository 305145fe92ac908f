/*
 * Writes a graph pane's output to printers, PDFs, vector files and pictures. PaintPage draws one
 * page of a job, either the summary or the chart scaled to the device. PrintPages runs PaintPage
 * over the plan's pages with a single QCPPainter. WriteSummaryPage, WriteGraph and WriteImage
 * choose a device from the path's extension. WriteVector and WriteRaster write through QSaveFile,
 * so the target file changes only on a successful commit. RefuseOutputFile asks OutputGuard
 * whether a path may be written, and shows the reason when it may not.
 */
#include "graph/widgets/GraphPrint.h"

#include "graph/core/ImageFormats.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/SummaryPainter.h"
#include "graph/widgets/WmfWriter.h"

#include "framework/OutputGuard.h"
#include "framework/Prompts.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <qcustomplot.h>

#include <functional>

namespace {

constexpr int kReportDpi = 300;

QPageLayout LetterLandscape() {
    // Zero margins, so the full US Letter sheet is the page.
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

// Paints on the device the format asks for and writes the result to `path` in one go, so a
// failure leaves no half-written file behind.
bool WriteVector(ImageFormat format, const QString& path, const QSize& size,
                 const std::function<bool(QPaintDevice&)>& paint) {
    // QSaveFile writes to a temporary file and replaces `path` only on commit. A file that is
    // never committed is discarded and leaves `path` untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool painted = false;
    switch (format) {
    case ImageFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        // A view box equal to the size at 96 dpi makes one SVG unit one pixel of the layout.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        svg.setTitle(QStringLiteral("Ostrane"));
        painted = paint(svg);
        break;
    }
    case ImageFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        // The page size is converted from pixels at 96 per inch to points. For example, 800 by 600
        // pixels becomes a 600 by 450 point page, so portrait orientation keeps that shape.
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setCreator(QStringLiteral("Ostrane"));
        painted = paint(pdf);
        break;
    }
    case ImageFormat::Wmf: {
        WmfWriter wmf(size);
        // The metafile is built in memory and written only if painting succeeded. The write must
        // then take all its bytes before the file can be committed.
        if (paint(wmf)) {
            const QByteArray data = wmf.Data();
            painted = file.write(data) == data.size();
        }
        break;
    }
    default:
        // A format that is none of these writes nothing, and the uncommitted file leaves `path`
        // unchanged.
        return false;
    }
    return painted && file.commit();
}

bool WriteRaster(const QImage& image, ImageFormat format, const QString& path) {
    QSaveFile file(path);
    // The file is opened before the image is checked. A null image or a failed save skips the
    // commit, so nothing replaces `path`.
    return file.open(QIODevice::WriteOnly) && !image.isNull() &&
           image.save(&file, ImageFormats::RasterName(format)) && file.commit();
}

bool IsRaster(ImageFormat format) {
    // A format counts as raster when ImageFormats gives it a non-empty raster name.
    return *ImageFormats::RasterName(format) != '\0';
}

} // namespace

void GraphPrint::PaintPage(QCPPainter& painter, const PrintContent& content, int page) {
    // A page that is neither the summary nor the graph, or a graph page without a chart, is left
    // blank.
    if (PrintPlan::IsSummaryPage(content.choice, page))
        DrawSummaryPage(painter, content.well, content.figures, content.font, content.units,
                        content.rose ? &*content.rose : nullptr);
    else if (PrintPlan::IsGraphPage(content.choice, page) && content.chart)
        content.chart->RenderVector(
            painter, QRect(0, 0, painter.device()->width(), painter.device()->height()));
}

bool GraphPrint::PrintPages(QPagedPaintDevice& device, const PrintContent& content) {
    // QCustomPlot's own painter, so the graph page draws straight onto the device.
    QCPPainter painter;
    if (!painter.begin(&device))
        return false;
    const int pages = PrintPlan::Count(content.choice);
    for (int page = 1; page <= pages; ++page) {
        // The first page is the one opened by begin; every later page must be started first.
        if (page > 1 && !device.newPage())
            return false;
        PaintPage(painter, content, page);
    }
    return painter.end();
}

bool GraphPrint::WriteSummaryPage(const PrintContent& content, const QString& path) {
    // The job is copied and switched to the Summary choice, so page 1 is the summary page.
    PrintContent summary = content;
    summary.choice = PrintChoice::Summary;
    // A .pdf path gets a vector page at 300 dpi on US Letter landscape. Every other path gets a
    // picture of the same page.
    if (ImageFormats::ForPath(path) == ImageFormat::Pdf) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QPdfWriter pdf(&file);
        pdf.setResolution(kReportDpi);
        pdf.setPageLayout(LetterLandscape());
        pdf.setCreator(QStringLiteral("Ostrane"));
        pdf.setTitle(QStringLiteral("Well Analysis Summary"));
        // The PDF is committed only when every page printed and the painter ended.
        return PrintPages(pdf, summary) && file.commit();
    }
    // US Letter landscape, 11 by 8.5 inches at 300 dpi, gives 3300 by 2550 pixels.
    const QSize pixels = LetterLandscape().fullRectPixels(kReportDpi).size();
    QImage page(pixels, QImage::Format_RGB32);
    // 300 / 0.0254 is 11811.02, so the picture records 11811 dots per metre.
    const int dotsPerMeter = int(kReportDpi / 0.0254 + 0.5);
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    // An RGB32 image starts uninitialised, so it is filled with white before drawing.
    page.fill(Qt::white);
    {
        // The painter lives in its own block, so it has ended before the picture is written.
        QCPPainter painter(&page);
        PaintPage(painter, summary, 1);
    }
    // In colour, as on the screen: the rose's red arrow is lost in grey.
    return WriteImage(page, path);
}

bool GraphPrint::WriteGraph(ChartView& chart, const QString& path, const QSize& size) {
    const ImageFormat format = ImageFormats::ForPath(path);
    // Raster formats get the chart's picture at `size`; other formats get the chart drawn in
    // vectors at the same layout size.
    if (IsRaster(format))
        return WriteRaster(chart.Picture(size), format, path);
    return WriteVector(format, path, size,
                       [&](QPaintDevice& device) { return chart.PaintVector(device, size); });
}

bool GraphPrint::WriteImage(const QImage& image, const QString& path) {
    const ImageFormat format = ImageFormats::ForPath(path);
    if (IsRaster(format))
        return WriteRaster(image, format, path);
    // A null image is refused before any vector file is opened.
    if (image.isNull())
        return false;
    return WriteVector(format, path, image.size(), [&](QPaintDevice& device) {
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        // The picture is placed as a bitmap at its own pixel size inside the vector file.
        painter.drawImage(QPoint(0, 0), image);
        return painter.end();
    });
}

bool GraphPrint::RefuseOutputFile(const QString& path, const QStringList& inputs) {
    const QString why = OutputGuard::Refusal(path, inputs);
    // An empty reason means the path may be written. Otherwise a warning shows the path with
    // native separators, and true is returned.
    if (why.isEmpty())
        return false;
    Prompts().Message(
        QStringLiteral("Cannot write the file %1.\n%2").arg(QDir::toNativeSeparators(path), why),
        PromptButtons::Ok, PromptIcon::Warning);
    return true;
}
