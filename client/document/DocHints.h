#pragma once

// The update hints among a measurement document and its views, each number once: those the
// document sends, and those the tracking view sends to the other views of its document.
namespace DocHint {
inline constexpr long NewDataPoint = 100;      // a const CDataPoint* for a logged point, or none
inline constexpr long ParametersChanged = 101; // the tracking parameters (view)
inline constexpr long Marker = 123;            // a marker letter for the next job (view)
inline constexpr long TrackingOff = 200;       // (view)
inline constexpr long TrackingOn = 201;        // (view)
inline constexpr long PreviewOff = 300;        // (view)
inline constexpr long PreviewOn = 301;         // (view)
inline constexpr long WellChanged = 400;
inline constexpr long Closing = 650; // the graph saves its chart file
inline constexpr long CopyGraph = 700;
inline constexpr long CopyGraphToFile = 701;
inline constexpr long ScaleToWindowState =
    98341;                                   // a CommandState* on which the graph sets the check
inline constexpr long GraphingState = 98345; // likewise
} // namespace DocHint
