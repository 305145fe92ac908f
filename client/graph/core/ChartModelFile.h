#pragma once

#include "graph/core/ChartModel.h"

#include "framework/Result.h"

#include <QString>

// The chart model file kept beside a document: the whole chart, read and written whole.
//
// Layout (little-endian): the 8 magic bytes "OSTRCHRT", the format's major and minor version
// (16 bits each), the length of the body (64 bits), the body, and the MD5 digest of the body.
// The body is a list of sections, each a 4-character tag, a 64-bit length and its content.
// A reader skips sections it does not know and fields at the end of a section it does not
// know, so a later version can add both without breaking this one; a change that older
// readers cannot skip takes a new major version, which they refuse.
// Sections: "TEXT", "AXES", "SERS", "TABL", and "BRES" (the numbers of the rows below
// resolution) only when the table has such rows.
namespace ChartModelFile {

inline constexpr quint16 kMajorVersion = 1;
inline constexpr quint16 kMinorVersion = 0;

// The model file of a document: the path with the first ".vnl" (any case) of the file's name
// replaced by ".VTC", the folder and the rest of the name kept as they are; a name without
// ".vnl" gets ".VTC" appended. Never the document's own path.
QString NameFor(const QString& documentPath);

// Writes beside the target and renames into place, so a failed write leaves the old file.
// A failure's message names the file.
Result Write(const QString& path, const ChartModel& model);

// Reads a whole model. A missing, damaged, foreign or newer-major file is refused and
// `model` is left as it was.
Result Read(const QString& path, ChartModel& model);

} // namespace ChartModelFile
