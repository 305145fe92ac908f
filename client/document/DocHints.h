#pragma once

// The update hints the measurement document sends to its views.
namespace DocHint {
inline constexpr long NewDataPoint = 100; // a const CDataPoint* for a logged point, or none
inline constexpr long ParametersChanged = 101;
inline constexpr long WellChanged = 400;
inline constexpr long Closing = 650; // the graph saves its chart file
inline constexpr long CopyGraph = 700;
inline constexpr long CopyGraphToFile = 701;
inline constexpr long ScaleToWindowState =
    98341;                                   // a CommandState* on which the graph sets the check
inline constexpr long GraphingState = 98345; // likewise
} // namespace DocHint
