/*
 * Creates, sets up and keeps the open documents of one kind. OpenDocumentFile makes a document
 * with the factory, then starts it empty or loads it from a path. The frame factory then builds
 * its frame and views, the template takes ownership, and each view gets its initial update.
 * CloseDocument and CloseAllDocuments take documents out of the list and close them.
 */
#include "framework/DocTemplate.h"

#include "framework/Document.h"
#include "framework/View.h"

#include <algorithm>

DocTemplate::DocTemplate(DocumentFactory makeDocument, FrameFactory makeFrame)
    : m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)) {}

DocTemplate::~DocTemplate() {
    // Closes every remaining document without the save prompt.
    CloseAllDocuments(false);
}

Document* DocTemplate::OpenDocumentFile(const QString& path) {
    std::unique_ptr<Document> doc = m_makeDocument();
    if (!doc)
        return nullptr;
    const bool ok = path.isEmpty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    if (!ok)
        return nullptr;
    if (m_makeFrame && !m_makeFrame(*doc))
        return nullptr;
    // The raw pointer is taken before the move; from here on m_documents alone owns the document.
    Document* raw = doc.get();
    m_documents.push_back(std::move(doc));
    const std::vector<View*> views = raw->Views();
    for (View* v : views)
        v->OnInitialUpdate();
    return raw;
}

bool DocTemplate::CloseDocument(Document* document, bool askToSave) {
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const auto& d) { return d.get() == document; });
    if (it == m_documents.end())
        return false;
    if (askToSave && !document->SaveModified())
        return false;
    // The document leaves the list before OnCloseDocument emits closing, and is deleted when owned
    // goes out of scope.
    std::unique_ptr<Document> owned = std::move(*it);
    m_documents.erase(it);
    owned->OnCloseDocument();
    return true;
}

bool DocTemplate::CloseAllDocuments(bool askToSave) {
    while (!m_documents.empty()) {
        // Closes from the back; the first document the user keeps open stops the loop and leaves
        // the rest open.
        if (!CloseDocument(m_documents.back().get(), askToSave))
            return false;
    }
    return true;
}
