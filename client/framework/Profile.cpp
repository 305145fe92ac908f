#include "framework/Profile.h"

#include "framework/Logger.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdint>
#include <limits>

namespace Profile {
namespace {

const QString kRecentSection = QStringLiteral("Recent File List");
const char* const kLoggerSection = "LOGGER";

QString KeyPath(const QString& section, const QString& key) {
    // QSettings treats '/' as a group separator; profile names never contain one, but a
    // stray one must not move the value into another section.
    QString s = section;
    QString k = key;
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    k.replace(QLatin1Char('/'), QLatin1Char('_'));
    return s + QLatin1Char('/') + k;
}

QSettings Open() {
    return QSettings(Path(), QSettings::IniFormat);
}

} // namespace

QString Path() {
    const QString fromEnv = qEnvironmentVariable("OSTRANE_PROFILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Ostrane/Ostrane.ini");
}

Result Usable() {
    const QString path = Path();
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return Result::Success();
    return Result::Failure(QStringLiteral("The settings profile %1 is not a regular file.")
                               .arg(QDir::toNativeSeparators(path)));
}

int GetInt(const QString& section, const QString& key, int defaultValue) {
    if (!Usable().ok)
        return defaultValue;
    const QVariant v = Open().value(KeyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    const QString text = v.toString().trimmed();
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // Settings are written as -2147483648 to 4294967295 (unsigned ones by their bits). Any
    // other text is refused by name rather than cut to its low bits (4294968296 would run as
    // 1000) or quietly replaced ("nan").
    if (ok && n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<int>(static_cast<quint32>(static_cast<quint64>(n)));
    // The logger reads its own settings while it starts: it cannot report on them.
    if (!text.isEmpty() && section != QLatin1String(kLoggerSection))
        LogReport("Profile", CLogger::Warn,
                  QStringLiteral("Setting %1 %2 = %3 is no 32-bit whole number; %4 is used")
                      .arg(section, key, text.left(40))
                      .arg(defaultValue));
    return defaultValue;
}

QString GetString(const QString& section, const QString& key, const QString& defaultValue) {
    if (!Usable().ok)
        return defaultValue;
    const QVariant v = Open().value(KeyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    // A value with commas comes back from QSettings as a list; the profile only knows text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

bool WriteInt(const QString& section, const QString& key, int value) {
    if (!Usable().ok)
        return false;
    QSettings s = Open();
    s.setValue(KeyPath(section, key), QString::number(value));
    s.sync();
    return s.status() == QSettings::NoError;
}

bool WriteString(const QString& section, const QString& key, const QString& value) {
    if (!Usable().ok)
        return false;
    QSettings s = Open();
    s.setValue(KeyPath(section, key), value);
    s.sync();
    return s.status() == QSettings::NoError;
}

QStringList RecentFiles() {
    QStringList files;
    for (int i = 1; i <= RecentFileCount; ++i) {
        const QString f = GetString(kRecentSection, QStringLiteral("File%1").arg(i));
        if (!f.isEmpty())
            files << f;
    }
    return files;
}

namespace {
// The whole list in one write: every sync rewrites the profile and waits for the disk, and
// opening a well must not wait for that once per entry. An unchanged list is not written.
void StoreRecent(const QStringList& files, const QStringList& before) {
    if (files == before || !Usable().ok)
        return;
    QSettings s = Open();
    for (int i = 1; i <= RecentFileCount; ++i)
        s.setValue(KeyPath(kRecentSection, QStringLiteral("File%1").arg(i)),
                   i <= files.size() ? files[i - 1] : QString());
    s.sync();
}
} // namespace

void AddRecentFile(const QString& path) {
    const QStringList before = RecentFiles();
    QStringList files = before;
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > RecentFileCount)
        files.removeLast();
    StoreRecent(files, before);
}

void RemoveRecentFile(const QString& path) {
    const QStringList before = RecentFiles();
    QStringList files = before;
    files.removeAll(path);
    StoreRecent(files, before);
}

} // namespace Profile
