/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a pipe kept at namespace scope, where the
 * handler reaches it without an object. Install makes both, the owner watches ReadFd and calls
 * Drain, and the destructor restores the old handlers before closing the pipe.
 */
#include "framework/StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

void OnStopSignal(int) {
    StopSignals::RequestStop();
}
} // namespace

void StopSignals::RequestStop() {
    const char byte = 1;
    // A handler may interrupt code between a call and its errno check, so errno is put back as it
    // was.
    const int saved = errno;
    if (g_pipe[1] >= 0) [[maybe_unused]]
        const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool StopSignals::Install() {
    if (m_installed)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &m_oldInt) != 0 ||
        ::sigaction(SIGTERM, &action, &m_oldTerm) != 0 ||
        ::sigaction(SIGHUP, &action, &m_oldHup) != 0)
        return false;
    m_installed = true;
    return true;
}

int StopSignals::ReadFd() const {
    return g_pipe[0];
}

void StopSignals::Drain() const {
    char drain[16];
    // The pipe is non-blocking, so read fails once it is empty and the loop ends.
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], drain, sizeof drain) > 0) {
    }
}

StopSignals::~StopSignals() {
    if (!m_installed)
        return;
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    ::sigaction(SIGHUP, &m_oldHup, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
