#pragma once

#include "framework/CmdTarget.h"
#include "run/RecordingMeasure.h"
#include "run/TrackingRun.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CChildFrame;
class COstraneApp;
class CCompass;
class CMainFrame;
class CVarnelDoc;
class CompassAzimuth;
class DocTemplate;
class Document;

// The default printer's resolution; a printer without a device context has none.
struct PrinterInfo {
    bool hasContext = true;
    int dpiX = 600;
    int dpiY = 600;
};

// What the application needs from the desktop and the user besides the prompt service; the
// composition root installs the real ones, tests their own.
struct AppServices {
    // The card selection dialog preset to a type; nothing after Cancel.
    std::function<std::optional<int>(int preset)> chooseCardType;
    // Opens a file with the desktop's viewer; false when it could not be opened.
    std::function<bool(const QString& path)> openWithDesktop;
    // Shows the manual's Markdown (with its pictures) in a window of the program; false when
    // it cannot be read. Help falls back on it when no viewer opens the PDF.
    std::function<bool(const QString& markdownPath)> showManual;
    // Prepares a new tracking run (the demo presets its card here).
    std::function<void(TrackingRun&)> prepareRun;
    // The default printer; nothing when the system has none.
    std::function<std::optional<PrinterInfo>()> defaultPrinter;
    // The screen's logical pixels per inch, horizontally and vertically.
    std::function<std::pair<int, int>()> screenDpi;
    // The printer setup dialog.
    std::function<void()> printSetup;
    // The summary units dialog; it stores what the user chose.
    std::function<void()> editSummaryUnits;
    // The depth profile window.
    std::function<void()> depthProfile;
    // Shows the progress of "Measure Recording..." while `measure` runs (the Qt side: a
    // dialog with a bar and Cancel); without it the run goes on unseen.
    std::function<RecordingMeasure::Outcome(RecordingMeasure& measure,
                                            const TrackingParameters& parameters,
                                            const QString& recording, const QString& well)>
        measureRecording;
    // The main frame exists (the composition root parents its dialogs to it).
    std::function<void(COstraneApp&)> started;
};

// The application object: start-up and shut-down, the application's commands, the documents
// and their frames, the arbitration of the single capture card between documents and the
// compass checks before tracking. Lives on the user-interface thread for the whole run.
class COstraneApp : public QObject, public CmdTarget, public ITrackingHost {
    Q_OBJECT
public:
    explicit COstraneApp(AppServices services, QObject* parent = nullptr);
    // Shuts down if that has not happened yet.
    ~COstraneApp() override;

    // The start-up sequence: recent files, "Starting Ostrane..", a card type chosen, the
    // compass model started, the document template and the main frame (shown when `show`).
    // False when the program cannot start.
    bool InitInstance(bool show = true);
    // Closes every document without questions, destroys the compass model, logs
    // "Exiting Ostrane.." and shuts the logger down, last. Safe to call more than once.
    void ExitInstance();

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    DocTemplate& Template() const { return *m_template; }
    CCompass* Compass() const { return m_compass.get(); }
    bool GraphOption() const { return m_graphOption; }
    bool ExitRequested() const { return m_exitRequested; }
    CVarnelDoc* CardHolder() const { return m_cardHolder; }
    const AppServices& Services() const { return m_services; }

    // Opens a well through the application (menu, recent files, dropped files, command line):
    // sets the graph option first; a well already open gets its window activated.
    CVarnelDoc* OpenDocumentFile(const QString& path);
    // The framework's new document, after setting the graph option.
    CVarnelDoc* NewDocument();
    // Closes a document with its frames; asks to save a modified one when `ask`.
    bool CloseDocument(Document* document, bool ask = true);
    // False when the user keeps a document open.
    bool CloseAllDocuments(bool ask = true);
    // The child frames of a document.
    std::vector<CChildFrame*> FramesOf(const Document* document) const;
    // The Exit command: set exit requested and close the main frame (which asks to save).
    void OnAppExit();
    // Ends the program as Exit does, without questions (a termination signal).
    void ExitWithoutQuestions();

    // The card type loop of start-up: shows the selection dialog until a type is chosen.
    void EnsureCardType();

    // ITrackingHost.
    bool MayUseVideo(CVarnelDoc* document) override;
    void SetCardHolder(CVarnelDoc* document) override;
    bool CompassReady() override;
    void CompassProblem() override;
    void BeginWait() override;
    void EndWait() override;
    void ForgetCardHolder(CVarnelDoc* document);
    double CompassAzimuth() const;
    QString CompassStatusText() const;

    // The message that ends File > Measure Recording: how the run ended and the summary of
    // the new well.
    static QString MeasuredRecordingText(const RecordingMeasure::Outcome& outcome,
                                         const QString& well);

private:
    void RegisterCommands();
    bool MakeFrame(Document& document);
    void OnFileOpen();
    void OnVideoCard();
    void OnAbout();
    void OnReportFont();
    void OnMeasureRecording();
    std::unique_ptr<Document> MakeDocument();

    AppServices m_services;
    bool m_graphOption = false;
    bool m_exitRequested = false;
    bool m_shutDown = false;
    CVarnelDoc* m_cardHolder = nullptr;
    std::unique_ptr<CCompass> m_compass;
    std::unique_ptr<::CompassAzimuth> m_azimuth;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<DocTemplate> m_template;
};
