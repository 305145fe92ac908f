// ostrane-cli compass PORT [--seconds N] [--json]: watches the compass module on a port.
#include "Cli.h"

#include "compass/Compass.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kDefaultSeconds = 10;
constexpr int kMaxSeconds = 24 * 3600;
constexpr int kPrintEveryMs = 500;

QString JsonString(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        if (c.unicode() < 0x20)
            quoted += QString::asprintf("\\u%04x", c.unicode());
        else
            quoted += c;
    }
    return quoted + u'"';
}

QString Line(qint64 ms, int status, const QString& text, double azimuth, bool json) {
    const QString number = QString::number(azimuth, 'g', 10);
    if (json) {
        return QStringLiteral("{\"t\": %1, \"status\": %2, \"text\": %3, \"azimuth\": %4}")
            .arg(ms)
            .arg(status)
            .arg(JsonString(text), number);
    }
    return QStringLiteral("t=%1ms status=%2 text=\"%3\" azimuth=%4")
        .arg(ms)
        .arg(status)
        .arg(text, number);
}

int RunCompass(const QStringList& args) {
    QString port;
    int seconds = kDefaultSeconds;
    bool json = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--seconds")) {
            bool ok = false;
            seconds = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (!ok || seconds < 1 || seconds > kMaxSeconds) {
                CliErr(QStringLiteral("ostrane-cli compass: --seconds takes a whole number "
                                      "from 1 to %1")
                           .arg(kMaxSeconds));
                return CliExit::BadInput;
            }
        } else if (port.isEmpty() && !arg.startsWith(QLatin1String("--"))) {
            port = arg;
        } else {
            CliErr(QStringLiteral("ostrane-cli compass: unexpected argument '%1'").arg(arg));
            return CliExit::BadInput;
        }
    }
    if (port.isEmpty()) {
        CliErr(QStringLiteral("Usage: ostrane-cli compass PORT [--seconds N] [--json]"));
        return CliExit::BadInput;
    }

    // Automatic mode on the given port, for this run only: the profile stays as it is.
    CCompass compass;
    compass.SetSettings(1, port, 0.0);
    compass.Start();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int tick = 0; tick <= seconds * 1000 / kPrintEveryMs; ++tick) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * kPrintEveryMs));
        const qint64 ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const int status = compass.GetStatusCode();
        const QString text = compass.GetStatusText();
        CliOut(Line(ms, status, text, compass.GetAzimuth(), json));
    }
    compass.Stop();
    return CliExit::Ok;
}

const CliRegistration kCompass({QStringLiteral("compass"),
                                QStringLiteral("compass PORT [--seconds N] [--json]"),
                                QStringLiteral("read the compass module on a serial port and "
                                               "print status and azimuth every 500 ms"),
                                RunCompass});
} // namespace
