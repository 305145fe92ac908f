/*
 * Shows a print preview of a PrintContent job and lets the user print it, or copy the last
 * previewed page as an image to a file or to the clipboard. Qt's preview widget asks for pages
 * through Paint, which draws the whole job with GraphPrint::PrintPages on the printer it is given;
 * printing from the preview runs the same path. The chart is held by a guarding pointer and put
 * back into the content before each paint, so a chart deleted meanwhile is drawn as none. Page
 * images are grabbed from the preview's viewport, not rendered again.
 */
#include "graph/widgets/PrintPreviewView.h"

#include "graph/core/ImageFormats.h"
#include "graph/widgets/ChartView.h"

#include "framework/Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kSaveFailed = QStringLiteral("Failed to Save Image !");
const QString kCopyFailed = QStringLiteral("Failed to Copy Image !");
} // namespace

PrintPreviewView::PrintPreviewView(const PrintContent& content, QWidget* parent)
    : QDialog(parent), m_content(content), m_chart(content.chart),
      m_printer(QPrinter::HighResolution) {
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlag(Qt::Window);
    // Closing the window, the toolbar's Close included, deletes it, so it has to be created with
    // new.
    setAttribute(Qt::WA_DeleteOnClose);
    m_printer.setPageOrientation(QPageLayout::Landscape);
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &PrintPreviewView::Paint);

    auto* tools = new QToolBar(this);
    tools->addAction(QStringLiteral("&Print..."), this, &PrintPreviewView::PrintFromPreview);
    // The preview is the context object of these actions, so they are disconnected when it is
    // destroyed.
    tools->addAction(QStringLiteral("&Next Page"), m_preview,
                     [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    tools->addAction(QStringLiteral("Pre&v Page"), m_preview,
                     [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    tools->addAction(QStringLiteral("One Page"), m_preview,
                     &QPrintPreviewWidget::setSinglePageViewMode);
    tools->addAction(QStringLiteral("Two Page"), m_preview,
                     &QPrintPreviewWidget::setAllPagesViewMode);
    tools->addAction(QStringLiteral("Zoom &In"), m_preview, [this] { m_preview->zoomIn(); });
    tools->addAction(QStringLiteral("Zoom &Out"), m_preview, [this] { m_preview->zoomOut(); });
    tools->addAction(QStringLiteral("Fit Page"), m_preview, &QPrintPreviewWidget::fitInView);
    tools->addAction(QStringLiteral("&Close"), this, &QWidget::close);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    m_copyToFile = new QPushButton(QStringLiteral("Copy to File"), bar);
    m_copyToFile->setObjectName(QString::number(kCopyToFileId));
    m_copyToClipboard = new QPushButton(QStringLiteral("Copy to Clipboard"), bar);
    m_copyToClipboard->setObjectName(QString::number(kCopyToClipboardId));
    barLayout->addWidget(m_copyToFile);
    barLayout->addWidget(m_copyToClipboard);
    barLayout->addStretch();
    connect(m_copyToFile, &QPushButton::clicked, this, &PrintPreviewView::CopyToFile);
    connect(m_copyToClipboard, &QPushButton::clicked, this, &PrintPreviewView::CopyToClipboard);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(bar);
    layout->addWidget(m_preview, 1);
    // A choice with more than one page opens with its pages side by side; a single page opens
    // alone.
    if (PrintPlan::Count(content.choice) > 1)
        m_preview->setAllPagesViewMode();
    else
        m_preview->setSinglePageViewMode();
    // Whole pages on opening, whatever size the window gets.
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    resize(1000, 700);
}

PrintPreviewView::~PrintPreviewView() = default;

QPushButton* PrintPreviewView::Button(int id) const {
    return id == kCopyToFileId        ? m_copyToFile
           : id == kCopyToClipboardId ? m_copyToClipboard
                                      : nullptr;
}

// Reached through paintRequested, both for the preview and for m_preview->print(); the result of
// PrintPages is not checked here.
void PrintPreviewView::Paint(QPrinter* printer) {
    // m_chart becomes null once the chart is deleted, and the content then carries no chart.
    m_content.chart = m_chart.data();
    GraphPrint::PrintPages(*printer, m_content);
}

void PrintPreviewView::PrintFromPreview() {
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printing to a file writes the file in place: never over a well or a recording.
    if (m_printer.outputFormat() == QPrinter::PdfFormat &&
        GraphPrint::RefuseOutputFile(m_printer.outputFileName()))
        return;
    // Prints through the preview widget, which calls Paint again with m_printer.
    m_preview->print();
}

QImage PrintPreviewView::PageImage() {
    auto* view = m_preview->findChild<QGraphicsView*>();
    if (!view || !view->scene())
        return {};
    // The preview places each page item with its paper's top-left corner at the item's
    // position; the last page is the one furthest down, then right.
    QList<QGraphicsItem*> pages;
    // Top-level items are taken as the pages; any child items are skipped.
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem())
            pages.append(item);
    if (pages.isEmpty())
        return {};
    const auto before = [](const QGraphicsItem* a, const QGraphicsItem* b) {
        return a->pos().y() != b->pos().y() ? a->pos().y() < b->pos().y()
                                            : a->pos().x() < b->pos().x();
    };
    // With this order max_element picks the greatest y, and among equal y the greatest x: pages at
    // (0,0), (900,0) and (0,700) give the one at (0,700).
    const QGraphicsItem* last = *std::max_element(pages.begin(), pages.end(), before);
    // The paper's full size in printer pixels at the printer's resolution, used as the page's
    // extent in scene coordinates.
    const QSizeF paper = m_printer.pageLayout().fullRectPixels(m_printer.resolution()).size();
    QRect onScreen = view->mapFromScene(QRectF(last->pos(), paper)).boundingRect();
    // Moves the left and top edges in by one pixel and the right and bottom by two: (0,0) 100 by
    // 80 becomes (1,1) 97 by 77.
    onScreen.adjust(1, 1, -2, -2);
    // Only the visible part of the page is copied; a page scrolled wholly out of view leaves an
    // empty rect and a null image.
    onScreen &= view->viewport()->rect();
    if (onScreen.isEmpty())
        return {};
    const QPixmap shot = view->viewport()->grab();
    // The grab is in device pixels: with a ratio of 2, a rect at x 10 and 300 wide is cut at x 20
    // and 600 wide.
    const double ratio = shot.devicePixelRatio();
    const QRect part(QPoint(int(onScreen.x() * ratio), int(onScreen.y() * ratio)),
                     QSize(int(onScreen.width() * ratio), int(onScreen.height() * ratio)));
    // In colour, as shown: the rose's red arrow is lost in grey.
    return shot.toImage().copy(part).convertToFormat(QImage::Format_RGB32);
}

void PrintPreviewView::CopyToFile() {
    const QImage image = PageImage();
    FileDialogRequest request;
    request.filter = ImageFormats::SummaryFilter();
    request.defaultSuffix = QStringLiteral("jpg");
    request.proposedName = QStringLiteral("wellsumm");
    request.directory = m_content.folder;
    request.confirmOverwrite = true;
    const std::optional<QString> path = Prompts().SaveFileName(request);
    // A cancelled dialog or a refused name writes nothing.
    if (!path || GraphPrint::RefuseOutputFile(*path))
        return;
    if (!GraphPrint::WriteImage(image, *path))
        Prompts().Message(kSaveFailed, PromptButtons::Ok, PromptIcon::Error);
}

void PrintPreviewView::CopyToClipboard() {
    const QImage image = PageImage();
    QClipboard* clipboard = QApplication::clipboard();
    if (!image.isNull() && clipboard)
        clipboard->setImage(image);
    // Reading the image back confirms that the clipboard took it; a null image, no clipboard and a
    // failed read-back all give the same message.
    if (image.isNull() || !clipboard || clipboard->image().isNull())
        Prompts().Message(kCopyFailed, PromptButtons::Ok, PromptIcon::Error);
}
