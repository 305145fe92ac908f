#pragma once

#include <QDialog>

class QTextBrowser;

// The manual inside the program, for a desktop that has no viewer for the PDF: its Markdown
// text with its pictures (found beside it), in a window of its own. One at a time; showing
// it again brings the window up.
class CHelpWindow : public QDialog {
public:
    // Shows the manual `markdownPath`; false (and no window) when it cannot be read.
    static bool Show(const QString& markdownPath, QWidget* parent = nullptr);
    // The window shown, or null.
    static CHelpWindow* Current();

    QTextBrowser* Browser() const { return m_browser; }

private:
    explicit CHelpWindow(QWidget* parent);
    ~CHelpWindow() override;

    QTextBrowser* m_browser;
};
