// ostrane-cli measure: the whole road of a measurement without a window. A capture card and
// its grab thread deliver frames, the frame pairing starts a calculation per pair, and the
// document logs the results into its file, exactly as with the tracking view.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "compass/Compass.h"
#include "document/DataPoint.h"
#include "document/DocHints.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/Prompts.h"
#include "framework/View.h"
#include "run/CompassAzimuth.h"
#include "run/TrackingRun.h"
#include "video/SimulatorSettings.h"
#include "video/VidCard.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <numbers>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSynopsis =
    QStringLiteral("measure --out FILE [--seconds S] [--card N] [--flow-speed UMS] "
                   "[--flow-direction DEG] [--azimuth DEG | --compass PORT] [--frame-delay MS] "
                   "%1 [--json]")
        .arg(QLatin1String(CliOptions::TrackingOverrides::kSynopsis));

struct MeasureOptions {
    QString out;
    double seconds = 30.0;
    std::optional<int> card;
    std::optional<double> flowSpeed;
    std::optional<double> flowDirection;
    std::optional<double> azimuth;
    std::optional<QString> compassPort;
    std::optional<std::int32_t> frameDelay;
    CliOptions::TrackingOverrides tracking;
    bool json = false;
};

// Reads the options; on a mistake returns the message for the user.
std::optional<QString> ParseOptions(const QStringList& args, MeasureOptions& o) {
    using namespace CliOptions;
    std::optional<double> seconds;
    Parser parser;
    parser.values = {
        {QStringLiteral("--out"), NonEmpty(o.out, "a file name")},
        {QStringLiteral("--seconds"), Decimal(seconds, 0.001, 1.0e7, "seconds above 0")},
        {QStringLiteral("--card"),
         Integer(o.card, INT_MIN, "a card type (0 MRT, 1 VCE, 2 VCE-PRO)")},
        {QStringLiteral("--flow-speed"),
         Decimal(o.flowSpeed, 0.0, 1.0e6, "micrometres per second")},
        {QStringLiteral("--flow-direction"), Decimal(o.flowDirection, -360.0, 720.0, "degrees")},
        {QStringLiteral("--azimuth"),
         Decimal(o.azimuth, 0.0, 360.0, "degrees from 0 to below 360")},
        {QStringLiteral("--compass"), NonEmpty(o.compassPort, "a serial port")},
        {QStringLiteral("--frame-delay"), Integer(o.frameDelay, 1, "a time of 1 ms or more")},
    };
    parser.switches[QStringLiteral("--json")] = &o.json;
    o.tracking.AddTo(parser);
    if (const auto problem = parser.Parse(args, nullptr))
        return problem;
    o.seconds = seconds.value_or(o.seconds);
    if (o.out.isEmpty())
        return QStringLiteral("--out FILE is required");
    if (o.azimuth && o.compassPort)
        return QStringLiteral("--azimuth and --compass exclude each other");
    return std::nullopt;
}

// The tracking parameters of the profile with the options' overrides, for this run only.
TrackingParameters RunParameters(const MeasureOptions& o) {
    TrackingParameters p;
    p.Load();
    p.FrameDelay = o.frameDelay.value_or(p.FrameDelay);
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

// Opens the document file, or creates it with a header named after the file.
bool OpenDocument(CVarnelDoc& doc, const QString& path) {
    if (!QFileInfo::exists(path)) {
        WellHeader well;
        well.wellName = QFileInfo(path).completeBaseName();
        well.date = QLocale::c().toString(QDate::currentDate(), QStringLiteral("MMM dd, yyyy"));
        const FileResult created = VnlFile::Create(path, well, false);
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
    return true;
}

// The application's side for one document and the compass given on the command line.
class MeasureHost final : public ITrackingHost {
public:
    explicit MeasureHost(CCompass& compass) : m_compass(compass) {}
    bool MayUseVideo(CVarnelDoc*) override { return true; }
    void SetCardHolder(CVarnelDoc*) override {}
    bool CompassReady() override { return m_compass.GetStatusCode() == 0; }
    void CompassProblem() override {
        if (AskYesNo(CompassProblemQuestion(m_compass)))
            m_compass.ShowConfiguration();
    }

private:
    CCompass& m_compass;
};

QString Number(double v) {
    return QString::fromStdString(CliFormat::JsonNumber(v));
}

// Prints every logged data point as the document announces it (hint 100), in the form of
// ostrane-cli info, and keeps what the closing line needs.
class PointPrinter final : public View {
public:
    explicit PointPrinter(bool json) : m_json(json) {}

    void OnUpdate(View*, long hint, const std::any& object) override {
        const auto* point = std::any_cast<const CDataPoint*>(&object);
        if (hint != DocHint::NewDataPoint || !point || !*point)
            return;
        Print(**point);
        ++m_count;
        m_velocitySum += (*point)->velocity;
        const double radians = (*point)->direction * std::numbers::pi / 180.0;
        m_sinSum += std::sin(radians);
        m_cosSum += std::cos(radians);
    }

    void PrintSummary() const {
        const double meanVelocity = m_count ? m_velocitySum / m_count : 0.0;
        // The circular mean: directions of 359 and 1 degrees average to 0, not 180.
        double meanDirection = std::nan("");
        if (m_count && (m_sinSum != 0.0 || m_cosSum != 0.0)) {
            meanDirection = std::atan2(m_sinSum, m_cosSum) * 180.0 / std::numbers::pi;
            if (meanDirection < 0.0)
                meanDirection += 360.0;
        }
        if (m_json)
            CliOut(QStringLiteral("{\"points\": %1, \"meanVelocity\": %2, \"meanDirection\": %3}")
                       .arg(m_count)
                       .arg(Number(meanVelocity), Number(meanDirection)));
        else
            CliOut(QStringLiteral("Points: %1, mean velocity: %2 um/s, mean direction: %3 degrees")
                       .arg(m_count)
                       .arg(meanVelocity, 0, 'f', 2)
                       .arg(std::isfinite(meanDirection) ? QString::number(meanDirection, 'f', 2)
                                                         : QStringLiteral("-")));
    }

    int Count() const { return m_count; }

private:
    void Print(const CDataPoint& p) {
        std::string line;
        if (m_json) {
            CliFormat::AppendRecordJson(line, p);
        } else {
            if (m_count == 0)
                line += CliFormat::kRecordCsvHeader;
            CliFormat::AppendRecordCsv(line, p);
            line.pop_back(); // CliOut ends the line
        }
        CliOut(QString::fromStdString(line));
    }

    bool m_json;
    int m_count = 0;
    double m_velocitySum = 0.0;
    double m_sinSum = 0.0;
    double m_cosSum = 0.0;
};

// Ctrl+C and SIGTERM end the run through the event loop: the handler only writes a byte to
// a pipe that a socket notifier watches.
int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

class StopSignals {
public:
    bool Install() {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        struct sigaction action = {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
        m_installed = true;
        return true;
    }
    int ReadFd() const { return g_signalPipe[0]; }
    ~StopSignals() {
        if (!m_installed)
            return;
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    bool m_installed = false;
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
// takes a few seconds; a run started at once would find it not ready yet.
void WaitForCompass(CCompass& compass) {
    if (compass.IsManual() || !compass.IsStarted() || compass.GetStatusCode() == 0)
        return;
    CliErr(QStringLiteral("Waiting for the compass on %1").arg(compass.GetPortName()));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (compass.GetStatusCode() == 0)
            loop.quit();
    });
    poll.start(50);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the time is up or a stop signal comes, then stops tracking and
// waits for the calculation in progress, whose result may still be logged.
void RunFor(TrackingRun& run, double seconds, int signalFd) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::min(seconds * 1000.0, 2.0e9)), &loop,
                       &QEventLoop::quit);
    QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char drain[16];
        while (::read(signalFd, drain, sizeof drain) > 0) {
        }
        CliErr(QStringLiteral("measure: stopping"));
        loop.quit();
    });
    loop.exec();
    notifier.setEnabled(false);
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

int RunMeasure(const QStringList& args) {
    MeasureOptions o;
    if (const auto problem = ParseOptions(args, o)) {
        CliErr(QStringLiteral("ostrane-cli measure: %1").arg(*problem));
        CliErr(QStringLiteral("usage: ostrane-cli ") + kSynopsis);
        return CliExit::BadInput;
    }
    const TrackingParameters parameters = RunParameters(o);
    const SceneSettings scene = RunScene(o, parameters);

    CVarnelDoc doc;
    if (!OpenDocument(doc, o.out))
        return CliExit::BadInput;

    CCompass compass;
    if (o.azimuth)
        compass.SetSettings(0, compass.GetPortName(), *o.azimuth);
    else if (o.compassPort)
        compass.SetSettings(1, *o.compassPort, compass.GetManualAzimuth());
    compass.Start();
    WaitForCompass(compass);
    CompassAzimuth azimuth(compass);
    doc.SetAzimuthSource(&azimuth);

    PointPrinter printer(o.json);
    printer.SetDocument(&doc);
    MeasureHost host(compass);
    NoticePresenter notices;
    int result = CliExit::Ok;
    {
        TrackingRun run(&doc, &host);
        QObject::connect(&run, &TrackingRun::notice, &notices, &NoticePresenter::Post);
        const int stored = StoredVidCardType();
        run.SetCardType(o.card.value_or(stored >= 0 ? stored : int(VceCardType)));
        run.SetCardFactory([&scene](int type) { return CreateVidCard(type, scene); });
        run.SetPrepareHook(&CorrectMrtSettings);
        run.ApplyParameters(parameters);
        if (o.tracking.crop)
            run.Pairing().SetCropRect(*o.tracking.crop);

        StopSignals stopSignals;
        if (!stopSignals.Install()) {
            CliErr(QStringLiteral("ostrane-cli measure: cannot watch for Ctrl+C"));
            return CliExit::Failure;
        }
        run.ToggleTracking();
        notices.Flush();
        if (!run.IsTrackingActive()) {
            CliErr(QStringLiteral("ostrane-cli measure: tracking did not start"));
            result = CliExit::Failure;
        } else {
            RunFor(run, o.seconds, stopSignals.ReadFd());
        }
    } // the grab thread ends and the card closes here
    notices.Flush();
    compass.Stop();

    // Everything logged is in the file before the program ends.
    if (LogWriter* writer = doc.Writer();
        writer && !writer->WaitUntilWritten(std::chrono::seconds(10))) {
        CliErr(QStringLiteral("ostrane-cli measure: %1 data points could not be written to %2")
                   .arg(writer->Pending())
                   .arg(o.out));
        result = CliExit::Failure;
    }
    printer.SetDocument(nullptr);
    if (result == CliExit::Ok)
        printer.PrintSummary();
    doc.SetAzimuthSource(nullptr);
    return result;
}

const CliRegistration kMeasure({QStringLiteral("measure"), kSynopsis,
                                QStringLiteral("run tracking headless for S seconds (30) and log "
                                               "the data points into FILE"),
                                RunMeasure});
} // namespace
