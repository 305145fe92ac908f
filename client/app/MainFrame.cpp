#include "app/MainFrame.h"

#include "framework/Version.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QStatusBar>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), m_mdi(new QMdiArea(this)) {
    setCentralWidget(m_mdi);
    setWindowTitle(BaseTitle());
    resize(800, 600);
    // The status bar exists but starts hidden; the user can show it.
    statusBar()->hide();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString CMainFrame::BaseTitle() {
    return QStringLiteral("Varnel Lite - v. ") + QLatin1String(kOstraneVersion);
}

void CMainFrame::SetDocumentTitle(const QString& documentTitle) {
    setWindowTitle(documentTitle.isEmpty() ? BaseTitle()
                                           : BaseTitle() + QStringLiteral(" - ") + documentTitle);
}
