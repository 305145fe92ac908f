// ostrane-cli compass PORT [--seconds N] [--json]: watches the compass module on a port.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "compass/Compass.h"
#include "framework/StopSignals.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <optional>

namespace {

constexpr int kDefaultSeconds = 10;
constexpr int kMaxSeconds = 24 * 3600;
constexpr int kPrintEveryMs = 500;

QString Line(qint64 ms, int status, const QString& text, double azimuth, bool json) {
    if (json) {
        // Ten significant digits, as the azimuth has always been printed.
        return QString::fromUtf8(
            CliFormat::JsonObject({{QLatin1String("t"), ms},
                                   {QLatin1String("status"), status},
                                   {QLatin1String("text"), text},
                                   {QLatin1String("azimuth"), CliFormat::Rounded(azimuth, 10)}}));
    }
    return QStringLiteral("t=%1ms status=%2 text=\"%3\" azimuth=%4")
        .arg(ms)
        .arg(status)
        .arg(text, QString::number(azimuth, 'g', 10));
}

int RunCompass(const QStringList& args) {
    std::optional<int> givenSeconds;
    bool json = false;
    CliOptions::Parser parser(QStringLiteral("compass"));
    parser.Positional(1, QStringLiteral("PORT"), QStringLiteral("one PORT expected"));
    parser.Value(QStringLiteral("--seconds"), QStringLiteral("N"),
                 CliOptions::Integer(
                     givenSeconds, 1, kMaxSeconds,
                     QStringLiteral("a whole number of seconds from 1 to %1").arg(kMaxSeconds)));
    parser.Switch(QStringLiteral("--json"), &json, QStringLiteral("print JSON objects"));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    const QString port = positional.first();
    const int seconds = givenSeconds.value_or(kDefaultSeconds);

    // Ctrl+C ends the watch between two lines, so the port is closed by Stop as at the end.
    StopSignals stopSignals;
    if (!stopSignals.Install()) {
        CliErr(QStringLiteral("ostrane-cli compass: cannot watch for Ctrl+C"));
        return CliExit::Failure;
    }
    // Waits until `until`; false when a stop was asked for first.
    const auto waitUntil = [&](std::chrono::steady_clock::time_point until) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd fd{stopSignals.ReadFd(), POLLIN, 0};
            const int ready = ::poll(&fd, 1, left.count() > 0 ? int(left.count()) : 0);
            if (ready > 0)
                return false;
            if (ready == 0 || errno != EINTR)
                return true;
        }
    };

    // Automatic mode on the given port, for this run only: the profile stays as it is.
    CCompass compass;
    compass.SetSettings(1, port, 0.0);
    compass.Start();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int tick = 0; tick <= seconds * 1000 / kPrintEveryMs; ++tick) {
        if (!waitUntil(start + std::chrono::milliseconds(tick * kPrintEveryMs)))
            break;
        const qint64 ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const int status = compass.GetStatusCode();
        const QString text = compass.GetStatusText();
        if (!CliOut(Line(ms, status, text, compass.GetAzimuth(), json)))
            break; // standard output is gone; the program ends with that failure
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
