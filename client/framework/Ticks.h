#pragma once

#include <chrono>
#include <cstdint>

// Millisecond tick counts, as frames, compass readings and jobs are stamped with. The count
// wraps after about 49.7 days, so compare ticks only by unsigned difference:
// `TickCount() - stamp >= delay`, never `TickCount() >= stamp + delay`.
inline std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
