#pragma once

#include "framework/Result.h"

#include <QString>
#include <QStringList>

// The per-user settings profile: named sections of named integer and string values, kept in
// an INI file. Every setting of the program goes through these functions; a missing or
// unreadable value yields the caller's default.
namespace Profile {

// The INI file in use: $OSTRANE_PROFILE when set, else ~/.config/Ostrane/Ostrane.ini.
// Read at every call, so a test can point the whole program at a temporary profile.
QString Path();

// A profile is a regular file (also behind a link) or not there yet. Anything else (a FIFO
// would stall every read, a folder or a device holds no settings) is never opened: reads give
// the defaults and writes fail. The programs refuse to start with such a profile; the
// failure says so in words for the user.
Result Usable();

// Integers are 32-bit: a stored number from 2147483648 to 4294967295 keeps its low 32 bits,
// so an unsigned value written through WriteInt reads back with the same bits. A value that
// is no such number (4294968296, "nan") gives the default and a warning naming the setting.
int GetInt(const QString& section, const QString& key, int defaultValue);
QString GetString(const QString& section, const QString& key, const QString& defaultValue = {});
bool WriteInt(const QString& section, const QString& key, int value);
bool WriteString(const QString& section, const QString& key, const QString& value);

// The recent-file list, most recent first, at most RecentFileCount entries.
inline constexpr int RecentFileCount = 4;
QStringList RecentFiles();
void AddRecentFile(const QString& path);
void RemoveRecentFile(const QString& path);

} // namespace Profile
