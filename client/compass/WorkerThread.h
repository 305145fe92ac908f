#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that can be waited for with a time limit. The owner stops it by its own means (a
// flag, a wake-up) and then joins it; the destructor joins without limit, so the thread never
// outlives the object whose members it uses.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { Join(-1); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `body` on a new thread; false when one is still there (not yet joined).
    bool Start(std::function<void()> body);
    // Waits up to `timeoutMs` (negative: without limit) for the thread to end and joins it.
    // True when there is no thread left; false when it is still running.
    bool Join(int timeoutMs);
    bool Exists() const { return m_thread.joinable(); }
    // Called from the thread itself.
    bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }

private:
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_finished = false;
};
