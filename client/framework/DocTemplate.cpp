#include "framework/DocTemplate.h"

#include "framework/Document.h"
#include "framework/View.h"

#include <algorithm>

CDocTemplate::CDocTemplate(DocumentFactory makeDocument, FrameFactory makeFrame)
    : m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)) {}

CDocTemplate::~CDocTemplate() {
    CloseAllDocuments(false);
}

CDocument* CDocTemplate::OpenDocumentFile(const QString& path) {
    std::unique_ptr<CDocument> doc = m_makeDocument();
    if (!doc)
        return nullptr;
    const bool ok = path.isEmpty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    if (!ok)
        return nullptr;
    if (m_makeFrame && !m_makeFrame(*doc))
        return nullptr;
    CDocument* raw = doc.get();
    m_documents.push_back(std::move(doc));
    const std::vector<CView*> views = raw->Views();
    for (CView* v : views)
        v->OnInitialUpdate();
    return raw;
}

bool CDocTemplate::CloseDocument(CDocument* document, bool askToSave) {
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const auto& d) { return d.get() == document; });
    if (it == m_documents.end())
        return false;
    if (askToSave && !document->SaveModified())
        return false;
    std::unique_ptr<CDocument> owned = std::move(*it);
    m_documents.erase(it);
    owned->OnCloseDocument();
    return true;
}

bool CDocTemplate::CloseAllDocuments(bool askToSave) {
    while (!m_documents.empty()) {
        if (!CloseDocument(m_documents.back().get(), askToSave))
            return false;
    }
    return true;
}
