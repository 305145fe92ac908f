#pragma once

#include "framework/DocHints.h"

class CDataPoint;
class QChar;
class QString;

// What the hints among a document's views carry, read in one place: the views never look
// into a hint's object themselves.
namespace HintRead {
// The point of a new-data-point hint, or null when the hint carries none (the statistics
// changed without a new point).
const CDataPoint* Point(const HintObject& object);
// The letter of a marker hint ('A' to 'Z'), or 0 when it carries no letter.
char Marker(const HintObject& object);
// The object a view sends with the marker hint.
HintObject FromMarker(char letter);
} // namespace HintRead

// A typed key as a marker letter: 'a' to 'z' and 'A' to 'Z' give the upper-case letter,
// anything else (and a key pressed with Ctrl or Alt, which is a command) gives 0.
char MarkerOfKey(const QString& text, bool commandModifier);
