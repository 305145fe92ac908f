#include "framework/FileWrite.h"

#include <QFileInfo>
#include <QSaveFile>

namespace FileWrite {

bool WriteAll(QIODevice& device, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 n = device.write(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        *reason = target.isDir() ? QStringLiteral("It is a folder.")
                                 : QStringLiteral("It is not a regular file.");
        return false;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Unbuffered, so the failing write itself reports; the reason is taken at once, because
    // commit() clears it and would leave only "Unknown error".
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    if (!WriteAll(file, bytes.constData(), bytes.size())) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace FileWrite
