/*
 * Runs the application object: start-up builds the compass, the azimuth source that reads it, the
 * document template and the main frame, in that order, and shut-down closes every document before
 * taking the compass side down in reverse. The template calls back MakeDocument and MakeFrame for
 * each new well, and opening goes through OpenDocumentFile so that one file never gets two
 * documents. The application's commands are registered once, in the constructor. m_cardHolder
 * records which document holds the single capture card; MayUseVideo, SetCardHolder and
 * ForgetCardHolder hand it between documents, and a document's closing and destruction both clear
 * it.
 */
#include "app/OstraneApp.h"

#include "app/ChildFrame.h"
#include "app/HelpFile.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "compass/Compass.h"
#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"
#include "framework/DocTemplate.h"
#include "framework/Logger.h"
#include "framework/Prompts.h"
#include "framework/ReportFont.h"
#include "run/CompassAzimuth.h"
#include "run/RunRecorder.h"
#include "run/TrackView.h"
#include "tracking/TrackingParameters.h"
#include "video/VidCard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
const char* const kSource = "COstraneApp";

// canonicalFilePath is empty for a file that does not exist yet, such as a well still to be
// created, so the absolute path stands in. Two spellings of one existing file, through "..", a
// link or a relative path, give the same result.
QString CanonicalPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The report font as a font of the screen (height and width already converted).
QFont ToQFont(const ReportFont& f) {
    // Only what the report font sets is applied; a face not chosen, a zero height and a zero
    // weight leave the QFont defaults.
    QFont font;
    if (f.IsChosen())
        font.setFamily(f.faceName);
    // A negative height is a character height; the screen font takes its magnitude, so -16 becomes
    // a 16-pixel font.
    if (f.height != 0)
        font.setPixelSize(std::abs(f.height));
    if (f.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic != 0);
    font.setUnderline(f.underline != 0);
    font.setStrikeOut(f.strikeOut != 0);
    return font;
}

// The chosen font, keeping what a font dialog does not choose; a height in screen pixels,
// negative as a character height is.
ReportFont FromQFont(const QFont& font, ReportFont f, int screenDpiY) {
    // A font given in points is converted at the screen's vertical dpi: 12 pt at 96 dpi gives
    // MulDiv(12, 96, 72) = 16 pixels, stored as height -16.
    const int pixels =
        font.pixelSize() > 0 ? font.pixelSize() : MulDiv(qRound(font.pointSizeF()), screenDpiY, 72);
    f.height = -pixels;
    // The width is reset to 0 whatever the stored font had, so a width left from an earlier choice
    // is not kept.
    f.width = 0;
    f.weight = font.weight();
    f.italic = font.italic() ? 1 : 0;
    f.underline = font.underline() ? 1 : 0;
    f.strikeOut = font.strikeOut() ? 1 : 0;
    f.faceName = font.family();
    return f;
}
} // namespace

COstraneApp::COstraneApp(AppServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // Registered once here, so the handlers answer as soon as the object exists, before
    // InitInstance.
    RegisterCommands();
}

COstraneApp::~COstraneApp() {
    // A no-op when ExitInstance already ran, thanks to the m_shutDown guard.
    ExitInstance();
}

// ---- start-up and shut-down -------------------------------------------------------------

bool COstraneApp::InitInstance(bool show) {
    LogReport(kSource, CLogger::Info, QStringLiteral("Starting Ostrane.."));
    // No document exists yet, so no document can hold the card.
    m_cardHolder = nullptr;
    EnsureCardType();
    // Opening the port and switching the module's stream on run on the compass's own
    // threads: the window shows at once, and the status tells when the compass is ready.
    m_compass = std::make_unique<CCompass>();
    m_compass->Start();
    // The azimuth source keeps a reference to the compass, so it is made after the compass and
    // must be destroyed before it, as ExitInstance does.
    m_azimuth = std::make_unique<::CompassAzimuth>(*m_compass);
    // The template's factories call back into this object: every document it makes is a
    // CVarnelDoc, and every frame goes into m_mainFrame.
    m_template = std::make_unique<DocTemplate>([this] { return MakeDocument(); },
                                               [this](Document& d) { return MakeFrame(d); });
    m_mainFrame = std::make_unique<CMainFrame>(this);
    // Each dropped path is opened like a path from the menu, so a well already open is only
    // activated.
    connect(m_mainFrame.get(), &CMainFrame::filesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths)
            OpenDocumentFile(path);
    });
    // Called after the main frame exists and before it shows.
    if (m_services.started)
        m_services.started(*this);
    if (show) {
        m_mainFrame->show();
        m_mainFrame->repaint();
    }
    m_exitRequested = false;
    return true;
}

void COstraneApp::ExitInstance() {
    // m_shutDown makes a second call, for example from the destructor after an explicit call, do
    // nothing.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Documents are closed without questions and before the azimuth source is reset, since each
    // document was given that source's pointer in MakeDocument.
    if (m_template)
        CloseAllDocuments(false);
    CSplashWnd::Hide();
    m_azimuth.reset();
    m_compass.reset();
    LogReport(kSource, CLogger::Info, QStringLiteral("Exiting Ostrane.."));
    // Last, so that "Exiting Ostrane.." above still reaches the log.
    CLogger::Shutdown();
}

void COstraneApp::EnsureCardType() {
    int type = StoredVidCardType();
    // A negative stored type means none is chosen. Cancel returns nothing and the dialog is shown
    // again, so the loop ends only with a type of 0 or more, or at once when no chooser is
    // installed.
    while (type < 0) {
        if (!m_services.chooseCardType)
            return; // nobody to ask: video stays unavailable until a card is chosen
        if (const std::optional<int> chosen = m_services.chooseCardType(type)) {
            type = *chosen;
            StoreVidCardType(type);
        }
    }
}

// ---- documents --------------------------------------------------------------------------

std::unique_ptr<Document> COstraneApp::MakeDocument() {
    // Every document gets the current graph option and the shared azimuth source before the
    // template shows it.
    auto doc = std::make_unique<CVarnelDoc>();
    CVarnelDoc* raw = doc.get();
    raw->SetGraphOption(m_graphOption);
    raw->SetAzimuthSource(m_azimuth.get());
    // The Close command asks its question itself; the document goes after it returns.
    connect(
        raw, &CVarnelDoc::closeRequested, this, [this, raw] { CloseDocument(raw, false); },
        Qt::QueuedConnection);
    // On closing, the card is freed first. Each frame then lets go of the document before it is
    // taken out of the main frame, so no window keeps a pointer to a document that is going away.
    connect(raw, &Document::closing, this, [this, raw] {
        ForgetCardHolder(raw);
        for (CChildFrame* frame : FramesOf(raw)) {
            frame->ReleaseDocument();
            if (m_mainFrame)
                m_mainFrame->RemoveChildFrame(frame);
        }
    });
    // Also clears the holder when a document is destroyed without a closing signal having cleared
    // it.
    connect(raw, &QObject::destroyed, this, [this, raw] { ForgetCardHolder(raw); });
    return doc;
}

bool COstraneApp::MakeFrame(Document& document) {
    if (!m_mainFrame)
        return false;
    // The cast relies on MakeDocument being the template's only factory, so every document here is
    // a CVarnelDoc.
    auto* doc = static_cast<CVarnelDoc*>(&document);
    // The frame takes m_graphOption, which OpenDocumentFile and NewDocument set to true just
    // before.
    m_mainFrame->AddChildFrame(new CChildFrame(doc, *this, m_graphOption));
    return true;
}

// A plain filter over the main frame's document windows. It is empty when there is no main frame
// or no window shows the document.
std::vector<CChildFrame*> COstraneApp::FramesOf(const Document* document) const {
    std::vector<CChildFrame*> frames;
    if (!m_mainFrame)
        return frames;
    for (CChildFrame* frame : m_mainFrame->ChildFrames())
        if (frame->Document() == document)
            frames.push_back(frame);
    return frames;
}

CVarnelDoc* COstraneApp::OpenDocumentFile(const QString& path) {
    if (!m_template)
        return nullptr;
    // Set before the template opens the file, so the new frame that MakeFrame builds starts with
    // it.
    m_graphOption = true;
    // The same file twice would mean two writers appending to it.
    const QString wanted = CanonicalPath(path);
    // Paths are compared in canonical form, so "C:\w\a.vnl" and "C:\w\..\w\a.vnl" find the same
    // open document.
    for (const auto& open : m_template->Documents()) {
        if (CanonicalPath(open->GetPathName()) != wanted)
            continue;
        // Only the first frame of the open document is activated. A document with no frame is
        // still returned as it is, and is not opened again.
        if (const std::vector<CChildFrame*> frames = FramesOf(open.get()); !frames.empty())
            for (QMdiSubWindow* w : m_mainFrame->MdiArea()->subWindowList())
                if (w->widget() == frames.front())
                    m_mainFrame->MdiArea()->setActiveSubWindow(w);
        return static_cast<CVarnelDoc*>(open.get());
    }
    return static_cast<CVarnelDoc*>(m_template->OpenDocumentFile(path));
}

CVarnelDoc* COstraneApp::NewDocument() {
    if (!m_template)
        return nullptr;
    m_graphOption = true;
    // The template is asked with an empty path for a new document.
    return static_cast<CVarnelDoc*>(m_template->OpenDocumentFile({}));
}

bool COstraneApp::CloseDocument(Document* document, bool ask) {
    // False when there is no template or the template keeps the document open.
    return m_template && m_template->CloseDocument(document, ask);
}

bool COstraneApp::CloseAllDocuments(bool ask) {
    // True when there is no template, since no document can be kept open then.
    return !m_template || m_template->CloseAllDocuments(ask);
}

void COstraneApp::OnAppExit() {
    m_exitRequested = true;
    if (m_mainFrame)
        m_mainFrame->close();
}

void COstraneApp::ExitWithoutQuestions() {
    m_exitRequested = true;
    // Documents are closed without asking first, so the main frame's close finds none left to ask
    // about.
    CloseAllDocuments(false);
    if (m_mainFrame)
        m_mainFrame->close();
}

// ---- commands ---------------------------------------------------------------------------

void COstraneApp::RegisterCommands() {
    OnCommand(Cmd::About, [this] { OnAbout(); });
    OnCommand(Cmd::AppExit, [this] { OnAppExit(); });
    OnCommand(
        Cmd::Help,
        [this] {
            // Help uses both the desktop viewer and the in-program manual. The enable rule below
            // checks only the viewer.
            OpenHelpFile(ProgramHelpFilePath(), m_services.openWithDesktop, m_services.showManual);
        },
        [this](CommandState& ui) { ui.Enable(bool(m_services.openWithDesktop)); });
    OnCommand(Cmd::ReportFont, [this] { OnReportFont(); });
    OnCommand(Cmd::VideoCard, [this] { OnVideoCard(); });
    OnCommand(Cmd::Compass, [this] {
        if (m_compass)
            m_compass->ShowConfiguration();
    });
    OnCommand(Cmd::FileNew, [this] { NewDocument(); });
    OnCommand(Cmd::FileOpen, [this] { OnFileOpen(); });
    OnCommand(
        Cmd::PrintSetup, [this] { m_services.printSetup(); },
        [this](CommandState& ui) { ui.Enable(bool(m_services.printSetup)); });
    OnCommand(
        Cmd::SummaryUnits, [this] { m_services.editSummaryUnits(); },
        [this](CommandState& ui) { ui.Enable(bool(m_services.editSummaryUnits)); });
    OnCommand(
        Cmd::DepthProfile, [this] { m_services.depthProfile(); },
        [this](CommandState& ui) { ui.Enable(bool(m_services.depthProfile)); });
    OnCommand(Cmd::MeasureRecording, [this] { OnMeasureRecording(); });
    OnCommand(
        Cmd::RecordRuns, [] { StoreRecordRuns(!RecordRunsStored()); },
        [](CommandState& ui) { ui.SetCheck(RecordRunsStored()); });
}

void COstraneApp::OnAbout() {
    CSplashWnd::Enable();
    CSplashWnd::Show(m_mainFrame.get());
}

void COstraneApp::OnFileOpen() {
    FileDialogRequest request;
    request.filter = QStringLiteral("Varnel Files (*.vnl);;All Files (*)");
    request.defaultSuffix = QStringLiteral("vnl");
    if (const std::optional<QString> path = Prompts().OpenFileName(request))
        OpenDocumentFile(*path);
}

void COstraneApp::OnMeasureRecording() {
    // A replay runs on the recording's own clock, which every stamp of the program reads
    // while it lasts: a live run at the same time would get its frames stamped with it.
    if (m_cardHolder && m_cardHolder->IsMeasuring()) {
        ShowMessage(QStringLiteral("%1 Is Currently Tracking and/or Previewing\nStop Tracking "
                                   "and Previewing Before Measuring a Recording")
                        .arg(m_cardHolder->GetTitle()));
        return;
    }
    FileDialogRequest pick;
    pick.title = QStringLiteral("Measure Recording");
    pick.filter = QStringLiteral("Recordings (index.txt *.avi *.mp4 *.mkv *.mov *.webm);;"
                                 "All Files (*)");
    const std::optional<QString> chosen = Prompts().OpenFileName(pick);
    if (!chosen)
        return;
    // The file the user picked is mapped to the recording it belongs to before anything is opened.
    const QString recording = RecordingMeasure::RecordingPathFor(*chosen);
    RecordingMeasure measure;
    // A recording that cannot be opened ends the command before any well is asked for or created.
    if (QString error; !measure.OpenRecording(recording, error)) {
        ShowMessage(QStringLiteral("The recording cannot be measured:\n%1").arg(error),
                    PromptIcon::Warning);
        return;
    }
    FileDialogRequest name;
    name.title = QStringLiteral("New Well for the Recording");
    name.filter = QStringLiteral("Varnel Files (*.vnl);;All Files (*)");
    name.defaultSuffix = QStringLiteral("vnl");
    const QFileInfo source(recording);
    // The new well is proposed next to the recording, named after it: "run3.mp4" gives "run3.vnl",
    // and "a.b.mp4" gives "a.b.vnl".
    name.directory = source.absolutePath();
    name.proposedName = source.completeBaseName() + QStringLiteral(".vnl");
    name.confirmOverwrite = false; // an existing well is refused, never replaced
    const std::optional<QString> well = Prompts().SaveFileName(name);
    if (!well)
        return;
    // CreateWell refuses an existing file, so a name already taken ends here with its message.
    if (QString error; !measure.CreateWell(*well, error)) {
        ShowMessage(error, PromptIcon::Warning);
        return;
    }
    // A recording that tells no azimuth of its own is turned by the compass's set one.
    measure.SetAzimuth(m_compass ? m_compass->GetManualAzimuth() : 0.0);
    TrackingParameters parameters;
    // The run uses the tracking parameters last stored, the same ones a live run loads.
    parameters.Load();
    // With the progress service installed, the run goes through it (a dialog with Cancel); without
    // it the run blocks until it is done.
    const RecordingMeasure::Outcome outcome =
        m_services.measureRecording
            ? m_services.measureRecording(measure, parameters, recording, *well)
            : measure.Run(parameters);
    // A run cut short still made a well: what was logged is whole and worth a look. It opens
    // on its graph, which is what a measured recording is for, and the summary of what was
    // measured comes with it.
    if (CVarnelDoc* opened = OpenDocumentFile(*well))
        for (CChildFrame* frame : FramesOf(opened))
            if (frame->HasGraphPane())
                frame->SetGraphMode();
    // The message is a warning only when the run failed. Done and Cancelled both inform.
    ShowMessage(MeasuredRecordingText(outcome, *well),
                outcome.status == RecordingMeasure::Status::Failed ? PromptIcon::Warning
                                                                   : PromptIcon::Information);
}

QString COstraneApp::MeasuredRecordingText(const RecordingMeasure::Outcome& outcome,
                                           const QString& well) {
    // The path is shown with the platform's separators.
    const QString file = QDir::toNativeSeparators(well);
    QString text;
    switch (outcome.status) {
    case RecordingMeasure::Status::Done:
        // For example, Done with 1200 frames gives "1200 frames of the recording were measured
        // into C:\w\run3.vnl.", followed by the summary.
        text = QStringLiteral("%1 frames of the recording were measured into %2.")
                   .arg(outcome.frames)
                   .arg(file);
        break;
    case RecordingMeasure::Status::Cancelled:
        text = QStringLiteral("Measuring the recording was cancelled after %1 frames; %2 keeps "
                              "what was measured until then.")
                   .arg(outcome.frames)
                   .arg(file);
        break;
    case RecordingMeasure::Status::Failed:
        text = QStringLiteral("Measuring the recording stopped: %1\n%2 data points were logged "
                              "to %3.")
                   .arg(outcome.error)
                   .arg(outcome.points)
                   .arg(file);
        break;
    }
    // A summary that could not be made does not hide the run's outcome: its message is added after
    // the outcome text.
    if (!outcome.summary.result.ok)
        return text + QStringLiteral("\n\nThe summary cannot be shown: %1")
                          .arg(outcome.summary.result.message);
    return text + QStringLiteral("\n\nSummary of the well:\n") +
           Summary::BriefText(outcome.summary.value);
}

void COstraneApp::OnVideoCard() {
    // The confirmation comes first. Answering no shows no card dialog.
    if (!AskYesNo(QStringLiteral("If you change video cards you must close and re-open any VNL "
                                 "files in order for the new video card to be used.\n"
                                 "Do you want to continue ?")))
        return;
    if (!m_services.chooseCardType)
        return;
    // The dialog opens preset to the stored type. Cancel leaves the stored type unchanged.
    if (const std::optional<int> chosen = m_services.chooseCardType(StoredVidCardType()))
        StoreVidCardType(*chosen);
}

void COstraneApp::OnReportFont() {
    ReportFont font = ReportFont::Load();
    // The font's size is kept in the dots of the page it prints on. Without a printer the
    // pages go to PDF files and pictures, laid out at 300 dots per inch: the font is chosen
    // for those rather than refused.
    constexpr int kPageDpi = 300;
    // A printer without a context or with a zero or negative resolution counts as no printer.
    std::optional<PrinterInfo> printer =
        m_services.defaultPrinter ? m_services.defaultPrinter() : std::nullopt;
    if (!printer || !printer->hasContext || printer->dpiX <= 0 || printer->dpiY <= 0)
        printer = PrinterInfo{true, kPageDpi, kPageDpi};
    // Without the screen service, 96 dots per inch is assumed on both axes.
    const auto [screenX, screenY] =
        m_services.screenDpi ? m_services.screenDpi() : std::pair{96, 96};
    ReportFont shown = font;
    // The stored size is scaled from printer dots to screen pixels for the dialog: a stored height
    // of -50 at 300 dpi shows as MulDiv(-50, 96, 300) = -16 on a 96-dpi screen.
    shown.height = MulDiv(font.height, screenY, printer->dpiY);
    shown.width = MulDiv(font.width, screenX, printer->dpiX);
    const std::optional<QString> chosen = Prompts().ChooseFont(ToQFont(shown).toString());
    if (!chosen)
        return;
    QFont picked;
    // A choice that does not parse as a font leaves the stored font untouched.
    if (!picked.fromString(*chosen))
        return;
    // FromQFont keeps the stored font's other fields and gives a height in screen pixels; the next
    // two lines scale it back to printer dots. Choosing 16 pixels stores -16 × 300 / 96 = -50.
    ReportFont stored = FromQFont(picked, font, screenY);
    stored.height = MulDiv(stored.height, printer->dpiY, screenY);
    stored.width = MulDiv(stored.width, printer->dpiX, screenX);
    stored.Store();
}

// ---- the capture card and the compass ---------------------------------------------------

bool COstraneApp::MayUseVideo(CVarnelDoc* document) {
    CVarnelDoc* holder = m_cardHolder;
    // A free card, or a card already held by the asking document, is granted with no message.
    if (!holder || holder == document)
        return true;
    const QString h = holder->GetTitle();
    const QString d = document->GetTitle();
    // A holder that tracks or previews keeps the card, and the asking document is refused with a
    // message that names both.
    if (holder->IsMeasuring()) {
        ShowMessage(QStringLiteral("%1 Is Currently Tracking and/or Previewing\nYou Must Stop "
                                   "Tracking and Previewing, Then Close %2 Before "
                                   "Tracking/Previewing in %3")
                        .arg(h, h, d));
        return false;
    }
    // A well that neither tracks nor previews has no use for the card: it lets go of it, and
    // the other well takes it without a question. Its video starts again when it is wanted.
    for (CChildFrame* frame : FramesOf(holder))
        if (CTrackView* track = frame->Track())
            track->Run().Shutdown();
    // The asking document does not become holder here; SetCardHolder does that.
    ForgetCardHolder(holder);
    LogReport(kSource, CLogger::Info, QStringLiteral("%1 gave the video card up to %2").arg(h, d));
    return true;
}

void COstraneApp::SetCardHolder(CVarnelDoc* document) {
    m_cardHolder = document;
}

void COstraneApp::ForgetCardHolder(CVarnelDoc* document) {
    // Only the document that holds the card can clear it, so a late call from another document has
    // no effect.
    if (m_cardHolder == document)
        m_cardHolder = nullptr;
}

bool COstraneApp::CompassReady() {
    // Only a status code of 0 counts as ready; with no compass the answer is false.
    return m_compass && m_compass->GetStatusCode() == 0;
}

void COstraneApp::CompassProblem() {
    // Nothing is shown when there is no compass. The configuration opens only if the user answers
    // yes.
    if (m_compass && AskYesNo(CompassProblemQuestion(*m_compass)))
        m_compass->ShowConfiguration();
}

void COstraneApp::BeginWait() {
    // Qt stacks override cursors, so each BeginWait must be matched by one EndWait or the wait
    // cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void COstraneApp::EndWait() {
    QApplication::restoreOverrideCursor();
}

double COstraneApp::CompassAzimuth() const {
    // With no compass the result is the compass's no-reading value, never a real azimuth.
    return m_compass ? m_compass->GetAzimuth() : CCompass::kNoReading;
}

QString COstraneApp::CompassStatusText() const {
    return m_compass ? m_compass->GetStatusText() : QStringLiteral("Compass Not Started");
}
