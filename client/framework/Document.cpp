/*
 * The base document: a path and title, a modified flag, an unowned list of views and an unowned
 * list of extra command targets, plus default life-cycle steps. Hints reach views through
 * UpdateAllViews. Commands go first to the document's own handlers, then to the added targets in
 * the order they were added. New and open clear the contents and the modified flag. SaveModified
 * asks the user and saves through OnSaveDocument, and OnCloseDocument emits closing before it
 * clears the contents.
 */
#include "framework/Document.h"

#include "framework/Profile.h"
#include "framework/Prompts.h"
#include "framework/View.h"

#include <QFileInfo>

#include <algorithm>

Document::Document() = default;

Document::~Document() {
    // Views outlive nothing of ours: detach them so they do not call back.
    const std::vector<View*> views = m_views;
    for (View* v : views)
        v->SetDocument(nullptr);
}

void Document::SetPathName(const QString& path, bool addToRecentFiles) {
    m_path = path;
    SetTitle(QFileInfo(path).fileName());
    // Only an absolute, non-empty path enters the recent-file list, and only when both the caller
    // and the document allow it.
    if (addToRecentFiles && m_recentFilesKept && !path.isEmpty())
        Profile::AddRecentFile(QFileInfo(path).absoluteFilePath());
}

void Document::SetTitle(const QString& title) {
    // An unchanged title returns early, so titleChanged is emitted only on a real change.
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

void Document::AddView(View* view) {
    // Null and already registered views are ignored, so each view gets a hint at most once.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void Document::RemoveView(View* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void Document::UpdateAllViews(View* sender, Hint hint, const HintObject& object) {
    // A view may close itself while it handles a hint: walk a copy and skip views that
    // have left in the meantime.
    const std::vector<View*> views = m_views;
    for (View* v : views) {
        if (v == sender)
            continue;
        if (std::find(m_views.begin(), m_views.end(), v) == m_views.end())
            continue;
        v->OnUpdate(sender, hint, object);
    }
}

void Document::AddCommandTarget(CmdTarget* target) {
    if (target && std::find(m_commandTargets.begin(), m_commandTargets.end(), target) ==
                      m_commandTargets.end())
        m_commandTargets.push_back(target);
}

void Document::RemoveCommandTarget(CmdTarget* target) {
    std::erase(m_commandTargets, target);
}

bool Document::OnCmdMsg(int id) {
    if (CmdTarget::OnCmdMsg(id))
        return true;
    const std::vector<CmdTarget*> targets = m_commandTargets; // a handler may remove one
    return std::any_of(targets.begin(), targets.end(),
                       [id](CmdTarget* t) { return t->OnCmdMsg(id); });
}

bool Document::OnUpdateCmdUI(CommandState& ui) const {
    if (CmdTarget::OnUpdateCmdUI(ui))
        return true;
    // any_of stops at the first target that fills ui, so later targets are not asked about the
    // same id.
    return std::any_of(m_commandTargets.begin(), m_commandTargets.end(),
                       [&ui](const CmdTarget* t) { return t->OnUpdateCmdUI(ui); });
}

bool Document::OnNewDocument() {
    DeleteContents();
    m_path.clear();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const QString& path) {
    (void)path;
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const QString& path) {
    (void)path;
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    emit closing();
    DeleteContents();
}

bool Document::SaveModified() {
    if (!IsModified())
        return true;
    const QString name = m_title.isEmpty() ? QStringLiteral("Untitled") : m_title;
    const PromptAnswer a = Prompts().Message(QStringLiteral("Save changes to %1?").arg(name),
                                             PromptButtons::YesNo, PromptIcon::Question);
    // Any answer but Yes lets the document close unsaved; only a failed OnSaveDocument keeps it
    // open.
    if (a != PromptAnswer::Yes)
        return true;
    return OnSaveDocument(m_path);
}
