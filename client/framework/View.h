#pragma once

#include "framework/CmdTarget.h"
#include "framework/DocHints.h"

class Document;

// The base of a view: it shows one document and hears its hints. A view widget derives from
// its Qt widget class and from View.
class View : public CmdTarget {
public:
    View() = default;
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Document* GetDocument() const { return m_document; }
    // Attaches the view to a document (or detaches it with nullptr).
    void SetDocument(Document* document);

    // Called once after the frame has made all views of the document.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, {}, {}); }
    // A hint from the document or another view.
    virtual void OnUpdate(View* sender, Hint hint, const HintObject& object) {
        (void)sender;
        (void)hint;
        (void)object;
    }

private:
    Document* m_document = nullptr;
};
