// Shows the tracking view and the read-out of a demo well measuring the synthetic scene, and
// saves a picture of both panes side by side: the manual's picture of a measurement, and a
// look at the panes without the application around them. Not a test.
//
//   run_panes_shot OUT.png [SECONDS]      (QT_QPA_PLATFORM=offscreen or under xvfb-run)
#include "document/AzimuthSource.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/Profile.h"
#include "framework/Prompts.h"
#include "run/MetricForm.h"
#include "run/TrackView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Every box is printed and answered OK, so the demo never waits for a user.
class PrintedPrompts final : public IPrompts {
public:
    PromptAnswer Message(const QString& text, PromptButtons, PromptIcon) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return PromptAnswer::Ok;
    }
    std::optional<QString> OpenFileName(const FileDialogRequest&) override { return {}; }
    std::optional<QString> SaveFileName(const FileDialogRequest&) override { return {}; }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t) override { return {}; }
    std::optional<QString> ChooseFont(const QString&) override { return {}; }
};

class FixedAzimuth final : public IAzimuthSource {
public:
    double GetAzimuth() override { return 40.0; }
    QString StatusText() const override { return QStringLiteral("OK"); }
};

class DemoHost final : public ITrackingHost {
public:
    bool MayUseVideo(CVarnelDoc*) override { return true; }
    void SetCardHolder(CVarnelDoc*) override {}
    bool CompassReady() override { return true; }
    void CompassProblem() override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_panes_shot OUT.png [SECONDS]\n");
        return 2;
    }
    QTemporaryDir scratch;
    // A profile of its own: the user's settings stay untouched.
    qputenv("OSTRANE_PROFILE", QDir(scratch.path()).filePath(QStringLiteral("demo.ini")).toUtf8());
    QApplication app(argc, argv);
    PrintedPrompts prompts;
    SetPrompts(&prompts);
    const double seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 12.0;
    // The VCE stand-in with a flow of 80 um/s towards 250 degrees in the picture.
    Profile::WriteInt(QStringLiteral("VideoCard"), QStringLiteral("CardType"), 1);
    Profile::WriteInt(QStringLiteral("Simulator"), QStringLiteral("FlowSpeed"), 80);
    Profile::WriteInt(QStringLiteral("Simulator"), QStringLiteral("FlowDirection"), 250);

    const QString path = QDir(scratch.path()).filePath(QStringLiteral("demo.vnl"));
    WellHeader well;
    well.wellName = QStringLiteral("DEMO");
    well.declination = 5.0;
    if (!VnlFile::Create(path, well, true).ok)
        return 1;
    CVarnelDoc doc;
    FixedAzimuth compass;
    DemoHost host;
    doc.SetGraphOption(false);
    if (!doc.OnOpenDocument(path))
        return 1;
    doc.SetAzimuthSource(&compass);
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new CTrackView(&doc, &host);
        auto* form = new CMetricForm(&doc);
        view->setFixedWidth(500);
        form->setFixedWidth(280);
        layout->addWidget(view);
        layout->addWidget(form);
        window.resize(780, 540);
        window.show();
        view->OnInitialUpdate();
        form->OnInitialUpdate();
        view->TogglePreview();
        view->ToggleTracking();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
        std::printf("%s: %g points logged\n", saved ? "saved" : "NOT saved",
                    doc.Statistics().pointCount);
        delete view; // ends the grab thread and closes the card before the document goes
        delete form;
    }
    doc.SetAzimuthSource(nullptr);
    SetPrompts(nullptr);
    return 0;
}
