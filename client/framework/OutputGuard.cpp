/*
 * Decides whether a command may write its output at a path that already exists. Refusal runs three
 * checks in turn and returns the sentence of the first that matches: the output is one of the
 * inputs (compared by device and inode through stat, which follows links), it is a well (by the
 * suffix of its own name or of the file a link leads to), or it is part of a recording. A path
 * that does not exist yields an empty string.
 */
#include "framework/OutputGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const char* const kRecordingFiles[] = {"index.txt", "compass.txt"};
const char* const kVideoSuffixes[] = {"avi", "mp4", "mkv", "mov", "webm"};

// An empty path is refused before stat is called. Because stat follows symbolic links, a link and
// its target give the same device and inode.
bool StatOf(const QString& path, struct stat& st) {
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// A frame as the grab writes it: "frame000001-123456ms.bmp".
bool IsFrameName(const QString& name) {
    return name.startsWith(QLatin1String("frame"), Qt::CaseInsensitive) &&
           name.endsWith(QLatin1String("ms.bmp"), Qt::CaseInsensitive);
}

// A folder counts when either marker file exists in it, or when at least one file name matches the
// frame pattern.
bool IsGrabFolder(const QDir& folder) {
    for (const char* name : kRecordingFiles)
        if (QFileInfo::exists(folder.filePath(QLatin1String(name))))
            return true;
    return !folder.entryList({QStringLiteral("frame*ms.bmp")}, QDir::Files).isEmpty();
}

} // namespace

namespace OutputGuard {

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return StatOf(a, sa) && StatOf(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsWellFile(const QString& path) {
    // The name the file has, and the name of what a link leads to: a link called "a.png" to a
    // well is still the well.
    const QFileInfo info(path);
    if (!info.isFile())
        return false; // a pipe or a device named like a well holds none
    // For a link "a.png" that leads to "x.vnl", the first name gives "png" and the second gives
    // "vnl", so the path is a well.
    for (const QString& name : {info.fileName(), QFileInfo(info.canonicalFilePath()).fileName()}) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == QLatin1String("vnl") || suffix == QLatin1String("vtc") ||
            suffix == QLatin1String("vtp"))
            return true;
    }
    return false;
}

bool IsRecording(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // A folder is judged only as a grab folder; a folder without markers or frames is not a
    // recording.
    if (info.isDir())
        return IsGrabFolder(QDir(info.absoluteFilePath()));
    // The suffix is taken from the resolved file and lowercased, so "clip.MOV", or a link named
    // "clip.txt" that leads to "clip.mp4", counts as video.
    const QFileInfo real(info.canonicalFilePath());
    const QString suffix = real.suffix().toLower();
    for (const char* video : kVideoSuffixes)
        if (suffix == QLatin1String(video))
            return true;
    const QString name = real.fileName();
    bool recordingFile = IsFrameName(name);
    for (const char* file : kRecordingFiles)
        recordingFile =
            recordingFile || name.compare(QLatin1String(file), Qt::CaseInsensitive) == 0;
    // A frame or marker file counts only when the folder it really lives in is a grab folder; an
    // "index.txt" anywhere else is not refused.
    return recordingFile && IsGrabFolder(real.dir());
}

QString Refusal(const QString& out, const QStringList& inputs) {
    if (!QFileInfo::exists(out))
        return {};
    // Inputs are checked first, so an output that is both an input and a well gets the input
    // sentence.
    for (const QString& input : inputs)
        if (SameFile(out, input))
            return QStringLiteral("It is a file this command reads; an output never replaces "
                                  "its own input.");
    if (IsWellFile(out))
        return QStringLiteral("It is a well; an output never replaces one.");
    if (IsRecording(out))
        return QStringLiteral("It is a recording or part of one; an output never replaces "
                              "one.");
    return {};
}

} // namespace OutputGuard
