#pragma once

// Small helpers shared by the document tests: files, time zones, and a real write failure.

#include "document/DataPoint.h"
#include "document/VnlFormat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace doctest {

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline WellHeader SampleWell() {
    WellHeader h;
    h.wellName = QStringLiteral("MW-7");
    h.date = QStringLiteral("Mar 22, 2017");
    h.depth = QStringLiteral("42 ft");
    h.declination = -10.0;
    return h;
}

inline CDataPoint Point(std::int64_t time, double direction, double velocity, int count = 12,
                        std::uint8_t marker = 0) {
    CDataPoint p;
    p.time = time;
    p.direction = direction;
    p.velocity = velocity;
    p.alphaCount = count + 1;
    p.betaCount = count + 2;
    p.particleCount = count;
    p.marker = marker;
    return p;
}

inline QByteArray RecordBytes(const CDataPoint& p) {
    const DataRecord::Bytes b = DataRecord::Encode(p);
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// The older form: a plain 32-bit time, then the rest as in the current form.
inline QByteArray OlderRecordBytes(const CDataPoint& p) {
    QByteArray b = RecordBytes(p).mid(12);
    const auto t = static_cast<std::int32_t>(p.time);
    QByteArray time(4, '\0');
    for (int i = 0; i < 4; ++i)
        time[i] = char((std::uint32_t(t) >> (8 * i)) & 0xFF);
    return time + b;
}

// A document file with a header and the given points.
inline QByteArray DocumentBytes(const WellHeader& h, const std::vector<CDataPoint>& points) {
    QByteArray bytes = VnlFormat::EncodeHeader(h);
    for (const CDataPoint& p : points)
        bytes += RecordBytes(p);
    return bytes;
}

inline std::vector<CDataPoint> Points(int n, std::int64_t start = 1490191533) {
    std::vector<CDataPoint> v;
    for (int i = 0; i < n; ++i)
        v.push_back(Point(start + 10 * i, i % 360, 100.0 + i, 5 + i % 20,
                          std::uint8_t(i % 3 == 0 ? 'A' + i % 26 : 0)));
    return v;
}

// Runs the event loop until the condition holds or the time is up.
template <typename Pred> bool WaitFor(Pred pred, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Sets the local time zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Makes every write that would grow a file beyond `bytes` fail (EFBIG), as a full disk
// would, even for root. Applies to the whole process while the object lives.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

} // namespace doctest
