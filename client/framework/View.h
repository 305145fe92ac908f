#pragma once

#include "framework/CmdTarget.h"

#include <any>

class CDocument;

// The base of a view: it shows one document and hears its hints. A view widget derives from
// its Qt widget class and from CView.
class CView : public CCmdTarget {
public:
    CView() = default;
    ~CView() override;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    CDocument* GetDocument() const { return m_document; }
    // Attaches the view to a document (or detaches it with nullptr).
    void SetDocument(CDocument* document);

    // Called once after the frame has made all views of the document.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, {}); }
    // A hint from the document or another view.
    virtual void OnUpdate(CView* sender, long hint, const std::any& object) {
        (void)sender;
        (void)hint;
        (void)object;
    }

private:
    CDocument* m_document = nullptr;
};
