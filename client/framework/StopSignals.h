#pragma once

#include <csignal>

// SIGINT, SIGTERM and SIGHUP (a closed terminal) as a byte on a pipe, so that a program ends
// through its event loop (a notifier on ReadFd) instead of inside a signal handler, which may do
// nothing but write that byte. One instance at a time; the destructor restores the earlier
// handlers.
class StopSignals {
public:
    StopSignals() = default;
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Makes the pipe and installs the handlers; false when either cannot be had.
    bool Install();
    // The end to watch: readable once a stop has been asked for.
    int ReadFd() const;
    // Reads away what has arrived, so that the notifier quiets down.
    void Drain() const;

    // Asks for a stop as a signal would (safe in a signal handler; a no-op before Install).
    static void RequestStop();

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    struct sigaction m_oldHup = {};
    bool m_installed = false;
};
