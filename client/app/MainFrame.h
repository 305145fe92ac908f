#pragma once

#include <QMainWindow>

class QMdiArea;

// The main frame: a multiple-document window whose title shows the active document's name.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    QMdiArea* MdiArea() const { return m_mdi; }
    // "Varnel Lite - v. 8.1", followed by " - " and the document title while one is active.
    void SetDocumentTitle(const QString& documentTitle);

    static QString BaseTitle();

private:
    QMdiArea* m_mdi = nullptr;
};
