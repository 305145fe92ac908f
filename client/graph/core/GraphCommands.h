#pragma once

#include "framework/CmdTarget.h"

#include <QPointer>

#include <array>
#include <functional>

class Document;

// The graph's commands of one document: which of the four series are shown (the menu marks
// of "&Direction", "&Velocity", "&Markers" and "&Particle Count"), whether the points below
// resolution are ("Points Below &Resolution"), and the print choice of
// "&Print..." and "Print Pre&view" (asked with the print selection dialog of GraphUi.h). It
// answers after the document's own handlers and relays each command to the document's views
// as a hint, as the document does with its own.
//
// One per document, shared by its graph panes; it lives on the user-interface thread and may
// outlive the document (it then does nothing).
class GraphCommands final : public CmdTarget {
public:
    // The series, in the order of their flags (series 1 to 4 of the chart), and the points
    // below resolution of every series.
    enum Series {
        Direction = 0,
        Velocity = 1,
        Markers = 2,
        ParticleCount = 3,
        BelowResolution = 4
    };
    // The print choice.
    enum Printed { Summary = 0, Graph = 1, SummaryAndGraph = 2 };

    // `graphEnabled` says whether the document shows a graph: without one every command here
    // is disabled.
    GraphCommands(Document& document, std::function<bool()> graphEnabled);
    ~GraphCommands() override;
    GraphCommands(const GraphCommands&) = delete;
    GraphCommands& operator=(const GraphCommands&) = delete;

    bool IsSeriesHidden(int series) const;
    // Keeps the menu mark in step with a pane that loaded a stored hidden flag.
    void SetSeriesHidden(int series, bool hidden);

    int PrintSelection() const { return m_printSelection; }
    void SetPrintSelection(int choice) { m_printSelection = choice; }

private:
    bool GraphOn() const { return m_graphEnabled(); }
    void OnToggleSeries(Series s, int id);
    void OnPrint(int id);

    QPointer<Document> m_document;
    std::function<bool()> m_graphEnabled;
    std::array<bool, 5> m_seriesHidden{};
    int m_printSelection = Summary;
};
