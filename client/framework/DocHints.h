#pragma once

#include <QChar>

#include <variant>

class CDataPoint;
struct CommandState;

// The update hints among a document and its views: those the document sends, and those the
// views send to the other views of their document.
enum class DocHint {
    None = 0,
    NewDataPoint = 100,      // a const CDataPoint* for a logged point, or none
    ParametersChanged = 101, // the tracking parameters (view)
    // A const CDataPoint*: the result of the test calculation, shown but never logged (view).
    TestResult = 102,
    Marker = 123, // a QChar, 'A' to 'Z', for the next job (view)
    // An int, the capture delay in ms that the automatic delay has chosen (view); without the
    // automatic delay it is never sent.
    CaptureDelay = 124,
    TrackingOff = 200, // (view); the graph computes its summary
    TrackingOn = 201,  // (view)
    PreviewOff = 300,  // (view)
    PreviewOn = 301,   // (view)
    WellChanged = 400,
    Closing = 650, // the graph saves its chart file
    CopyGraph = 700,
    CopyGraphToFile = 701,
    // A CommandState* on which the graph sets the check mark of Scale to Window, and of Graphing.
    ScaleToWindowState = 702,
    GraphingState = 703,
};

// What a document tells its views: one of its own hints, or a command it relays to them under
// the command's id (framework/CommandIds.h). The two kinds never mix: a command id is no
// DocHint, and a view asks which kind it got.
class Hint {
public:
    constexpr Hint() = default;
    constexpr Hint(DocHint own) : m_own(own) {} // NOLINT: a DocHint is a hint as it stands
    static constexpr Hint Command(int id) {
        Hint hint;
        hint.m_command = id;
        return hint;
    }

    // The document's own hint; DocHint::None for a relayed command.
    constexpr DocHint Own() const { return m_own; }
    // The relayed command's id; 0 for the document's own hint.
    constexpr int CommandId() const { return m_command; }

    friend constexpr bool operator==(const Hint&, const Hint&) = default;

private:
    DocHint m_own = DocHint::None;
    int m_command = 0;
};

// The value a hint carries. Which alternative comes with which hint is listed above; a series
// command carries an int, 1 when the series is now shown and 0 when hidden. Pointers are valid
// only during the hint: a view that keeps the pointee copies it.
using HintObject = std::variant<std::monostate, const CDataPoint*, CommandState*, QChar, int>;

// The hint's value when it carries a T, else `otherwise`.
template <class T> T HintValue(const HintObject& object, T otherwise = T{}) {
    const T* value = std::get_if<T>(&object);
    return value ? *value : otherwise;
}
