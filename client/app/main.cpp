#include "app/MainFrame.h"
#include "compass/ConfigCompassDlg.h"
#include "document/QtDocumentUi.h"
#include "framework/Logger.h"
#include "framework/QtPrompts.h"
#include "framework/Version.h"
#include "video/VideoWidgets.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true; // the user chose a platform (offscreen, xcb, wayland ...)
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrane"));
    QApplication::setApplicationVersion(QLatin1String(kOstraneVersion));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after-ms"),
                                 QStringLiteral("Close the main window after N milliseconds."),
                                 QStringLiteral("N"));
    parser.addOption(quitAfter);
    parser.process(app);

    CMainFrame frame;
    // The one place where the windows are put behind the libraries: the prompt service for
    // every box and standard dialog, then each library's own dialogs.
    const auto mainWindow = [&frame]() -> QWidget* { return &frame; };
    QtPrompts prompts(mainWindow);
    SetPrompts(&prompts);
    InstallQtDocumentUi();
    InstallVideoWidgets();
    InstallCompassDialog(mainWindow);

    LogReport("COstraneApp", CLogger::Info, QStringLiteral("Starting Ostrane.."));
    frame.show();
    if (parser.isSet(quitAfter))
        QTimer::singleShot(parser.value(quitAfter).toInt(), &frame, &QWidget::close);

    const int rc = QApplication::exec();

    LogReport("COstraneApp", CLogger::Info, QStringLiteral("Exiting Ostrane.."));
    CLogger::Shutdown();
    RemoveCompassDialog();
    RemoveVideoWidgets();
    SetDocumentUi(nullptr);
    SetPrompts(nullptr);
    return rc;
}
