#include "app/Composition.h"
#include "app/Demo.h"
#include "app/MainFrame.h"
#include "app/OstraneApp.h"
#include "document/VarnelDoc.h"
#include "framework/Logger.h"
#include "framework/Profile.h"
#include "framework/StopSignals.h"
#include "framework/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true; // the user chose a platform (offscreen, xcb, wayland ...)
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

int Fail(const QString& message) {
    std::fprintf(stderr, "ostrane: %s\n", qPrintable(message));
    return 1;
}

// Whether the command line asks only to be told something (the help or the version): that is
// answered on a terminal without a display too, over ssh, or when the manual pages are made.
bool AsksForHelpOrVersion(int argc, char* argv[]) {
    static const char* const kAsking[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        for (const char* asking : kAsking) {
            if (std::strcmp(argv[i], asking) == 0)
                return true;
        }
    }
    return false;
}

// A path under the user's home folder as "~/..." : the help text then reads the same for
// everyone, in a manual page too.
QString HomeRelative(const QString& path) {
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/") || !path.startsWith(home + QLatin1Char('/')))
        return path;
    return QStringLiteral("~") + path.mid(home.size());
}

// The program's command line: its options, their help and the version it reports.
struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption demo{
        QStringLiteral("demo"),
        QStringLiteral("Run the demo: simulated borescope and compass, the demo well, the demo's "
                       "own settings in DIR/Demo.ini.")};
    QCommandLineOption quitAfter{QStringLiteral("quit-after-ms"),
                                 QStringLiteral("Close the program after N milliseconds."),
                                 QStringLiteral("N")};
    QCommandLineOption snapshot{
        QStringLiteral("snapshot"),
        QStringLiteral("Save the main window as a PNG picture just before --quit-after-ms ends "
                       "the program."),
        QStringLiteral("FILE")};

    CommandLine() {
        QCoreApplication::setApplicationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationVersion(QLatin1String(kOstraneRelease));
        parser.setApplicationDescription(
            QStringLiteral("Measures groundwater flow in a well from borescope video."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(QStringLiteral("files"),
                                     QStringLiteral("Wells (.vnl) to open; with --demo, the demo "
                                                    "folder (default %1).")
                                         .arg(HomeRelative(Demo::DefaultFolder())),
                                     QStringLiteral("[FILE.vnl... | DIR]"));
        parser.addOptions({demo, quitAfter, snapshot});
    }
};
} // namespace

int main(int argc, char* argv[]) {
    // A write that meets a file-size limit must fail with "File too large" and be handled,
    // not kill the program half-way through a record.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!HasDisplay()) {
        if (AsksForHelpOrVersion(argc, argv)) {
            // Answered without a window system; process() prints and ends the program.
            QCoreApplication core(argc, argv);
            CommandLine commandLine;
            commandLine.parser.process(core);
        }
        std::fprintf(stderr, "ostrane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                             "set).\nStart it from a desktop session, or under xvfb-run.\n");
        return 1;
    }
    QApplication qapp(argc, argv);
    CommandLine commandLine;
    QCommandLineParser& parser = commandLine.parser;
    const QCommandLineOption& demoOption = commandLine.demo;
    const QCommandLineOption& quitAfter = commandLine.quitAfter;
    const QCommandLineOption& snapshot = commandLine.snapshot;
    parser.process(qapp);
    if (parser.isSet(snapshot) && !parser.isSet(quitAfter))
        return Fail(QStringLiteral("--snapshot needs --quit-after-ms"));

    // SIGINT and SIGTERM end the program as Exit does, without questions.
    StopSignals stopSignals;
    if (!stopSignals.Install())
        return Fail(QStringLiteral("cannot watch for termination signals"));
    if (!parser.isSet(demoOption)) {
        if (const Result profile = Profile::Usable(); !profile.ok)
            return Fail(profile.message);
    }

    QStringList files = parser.positionalArguments();
    std::optional<Demo> demo;
    if (parser.isSet(demoOption)) {
        if (files.size() > 1)
            return Fail(QStringLiteral("--demo takes at most one folder"));
        demo.emplace(files.isEmpty() ? Demo::DefaultFolder() : files.first());
        if (const Result used = demo->UseProfile(); !used.ok)
            return Fail(used.message);
        if (const Result started = demo->StartCompass(); !started.ok)
            return Fail(started.message);
        const ResultWith<QString> well = demo->Well();
        if (!well.result.ok)
            return Fail(well.result.message);
        files = {well.value};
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

        // A stop may come while a box waits for an answer, also one shown while the wells of
        // the command line open, before the program's own event loop runs. The boxes are
        // answered with their rejecting button; the program ends once the code that showed
        // them has returned to the program's event loop, never under its feet.
        bool stopRequested = false;
        bool mainLoopRunning = false;
        QTimer exitWhenIdle;
        exitWhenIdle.setInterval(20);
        QObject::connect(&exitWhenIdle, &QTimer::timeout, &app, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->reject();
                else
                    box->close();
                return;
            }
            if (!mainLoopRunning || QThread::currentThread()->loopLevel() > 1)
                return;
            exitWhenIdle.stop();
            app.ExitWithoutQuestions();
        });
        QSocketNotifier stop(stopSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
            stopSignals.Drain();
            stopRequested = true;
            if (!exitWhenIdle.isActive())
                exitWhenIdle.start();
        });

        for (const QString& file : files) {
            if (stopRequested)
                continue;
            CVarnelDoc* doc = app.OpenDocumentFile(file);
            // The demo's own well may get synthetic points (Ctrl+Shift+D) without a question.
            if (doc && demo)
                doc->SetSyntheticPointsAllowed(true);
        }
        QTimer::singleShot(0, &app, [&] { mainLoopRunning = true; });

        if (parser.isSet(quitAfter)) {
            const QString picture = parser.value(snapshot);
            QTimer::singleShot(parser.value(quitAfter).toInt(), &app, [&app, picture] {
                if (!picture.isEmpty() && !app.MainFrame()->grab().save(picture, "PNG"))
                    std::fprintf(stderr, "ostrane: cannot write %s\n", qPrintable(picture));
                app.ExitWithoutQuestions();
            });
        }
        if (stopRequested)
            app.ExitWithoutQuestions(); // stopped while the wells opened: no event loop
        else
            rc = QApplication::exec();
        app.ExitInstance();
    }
    if (demo)
        demo->StopCompass();
    return rc;
}
