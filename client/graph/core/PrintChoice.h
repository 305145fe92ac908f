#pragma once

// What "Print" and "Print Preview" put on paper; the value is the one the document keeps.
enum class PrintChoice { Summary = 0, Graph = 1, SummaryAndGraph = 2 };

namespace PrintPlan {

// The pages of a choice: the summary first, then the graph.
inline int Count(PrintChoice choice) {
    return choice == PrintChoice::SummaryAndGraph ? 2 : 1;
}
inline bool IsSummaryPage(PrintChoice choice, int page) {
    return choice == PrintChoice::Summary || (choice == PrintChoice::SummaryAndGraph && page == 1);
}
inline bool IsGraphPage(PrintChoice choice, int page) {
    return choice == PrintChoice::Graph || (choice == PrintChoice::SummaryAndGraph && page == 2);
}
// A stored value that names no choice prints the summary.
inline PrintChoice FromValue(int value) {
    return value == 1   ? PrintChoice::Graph
           : value == 2 ? PrintChoice::SummaryAndGraph
                        : PrintChoice::Summary;
}

} // namespace PrintPlan
