#pragma once

// A virtual tick clock installed for the life of the object: frames, stamps and the scene
// then run on ticks that depend on nothing but the code under test. Make it before the cards
// and threads that read the ticks, and let it go after they have ended.
#include "framework/Ticks.h"

class ScopedVirtualClock {
public:
    ScopedVirtualClock() { SetTickClock(&clock); }
    ~ScopedVirtualClock() { SetTickClock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualTickClock clock;
};
