#pragma once

#include "devices/BorescopeScene.h"
#include "devices/FrameSource.h"
#include "devices/VceTools.h"

#include <QString>

// The video settings kept in the profile, each read and written only through the functions
// here. Whoever makes a capture card (the tracking view, ostrane-cli) reads them and hands
// them in as values; the "&Driver" command, which edits the source, stores it.

// The synthetic scene of the profile, for whoever makes a capture card: the "Simulator" keys
// "FlowSpeed", "FlowDirection", "Particles", "ParticleRadius", "Noise", "Seed",
// "SignalPresent", and the field of view from "Borescope" "Width" and "Height". A value
// missing or out of reason gives the default.
SceneSettings ReadSimulatorSettings();

// The simulated compass's turning that the scene follows ("Simulator" keys "CompassHeading",
// "CompassTurn" and "CompassEpoch", read by ReadSimulatorSettings; on while "CompassEpoch"
// holds a time). Written by whoever starts the compass simulator (the demo, hmr-sim --scene),
// cleared when it stops, so that a fixed scene is never turned by a compass long gone.
void StoreSimulatedTurning(const SimulatedTurning& turning);
void ClearSimulatedTurning();

// The frame source of the profile, section "Source": "Kind" (scene, camera or recording; any
// other word is the scene), "Device" (/dev/video0), "Folder", "File", "Loop" (1).
FrameSourceSettings ReadFrameSourceSettings();
// Stores the source in the same keys: "Kind", and "Device", or "Folder" and "File" (the one
// not used emptied, so that a folder left over does not win over a file chosen later).
void StoreFrameSourceSettings(const FrameSourceSettings& settings);

// The stored card type, "VideoCard" / "CardType" (-1 when none has been chosen).
int StoredVidCardType();
void StoreVidCardType(int type);

// What the cards take from the settings besides their pictures.
struct CardSettings {
    // The MRT toolkit's settings file: the toolkit's own "mrt.ini" in the working folder
    // unless the settings say where (ReadCardSettings always does).
    QString mrtIniFile = QStringLiteral("mrt.ini");
    // The VCE-PRO card's input: "VCE-PRO" / "SignalType" and "InputChannel" (0 each).
    int vceProSignalType = 0;
    int vceProChannel = 0;
};
// The profile's: the MRT settings file is "VideoCard" / "MrtIniFile" when set (a relative
// path counts from the profile's folder), else "mrt.ini" in the profile's folder; never the
// current folder, which is wherever the program happened to be started.
CardSettings ReadCardSettings();

// The VCE card's record in the profile section "VceCap": every key of the record (all
// integers, 16-bit fields zero-extended, gamma truncated) and "Initialized", 1 once saved.
struct VceCapSettings {
    // Whether the record has been saved ("Initialized" is 1).
    static bool Available();
    // Reads every stored key into the record (0 for a missing one).
    static void Load(VCE_CONFIG& config);
    // Writes every key in the record's order ("InputChannel" twice), then "Initialized" = 1.
    static void Save(const VCE_CONFIG& config);
};
