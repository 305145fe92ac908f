/*
 * Shows the manual's Markdown in one non-modal dialog that deletes itself when closed. g_current
 * is a QPointer, so it turns null once the window is gone, and the next Show builds a new one.
 * While a window exists, Show reloads it and brings it to the front.
 */
#include "app/HelpWindow.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QPointer<CHelpWindow> g_current;
} // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent), m_browser(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Ostrane Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(860, 680);
}

CHelpWindow::~CHelpWindow() = default;

CHelpWindow* CHelpWindow::Current() {
    return g_current.data();
}

bool CHelpWindow::Show(const QString& markdownPath, QWidget* parent) {
    const QFileInfo file(markdownPath);
    if (!file.isFile() || !file.isReadable())
        return false;
    if (!g_current)
        g_current = new CHelpWindow(parent);
    // The pictures' relative paths are resolved against the manual's own place.
    g_current->m_browser->setSearchPaths({file.absolutePath()});
    g_current->m_browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()),
                                    QTextDocument::MarkdownResource);
    // A file that loads nothing leaves no window: whether just made or reused, the window is
    // deleted later, and g_current clears when it goes.
    if (g_current->m_browser->document()->isEmpty()) {
        g_current->deleteLater();
        return false;
    }
    g_current->show();
    g_current->raise();
    g_current->activateWindow();
    return true;
}
