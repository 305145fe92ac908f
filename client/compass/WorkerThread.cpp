/*
 * Runs one body at a time on a std::thread, whose last act is to raise m_finished under the lock
 * and signal it, so Join can wait with a time limit and give up without joining.
 */
#include "compass/WorkerThread.h"

#include <chrono>

bool WorkerThread::Start(std::function<void()> body) {
    if (m_thread.joinable())
        return false;
    m_finished = false;
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        std::lock_guard lock(m_lock);
        m_finished = true;
        m_ended.notify_all();
    });
    return true;
}

bool WorkerThread::Join(int timeoutMs) {
    if (!m_thread.joinable())
        return true;
    if (IsCurrent())
        return false; // a thread cannot wait for itself
    {
        std::unique_lock lock(m_lock);
        // The predicate covers spurious wake-ups and an end that was signalled before the wait
        // began.
        const auto ended = [this] { return m_finished; };
        if (timeoutMs < 0)
            m_ended.wait(lock, ended);
        else if (!m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended))
            return false;
    }
    m_thread.join();
    return true;
}
