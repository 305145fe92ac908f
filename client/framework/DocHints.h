#pragma once

#include <QChar>

#include <variant>

class CDataPoint;
struct CommandState;

// The update hints among a document and its views, each number once: those the document
// sends, and those the views send to the other views of their document. A command the
// document relays travels under its own command id (framework/CommandIds.h).
namespace DocHint {
inline constexpr long NewDataPoint = 100;      // a const CDataPoint* for a logged point, or none
inline constexpr long ParametersChanged = 101; // the tracking parameters (view)
// A const CDataPoint*: the result of the test calculation, shown but never logged (view).
inline constexpr long TestResult = 102;
inline constexpr long Marker = 123; // a QChar, 'A' to 'Z', for the next job (view)
// An int, the capture delay in ms that the automatic delay has chosen (view); without the
// automatic delay it is never sent.
inline constexpr long CaptureDelay = 124;
inline constexpr long TrackingOff = 200; // (view); the graph computes its summary
inline constexpr long TrackingOn = 201;  // (view)
inline constexpr long PreviewOff = 300;  // (view)
inline constexpr long PreviewOn = 301;   // (view)
inline constexpr long WellChanged = 400;
inline constexpr long Closing = 650; // the graph saves its chart file
inline constexpr long CopyGraph = 700;
inline constexpr long CopyGraphToFile = 701;
// A CommandState* on which the graph sets the check mark of Scale to Window, and of Graphing.
inline constexpr long ScaleToWindowState = 98341;
inline constexpr long GraphingState = 98345;
} // namespace DocHint

// The value a hint carries. Which alternative comes with which hint is listed above; a series
// command carries an int, 1 when the series is now shown and 0 when hidden. Pointers are valid
// only during the hint: a view that keeps the pointee copies it.
using HintObject = std::variant<std::monostate, const CDataPoint*, CommandState*, QChar, int>;

// The hint's value when it carries a T, else `otherwise`.
template <class T> T HintValue(const HintObject& object, T otherwise = T{}) {
    const T* value = std::get_if<T>(&object);
    return value ? *value : otherwise;
}
