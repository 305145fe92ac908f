/*
 * Keeps one armed failure per function name in a map guarded by a single mutex: Arm replaces any
 * earlier entry for the name, Take counts it down as calls use it, and Clear drops them all.
 */
#include "devices/SimFaults.h"

#include <map>
#include <mutex>

namespace SimFaults {
namespace {
struct Fault {
    int status = 0;
    int times = 0; // negative: for ever
};
std::mutex g_lock;
std::map<std::string, Fault>& Faults() {
    static std::map<std::string, Fault> faults;
    return faults;
}
} // namespace

void Arm(const std::string& function, int status, int times) {
    std::lock_guard guard(g_lock);
    Faults()[function] = Fault{status, times};
}

void ArmAlways(const std::string& function, int status) {
    Arm(function, status, -1);
}

void Clear() {
    std::lock_guard guard(g_lock);
    Faults().clear();
}

int Take(const std::string& function) {
    std::lock_guard guard(g_lock);
    auto it = Faults().find(function);
    if (it == Faults().end() || it->second.times == 0)
        return 0;
    // An entry whose count reached zero stays in the map but gives 0; a negative count is never
    // decremented.
    if (it->second.times > 0)
        --it->second.times;
    return it->second.status;
}

int Pending(const std::string& function) {
    std::lock_guard guard(g_lock);
    auto it = Faults().find(function);
    return it == Faults().end() ? 0 : it->second.times;
}

} // namespace SimFaults
