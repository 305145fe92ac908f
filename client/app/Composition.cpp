#include "app/Composition.h"

#include "app/HelpWindow.h"
#include "app/MainFrame.h"
#include "compass/QtCompassUi.h"
#include "document/QtDocumentUi.h"
#include "framework/QtPrompts.h"
#include "graph/widgets/QtGraphUi.h"
#include "graph/widgets/SummaryUnitsDlg.h"
#include "run/DepthProfileDlg.h"
#include "run/MeasureRecordingDlg.h"
#include "video/QtVideoUi.h"
#include "video/VidCardSelect.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Whether the desktop names a program for the file's type. Without xdg-mime nothing can be
// asked: the opener is left to try.
bool DesktopCanOpen(const QString& path) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return true;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

Composition::Composition() {
    const auto parent = [this]() -> QWidget* {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        return m_app ? m_app->MainFrame() : nullptr;
    };
    m_prompts = std::make_unique<QtPrompts>(parent);
    SetPrompts(m_prompts.get());
    m_documentUi = std::make_unique<QtDocumentUi>();
    SetDocumentUi(m_documentUi.get());
    m_videoUi = std::make_unique<QtVideoUi>();
    SetVideoUi(m_videoUi.get());
    m_compassUi = std::make_unique<QtCompassUi>(parent);
    SetCompassUi(m_compassUi.get());
    m_graphUi = std::make_unique<QtGraphUi>(parent);
    SetGraphUi(m_graphUi.get());
}

Composition::~Composition() {
    SetGraphUi(nullptr);
    SetCompassUi(nullptr);
    SetVideoUi(nullptr);
    SetDocumentUi(nullptr);
    SetPrompts(nullptr);
}

void Composition::Attach(COstraneApp& app) {
    m_app = &app;
}

AppServices Composition::Services() {
    AppServices s;
    s.chooseCardType = [this](int preset) -> std::optional<int> {
        CVidCardSelect dialog(m_app ? m_app->MainFrame() : nullptr);
        dialog.SetValue(preset);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Value();
    };
    // Through the desktop's file associations, never a shell command line. A desktop that
    // knows no program for the file says so (xdg-mime); the opener would start and fail
    // unseen.
    s.openWithDesktop = [](const QString& path) {
        return QFileInfo(path).isFile() && DesktopCanOpen(path) &&
               QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    s.showManual = [this](const QString& markdown) {
        return CHelpWindow::Show(markdown, m_app ? m_app->MainFrame() : nullptr);
    };
    s.defaultPrinter = []() -> std::optional<PrinterInfo> {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return std::nullopt;
        QPrinter printer(info, QPrinter::HighResolution);
        if (!printer.isValid())
            return PrinterInfo{false, 0, 0};
        return PrinterInfo{true, printer.logicalDpiX(), printer.logicalDpiY()};
    };
    s.screenDpi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? std::pair{qRound(screen->logicalDotsPerInchX()),
                                  qRound(screen->logicalDotsPerInchY())}
                      : std::pair{96, 96};
    };
    s.printSetup = [this] {
        // Made on first use, not at start: asking the print system (CUPS) for its printers
        // loads a score of libraries and may wait on its server.
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>(); // on the default printer, if any
            // Pages are printed in landscape: the setup shows them so from the start.
            m_printer->setPageOrientation(QPageLayout::Landscape);
        }
        QPageSetupDialog dialog(m_printer.get(), m_app ? m_app->MainFrame() : nullptr);
        dialog.exec();
    };
    s.editSummaryUnits = [this] { EditSummaryUnits(m_app ? m_app->MainFrame() : nullptr); };
    s.depthProfile = [this] {
        DepthProfileDlg dialog(m_app ? m_app->MainFrame() : nullptr);
        dialog.exec();
    };
    s.measureRecording = [this](RecordingMeasure& measure, const TrackingParameters& parameters,
                                const QString& recording, const QString& well) {
        MeasureRecordingDlg dialog(recording, well, m_app ? m_app->MainFrame() : nullptr);
        return dialog.Run(measure, parameters);
    };
    s.started = [this](COstraneApp& app) { Attach(app); };
    return s;
}
