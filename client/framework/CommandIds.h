#pragma once

// Command ids of the menus, toolbar buttons and accelerator keys.
namespace Cmd {
inline constexpr int ViewNormal = 32773;
inline constexpr int ViewGraph = 32775;
inline constexpr int WellConfig = 32782;     // F3
inline constexpr int TrackingConfig = 32783; // F4
inline constexpr int ToggleTracking = 32784; // F1
inline constexpr int TogglePreview = 32785;  // F2
inline constexpr int ExportLog = 32786;
inline constexpr int VideoDriver = 32787;
inline constexpr int GraphDirection = 32801;
inline constexpr int GraphVelocity = 32802;
inline constexpr int ScaleToWindow = 32805;
inline constexpr int GraphColors = 32807;
inline constexpr int Graphing = 32809;
inline constexpr int CopyGraph = 32810; // Ctrl+G
inline constexpr int GraphDesigner = 32811;
inline constexpr int GraphWizard = 32812;
inline constexpr int EditChartData = 32813;
inline constexpr int ResetChart = 32814;
inline constexpr int ReloadLogData = 32815;
inline constexpr int ReportFont = 32820;
inline constexpr int ImportLog = 32821;
inline constexpr int Unused32822 = 32822; // Ctrl+S, handled nowhere
inline constexpr int VideoConfig = 32823; // F5
inline constexpr int Unused32824 = 32824; // Ctrl+L, handled nowhere
inline constexpr int Unused32825 = 32825; // Ctrl+U, handled nowhere
inline constexpr int CopyGraphToFile = 32826;
inline constexpr int GraphMarkers = 32827;
inline constexpr int GraphParticleCount = 32828;
inline constexpr int SyntheticPoint = 32835; // Ctrl+Shift+D
inline constexpr int Help = 32839;
inline constexpr int RebuildChart = 32840; // Ctrl+Alt+R
inline constexpr int VideoCard = 32841;
inline constexpr int SaveVideoConfig = 32842; // F6
inline constexpr int CopySummary = 32846;
inline constexpr int Compass = 32847;      // F7
inline constexpr int TestPictures = 32848; // Ctrl+Alt+T
inline constexpr int GraphBelowResolution = 32850;
// The field work commands: the log as a spreadsheet table.
inline constexpr int ExportCsv = 32870;
// The units of the summary's velocity rows.
inline constexpr int SummaryUnits = 32871;
// The part of the log the summary is made of.
inline constexpr int SummaryPeriod = 32872;
// The direction rose of the well's graph.
inline constexpr int DirectionRose = 32873;
// The depth profile across wells.
inline constexpr int DepthProfile = 32874;
// A recording measured again into a new well.
inline constexpr int MeasureRecording = 32880;
// Every tracking run recorded beside its well (a check mark; "Source"/"RecordRuns").
inline constexpr int RecordRuns = 32881;
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int FileClose = 57602;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int PrintSetup = 57606;
inline constexpr int Print = 57607;
inline constexpr int PrintPreview = 57609;
inline constexpr int RecentFile1 = 57616;
inline constexpr int About = 57664;
inline constexpr int AppExit = 57665;
inline constexpr int EditCut = 57635;
inline constexpr int EditCopy = 57634;
inline constexpr int EditPaste = 57637;
inline constexpr int WindowNew = 57648;
inline constexpr int WindowCascade = 57650;
inline constexpr int WindowTileHorz = 57651;
inline constexpr int WindowArrange = 57649;
inline constexpr int WindowSplit = 57653;
inline constexpr int ViewToolbar = 59392;
inline constexpr int ViewStatusBar = 59393;
} // namespace Cmd
