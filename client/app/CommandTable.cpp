/*
 * Keeps the menu text, accelerator and status-bar text of every command in one fixed table and
 * answers lookups on it. CommandTable hands out the whole table, FindCommand picks one entry by
 * id, and CommandPrompt and CommandTip split an entry's combined prompt-and-tip string at its
 * first line feed. The array is built at compile time and never changes, so no call has to come
 * before another and nothing is shared but the table itself. Entries with empty menu text are
 * reached by their key only, and only FindCommand depends on the order of the entries, because it
 * returns the earliest match.
 */
#include "app/CommandTable.h"

#include "framework/CommandIds.h"

#include <algorithm>

namespace {

// The application's own commands, then the framework's standard ones with their standard
// prompts. Within a menu each item has a mnemonic letter of its own (File: Export, Report
// Font, Video Card and Copy Summary give way to Exit, Print Setup, Print Preview and Save;
// Graph: Graph Designer to Scale to Window). Ctrl+L,
// Ctrl+S and Ctrl+U reach commands that nothing handles.
const CommandEntry kCommands[] = {
    {Cmd::ViewNormal, "&Normal", "", "Normal View\nNormal"},
    {Cmd::ViewGraph, "&Graph", "", "Graph View\nGraph"},
    {Cmd::WellConfig, "&Well\tF3", "F3", "Well Configuration\nWell Configuration"},
    {Cmd::TrackingConfig, "&Tracking\tF4", "F4",
     "Change Particle Measurement Configuration\nMeasurement Configuration"},
    {Cmd::ToggleTracking, "&Tracking \t F1", "F1", "Toggle Tracking On/Off\ntoggle Tracking"},
    {Cmd::TogglePreview, "Previewing\tF2", "F2", "Toggle Video Preview On/Off\nToggle Preview"},
    {Cmd::ExportLog, "&Export Log Data", "", "Export Log Data\nExport"},
    {Cmd::VideoDriver, "&Driver", "", "Select Video Driver\nVideo Driver"},
    {Cmd::GraphDirection, "&Direction", "", "Display Direction Graph\nDirection Graph"},
    {Cmd::GraphVelocity, "&Velocity", "", "Display Velocity Graph\nVelocity Graph"},
    {Cmd::ScaleToWindow, "&Scale to Window", "",
     "Toggle Graph Scaling to Window On/Off\nScale Graph"},
    {Cmd::GraphColors, "&Colors && Style", "", "Set Graph Colors\nGraph Colors"},
    {Cmd::Graphing, "&Graphing", "", "Toggle Graphing On/Off\nGraphing On/Off"},
    {Cmd::CopyGraph, "Copy &Graph to Clipboard\tCtrl+G", "Ctrl+G",
     "Copy Graph Bitmap to Clipboard\nCopy Graph"},
    {Cmd::GraphDesigner, "Graph Desig&ner", "", "Display Graph Designer\nGraph Designer"},
    {Cmd::GraphWizard, "Graph &Wizard", "", "Display Graph Wizard\nGraph Wizard"},
    {Cmd::EditChartData, "&Edit Chart Data", "", "Edit Chart Data\nEdit Chart Data"},
    {Cmd::ResetChart, "&Reset Chart", "", "Reset Chart to Defaults\nReset Chart"},
    {Cmd::ReloadLogData, "Reload &Log Data", "", "Reload VNL Log Data\nReload Data"},
    {Cmd::ReportFont, "Repor&t Font", "", "Select report font\nReport Font"},
    {Cmd::ImportLog, "&Import Log Data", "", "Import Log Data\nImport"},
    {Cmd::Unused32822, "", "Ctrl+S", ""},
    {Cmd::VideoConfig, "&Configuration\tF5", "F5", "Video Configuration\nVideo Configuration"},
    {Cmd::Unused32824, "", "Ctrl+L", ""},
    {Cmd::Unused32825, "", "Ctrl+U", ""},
    {Cmd::CopyGraphToFile, "Copy Graph To &File", "", "Copy Graph to Image File\nCopy To File"},
    {Cmd::GraphMarkers, "&Markers", "", "Display Markers\nGraph Markers"},
    {Cmd::GraphParticleCount, "&Particle Count", "",
     "Display Particle Count\nGraph Particle Count"},
    {Cmd::GraphBelowResolution, "Points Below &Resolution", "",
     "Display the points whose particles moved less than their own size\nPoints Below "
     "Resolution"},
    {Cmd::ExportCsv, "Export Spreads&heet (CSV)...", "",
     "Export the log as a table for a spreadsheet\nExport CSV"},
    {Cmd::SummaryUnits, "Summar&y Units...", "",
     "Choose the units of the summary's velocities and an aquifer factor\nSummary Units"},
    {Cmd::SummaryPeriod, "Summary &Period...", "",
     "Choose the part of the log the summary is made of\nSummary Period"},
    {Cmd::DirectionRose, "Direction &Rose", "",
     "Show the directions of the well as a polar histogram\nDirection Rose"},
    {Cmd::DepthProfile, "Depth Profi&le...", "",
     "Compare wells by depth: velocity and direction against depth\nDepth Profile"},
    // Every letter of its text is another item's mnemonic in File: it has none.
    {Cmd::MeasureRecording, "Measure Recording...", "",
     "Measure a recorded run again into a new well, with the Tracking Configuration of "
     "now\nMeasure Recording"},
    {Cmd::RecordRuns, "&Record Runs", "",
     "Record every frame of each tracking run beside its well, to measure it again "
     "later\nRecord Runs"},
    {Cmd::SyntheticPoint, "", "Ctrl+Shift+D", ""},
    {Cmd::Help, "Ostrane &Help", "", "Display the Ostrane Help File\nHelp File"},
    {Cmd::RebuildChart, "", "Ctrl+Alt+R", ""},
    {Cmd::VideoCard, "Video Car&d", "", "Select Video Card to Utilize\nSelect Video Card"},
    {Cmd::SaveVideoConfig, "&Save Configuration\tF6", "F6",
     "Save Video Configuration\nSave Video Configuration"},
    {Cmd::CopySummary, "Copy S&ummary to File/Clipboard", "",
     "Copy Summary to Image File or Clipboard\nCopy Summary"},
    {Cmd::Compass, "&View/Configure Compass", "F7", "View/Configure Compass"},
    {Cmd::TestPictures, "", "Ctrl+Alt+T", ""},
    {Cmd::FileNew, "&New\tCtrl+N", "Ctrl+N", "Create a new Varnel file - Tellurin\nNew"},
    {Cmd::FileOpen, "&Open\tCtrl+O", "Ctrl+O", "Open an existing Varnel file - Tellurin\nOpen"},
    // The framework's standard commands.
    {Cmd::FileClose, "&Close", "", "Close the active document\nClose"},
    {Cmd::FileSave, "&Save", "", "Save the active document\nSave"},
    {Cmd::FileSaveAs, "Save &As...", "", "Save the active document with a new name\nSave As"},
    {Cmd::Print, "&Print...\tCtrl+P", "Ctrl+P", "Print the active document\nPrint"},
    {Cmd::PrintPreview, "Print Pre&view", "", "Display full pages\nPrint Preview"},
    {Cmd::PrintSetup, "P&rint Setup...", "",
     "Change the printer and printing options\nPrint Setup"},
    {Cmd::AppExit, "E&xit", "", "Quit the application; prompts to save documents\nExit"},
    {Cmd::About, "&About Ostrane...", "",
     "Display program information, version number and copyright\nAbout"},
    {Cmd::EditCut, "Cu&t", "", "Cut the selection and put it on the Clipboard\nCut"},
    {Cmd::EditCopy, "&Copy", "", "Copy the selection and put it on the Clipboard\nCopy"},
    {Cmd::EditPaste, "&Paste", "", "Insert Clipboard contents\nPaste"},
    {Cmd::ViewToolbar, "&Toolbar", "", "Show or hide the toolbar\nToggle ToolBar"},
    {Cmd::ViewStatusBar, "&Status Bar", "", "Show or hide the status bar\nToggle StatusBar"},
    {Cmd::WindowNew, "&New Window", "", "Open another window for the active document\nNew Window"},
    {Cmd::WindowCascade, "&Cascade", "", "Arrange windows so they overlap\nCascade Windows"},
    {Cmd::WindowTileHorz, "&Tile", "", "Arrange windows as non-overlapping tiles\nTile Windows"},
    {Cmd::WindowArrange, "&Arrange Icons", "",
     "Arrange icons at the bottom of the window\nArrange Icons"},
    {Cmd::WindowSplit, "Sp&lit", "", "Split the active window into panes\nSplit"},
};
} // namespace

// The span views the static array directly, so the span and any entry pointer taken from it stay
// valid for the life of the program.
std::span<const CommandEntry> CommandTable() {
    return kCommands;
}

// Linear search in table order, which is cheap for a table of this size. An id that appears twice
// yields its first entry. An id that is absent yields nullptr, which the caller must check before
// dereferencing.
const CommandEntry* FindCommand(int id) {
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [id](const CommandEntry& e) { return e.id == id; });
    // &*it turns the iterator into a pointer to an element of kCommands itself, so the result
    // never points at a temporary.
    return it == std::end(kCommands) ? nullptr : &*it;
}

QString CommandPrompt(const CommandEntry& entry) {
    // Section 0 to 0 keeps only the text before the first line feed, or the whole string when
    // there is none: "Normal View\nNormal" gives "Normal View", "View/Configure Compass" gives
    // itself, and an empty promptAndTip gives an empty prompt.
    return QString::fromLatin1(entry.promptAndTip).section(QLatin1Char('\n'), 0, 0);
}

QString CommandTip(const CommandEntry& entry) {
    // The bytes are read as Latin-1, and every text in the table is plain ASCII, so they come
    // through unchanged.
    const QString text = QString::fromLatin1(entry.promptAndTip);
    // Section 1 with no end returns everything after the first line feed, later line feeds
    // included, so "Graph View\nGraph" gives "Graph". The contains check makes a text without a
    // line feed its own tip, so that tip equals the prompt rather than coming out empty.
    return text.contains(QLatin1Char('\n')) ? text.section(QLatin1Char('\n'), 1) : text;
}
