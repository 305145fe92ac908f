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
// Sections: "TEXT", "AXES", "SERS", "TABL", "BRES" (the numbers of the rows below
// resolution) only when the table has such rows, and "WELL" (the stamp of the well the
// model was made from, since minor version 1) when the stamp is known.
namespace ChartModelFile {

inline constexpr quint16 kMajorVersion = 1;
inline constexpr quint16 kMinorVersion = 1;
// A model file larger than this is no model of ours (a million rows take some 50 MB).
inline constexpr qint64 kMaxFileSize = qint64(1) << 31;

// The model file of a document: the path with the first ".vnl" (any case) of the file's name
// replaced by ".VTC", the folder and the rest of the name kept as they are; a name without
// ".vnl" gets ".VTC" appended. Never the document's own path.
QString NameFor(const QString& documentPath);

// Writes beside the target and renames into place, so a failed write leaves the old file.
// A failure's message names the file.
Result Write(const QString& path, const ChartModel& model);

// Reads a whole model. A missing, damaged, foreign or newer-major file, or one that is no
// regular file or too large, is refused and `model` is left as it was.
Result Read(const QString& path, ChartModel& model);

// The stamp of the well file at `documentPath` now, for a chart made of `records` of its
// records. A file that cannot be looked at gives a stamp no stored one equals.
WellStamp StampOf(const QString& documentPath, std::int64_t records);

// Reads the model of a well, and takes it only when it was made from the well as it is now
// (`records`: how many records the document found in its file): a model of an older state
// of the well (records imported, edited or copied over it since), or of no known state, is
// refused, so that the chart is rebuilt from the well.
Result ReadForWell(const QString& path, const QString& documentPath, std::int64_t records,
                   ChartModel& model);

} // namespace ChartModelFile
