#include "app/Demo.h"

#include "document/VnlFile.h"
#include "framework/Profile.h"
#include "run/TrackingRun.h"
#include "tracking/TrackingParameters.h"
#include "video/VidCard.h"
#include "video/VideoSettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
const QString kWellName = QStringLiteral("Demo Well");
// The simulated borescope starts at this heading and turns slowly, so that the compass rose
// and the read-out show a live compass; the scene's flow turns back by as much in the picture.
constexpr double kStartHeading = 45.0;
constexpr double kTurnPerSecond = 0.5;
} // namespace

QString Demo::DefaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Ostrane/demo"));
}

Demo::Demo(const QString& folder) : m_folder(QDir(folder).absolutePath()) {}

Demo::~Demo() {
    StopCompass();
}

Result Demo::UseProfile() {
    if (!QDir().mkpath(m_folder))
        return Result::Failure(QStringLiteral("cannot create the demo folder %1").arg(m_folder));
    qputenv("OSTRANE_PROFILE",
            QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("Demo.ini"))));
    StoreVidCardType(VceCardType);
    ClearSimulatedTurning(); // a turning left by a demo that was killed

    Profile::WriteInt(QStringLiteral("Compass"), QStringLiteral("Automatic"), 1);
    // The demo shows the capture delay following the flow, unless its profile says otherwise.
    TrackingParameters::SeedAutoDelay(1);
    SeedSeriesStyles();
    return Result::Success();
}

// Four black stars tell a newcomer nothing: the demo starts with a colour and a marker per
// series, unless its profile already holds the user's choice.
void Demo::SeedSeriesStyles() {
    struct Style {
        const char* series;
        int style;
        int r, g, b;
    };
    static const Style styles[] = {{"Direction", 4, 0, 0, 200},
                                   {"Velocity", 3, 200, 0, 0},
                                   {"Markers", 6, 0, 140, 0},
                                   {"Particle Count", 1, 110, 110, 110}};
    for (const Style& s : styles) {
        const QString section = QString::fromLatin1(s.series);
        if (Profile::GetInt(section, QStringLiteral("Style"), -1) != -1)
            continue;
        Profile::WriteInt(section, QStringLiteral("Style"), s.style);
        Profile::WriteInt(section, QStringLiteral("R"), s.r);
        Profile::WriteInt(section, QStringLiteral("G"), s.g);
        Profile::WriteInt(section, QStringLiteral("B"), s.b);
    }
}

QString Demo::SimulatorProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
    // Installed beside the program; in the build tree in the tools folder.
    for (const QString& candidate : {here.filePath(QStringLiteral("hmr-sim")),
                                     here.filePath(QStringLiteral("../../tools/hmr-sim/hmr-sim"))})
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    return {};
}

Result Demo::StartCompass() {
    const QString program = SimulatorProgram();
    if (program.isEmpty())
        return Result::Failure(
            QStringLiteral("the compass simulator hmr-sim was not found beside the program"));
    const pid_t parent = ::getpid();
    // The simulator must never outlive us, even when we are killed: the kernel sends it
    // SIGTERM when we die (and it checks that we had not died before the request took).
    m_simulator.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(0);
    });
    m_simulator.setProcessChannelMode(QProcess::SeparateChannels);
    m_simulator.setStandardErrorFile(QProcess::nullDevice());
    const SimulatedTurning turning{true, kStartHeading, kTurnPerSecond,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()};
    m_simulator.start(program, {QStringLiteral("--heading"), QString::number(turning.heading),
                                QStringLiteral("--turn"), QString::number(turning.degreesPerSecond),
                                QStringLiteral("--epoch"),
                                QString::number(static_cast<qlonglong>(turning.epochMs))});
    // The first line is the terminal's path; it comes at once.
    if (!m_simulator.waitForStarted(3000) ||
        (!m_simulator.canReadLine() && !m_simulator.waitForReadyRead(3000))) {
        const QString why = QStringLiteral("the compass simulator did not start: %1")
                                .arg(m_simulator.errorString());
        StopCompass();
        return Result::Failure(why);
    }
    m_port = QString::fromLocal8Bit(m_simulator.readLine()).trimmed();
    if (!m_port.startsWith(QLatin1Char('/'))) {
        StopCompass();
        return Result::Failure(QStringLiteral("the compass simulator gave no terminal"));
    }
    Profile::WriteString(QStringLiteral("Compass"), QStringLiteral("ComPort"), m_port);
    // The scene's flow keeps its true direction however the simulated borescope turns.
    StoreSimulatedTurning(turning);
    return Result::Success();
}

void Demo::StopCompass() {
    if (m_simulator.state() == QProcess::NotRunning)
        return;
    ClearSimulatedTurning();
    m_simulator.terminate();
    if (!m_simulator.waitForFinished(2000)) {
        m_simulator.kill();
        m_simulator.waitForFinished(2000);
    }
}

ResultWith<QString> Demo::Well() {
    const QString path = QDir(m_folder).filePath(kWellName + QStringLiteral(".vnl"));
    if (QFileInfo::exists(path))
        return ResultWith<QString>::Success(path);
    WellHeader well;
    well.wellName = kWellName;
    well.date = QLocale::c().toString(QDate::currentDate(), QStringLiteral("MMM dd, yyyy"));
    const Result r = VnlFile::Create(path, well, true);
    if (!r.ok)
        return ResultWith<QString>::Failure(r);
    return ResultWith<QString>::Success(path);
}

void Demo::PrepareRun(TrackingRun& run) {
    run.SetPrepareHook([](CVidCard& card) {
        if (!card.SettingsAvailable())
            card.SaveSettings();
        return true;
    });
}
