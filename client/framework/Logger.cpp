#include "framework/Logger.h"

#include "framework/Profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One lock for creation, writing and shutdown, so that no record interleaves with another
// and none is written to a logger that is being destroyed.
std::mutex g_lock;
std::unique_ptr<CLogger> g_instance;
CLogger::Sink g_sink;

const char* const kSection = "LOGGER";

struct Opened {
    std::FILE* file = nullptr;
    QString why; // when file is null: what stood in the way, in the system's words
};

// Opens the log for writing while denying other writers (an exclusive advisory lock). It
// must be a regular file reached without a symbolic link: O_NOFOLLOW refuses a link in the
// last place, O_NONBLOCK keeps a FIFO from stalling the open, and fstat refuses anything
// else that is not a regular file. The old log is only moved aside once the lock is ours, so
// a second program never takes the log of the first away from it.
Opened OpenLogFile(const QString& name, bool append, bool mayMoveAside = true) {
    const QByteArray path = QFile::encodeName(name);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return {nullptr, errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                        : QString::fromLocal8Bit(std::strerror(errno))};
    const auto fail = [fd](const QString& why) {
        ::close(fd);
        return Opened{nullptr, why};
    };
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("another program is writing it"));
    // The earlier runs go aside, to one older file, when this run starts afresh or the log
    // has grown to its limit; a new log takes the name. Where the move fails the log is
    // emptied as before, rather than growing without end.
    const bool full = st.st_size >= CLogger::kMaxLogBytes;
    if (mayMoveAside && st.st_size > 0 && (!append || full)) {
        const QByteArray older = path + ".1";
        if (::rename(path.constData(), older.constData()) == 0) {
            ::close(fd);
            return OpenLogFile(name, true, false);
        }
    }
    if ((!append || full) && ::ftruncate(fd, 0) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "w");
    if (!f)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    std::fseek(f, 0, SEEK_END);
    return {f, {}};
}
} // namespace

QString CLogger::StateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only as an absolute path; any other value is ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Ostrane");
}

QString CLogger::LogPath(const QString& fileName) {
    if (QDir::isAbsolutePath(fileName))
        return fileName;
    // A relative name lives in the state folder, wherever the program was started; one that
    // climbs out of it ("../../etc/passwd") is not followed there: the default log is used.
    const QString folder = QDir::cleanPath(StateFolder());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + fileName);
    if (fileName.isEmpty() || !path.startsWith(folder + QLatin1Char('/')))
        return folder + QStringLiteral("/logger.log");
    return path;
}

CLogger::CLogger() {
    const QString fileName = Profile::GetString(kSection, "FILENAME", "logger.log");
    const int append = Profile::GetInt(kSection, "APPEND", 1);
    m_threshold = static_cast<std::uint32_t>(Profile::GetInt(kSection, "LEVEL", 2));
    const QString path = LogPath(fileName);
    if (path != fileName)
        QDir().mkpath(QFileInfo(path).absolutePath());
    // An APPEND value other than 0 and 1 keeps the old file and writes at its end as well.
    Opened opened = OpenLogFile(path, append != 0);
    m_file = opened.file;
    if (!m_file) {
        // The program goes on; its records are not lost but shown where the user sees them.
        m_file = stderr;
        std::fprintf(stderr,
                     "Ostrane: not writing the diagnostic log %s (%s); its records go "
                     "to standard error.\n",
                     qUtf8Printable(path), qUtf8Printable(opened.why));
    }
}

CLogger::~CLogger() {
    if (m_file && m_file != stderr)
        std::fclose(m_file);
}

void CLogger::SetSink(Sink sink) {
    std::lock_guard guard(g_lock);
    g_sink = std::move(sink);
}

CLogger& CLogger::Instance() {
    std::lock_guard guard(g_lock);
    if (!g_instance)
        g_instance.reset(new CLogger());
    return *g_instance;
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
    const QString record = FormatRecord(when, source, line, level, message);
    if (g_sink)
        g_sink(Record{level, message, record, m_file == stderr});
    const QByteArray bytes = record.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_file);
    return std::fflush(m_file);
}

int LogReport(const char* source, std::uint32_t level, const QString& message,
              std::source_location where) {
    return CLogger::Report(source, static_cast<long>(where.line()), message, level);
}
