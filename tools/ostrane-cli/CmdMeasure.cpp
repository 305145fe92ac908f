// ostrane-cli measure: the whole road of a measurement without a window. A capture card and
// its grab thread deliver frames, the frame pairing starts a calculation per pair, and the
// document logs the results into its file, exactly as with the tracking view. With --replay
// a recording takes the card's place and is measured on its own clock, as fast as it goes.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "compass/Compass.h"
#include "devices/Recording.h"
#include "document/DataPoint.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "document/VnlFormat.h"
#include "framework/DocHints.h"
#include "framework/StopSignals.h"
#include "framework/View.h"
#include "run/CompassAzimuth.h"
#include "run/RecordingMeasure.h"
#include "run/ReplayRun.h"
#include "run/RunRecorder.h"
#include "run/TrackingRun.h"
#include "video/VidCard.h"
#include "video/VideoSettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSynopsis =
    QStringLiteral("measure --out FILE [--seconds S | --replay DIR|FILE] [--card N] "
                   "[--flow-speed UMS] [--flow-direction DEG] [--azimuth DEG | --compass PORT] "
                   "[--frame-delay MS] [--auto-delay [--max-delay MS]] %1 [--json]")
        .arg(QLatin1String(CliOptions::TrackingOverrides::kSynopsis));

struct MeasureOptions {
    QString out;
    double seconds = 30.0;
    std::optional<int> card;
    std::optional<double> flowSpeed;
    std::optional<double> flowDirection;
    std::optional<double> azimuth;
    std::optional<QString> compassPort;
    std::optional<QString> replay;
    std::optional<std::int32_t> frameDelay;
    bool autoDelay = false;
    std::optional<std::int32_t> maxDelay;
    CliOptions::TrackingOverrides tracking;
    bool json = false;
};

// The longest run the timer holds: it counts milliseconds in an int.
constexpr double kMaxSeconds = std::numeric_limits<int>::max() / 1000.0;

// Reads the options: an exit code when the command ends here (--help, a mistake).
std::optional<int> ReadOptions(const QStringList& args, MeasureOptions& o) {
    using namespace CliOptions;
    using P = TrackingParameters;
    std::optional<double> seconds;
    Parser parser(QStringLiteral("measure"));
    parser.Value(QStringLiteral("--out"), QStringLiteral("FILE"),
                 NonEmpty(o.out, QStringLiteral("a file name")));
    parser.Value(QStringLiteral("--seconds"), QStringLiteral("S"),
                 Decimal(seconds, 0.001, kMaxSeconds,
                         QStringLiteral("seconds from 0.001 to %1").arg(kMaxSeconds, 0, 'f', 3)));
    parser.Value(QStringLiteral("--card"), QStringLiteral("N"),
                 Integer(o.card, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         QStringLiteral("a card type (0 MRT, 1 VCE, 2 VCE-PRO)")));
    parser.Value(QStringLiteral("--flow-speed"), QStringLiteral("UMS"),
                 Decimal(o.flowSpeed, 0.0, 1.0e6,
                         QStringLiteral("micrometres per second for the synthetic scene")));
    parser.Value(
        QStringLiteral("--flow-direction"), QStringLiteral("DEG"),
        Decimal(o.flowDirection, -360.0, 720.0, QStringLiteral("degrees for the synthetic scene")));
    parser.Value(QStringLiteral("--azimuth"), QStringLiteral("DEG"),
                 Decimal(o.azimuth, 0.0, std::nextafter(360.0, 0.0),
                         QStringLiteral("degrees from 0 to below 360")));
    parser.Value(QStringLiteral("--compass"), QStringLiteral("PORT"),
                 NonEmpty(o.compassPort, QStringLiteral("a serial port")));
    parser.Value(QStringLiteral("--replay"), QStringLiteral("DIR|FILE"),
                 NonEmpty(o.replay, QStringLiteral("a recording: a folder of ostrane-cli grab "
                                                   "--out, or a video file")));
    parser.Value(QStringLiteral("--frame-delay"), QStringLiteral("MS"),
                 Integer(o.frameDelay, static_cast<long long>(P::kFrameDelayRange.low),
                         static_cast<long long>(P::kFrameDelayRange.high),
                         QStringLiteral("milliseconds from 1 to 99999")));
    parser.Switch(QStringLiteral("--auto-delay"), &o.autoDelay,
                  QStringLiteral("let the capture delay follow the flow, from the frame delay up"));
    parser.Value(QStringLiteral("--max-delay"), QStringLiteral("MS"),
                 Integer(o.maxDelay, static_cast<long long>(P::kFrameDelayRange.low),
                         static_cast<long long>(P::kFrameDelayRange.high),
                         QStringLiteral("milliseconds from 1 to 99999")));
    parser.Switch(QStringLiteral("--json"), &o.json,
                  QStringLiteral("print each data point and the summary as JSON objects"));
    o.tracking.AddTo(parser);
    if (const auto done = parser.Read(args))
        return done;
    o.seconds = seconds.value_or(o.seconds);
    if (o.out.isEmpty())
        return parser.Refuse(QStringLiteral("--out FILE is required"));
    if (o.azimuth && o.compassPort)
        return parser.Refuse(QStringLiteral("--azimuth and --compass exclude each other"));
    if (o.maxDelay && !o.autoDelay)
        return parser.Refuse(QStringLiteral("--max-delay needs --auto-delay"));
    // A recording has its own length, and a live compass would not point as it did then.
    if (o.replay && (seconds || o.compassPort))
        return parser.Refuse(QStringLiteral("--replay excludes --seconds and --compass"));
    return std::nullopt;
}

// The tracking parameters of the profile with the options' overrides, for this run only.
TrackingParameters RunParameters(const MeasureOptions& o) {
    TrackingParameters p;
    p.Load();
    p.FrameDelay = o.frameDelay.value_or(p.FrameDelay);
    if (o.autoDelay)
        p.AutoDelay = 1;
    p.MaxDelay = o.maxDelay.value_or(p.MaxDelay);
    o.tracking.ApplyTo(p);
    return p;
}

// The synthetic scene of the profile with the options' flow, seen through the field of view
// the tracking uses (a size of 0 leaves the scene's own).
SceneSettings RunScene(const MeasureOptions& o, const TrackingParameters& p) {
    SceneSettings scene = ReadSimulatorSettings();
    scene.flowSpeed = o.flowSpeed.value_or(scene.flowSpeed);
    scene.flowDirection = o.flowDirection.value_or(scene.flowDirection);
    if (o.tracking.width && p.Width > 0)
        scene.widthMicrons = p.Width;
    if (o.tracking.height && p.Height > 0)
        scene.heightMicrons = p.Height;
    return scene;
}

// The well name of a new document: its file name, with any control character (which the
// header may not hold) shown as '?'.
QString WellNameFromFileName(const QString& path) {
    QString name = QFileInfo(path).completeBaseName();
    for (QChar& c : name) {
        if (!VnlFormat::IsHeaderText(QString(c)))
            c = QLatin1Char('?');
    }
    return name;
}

// Opens the document file, or creates it with a header named after the file, dated `date` and
// with the magnetic declination `declination`.
bool OpenDocument(CVarnelDoc& doc, const QString& path, const QDate& date,
                  double declination = 0.0) {
    if (!QFileInfo::exists(path)) {
        WellHeader well;
        well.wellName = WellNameFromFileName(path);
        well.date = QLocale::c().toString(date, QStringLiteral("MMM dd, yyyy"));
        well.declination = declination;
        const Result created = VnlFile::Create(path, well, false);
        if (!created.ok) {
            CliErr(created.message);
            return false;
        }
    }
    doc.SetGraphOption(false);
    doc.SetRecentFilesKept(false); // the user's settings stay as they are
    if (!doc.OnOpenDocument(path))
        return false; // the document has told why
    if (doc.IsOlderFormat()) {
        CliErr(QStringLiteral("%1 is of an older layout that could not be converted; "
                              "see ostrane-cli upgrade")
                   .arg(path));
        return false;
    }
    // Found out now rather than after a whole run whose points could not be kept.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        CliErr(VnlFile::CannotWrite(path, file.errorString()));
        return false;
    }
    return true;
}

// The application's side for one document and the compass given on the command line.
class MeasureHost final : public ITrackingHost {
public:
    explicit MeasureHost(CCompass& compass) : m_compass(compass) {}
    bool MayUseVideo(CVarnelDoc*) override { return true; }
    void SetCardHolder(CVarnelDoc*) override {}
    bool CompassReady() override { return m_compass.GetStatusCode() == 0; }
    // The window asks whether to configure the compass; here there is nobody to answer, so
    // the problem is reported and the run does not start.
    void CompassProblem() override {
        CliErr(QStringLiteral("Compass Problem !\n") + m_compass.GetStatusText());
    }

private:
    CCompass& m_compass;
};

// Ctrl+C, SIGTERM and a closed standard output end the run the same way, through the event
// loop: the signal handler (or the printer that found its output gone) only writes a byte to
// the pipe of StopSignals, which a socket notifier watches.

// Runs `loop` until it quits by itself or a stop is requested; returns true on a stop.
bool RunUntilStopped(QEventLoop& loop, int signalFd) {
    bool stopped = false;
    QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char drain[16];
        while (::read(signalFd, drain, sizeof drain) > 0) {
        }
        stopped = true;
        loop.quit();
    });
    loop.exec();
    return stopped;
}

// Prints every logged data point, in the form of ostrane-cli info, as the document shows it:
// once its record is in the file, so a point on the output is a point in the well, whatever
// ends the program right after. It keeps what the closing line needs.
class PointPrinter final : public View {
public:
    PointPrinter(bool json, MeasureMethod method) : m_json(json), m_method(method) {}

    void OnUpdate(View*, Hint hint, const HintObject& object) override {
        if (hint.Own() != DocHint::NewDataPoint)
            return;
        if (const CDataPoint* point = HintValue<const CDataPoint*>(object))
            Take(*point);
    }

    void PrintSummary(std::int64_t notLogged) const {
        const double meanVelocity = m_count ? m_velocitySum / m_count : 0.0;
        // The circular mean: directions of 359 and 1 degrees average to 0, not 180.
        double meanDirection = std::nan("");
        if (m_count && (m_sinSum != 0.0 || m_cosSum != 0.0)) {
            meanDirection = std::atan2(m_sinSum, m_cosSum) * 180.0 / std::numbers::pi;
            if (meanDirection < 0.0)
                meanDirection += 360.0;
        }
        // Only a run by correlation names its method: the difference method's summary reads
        // as it always has.
        const bool correlation = m_method == MeasureMethod::Correlation;
        if (m_json) {
            CliFormat::JsonObjectBuilder json({{QLatin1String("points"), m_count},
                                               {QLatin1String("meanVelocity"), meanVelocity},
                                               {QLatin1String("meanDirection"), meanDirection},
                                               {QLatin1String("notLogged"), double(notLogged)}});
            if (correlation)
                json.Add({{QLatin1String("method"), TrackingParameters::MethodName(m_method)}});
            CliWrite(json.Text() + '\n');
        } else {
            CliOut(
                QStringLiteral("Points: %1, mean velocity: %2 um/s, mean direction: %3 degrees%4")
                    .arg(m_count)
                    .arg(meanVelocity, 0, 'f', 2)
                    .arg(std::isfinite(meanDirection) ? QString::number(meanDirection, 'f', 2)
                                                      : QStringLiteral("-"))
                    .arg(correlation ? QStringLiteral(", method: correlation") : QString()));
        }
        // Measurements without a compass reading were left out: the user must know.
        if (notLogged > 0 && m_json)
            CliErr(QStringLiteral("measure: ") + CVarnelDoc::NotLoggedText(notLogged));
        else if (notLogged > 0)
            CliOut(CVarnelDoc::NotLoggedText(notLogged));
    }

    int Count() const { return m_count; }

private:
    void Take(const CDataPoint& point) {
        // The point is in the file whatever happens to the output; a closed output ends the
        // run as Ctrl+C does.
        if (!Print(point))
            StopSignals::RequestStop();
        ++m_count;
        m_velocitySum += point.velocity;
        const double radians = point.direction * std::numbers::pi / 180.0;
        m_sinSum += std::sin(radians);
        m_cosSum += std::cos(radians);
    }

    bool Print(const CDataPoint& p) {
        if (m_json)
            return CliWrite(CliFormat::RecordJson(p) + '\n');
        return CliWrite((m_count == 0 ? QByteArray(CliFormat::kRecordCsvHeader) : QByteArray()) +
                        CliFormat::RecordCsv(p));
    }

    bool m_json;
    MeasureMethod m_method;
    int m_count = 0;
    double m_velocitySum = 0.0;
    double m_sinSum = 0.0;
    double m_cosSum = 0.0;
};

// The MRT card keeps its settings in "mrt.ini"; settings that would not give the tracking
// run's frames are corrected in memory, as Video Configuration (F5) would.
bool CorrectMrtSettings(CVidCard& card) {
    if (card.DeliversTrackingFormat())
        return true;
    CliErr(QStringLiteral("Correcting the MRT card's settings as Video Configuration does"));
    return card.Configure(nullptr, nullptr);
}

// The compass module switches its stream on in the background after the port opens, which
// takes a few seconds; a run started at once would find it not ready yet. Returns false when
// a stop was requested meanwhile.
bool WaitForCompass(CCompass& compass, int signalFd) {
    if (compass.IsManual() || !compass.IsStarted() || compass.GetStatusCode() == 0)
        return true;
    CliErr(QStringLiteral("Waiting for the compass on %1").arg(compass.GetPortName()));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (compass.GetStatusCode() == 0)
            loop.quit();
    });
    poll.start(50);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    return !RunUntilStopped(loop, signalFd);
}

// Runs the event loop until the time is up or a stop is requested, then stops tracking and
// waits for the calculation in progress, whose result may still be logged.
void RunFor(TrackingRun& run, double seconds, int signalFd) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    if (RunUntilStopped(loop, signalFd))
        CliErr(QStringLiteral("measure: stopping"));
    run.ToggleTracking();
    // A calculation takes milliseconds; the bound is for a machine that is very busy.
    QEventLoop drain;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &drain, [&] {
        if (!run.Pairing().IsCalculating())
            drain.quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, &drain, &QEventLoop::quit);
    if (run.Pairing().IsCalculating())
        drain.exec();
}

// Waits until everything logged is in the file, then prints the summary of a run that went
// well; returns the run's exit code.
int FinishDocument(CVarnelDoc& doc, PointPrinter& printer, const QString& path, int result) {
    if (!doc.WaitUntilShown(std::chrono::seconds(10))) {
        CliErr(QStringLiteral("ostrane-cli measure: %1 data points could not be written to %2")
                   .arg(doc.Unshown())
                   .arg(path));
        result = CliExit::Failure;
    }
    printer.SetDocument(nullptr);
    if (result == CliExit::Ok)
        printer.PrintSummary(doc.NotLoggedWithoutReading());
    doc.SetAzimuthSource(nullptr);
    return result;
}

// A progress line that rewrites itself, on a terminal only: a log file or a pipe gets none.
class ProgressLine {
public:
    ProgressLine() : m_shown(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() {
        if (m_shown && m_percent >= 0)
            std::fputs("\n", stderr);
    }
    void Show(std::size_t done, std::size_t total) {
        const int percent = total ? int(done * 100 / total) : 100;
        if (!m_shown || percent == m_percent)
            return;
        m_percent = percent;
        std::fprintf(stderr, "\rmeasure: %3d %% of %zu frames", percent, total);
        std::fflush(stderr);
    }

private:
    bool m_shown;
    int m_percent = -1;
};

// measure --replay: the recording's frames through the same pairing, calculation and logging
// as a live run, on the recording's clock; the records carry the times of the recording.
int RunReplay(const MeasureOptions& o, const TrackingParameters& parameters, int signalFd) {
    ResultWith<std::unique_ptr<Recording>> opened = Recording::Open(o.replay->toStdString());
    if (!opened.result.ok) {
        CliErr(QStringLiteral("ostrane-cli measure: %1").arg(opened.result.message));
        return CliExit::BadInput;
    }
    const std::unique_ptr<Recording> recording = std::move(opened.value);
    // The compass the recorded run had, read as the window's Measure Recording reads it; else
    // the compass of the profile as a set azimuth: only a fixed one replays the same way.
    // --azimuth overrides, and then the recording's own is not needed.
    ResultWith<std::unique_ptr<IAzimuthSource>> recorded =
        o.azimuth ? ResultWith<std::unique_ptr<IAzimuthSource>>::Success(nullptr)
                  : RecordedAzimuth(*recording);
    const ResultWith<std::optional<double>> declination = RecordedDeclination(*recording);
    for (const Result& r : {recorded.result, declination.result})
        if (!r.ok) {
            CliErr(QStringLiteral("ostrane-cli measure: %1").arg(r.message));
            return CliExit::BadInput;
        }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(recording->StartMs());
    CVarnelDoc doc;
    if (!OpenDocument(doc, o.out, start.date(), declination.value.value_or(0.0)))
        return CliExit::BadInput;
    // A well that exists keeps its own declination, which turns the records it gets.
    if (declination.value && *declination.value != doc.Well().declination)
        CliErr(QStringLiteral("measure: %1 has the magnetic declination %2; the recording was "
                              "made with %3")
                   .arg(o.out)
                   .arg(doc.Well().declination, 0, 'f', 2)
                   .arg(*declination.value, 0, 'f', 2));
    CCompass compass;
    compass.SetSettings(0, compass.GetPortName(), o.azimuth.value_or(compass.GetManualAzimuth()));
    compass.Start();
    CompassAzimuth azimuth(compass);
    doc.SetAzimuthSource(recorded.value ? recorded.value.get()
                                        : static_cast<IAzimuthSource*>(&azimuth));
    PointPrinter printer(o.json, parameters.Method);
    printer.SetDocument(&doc);
    int result = CliExit::Ok;
    {
        ReplayRun run(&doc, *recording);
        run.ApplyParameters(parameters);
        if (o.tracking.crop)
            run.Pairing().SetCropRect(*o.tracking.crop);
        run.Pairing().SetDrawResultImages(false); // nothing shows them
        ProgressLine progress;
        run.SetProgress(
            [&progress](std::size_t done, std::size_t total) { progress.Show(done, total); });
        QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &run, [&] {
            char drain[16];
            while (::read(signalFd, drain, sizeof drain) > 0) {
            }
            CliErr(QStringLiteral("measure: stopping"));
            run.Stop();
        });
        if (QString error; !run.Run(error)) {
            CliErr(QStringLiteral("ostrane-cli measure: %1").arg(error));
            result = CliExit::Failure;
        }
    }
    compass.Stop();
    return FinishDocument(doc, printer, o.out, result);
}

int RunMeasure(const QStringList& args) {
    MeasureOptions o;
    if (const auto done = ReadOptions(args, o))
        return *done;
    // From here on a stop request ends the run cleanly, whatever it is doing: every logged
    // point is in the file.
    StopSignals stopSignals;
    if (!stopSignals.Install()) {
        CliErr(QStringLiteral("ostrane-cli measure: cannot watch for Ctrl+C"));
        return CliExit::Failure;
    }
    const TrackingParameters parameters = RunParameters(o);
    if (const QString problem = parameters.DelayProblem(); !problem.isEmpty()) {
        CliErr(QStringLiteral("ostrane-cli measure: %1 (--frame-delay, --max-delay)").arg(problem));
        return CliExit::BadInput;
    }
    const SceneSettings scene = RunScene(o, parameters);

    if (o.replay)
        return RunReplay(o, parameters, stopSignals.ReadFd());
    CVarnelDoc doc;
    if (!OpenDocument(doc, o.out, QDate::currentDate()))
        return CliExit::BadInput;

    CCompass compass;
    if (o.azimuth)
        compass.SetSettings(0, compass.GetPortName(), *o.azimuth);
    else if (o.compassPort)
        compass.SetSettings(1, *o.compassPort, compass.GetManualAzimuth());
    compass.Start();
    const bool stoppedWhileWaiting = !WaitForCompass(compass, stopSignals.ReadFd());
    CompassAzimuth azimuth(compass);
    doc.SetAzimuthSource(&azimuth);

    PointPrinter printer(o.json, parameters.Method);
    printer.SetDocument(&doc);
    MeasureHost host(compass);
    NoticePresenter notices;
    int result = CliExit::Ok;
    {
        TrackingRun run(&doc, &host);
        QObject::connect(&run, &TrackingRun::notice, &notices, &NoticePresenter::Post);
        const int stored = StoredVidCardType();
        run.SetCardType(o.card.value_or(stored >= 0 ? stored : int(VceCardType)));
        run.SetCardFactory([&scene, source = ReadFrameSourceSettings(), card = ReadCardSettings()](
                               int type) { return CreateVidCard(type, scene, source, card); });
        run.SetPrepareHook(&CorrectMrtSettings);
        run.ApplyParameters(parameters);
        if (o.tracking.crop)
            run.Pairing().SetCropRect(*o.tracking.crop);
        run.Pairing().SetDrawResultImages(false); // nothing shows them

        if (stoppedWhileWaiting) {
            CliErr(QStringLiteral("measure: stopping"));
        } else {
            run.ToggleTracking();
            notices.Flush();
            if (run.IsTrackingActive()) {
                RunFor(run, o.seconds, stopSignals.ReadFd());
            } else {
                CliErr(QStringLiteral("ostrane-cli measure: tracking did not start"));
                result = CliExit::Failure;
            }
        }
    } // the grab thread ends and the card closes here
    notices.Flush();
    compass.Stop();

    return FinishDocument(doc, printer, o.out, result);
}

const CliRegistration kMeasure({QStringLiteral("measure"), kSynopsis,
                                QStringLiteral("run tracking headless for S seconds (30), or over "
                                               "a recording, and log the data points into FILE"),
                                RunMeasure});
} // namespace
