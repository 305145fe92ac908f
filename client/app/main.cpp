#include "app/Composition.h"
#include "app/Demo.h"
#include "app/MainFrame.h"
#include "app/OstraneApp.h"
#include "framework/Logger.h"
#include "framework/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true; // the user chose a platform (offscreen, xcb, wayland ...)
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

// SIGINT and SIGTERM end the program as Exit does, without questions: the handler only
// writes a byte to a pipe that the event loop watches.
int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool WatchStopSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

int Fail(const QString& message) {
    std::fprintf(stderr, "ostrane: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char* argv[]) {
    // A write that meets a file-size limit must fail with "File too large" and be handled,
    // not kill the program half-way through a record.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!HasDisplay()) {
        std::fprintf(stderr, "ostrane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                             "set).\nStart it from a desktop session, or under xvfb-run.\n");
        return 1;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrane"));
    QApplication::setApplicationVersion(QLatin1String(kOstraneVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures groundwater flow in a well from borescope video."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Wells (.vnl) to open; with --demo, the demo "
                                                "folder (default %1).")
                                     .arg(Demo::DefaultFolder()),
                                 QStringLiteral("[FILE.vnl... | DIR]"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Run the demo: simulated borescope and compass, the demo well, the demo's "
                       "own settings in DIR/Demo.ini."));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after-ms"),
                                       QStringLiteral("Close the program after N milliseconds."),
                                       QStringLiteral("N"));
    const QCommandLineOption snapshot(
        QStringLiteral("snapshot"),
        QStringLiteral("Save the main window as a PNG picture just before --quit-after-ms ends "
                       "the program."),
        QStringLiteral("FILE"));
    parser.addOptions({demoOption, quitAfter, snapshot});
    parser.process(qapp);
    if (parser.isSet(snapshot) && !parser.isSet(quitAfter))
        return Fail(QStringLiteral("--snapshot needs --quit-after-ms"));

    if (!WatchStopSignals())
        return Fail(QStringLiteral("cannot watch for termination signals"));

    QStringList files = parser.positionalArguments();
    std::optional<Demo> demo;
    if (parser.isSet(demoOption)) {
        if (files.size() > 1)
            return Fail(QStringLiteral("--demo takes at most one folder"));
        demo.emplace(files.isEmpty() ? Demo::DefaultFolder() : files.first());
        QString error;
        if (!demo->UseProfile(&error) || !demo->StartCompass(&error))
            return Fail(error);
        const QString well = demo->Well(&error);
        if (well.isEmpty())
            return Fail(error);
        files = {well};
    }

    int rc = 0;
    {
        Composition composition;
        AppServices services = composition.Services();
        if (demo)
            services.prepareRun = &Demo::PrepareRun;
        COstraneApp app(std::move(services));
        if (!app.InitInstance())
            return Fail(QStringLiteral("the main window could not be created"));

        QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &app, [&app] {
            char drain[16];
            while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
            }
            app.ExitWithoutQuestions();
        });

        for (const QString& file : files)
            app.OpenDocumentFile(file);

        if (parser.isSet(quitAfter)) {
            const QString picture = parser.value(snapshot);
            QTimer::singleShot(parser.value(quitAfter).toInt(), &app, [&app, picture] {
                if (!picture.isEmpty() && !app.MainFrame()->grab().save(picture, "PNG"))
                    std::fprintf(stderr, "ostrane: cannot write %s\n", qPrintable(picture));
                app.ExitWithoutQuestions();
            });
        }
        rc = QApplication::exec();
        app.ExitInstance();
    }
    if (demo)
        demo->StopCompass();
    return rc;
}
