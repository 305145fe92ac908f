/*
 * Routes a document's graph commands for showing and hiding series and for printing. The
 * constructor registers one pair of handlers per series plus the two print commands and adds
 * itself as the document's command target, and the destructor removes it. The handlers flip a
 * series' hidden flag or ask for a print choice, then send a command hint to all of the document's
 * views, which do the drawing and printing.
 */
#include "graph/core/GraphCommands.h"

#include "framework/CommandIds.h"
#include "framework/Document.h"
#include "graph/core/GraphUi.h"

#include <optional>

#include <utility>

GraphCommands::GraphCommands(Document& document, std::function<bool()> graphEnabled)
    : m_document(&document), m_graphEnabled(std::move(graphEnabled)) {
    const std::pair<int, Series> series[] = {{Cmd::GraphDirection, Direction},
                                             {Cmd::GraphVelocity, Velocity},
                                             {Cmd::GraphMarkers, Markers},
                                             {Cmd::GraphParticleCount, ParticleCount},
                                             {Cmd::GraphBelowResolution, BelowResolution}};
    for (const auto& [id, s] : series) {
        // Each series command both toggles its flag and reports its UI state: enabled only while
        // the graph is on, checked only while the graph is on and the series is shown.
        OnCommand(
            id, [this, id = id, s = s] { OnToggleSeries(s, id); },
            [this, s = s](CommandState& ui) {
                ui.Enable(GraphOn());
                ui.SetCheck(GraphOn() && !m_seriesHidden[s]);
            });
    }
    OnCommand(Cmd::Print, [this] { OnPrint(Cmd::Print); });
    OnCommand(Cmd::PrintPreview, [this] { OnPrint(Cmd::PrintPreview); });
    document.AddCommandTarget(this);
}

GraphCommands::~GraphCommands() {
    if (m_document)
        m_document->RemoveCommandTarget(this);
}

bool GraphCommands::IsSeriesHidden(int series) const {
    // Out-of-range series numbers read as not hidden, and SetSeriesHidden ignores them.
    return series >= 0 && series < int(m_seriesHidden.size()) && m_seriesHidden[series];
}

void GraphCommands::SetSeriesHidden(int series, bool hidden) {
    if (series >= 0 && series < int(m_seriesHidden.size()))
        m_seriesHidden[series] = hidden;
}

void GraphCommands::OnToggleSeries(Series s, int id) {
    m_seriesHidden[s] = !m_seriesHidden[s];
    // The hint's value is 1 when the series is now shown and 0 when it is now hidden.
    if (m_document)
        m_document->UpdateAllViews(nullptr, Hint::Command(id), int(m_seriesHidden[s] ? 0 : 1));
}

void GraphCommands::OnPrint(int id) {
    // The last choice is offered as the default; a cancelled dialog changes nothing and sends no
    // hint.
    const std::optional<int> choice = GraphUi().ChoosePrint(m_printSelection);
    if (!choice)
        return;
    m_printSelection = *choice;
    // The panes print or preview what was chosen.
    if (m_document)
        m_document->UpdateAllViews(nullptr, Hint::Command(id), m_printSelection);
}
