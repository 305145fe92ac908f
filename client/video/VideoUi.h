#pragma once

#include "devices/MrtToolkit.h"
#include "devices/VceTools.h"

class CVceProCard;
class IVceProPanel;
struct VceProPanelValues;
class QObject;

// What the video subsystem needs from the user: the card libraries' format dialogs and the
// VCE-PRO control panel. The cards have no widgets: the application installs the Qt windows
// (QtVideoUi), tests install doubles.
class IVideoUi {
public:
    virtual ~IVideoUi() = default;
    // The MRT toolkit's modal "Image Format" dialog over the record; true after OK, with the
    // record edited.
    virtual bool EditMrtFormat(QObject* parent, VPP_CONFIG& config) = 0;
    // VCE_Tools' modal format dialog box over the record; true after its "Close", with the
    // record edited.
    virtual bool EditVceFormat(QObject* parent, VCE_CONFIG& config) = 0;
    // Opens the VCE-PRO card's modeless control panel showing `values`; null when there is
    // none. The panel stays until it closes itself (the card forgets it) or the card closes it.
    virtual IVceProPanel* OpenVceProPanel(CVceProCard& card, const VceProPanelValues& values,
                                          QObject* parent) = 0;
};

// The installed windows; without one every dialog is cancelled and no panel opens.
IVideoUi& VideoUi();
// Installs (not owned; nullptr removes). Returns the previous one.
IVideoUi* SetVideoUi(IVideoUi* ui);
