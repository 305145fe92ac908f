#pragma once

#include "devices/BorescopeScene.h"
#include "devices/FrameSource.h"

// The synthetic scene of the profile, for whoever makes a capture card: the "Simulator" keys
// "FlowSpeed", "FlowDirection", "Particles", "ParticleRadius", "Noise", "Seed",
// "SignalPresent", and the field of view from "Borescope" "Width" and "Height". A value
// missing or out of reason gives the default.
SceneSettings ReadSimulatorSettings();

// The frame source of the profile, section "Source": "Kind" (scene, camera or recording; any
// other word is the scene), "Device" (/dev/video0), "Folder", "File", "Loop" (1).
FrameSourceSettings ReadFrameSourceSettings();
// Stores the source in the same keys: "Kind", and "Device", or "Folder" and "File" (the one
// not used emptied, so that a folder left over does not win over a file chosen later).
void StoreFrameSourceSettings(const FrameSourceSettings& settings);
