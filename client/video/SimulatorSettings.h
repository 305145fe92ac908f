#pragma once

#include "devices/BorescopeScene.h"

// The synthetic scene of the profile, for whoever makes a capture card: the "Simulator" keys
// "FlowSpeed", "FlowDirection", "Particles", "ParticleRadius", "Noise", "Seed",
// "SignalPresent", and the field of view from "Borescope" "Width" and "Height". A value
// missing or out of reason gives the default.
SceneSettings ReadSimulatorSettings();
