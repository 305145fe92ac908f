#pragma once

#include "framework/CmdTarget.h"

#include <QMainWindow>
#include <QRect>

#include <map>
#include <vector>

class CChildFrame;
class COstraneApp;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

// Registers the pictures and icons of client/res (idempotent).
void InitOstraneResources();

// The main frame: a multiple-document window whose title shows the active document's name.
// Its menu is the one without a document (128) while no document window is active, else the
// document menu (130). Every menu item, toolbar button and accelerator sends its command id
// along the route active view, document, child frame, main frame, application; the enable
// and check states are asked along the same route before a menu shows and while idle.
class CMainFrame : public QMainWindow, public CmdTarget {
    Q_OBJECT
public:
    explicit CMainFrame(COstraneApp* app = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* MdiArea() const { return m_mdi; }
    // The caption the Window menu and the window of `frame` show.
    QString CaptionOf(const CChildFrame* frame) const;
    QToolBar* ToolBar() const { return m_toolBar; }
    // "Varnel Lite - v. 8.1", followed by " - " and the document title while one is active.
    void SetDocumentTitle(const QString& documentTitle);
    static QString BaseTitle();

    // Adds a document window, maximised.
    void AddChildFrame(CChildFrame* frame);
    // Takes a document window out at once (its document is closing).
    void RemoveChildFrame(CChildFrame* frame);
    CChildFrame* ActiveChild() const;
    std::vector<CChildFrame*> ChildFrames() const;

    // The command route of the moment and the command sent along it (what a menu item does).
    std::vector<CmdTarget*> Route() const;
    bool SendCommand(int id);
    CommandState QueryCommand(int id) const;
    // The action of a command (shared by its menu items, toolbar button and accelerator).
    QAction* Action(int id) const;
    // 128 without an active document window, 130 with one.
    int MenuResource() const { return m_menuResource; }
    // Brings every action's enable and check state up to date.
    void UpdateCommandStates();

    // Window > Tile: the document windows in a grid over the area. Of the grids of one to
    // `windows` columns (the last row's windows share its width) the one whose cells hold
    // `need` (the most any window's content needs) best wins; of equals the one of fewer
    // columns. A cell smaller than `need` grows to it (as far as the area goes) and moves
    // back into the area, overlapping its neighbour: a window's content is never cut and
    // the area never scrolls. The cells, row by row.
    static std::vector<QRect> TileCells(const QSize& area, const QSize& need, int windows);
    // Window > Cascade: each window at its own comfortable size (within the area, never
    // below what its content needs), one title bar lower and further right than the one
    // before, starting again at the top left where the next would leave the area. The
    // active window comes last, on top.
    void CascadeWindows();
    void TileWindows();

signals:
    // Local files dropped on the frame.
    void filesDropped(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void RegisterCommands();
    void OnActivated(QMdiSubWindow* window);
    void SelectMenu();
    void FillRecentFiles(QMenu* menu);
    // The Window menu's list of the open windows, after its commands.
    void FillWindowList(QMenu* menu);
    // The caption of a document window: its well's name, with ":1", ":2", ... when windows
    // share a name.
    QString WindowCaption(const QMdiSubWindow* window) const;
    // Gives every document window its caption again (a window came, went or was renamed).
    void RetitleWindows();
    // Why the graph editing commands are greyed while their well measures, on their tips.
    void ExplainGreyedCommands();
    QMenu* FileMenu(bool withDocument);
    QMenu* NewMenu(const QString& title);
    void AddItems(QMenu* menu, std::initializer_list<int> ids);

    COstraneApp* m_app;
    QMdiArea* m_mdi;
    QToolBar* m_toolBar = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<QAction*> m_menu128; // top-level menus
    std::vector<QAction*> m_menu130; // top-level menus and the two direct commands
    int m_menuResource = 0;
};
