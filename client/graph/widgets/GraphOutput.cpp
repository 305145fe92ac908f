/*
 * Printing and image commands of a graph pane. ContentFor collects one job from the pane: the
 * well, the figures, the rose, the report font, the units and the chart. Print sends that job to
 * the printer chosen in the dialog, and OpenPrintPreview hands it to a preview window.
 * CopyGraphToFile asks for a path and writes the chart there at GraphSize. Both paths that write a
 * file first ask GraphPrint::RefuseOutputFile.
 */
#include "graph/widgets/GraphOutput.h"

#include "graph/core/ImageFormats.h"
#include "graph/core/SummaryPeriod.h"
#include "graph/widgets/ChartPane.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/PrintPreviewView.h"

#include "framework/Logger.h"

#include "framework/Prompts.h"

#include <QPrintDialog>
#include <QPrinter>

PrintContent GraphOutput::ContentFor(IChartPane& form, PrintChoice choice) {
    // The summary is computed first, so Figures() returns current values.
    form.ComputeSummary();
    PrintContent content;
    content.choice = choice;
    content.well = form.Well();
    content.figures = form.Figures();
    // The summary of the well's period, when it has one; the figures the chart shows
    // elsewhere stay those of the whole log.
    SummaryPeriod period;
    // A pane without a file name has no stored period; the rose then gets an empty period.
    if (!form.ModelFileName().isEmpty()) {
        const ResultWith<SummaryPeriod> stored =
            Period::Read(Period::FileFor(form.ModelFileName()));
        // A failed read is logged, and the default period is kept.
        if (!stored.result.ok)
            LogReport("GraphOutput", CLogger::Warn, stored.result.message);
        else
            period = stored.value;
        // Only a period that is set replaces the figures of the whole log.
        if (period.IsSet())
            content.figures = Period::Compute(form.Model().table, period);
    }
    // The rose uses 15-degree sectors, with sector length by count rather than summed velocity.
    content.rose = Rose::OfWell(form.Model().table, period, content.well, 15, false);
    const GraphSettings settings = form.Settings();
    content.font = settings.reportFont;
    content.units = settings.units;
    content.chart = form.Chart();
    content.folder = form.DocumentFolder();
    return content;
}

bool GraphOutput::Print(IChartPane& form, PrintChoice choice, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, parent);
    // The page range the user can pick runs from 1 to the number of pages this choice prints.
    dialog.setMinMax(1, PrintPlan::Count(choice));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Printing to a file writes the file in place: never over a well or a recording.
    if (printer.outputFormat() == QPrinter::PdfFormat &&
        GraphPrint::RefuseOutputFile(printer.outputFileName()))
        return false;
    // The job is built only after the dialog is accepted, so a cancel computes nothing.
    return GraphPrint::PrintPages(printer, ContentFor(form, choice));
}

PrintPreviewView* GraphOutput::OpenPrintPreview(IChartPane& form, PrintChoice choice,
                                                QWidget* parent) {
    auto* preview = new PrintPreviewView(ContentFor(form, choice), parent);
    preview->show();
    return preview;
}

QSize GraphOutput::GraphSize(const IChartPane& form) {
    const QSize size = form.Chart()->size();
    // A chart 50 pixels or smaller in either direction (for example 40 by 300) is written at 800
    // by 600.
    return size.width() > 50 && size.height() > 50 ? size : QSize(800, 600);
}

bool GraphOutput::CopyGraphToFile(IChartPane& form) {
    FileDialogRequest request;
    request.filter = ImageFormats::GraphFilter();
    request.defaultSuffix = QStringLiteral("jpg");
    request.proposedName = form.Well().name;
    request.directory = form.DocumentFolder();
    request.confirmOverwrite = true;
    const std::optional<QString> path = Prompts().SaveFileName(request);
    // A cancelled dialog, or a path refused (with its own message), ends without writing.
    if (!path || GraphPrint::RefuseOutputFile(*path))
        return false;
    if (GraphPrint::WriteGraph(*form.Chart(), *path, GraphSize(form)))
        return true;
    Prompts().Message(QStringLiteral("Failed to Save Image !"), PromptButtons::Ok,
                      PromptIcon::Error);
    return false;
}
