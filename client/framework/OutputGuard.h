#pragma once

#include <QString>
#include <QStringList>

// The one check every command that writes a file makes before it writes: an output never
// replaces a well, a recording or a file the same command reads. A picture, a page or a table
// written over an older one of its kind is fine; the user's data is not an output.
//
// Files are compared as the system sees them (device and inode, links followed), so another
// spelling of a path, a symbolic link or a hard link to an input is caught as well.
namespace OutputGuard {

// Whether both paths name one existing file.
bool SameFile(const QString& a, const QString& b);

// A well: a regular file that is a document ("*.vnl", any case) or one of the files the
// program keeps beside one (the chart model "*.VTC" and the summary period "*.VTP").
bool IsWellFile(const QString& path);

// A recording or a part of one: a grab folder (a folder holding "index.txt", "compass.txt" or
// recorded frames), one of those files in such a folder, or a video file.
bool IsRecording(const QString& path);

// Why an output may not be written at `out` by a command that reads `inputs`, as a sentence
// for the user ("It is a well; an output never replaces one."); empty when it may. Only an
// existing file is ever refused.
QString Refusal(const QString& out, const QStringList& inputs = {});

} // namespace OutputGuard
