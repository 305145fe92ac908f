#pragma once

// Installs the video subsystem's windows behind the card libraries and cards: the MRT
// toolkit's "Image Format" dialog, VCE_Tools' format dialog box and the VCE-PRO control
// panel. The application calls it once at start-up; without it the cards run without them.
void InstallVideoWidgets();
// Takes them away again (the cards then run without windows).
void RemoveVideoWidgets();
