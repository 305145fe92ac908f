#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// The mailbox through which the latest compass heading travels from the port's event thread
// to the compass model. Heading and arrival time are written and read together under one
// lock, so a reader never sees the heading of one line with the time of another.
class CHMRSync {
public:
    struct Reading {
        double heading = -1.0;
        std::uint32_t arrival = 0; // millisecond tick of arrival; 0: no heading
    };

    virtual ~CHMRSync() = default;

    Reading GetReading() const;
    // Stores a heading (arrival 0 clears the mailbox) and sets the status to 0.
    void SetReading(double heading, std::uint32_t arrival);
    void SetStatus(int status) { m_status = status; }
    int GetStatus() const { return m_status; }

private:
    mutable std::mutex m_lock;
    Reading m_reading;
    std::atomic<int> m_status{0};
};
