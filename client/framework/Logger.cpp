#include "framework/Logger.h"

#include "framework/Profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {
// One lock for creation, writing and shutdown, so that no record interleaves with another
// and none is written to a logger that is being destroyed.
std::mutex g_lock;
std::unique_ptr<CLogger> g_instance;
QString g_folder;

const char* const kSection = "LOGGER";

// Opens the log for writing while denying other writers (an exclusive advisory lock). The
// file is only cut to empty once the lock is ours, so a second program never wipes the log
// of the first. Returns nullptr when the file cannot be had; the program then runs unlogged.
std::FILE* OpenLogFile(const QString& name, bool append) {
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    if (append)
        std::fseek(f, 0, SEEK_END);
    return f;
}
} // namespace

CLogger::CLogger() {
    QString fileName = Profile::GetString(kSection, "FILENAME", "logger.log");
    if (!g_folder.isEmpty() && QDir::isRelativePath(fileName) && QDir().mkpath(g_folder))
        fileName = QDir(g_folder).filePath(fileName);
    const int append = Profile::GetInt(kSection, "APPEND", 0);
    m_threshold = static_cast<std::uint32_t>(Profile::GetInt(kSection, "LEVEL", 2));
    m_file = OpenLogFile(fileName, append == 1);
    // An APPEND value other than 0 and 1 keeps the old file and writes at its end as well.
    if (m_file && append != 0 && append != 1)
        std::fseek(m_file, 0, SEEK_END);
}

CLogger::~CLogger() {
    if (m_file)
        std::fclose(m_file);
}

CLogger& CLogger::Instance() {
    std::lock_guard guard(g_lock);
    if (!g_instance)
        g_instance.reset(new CLogger());
    return *g_instance;
}

void CLogger::SetFolder(const QString& folder) {
    std::lock_guard guard(g_lock);
    g_folder = folder;
}

void CLogger::Shutdown() {
    std::lock_guard guard(g_lock);
    g_instance.reset();
}

const char* CLogger::LevelName(std::uint32_t level) {
    static const char* const names[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    return level < 5 ? names[level] : "????";
}

QString CLogger::FormatRecord(const QString& dateTime, const char* source, long line,
                              std::uint32_t level, const QString& message) {
    return QStringLiteral("[%1]\t[%2:%3]\t[%4]\t%5\n")
        .arg(dateTime, QString::fromUtf8(source), QString::number(line),
             QString::fromLatin1(LevelName(level)), message);
}

int CLogger::Log(const char* source, long line, const QString& message, std::uint32_t level) {
    std::lock_guard guard(g_lock);
    return WriteLocked(source, line, message, level);
}

int CLogger::Report(const char* source, long line, const QString& message, std::uint32_t level) {
    std::lock_guard guard(g_lock);
    if (!g_instance)
        g_instance.reset(new CLogger());
    return g_instance->WriteLocked(source, line, message, level);
}

int CLogger::WriteLocked(const char* source, long line, const QString& message,
                         std::uint32_t level) {
    if (level < m_threshold || !m_file)
        return 0;
    const QString when =
        QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    const QByteArray record = FormatRecord(when, source, line, level, message).toUtf8();
    std::fwrite(record.constData(), 1, static_cast<size_t>(record.size()), m_file);
    return std::fflush(m_file);
}

int LogReport(const char* source, std::uint32_t level, const QString& message,
              std::source_location where) {
    return CLogger::Report(source, static_cast<long>(where.line()), message, level);
}
