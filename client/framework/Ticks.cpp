/*
 * Gives 32-bit millisecond ticks from real time or from an installed TickClock, read through an
 * atomic pointer so that any thread sees a swap of clocks.
 */
#include "framework/Ticks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {
std::atomic<TickClock*> g_clock{nullptr};

std::uint32_t TicksAt(std::chrono::steady_clock::time_point moment) {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(moment.time_since_epoch()).count());
}

// How far `tick` lies ahead of `now`, in milliseconds; negative when it has passed.
std::int32_t Ahead(std::uint32_t tick, std::uint32_t now) {
    // The unsigned difference cast to signed survives the wrap: tick 5 against now 0xFFFFFFFE
    // gives 7.
    return static_cast<std::int32_t>(tick - now);
}
} // namespace

void SetTickClock(TickClock* clock) {
    g_clock.store(clock);
}

std::uint32_t TickCount() {
    TickClock* clock = g_clock.load();
    return clock ? clock->Now() : TicksAt(std::chrono::steady_clock::now());
}

std::chrono::steady_clock::time_point TickWakeTime(std::uint32_t tick) {
    if (TickClock* clock = g_clock.load())
        return clock->WakeTime(tick);
    const auto now = std::chrono::steady_clock::now();
    // A tick that has already passed gives a wait of zero, so the answer is now.
    return now + std::chrono::milliseconds(std::max<std::int32_t>(0, Ahead(tick, TicksAt(now))));
}

std::uint32_t VirtualTickClock::Now() {
    std::lock_guard guard(m_lock);
    return m_now;
}

std::chrono::steady_clock::time_point VirtualTickClock::WakeTime(std::uint32_t tick) {
    {
        std::lock_guard guard(m_lock);
        // Only a later tick moves the clock, so a wait for a passed tick never turns it back.
        if (Ahead(tick, m_now) > 0)
            m_now = tick;
    }
    return std::chrono::steady_clock::now() + m_pause;
}
