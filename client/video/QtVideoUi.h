#pragma once

#include "video/VideoUi.h"

// The video subsystem's Qt windows: the MRT toolkit's "Image Format" dialog, VCE_Tools'
// format dialog box and the VCE-PRO control panel, each parented to the window the card
// hands in. Installed by the application's composition root.
class QtVideoUi final : public IVideoUi {
public:
    bool EditMrtFormat(QObject* parent, VPP_CONFIG& config) override;
    bool EditVceFormat(QObject* parent, VCE_CONFIG& config) override;
    IVceProPanel* OpenVceProPanel(CVceProCard& card, const VceProPanelValues& values,
                                  QObject* parent) override;
};
