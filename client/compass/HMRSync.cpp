/*
 * Each access to the reading takes the lock; storing a reading also resets the status to 0.
 */
#include "compass/HMRSync.h"

CHMRSync::Reading CHMRSync::GetReading() const {
    std::lock_guard lock(m_lock);
    return m_reading;
}

void CHMRSync::SetReading(double heading, std::uint32_t arrival) {
    std::lock_guard lock(m_lock);
    m_reading = {heading, arrival};
    m_status = 0;
}
