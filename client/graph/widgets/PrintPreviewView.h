#pragma once

#include "graph/widgets/GraphPrint.h"

#include <QDialog>
#include <QPointer>
#include <QPrinter>

class QPrintPreviewWidget;
class QPushButton;

// The print preview window: Qt's preview of the job's pages with the standard controls, and
// along the top the bar with "Copy to File" and "Copy to Clipboard", which turn the page as
// shown into a grey-scale image. Two pages are shown side by side. Failures are reported
// through the prompt service and the preview stays open.
//
// It deletes itself when closed. The chart it draws may go away first (its document closed):
// the graph page is then blank.
class PrintPreviewView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCopyToFileId = 1093;
    static constexpr int kCopyToClipboardId = 1094;

    PrintPreviewView(const PrintContent& content, QWidget* parent = nullptr);
    ~PrintPreviewView() override;

    // The page drawn last (the last one), as it shows on screen: its white area less one
    // pixel at the left and top and two at the right and bottom, in grey scale. Null when no
    // page is visible.
    QImage PageImage();

    void CopyToFile();
    void CopyToClipboard();

    QPrintPreviewWidget* Preview() const { return m_preview; }
    QPrinter& Printer() { return m_printer; }
    QPushButton* Button(int id) const;

private:
    void Paint(QPrinter* printer);
    void PrintFromPreview();

    PrintContent m_content;
    QPointer<ChartView> m_chart;
    QPrinter m_printer;
    QPrintPreviewWidget* m_preview;
    QPushButton* m_copyToFile;
    QPushButton* m_copyToClipboard;
};
