#pragma once

#include "app/OstraneApp.h"

#include <memory>

class QPrinter;
class QtCompassUi;
class QtDocumentUi;
class QtGraphUi;
class QtPrompts;
class QtVideoUi;

// The one place where the desktop program puts its pieces together: the Qt prompt service,
// the document's dialogs, the video windows, the card selection dialog, the compass dialog,
// the graph's print choice,
// the desktop's file viewer and the printer. Everything is installed by the constructor
// (and Attach, once the main frame exists) and taken away again by the destructor.
class Composition {
public:
    Composition();
    ~Composition();
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    // The services for the application object.
    AppServices Services();

private:
    void Attach(COstraneApp& app);

    COstraneApp* m_app = nullptr;
    std::unique_ptr<QtPrompts> m_prompts;
    std::unique_ptr<QtDocumentUi> m_documentUi;
    std::unique_ptr<QtGraphUi> m_graphUi;
    std::unique_ptr<QtCompassUi> m_compassUi;
    std::unique_ptr<QtVideoUi> m_videoUi;
    std::unique_ptr<QPrinter> m_printer;
};
