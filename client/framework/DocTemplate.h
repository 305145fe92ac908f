#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Document;

// Makes documents of one kind, with their frames and views, and keeps the open ones.
class DocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    // Makes the frame and the views of a new document (views attach with SetDocument);
    // false when the frame cannot be made.
    using FrameFactory = std::function<bool(Document&)>;

    DocTemplate(DocumentFactory makeDocument, FrameFactory makeFrame);
    ~DocTemplate();

    // An empty path makes a new document. Returns the document, or nullptr when it could not
    // be made or opened (the document has told the user why).
    Document* OpenDocumentFile(const QString& path);
    // Asks to save a modified document, then closes and deletes it; false when the user
    // keeps it open.
    bool CloseDocument(Document* document, bool askToSave = true);
    bool CloseAllDocuments(bool askToSave = true);

    const std::vector<std::unique_ptr<Document>>& Documents() const { return m_documents; }

private:
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    std::vector<std::unique_ptr<Document>> m_documents;
};
