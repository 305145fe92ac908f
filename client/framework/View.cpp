/*
 * Keeps the view in the list of its one document, leaving the old document on a change and on
 * destruction.
 */
#include "framework/View.h"

#include "framework/Document.h"

View::~View() {
    if (m_document)
        m_document->RemoveView(this);
}

void View::SetDocument(Document* document) {
    if (m_document == document)
        return;
    if (m_document)
        m_document->RemoveView(this);
    m_document = document;
    if (m_document)
        m_document->AddView(this);
}
