#include "framework/View.h"

#include "framework/Document.h"

CView::~CView() {
    if (m_document)
        m_document->RemoveView(this);
}

void CView::SetDocument(CDocument* document) {
    if (m_document == document)
        return;
    if (m_document)
        m_document->RemoveView(this);
    m_document = document;
    if (m_document)
        m_document->AddView(this);
}
