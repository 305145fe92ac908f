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
#include <QDialog>
#include <QDir>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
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
    QApplication::setApplicationVersion(QLatin1String(kOstraneRelease));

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
