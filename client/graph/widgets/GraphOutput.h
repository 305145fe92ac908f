#pragma once

#include "graph/widgets/GraphPrint.h"

class IChartPane;
class PrintPreviewView;
class QWidget;

// The printing and image commands of a graph pane, as the menus reach them. The choice is the
// one dialog 150 returned (CMyPrintDlg::Ask), which the document keeps.
namespace GraphOutput {

// The job of a pane: the summary is computed first, so the pages show current figures. The
// report font and the units are the pane's settings as stored now.
PrintContent ContentFor(IChartPane& form, PrintChoice choice);

// "Print...": the printer dialog, then the pages. False when cancelled or failed.
bool Print(IChartPane& form, PrintChoice choice, QWidget* parent);

// "Print Preview" and "Copy Summary to File/Clipboard" (choice Summary): the preview window,
// shown; it deletes itself when closed.
PrintPreviewView* OpenPrintPreview(IChartPane& form, PrintChoice choice, QWidget* parent);

// "Copy Graph To File": the save dialog (the well name as default name, jpg by default) and
// the graph in the format the chosen extension names. "Failed to Save Image !" on failure.
bool CopyGraphToFile(IChartPane& form);

// The size the graph is written at: the chart's own on screen, or 800 by 600 when it has none.
QSize GraphSize(const IChartPane& form);

} // namespace GraphOutput
