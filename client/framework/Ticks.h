#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

// Millisecond tick counts, as frames, compass readings and jobs are stamped with. The count
// wraps after about 49.7 days, so compare ticks only by unsigned difference:
// `TickCount() - stamp >= delay`, never `TickCount() >= stamp + delay`.
//
// The ticks come from a clock that can be replaced: real time by default, a virtual clock in
// tests that must not depend on how fast the machine is. Whatever waits for a tick (a card
// pacing its frames) asks TickWakeTime when to wake, so that it runs on the same clock.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual std::uint32_t Now() = 0;
    // The moment in real time at which a wait for `tick` ends. A virtual clock moves itself on
    // to `tick` (never back) and answers with a moment at hand.
    virtual std::chrono::steady_clock::time_point WakeTime(std::uint32_t tick) = 0;
};

// Installs the clock TickCount reads from (nullptr: real time again); the caller keeps it
// alive while it is installed. Install it before whatever reads the ticks starts, and take it
// away after that has ended: ticks of two clocks do not compare.
void SetTickClock(TickClock* clock);

std::uint32_t TickCount();
std::chrono::steady_clock::time_point TickWakeTime(std::uint32_t tick);

// A clock whose time moves only when someone waits for a later tick, and then jumps there:
// paced work runs as fast as the machine allows, and its ticks are what they would be on an
// unloaded machine. Each wait still yields `pause` of real time, so that paced loops do not
// spin. Safe from any thread.
class VirtualTickClock final : public TickClock {
public:
    explicit VirtualTickClock(std::uint32_t start = 1000,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(1))
        : m_now(start), m_pause(pause) {}
    std::uint32_t Now() override;
    std::chrono::steady_clock::time_point WakeTime(std::uint32_t tick) override;

private:
    std::mutex m_lock;
    std::uint32_t m_now; // guarded by m_lock
    std::chrono::milliseconds m_pause;
};
