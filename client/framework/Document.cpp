#include "framework/Document.h"

#include "framework/Profile.h"
#include "framework/Prompts.h"
#include "framework/View.h"

#include <QFileInfo>

#include <algorithm>

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views outlive nothing of ours: detach them so they do not call back.
    const std::vector<CView*> views = m_views;
    for (CView* v : views)
        v->SetDocument(nullptr);
}

void CDocument::SetPathName(const QString& path, bool addToRecentFiles) {
    m_path = path;
    SetTitle(QFileInfo(path).fileName());
    if (addToRecentFiles && !path.isEmpty())
        Profile::AddRecentFile(QFileInfo(path).absoluteFilePath());
}

void CDocument::SetTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

void CDocument::AddView(CView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CView* sender, long hint, const std::any& object) {
    // A view may close itself while it handles a hint: walk a copy and skip views that
    // have left in the meantime.
    const std::vector<CView*> views = m_views;
    for (CView* v : views) {
        if (v == sender)
            continue;
        if (std::find(m_views.begin(), m_views.end(), v) == m_views.end())
            continue;
        v->OnUpdate(sender, hint, object);
    }
}

bool CDocument::OnNewDocument() {
    DeleteContents();
    m_path.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const QString& path) {
    (void)path;
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const QString& path) {
    (void)path;
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument() {
    emit closing();
    DeleteContents();
}

bool CDocument::SaveModified() {
    if (!IsModified())
        return true;
    const QString name = m_title.isEmpty() ? QStringLiteral("Untitled") : m_title;
    const PromptAnswer a = Prompts().Message(QStringLiteral("Save changes to %1?").arg(name),
                                             PromptButtons::YesNo, PromptIcon::Question);
    if (a != PromptAnswer::Yes)
        return true;
    return OnSaveDocument(m_path);
}
