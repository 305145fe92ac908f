#pragma once

#include "document/VnlFormat.h"

#include <optional>

class CDataLoader;

// The dialogs of the measurement document. The document itself has no widgets: the
// application installs the Qt dialogs (QtDocumentUi), tests install doubles.
class IDocumentUi {
public:
    virtual ~IDocumentUi() = default;
    // The "Well Configuration" dialog filled with `initial`; nothing when cancelled.
    virtual std::optional<WellHeader> EditWell(const WellHeader& initial) = 0;
    // The "Edit Data" dialog on the points of the queue. True after OK: the queue then holds
    // the points that remain, in order. After Cancel the queue is empty.
    virtual bool EditData(CDataLoader& points) = 0;
    // The wait cursor around long work.
    virtual void BeginWait() {}
    virtual void EndWait() {}
};

// The installed dialogs; without one, every dialog is cancelled.
IDocumentUi& DocumentUi();
// Installs (not owned; nullptr removes). Returns the previous one.
IDocumentUi* SetDocumentUi(IDocumentUi* ui);
