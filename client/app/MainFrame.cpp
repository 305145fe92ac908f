/*
 * Main window of the multiple-document interface. It makes one QAction per command table entry and
 * places them on two menu sets (no document, or a document window active) and on a toolbar. Each
 * triggered command goes along a route from the active view through its document and child frame
 * to this frame and the application. The enabled and checked state is queried along the same route
 * every 250 ms and whenever a menu opens. AddChildFrame and RemoveChildFrame keep window titles,
 * the menu set and command states in step, while tiling and cascading size the windows by what
 * their content needs.
 */
#include "app/MainFrame.h"

#include "app/ChildFrame.h"
#include "app/CommandTable.h"
#include "app/OstraneApp.h"
#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"
#include "framework/Profile.h"
#include "framework/Version.h"
#include "framework/View.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

// The resources live in a static library: they are registered by hand (outside any namespace).
void InitOstraneResources() {
    Q_INIT_RESOURCE(ostrane);
}

namespace {
// Commands whose menu item shows a check mark.
const int kCheckable[] = {
    Cmd::ViewNormal,           Cmd::ViewGraph,     Cmd::ToggleTracking, Cmd::TogglePreview,
    Cmd::GraphDirection,       Cmd::GraphVelocity, Cmd::GraphMarkers,   Cmd::GraphParticleCount,
    Cmd::ScaleToWindow,        Cmd::Graphing,      Cmd::ViewToolbar,    Cmd::ViewStatusBar,
    Cmd::GraphBelowResolution, Cmd::RecordRuns};

// Non-local URLs are dropped. An empty result makes dragEnterEvent refuse the drag and dropEvent
// ignore the drop.
QStringList LocalFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}
} // namespace

CMainFrame::CMainFrame(COstraneApp* app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_mdi(new QMdiArea(this)) {
    // Registered before setWindowIcon and CreateToolBar load their pictures from the :/icons
    // resources.
    InitOstraneResources();
    setObjectName(QStringLiteral("MainFrame"));
    setCentralWidget(m_mdi);
    // Document windows larger than the area scroll in it; without scroll bars the area would
    // ask for their size, and cascading them would widen the main window.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWindowTitle(BaseTitle());
    setWindowIcon(QIcon(QStringLiteral(":/icons/ostrane.png")));
    setAcceptDrops(true);
    resize(800, 600);
    // CreateActions must come first: registration, the menus and the toolbar all look up actions
    // by id, and Action gives null for an id not yet made.
    CreateActions();
    RegisterCommands();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::OnActivated);
    // No document window exists yet, so ActiveChild is null and the menu set without a document is
    // chosen.
    SelectMenu();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The toolbar and the accelerators follow the state of their commands while idle, as
    // the menus do each time they open.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    idle->start(250);
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() = default;

QString CMainFrame::BaseTitle() {
    return QStringLiteral("Varnel Lite - v. ") + QLatin1String(kOstraneVersion);
}

void CMainFrame::SetDocumentTitle(const QString& documentTitle) {
    setWindowTitle(documentTitle.isEmpty() ? BaseTitle()
                                           : BaseTitle() + QStringLiteral(" - ") + documentTitle);
}

// ---- commands ---------------------------------------------------------------------------

void CMainFrame::CreateActions() {
    for (const CommandEntry& entry : CommandTable()) {
        auto* action = new QAction(QString::fromLatin1(entry.menuText), this);
        const int id = entry.id;
        action->setData(id);
        // An empty key string in the table means the command has no shortcut.
        if (*entry.key)
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.key)));
        action->setStatusTip(CommandPrompt(entry));
        action->setToolTip(CommandTip(entry));
        action->setCheckable(std::find(std::begin(kCheckable), std::end(kCheckable), id) !=
                             std::end(kCheckable));
        // The check mark is the command's to set, not the click's.
        connect(action, &QAction::triggered, this, [this, id] {
            SendCommand(id);
            // States are refreshed right after the command, so a toggled check mark or a newly
            // greyed item shows at once rather than at the next timer tick.
            UpdateCommandStates();
        });
        // On the frame itself, so that every accelerator works whichever menu shows.
        addAction(action);
        // A second table entry with the same id would replace the first here, though both actions
        // stay on the frame.
        m_actions[id] = action;
    }
}

QAction* CMainFrame::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::RegisterCommands() {
    // The check uses isHidden, not isVisible, so it does not clear just because the frame itself
    // is hidden.
    OnCommand(
        Cmd::ViewToolbar, [this] { m_toolBar->setVisible(!m_toolBar->isVisible()); },
        [this](CommandState& ui) { ui.SetCheck(m_toolBar && !m_toolBar->isHidden()); });
    OnCommand(
        Cmd::ViewStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
        [this](CommandState& ui) { ui.SetCheck(!statusBar()->isHidden()); });
    // Cascade and both tile commands are greyed while no document window is open; WindowArrange
    // tiles exactly as WindowTileHorz does.
    const auto withWindows = [this](CommandState& ui) {
        ui.Enable(!m_mdi->subWindowList().isEmpty());
    };
    OnCommand(
        Cmd::WindowCascade, [this] { CascadeWindows(); }, withWindows);
    OnCommand(
        Cmd::WindowTileHorz, [this] { TileWindows(); }, withWindows);
    OnCommand(
        Cmd::WindowArrange, [this] { TileWindows(); }, withWindows);
}

// Picks the column count under which the shared need scales best, then cuts the area into cells
// row by row. The fit is the smaller of the width and height factors. For an 800 by 600 area, a
// need of 300 by 200 and 3 windows: 1 column gives min(2.67, 1.0) = 1.0, 2 columns give min(1.33,
// 1.5) = 1.33, and 3 columns give min(0.89, 3.0) = 0.89, so 2 columns win.
std::vector<QRect> CMainFrame::TileCells(const QSize& area, const QSize& need, int windows) {
    std::vector<QRect> cells;
    if (windows < 1 || area.isEmpty())
        return cells;
    // A need of at least 1 keeps the division below from dividing by zero.
    const double needW = std::max(need.width(), 1);
    const double needH = std::max(need.height(), 1);
    int columns = 1;
    double best = -1.0;
    for (int c = 1; c <= windows; ++c) {
        const int rows = (windows + c - 1) / c;
        const double fit = std::min(area.width() / c / needW, area.height() / rows / needH);
        // The strict comparison keeps the fewer columns when two counts fit equally.
        if (fit > best) {
            best = fit;
            columns = c;
        }
    }
    const int rows = (windows + columns - 1) / columns;
    // The area is shared out to the pixel: the first cells of a row or column take the
    // pixels a division leaves over.
    const auto share = [](int length, int parts, int k) { return length * k / parts; };
    for (int i = 0; i < windows; ++i) {
        const int row = i / columns;
        // The last row holds only the leftover windows and spreads them over the full width. With
        // 3 windows in 2 columns, the third cell takes the whole second row.
        const int inRow = row == rows - 1 ? windows - row * columns : columns;
        const int column = i % columns;
        const int x = share(area.width(), inRow, column);
        const int y = share(area.height(), rows, row);
        // A cell is at least its share and at least the need, but never wider than the area. For
        // example, a share of 400 with a need of 300 gives 400, while a need of 500 gives 500.
        const int w = std::clamp(need.width(), share(area.width(), inRow, column + 1) - x,
                                 std::max(area.width(), 1));
        const int h = std::clamp(need.height(), share(area.height(), rows, row + 1) - y,
                                 std::max(area.height(), 1));
        // A cell grown past its share is pulled back inside the area, so neighbouring cells may
        // overlap instead of sticking out.
        cells.emplace_back(std::min(x, area.width() - w), std::min(y, area.height() - h), w, h);
    }
    return cells;
}

namespace {
// What a document window's content needs to show without being cut or scrolled.
QSize NeedOf(const QMdiSubWindow* window) {
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}
// The document windows in the order they came, the active one last.
QList<QMdiSubWindow*> ActiveLast(const QMdiArea* mdi) {
    QList<QMdiSubWindow*> windows = mdi->subWindowList(QMdiArea::CreationOrder);
    // With no active window, removeOne finds nothing and the list stays in creation order.
    if (QMdiSubWindow* active = mdi->activeSubWindow(); windows.removeOne(active))
        windows.append(active);
    return windows;
}
} // namespace

void CMainFrame::TileWindows() {
    const QList<QMdiSubWindow*> windows = ActiveLast(m_mdi);
    if (windows.isEmpty())
        return;
    QSize need;
    for (QMdiSubWindow* window : windows) {
        // showNormal first, so a maximised or minimised window reports its normal size needs and
        // accepts the geometry set below.
        window->showNormal();
        need = need.expandedTo(NeedOf(window));
    }
    const std::vector<QRect> cells =
        TileCells(m_mdi->viewport()->size(), need, int(windows.size()));
    for (qsizetype i = 0; i < windows.size(); ++i)
        windows[i]->setGeometry(cells[std::size_t(i)]);
}

void CMainFrame::CascadeWindows() {
    const QList<QMdiSubWindow*> windows = ActiveLast(m_mdi);
    if (windows.isEmpty())
        return;
    const QSize area = m_mdi->viewport()->size();
    QMdiSubWindow* front = windows.back();
    // With a 24 pixel title bar, each window sits 28 pixels right and down of the one before; the
    // step is never under 20.
    const int step =
        std::max(front->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, front), 16) + 4;
    // Room for every window's offset, as far as the area has it.
    const int offsets = int(windows.size()) - 1;
    // Each window may use the area less all offsets, but never less than two thirds of it. For an
    // 800 by 600 area, 4 windows and a step of 28, that is 716 by 516.
    const QSize room(std::max(area.width() - step * offsets, area.width() * 2 / 3),
                     std::max(area.height() - step * offsets, area.height() * 2 / 3));
    QPoint at(0, 0);
    for (QMdiSubWindow* window : windows) {
        window->showNormal();
        const QSize size = window->sizeHint().boundedTo(room).expandedTo(NeedOf(window));
        // A window that would run past the area starts again at the top left corner.
        if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height())
            at = QPoint(0, 0);
        window->setGeometry(QRect(at, size));
        // Raising in list order leaves the active window, which comes last, on top; it is then
        // made active again.
        window->raise();
        at += QPoint(step, step);
    }
    m_mdi->setActiveSubWindow(front);
}

// Targets are listed in the order handed to CommandRoute: the active view, its document, its child
// frame, this frame, then the application. With no document window the route starts at the frame.
std::vector<CmdTarget*> CMainFrame::Route() const {
    std::vector<CmdTarget*> route;
    if (CChildFrame* child = ActiveChild()) {
        if (View* view = child->ActiveView())
            route.push_back(view);
        if (child->Document())
            route.push_back(child->Document());
        route.push_back(child);
    }
    // Route is const, but the route holds mutable targets, so the frame's own pointer is cast.
    route.push_back(const_cast<CMainFrame*>(this));
    if (m_app)
        route.push_back(m_app);
    return route;
}

bool CMainFrame::SendCommand(int id) {
    return CommandRoute::Execute(Route(), id);
}

CommandState CMainFrame::QueryCommand(int id) const {
    return CommandRoute::Query(Route(), id);
}

void CMainFrame::UpdateCommandStates() {
    const std::vector<CmdTarget*> route = Route();
    for (const auto& [id, action] : m_actions) {
        // Ids in the recent-file range are left out of this update.
        if (id >= Cmd::RecentFile1 && id < Cmd::RecentFile1 + Profile::RecentFileCount)
            continue;
        const CommandState ui = CommandRoute::Query(route, id);
        action->setEnabled(ui.enabled);
        if (action->isCheckable())
            action->setChecked(ui.checked);
    }
    ExplainGreyedCommands();
}

void CMainFrame::ExplainGreyedCommands() {
    const CChildFrame* child = ActiveChild();
    // The graph commands are explained only while the active document has graphing on and is
    // measuring.
    const bool measuring = child && child->Document() && child->Document()->IsGraphEnabled() &&
                           child->Document()->IsMeasuring();
    for (const int id : {Cmd::GraphDesigner, Cmd::GraphWizard, Cmd::EditChartData}) {
        QAction* action = Action(id);
        const CommandEntry* entry = FindCommand(id);
        if (!action || !entry)
            continue;
        // The reason replaces the tips only while a measurement greys the command. In every other
        // case the table's tip and prompt are put back, so a stale reason never stays.
        if (measuring && !action->isEnabled()) {
            const QString why = QStringLiteral(
                "Not while tracking or video preview is on: switch them off (F1, F2) first");
            action->setToolTip(why);
            action->setStatusTip(why);
        } else {
            action->setToolTip(CommandTip(*entry));
            action->setStatusTip(CommandPrompt(*entry));
        }
    }
}

// ---- menus, toolbar, status bar ---------------------------------------------------------

QMenu* CMainFrame::NewMenu(const QString& title) {
    auto* menu = new QMenu(title, this);
    menu->setToolTipsVisible(true);
    // Each menu refreshes every command's state as it opens.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    return menu;
}

void CMainFrame::AddItems(QMenu* menu, std::initializer_list<int> ids) {
    for (const int id : ids) {
        // An id of 0 in these lists stands for a separator.
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(Action(id));
    }
}

void CMainFrame::FillRecentFiles(QMenu* menu) {
    // The entries between the two separators around them are rebuilt each time.
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items)
        if (item->property("recent").toBool())
            delete item;
    // FileMenu ends with two separators and Exit, so new entries go before the separator just
    // above Exit, which keeps them between the two.
    QAction* before = Action(Cmd::AppExit);
    const QList<QAction*> after = menu->actions();
    const qsizetype exitAt = after.indexOf(before);
    if (exitAt > 0)
        before = after.at(exitAt - 1); // the separator before Exit
    const QStringList files = Profile::RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files.at(i);
        auto* item = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), menu);
        item->setProperty("recent", true);
        item->setStatusTip(QStringLiteral("Open this document"));
        // The path is captured by value, so the entry still opens the right file after the list
        // changes.
        connect(item, &QAction::triggered, this, [this, path] {
            if (m_app)
                m_app->OpenDocumentFile(path);
        });
        menu->insertAction(before, item);
    }
}

void CMainFrame::FillWindowList(QMenu* menu) {
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items)
        if (item->property("window").toBool())
            delete item;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    const QMdiSubWindow* active = m_mdi->activeSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        // Only the first nine windows get a digit mnemonic; later ones get a plain number.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        auto* item = new QAction(number + QLatin1Char(' ') + WindowCaption(window), menu);
        item->setProperty("window", true);
        item->setCheckable(true);
        // The active window is checked; with no active window, a lone window is checked.
        item->setChecked(window == active || (!active && windows.size() == 1));
        item->setStatusTip(QStringLiteral("Activate this window"));
        connect(item, &QAction::triggered, this, [this, window] {
            // The window may have closed since the menu was built, so it is activated only if the
            // area still holds it.
            if (m_mdi->subWindowList().contains(window))
                m_mdi->setActiveSubWindow(window);
        });
        menu->addAction(item);
    }
}

QString CMainFrame::WindowCaption(const QMdiSubWindow* window) const {
    const auto* frame = window ? qobject_cast<const CChildFrame*>(window->widget()) : nullptr;
    // A window that is not a child frame, or has no document, gets an empty caption.
    if (!frame || !frame->Document())
        return QString();
    const Document* document = frame->Document();
    const QString title = document->GetTitle();
    // Windows of one well are numbered ":1", ":2"; wells of one name (a copy saved under
    // another file name, two wells named alike) are told apart by their files.
    int number = 0;
    int same = 0;
    bool namesake = false;
    // Counts, in the area's window order, the windows on the same document and notes any other
    // document with the same title. Take two windows on a well A saved as a.vnl, and one window on
    // another A saved as b.vnl. The first two read "A (a.vnl):1" and "A (a.vnl):2", and the third
    // reads "A (b.vnl)".
    for (const QMdiSubWindow* other : m_mdi->subWindowList()) {
        const auto* f = qobject_cast<const CChildFrame*>(other->widget());
        if (!f || !f->Document() || f->Document()->GetTitle() != title)
            continue;
        if (f->Document() != document) {
            namesake = true;
            continue;
        }
        ++same;
        if (other == window)
            number = same;
    }
    QString caption = title;
    // An unsaved document has no path, so it keeps the bare title even beside a namesake.
    if (namesake && !document->GetPathName().isEmpty())
        caption =
            QStringLiteral("%1 (%2)").arg(title, QFileInfo(document->GetPathName()).fileName());
    return same > 1 ? QStringLiteral("%1:%2").arg(caption).arg(number) : caption;
}

QString CMainFrame::CaptionOf(const CChildFrame* frame) const {
    for (const QMdiSubWindow* window : m_mdi->subWindowList())
        if (window->widget() == frame)
            return WindowCaption(window);
    return QString();
}

void CMainFrame::RetitleWindows() {
    // A maximised document window would add " - [title]" to ours, which already names the
    // active well: it carries its caption only while it is not maximised.
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        const bool maximized = window->windowState() & Qt::WindowMaximized;
        window->setWindowTitle(maximized ? QString() : WindowCaption(window));
    }
}

QMenu* CMainFrame::FileMenu(bool withDocument) {
    QMenu* file = NewMenu(QStringLiteral("&File"));
    QMenu* compass = NewMenu(QStringLiteral("Co&mpass")); // C is Close's
    AddItems(compass, {Cmd::Compass});
    if (withDocument) {
        AddItems(file, {Cmd::FileNew, Cmd::FileOpen, Cmd::FileClose, Cmd::FileSave, Cmd::FileSaveAs,
                        0, Cmd::ExportLog, Cmd::ImportLog, 0, Cmd::Print, Cmd::PrintPreview,
                        Cmd::PrintSetup, Cmd::ReportFont, 0, Cmd::CopyGraph, Cmd::CopyGraphToFile,
                        Cmd::CopySummary, 0, Cmd::VideoCard});
        // ExportCsv is placed just before ImportLog, right after ExportLog.
        file->insertAction(Action(Cmd::ImportLog), Action(Cmd::ExportCsv));
    } else {
        AddItems(file, {Cmd::VideoCard});
    }
    file->addMenu(compass);
    if (!withDocument)
        AddItems(file, {0, Cmd::FileNew, Cmd::FileOpen, 0, Cmd::PrintSetup, Cmd::ReportFont});
    // These insertions work on both menus: SummaryUnits goes before ReportFont, then DepthProfile
    // and MeasureRecording go before PrintSetup in that order.
    file->insertAction(Action(Cmd::ReportFont), Action(Cmd::SummaryUnits));
    file->insertAction(Action(Cmd::PrintSetup), Action(Cmd::DepthProfile));
    file->insertAction(Action(Cmd::PrintSetup), Action(Cmd::MeasureRecording));
    // The two separators frame the recent-file entries that FillRecentFiles puts between them.
    file->addSeparator();
    file->addSeparator();
    AddItems(file, {Cmd::AppExit});
    // Connected after NewMenu's own connection, so the states refresh before the recent files are
    // rebuilt.
    connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentFiles(file); });
    return file;
}

void CMainFrame::CreateMenus() {
    // 128: no document.
    QMenu* view128 = NewMenu(QStringLiteral("&View"));
    AddItems(view128, {Cmd::ViewToolbar, Cmd::ViewStatusBar});
    QMenu* help128 = NewMenu(QStringLiteral("&Help"));
    AddItems(help128, {Cmd::Help, 0, Cmd::About});
    for (QMenu* m : {FileMenu(false), view128, help128})
        m_menu128.push_back(m->menuAction());

    // 130: a document window is active.
    QMenu* config = NewMenu(QStringLiteral("&Configuration"));
    AddItems(config, {Cmd::WellConfig, Cmd::TrackingConfig});
    QMenu* video = NewMenu(QStringLiteral("&Video"));
    AddItems(video,
             {Cmd::VideoConfig, Cmd::SaveVideoConfig, 0, Cmd::VideoDriver, 0, Cmd::RecordRuns});
    QMenu* graph = NewMenu(QStringLiteral("&Graph"));
    QMenu* data = NewMenu(QStringLiteral("&Data"));
    AddItems(data, {Cmd::GraphDirection, Cmd::GraphVelocity, Cmd::GraphMarkers,
                    Cmd::GraphParticleCount, 0, Cmd::GraphBelowResolution});
    AddItems(graph, {Cmd::Graphing, Cmd::ScaleToWindow, Cmd::GraphColors, 0, Cmd::GraphDesigner,
                     Cmd::GraphWizard, Cmd::EditChartData, Cmd::ResetChart, Cmd::ReloadLogData});
    AddItems(graph, {0, Cmd::SummaryPeriod});
    graph->addMenu(data);
    config->addMenu(video);
    config->addMenu(graph);
    // Two commands sit on the menu bar itself.
    auto* tracking = new QAction(QStringLiteral("&Tracking - F1"), this);
    auto* preview = new QAction(QStringLiteral("&Preview - F2"), this);
    // The bar items copy the command's tips and pass a click on to its action, so routing and the
    // state refresh happen in one place. They follow its enabled state but show no check mark.
    for (auto [item, id] :
         {std::pair{tracking, Cmd::ToggleTracking}, {preview, Cmd::TogglePreview}}) {
        const QAction* command = Action(id);
        item->setData(id);
        item->setStatusTip(command->statusTip());
        item->setToolTip(command->toolTip());
        connect(item, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::enabledChanged, item, &QAction::setEnabled);
    }
    QMenu* view130 = NewMenu(QStringLiteral("&View"));
    AddItems(view130, {Cmd::ViewToolbar, Cmd::ViewStatusBar, 0, Cmd::ViewNormal, Cmd::ViewGraph});
    AddItems(view130, {0, Cmd::DirectionRose});
    QMenu* window = NewMenu(QStringLiteral("&Window"));
    AddItems(window, {Cmd::WindowNew, Cmd::WindowCascade, Cmd::WindowTileHorz, Cmd::WindowArrange,
                      Cmd::WindowSplit});
    window->addSeparator();
    // The window list is rebuilt each time the menu opens, after the fixed items and the
    // separator.
    connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
    QMenu* help130 = NewMenu(QStringLiteral("&Help"));
    AddItems(help130, {Cmd::Help, 0, Cmd::About});
    m_menu130 = {FileMenu(true)->menuAction(),
                 config->menuAction(),
                 tracking,
                 preview,
                 view130->menuAction(),
                 window->menuAction(),
                 help130->menuAction()};
}

void CMainFrame::SelectMenu() {
    // The bar is rebuilt only when the menu set changes, not on every activation.
    const int wanted = ActiveChild() ? 130 : 128;
    if (wanted == m_menuResource)
        return;
    m_menuResource = wanted;
    // Clearing only takes the top actions off the bar; they belong to their menus or the frame and
    // come back on the next switch.
    menuBar()->clear();
    for (QAction* top : wanted == 130 ? m_menu130 : m_menu128)
        menuBar()->addAction(top);
}

void CMainFrame::CreateToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Standard"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->setMovable(true);
    // An id of 0 stands for a separator. Every other id needs an action already made in
    // CreateActions.
    const std::pair<int, const char*> buttons[] = {
        {Cmd::FileNew, "new"}, {Cmd::FileOpen, "open"}, {Cmd::FileSave, "save"},   {0, nullptr},
        {Cmd::EditCut, "cut"}, {Cmd::EditCopy, "copy"}, {Cmd::EditPaste, "paste"}, {0, nullptr},
        {Cmd::Print, "print"}, {Cmd::About, "about"}};
    for (const auto& [id, icon] : buttons) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = Action(id);
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))));
        m_toolBar->addAction(action);
    }
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    // The three indicator panes are disabled labels with fixed text.
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(QString::fromLatin1(indicator), bar);
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
    }
    // The status bar exists but starts hidden; the user can show it.
    bar->hide();
}

// ---- document windows -------------------------------------------------------------------

void CMainFrame::AddChildFrame(CChildFrame* frame) {
    QMdiSubWindow* window = m_mdi->addSubWindow(frame);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(frame->windowIcon());
    // The frame is the context of both connections, so they end when the frame is destroyed.
    connect(window, &QMdiSubWindow::windowStateChanged, frame,
            [this](Qt::WindowStates, Qt::WindowStates) { RetitleWindows(); });
    // Any title change retitles all windows, since numbers and file names depend on every window's
    // title, and refreshes the frame's title.
    connect(frame->Document(), &Document::titleChanged, frame, [this] {
        RetitleWindows();
        OnActivated(m_mdi->activeSubWindow());
    });
    // Shown maximised, so RetitleWindows leaves the new window's own title empty.
    window->showMaximized();
    RetitleWindows();
    m_mdi->setActiveSubWindow(window);
    // Called directly because the new window may not be active yet; ActiveChild then falls back to
    // the activation history.
    OnActivated(window);
}

void CMainFrame::RemoveChildFrame(CChildFrame* frame) {
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        if (window->widget() != frame)
            continue;
        // Taken out of the area first, so RetitleWindows and OnActivated below no longer count it.
        m_mdi->removeSubWindow(window);
        window->hide();
        window->deleteLater();
    }
    RetitleWindows();
    OnActivated(m_mdi->activeSubWindow());
}

CChildFrame* CMainFrame::ActiveChild() const {
    QMdiSubWindow* window = m_mdi->activeSubWindow();
    if (!window) {
        // Without focus (a window not yet shown) the MDI area has no active window: the
        // last one added is the one the user sees.
        const QList<QMdiSubWindow*> windows =
            m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
        // Of the activation history, the last window is used.
        window = windows.isEmpty() ? nullptr : windows.last();
    }
    return window ? qobject_cast<CChildFrame*>(window->widget()) : nullptr;
}

std::vector<CChildFrame*> CMainFrame::ChildFrames() const {
    std::vector<CChildFrame*> frames;
    for (QMdiSubWindow* window : m_mdi->subWindowList())
        if (auto* frame = qobject_cast<CChildFrame*>(window->widget()))
            frames.push_back(frame);
    return frames;
}

void CMainFrame::OnActivated(QMdiSubWindow*) {
    const CChildFrame* child = ActiveChild();
    // The frame title carries the active window's caption, including its ":n" number or file name.
    SetDocumentTitle(child && child->Document() ? CaptionOf(child) : QString());
    SelectMenu();
    UpdateCommandStates();
}

// ---- closing and dropped files ----------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Without an application the frame closes at once; otherwise a refusal to close every document
    // keeps it open.
    if (m_app && !m_app->CloseAllDocuments()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    activateWindow();
    // The frame does not open the files itself; whoever listens to filesDropped does.
    emit filesDropped(paths);
}
