/*
 * Provides helpers for the compass tests: a polling wait that keeps the Qt event loop turning, and
 * a pseudo-terminal pair whose master side plays the module while its slave path is handed to the
 * code under test. It also wraps the simulator process, whose first printed line is read as its
 * port path, and supplies the paths of the built programs. PtyPair appends every byte read from
 * the master to one buffer, so Received returns all output since construction, not only new bytes.
 */
#include "CompassTestSupport.h"

#include "ProgramRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

// Polls every 20 ms while processing events. At the deadline it checks once more, so a condition
// that became true during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

PtyPair::PtyPair() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On any failure both descriptors are closed and m_path stays empty.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        Close();
        return;
    }
    m_path = ::ptsname(m_master);
    m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    // Raw mode, so bytes pass unchanged, with no echo or line translation.
    if (m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    Close();
}

// Writes until all bytes are out; when the master is full, it waits up to 2 s for room.
void PtyPair::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd fd{m_master, POLLOUT, 0};
            if (::poll(&fd, 1, 2000) <= 0)
                return; // nobody reads: give up rather than hang the test
        }
    }
}

// Reads in 20 ms polls until the deadline, or until `until` appears anywhere in the accumulated
// buffer. An empty `until` reads for the whole timeout.
std::string PtyPair::Received(int timeoutMs, const std::string& until) {
    QDeadlineTimer deadline(timeoutMs);
    while (m_master >= 0 && !deadline.hasExpired()) {
        if (!until.empty() && m_received.find(until) != std::string::npos)
            break;
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) {
            char buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                m_received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return m_received;
}

void PtyPair::Close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Resetting both makes a later Close, such as the destructor after a failed construction,
    // close nothing twice.
    m_slave = m_master = -1;
}

// Waits up to 10 s for the first line, which is taken as the port path. If the start fails, m_path
// stays empty, which the CLI test asserts against.
SimProcess::SimProcess(const QStringList& args) {
    m_process.start(HmrSimPath(), args);
    if (!m_process.waitForStarted(10000))
        return;
    WaitUntil([this] { return m_process.canReadLine() || m_process.waitForReadyRead(50); }, 10000);
    m_path = QString::fromUtf8(m_process.readLine()).trimmed();
}

SimProcess::~SimProcess() {
    // The simulator ends cleanly on SIGTERM: anything else (a hang, a crash, a sanitizer
    // report) is a fault of the simulator that the test must not pass over.
    m_process.terminate();
    const ProgramRun run = FinishProgram(m_process, 10000);
    EXPECT_TRUE(ExitedWith(run, 0));
}

// Standard error is appended across calls, since reading it consumes it.
QString SimProcess::Commands() {
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}

// Sends SIGUSR1 to the simulator; the CLI test calls this to make the module fall silent.
void SimProcess::FallSilent() {
    ::kill(static_cast<pid_t>(m_process.processId()), SIGUSR1);
}

// Both paths come from build-time macros.
QString HmrSimPath() {
    return QStringLiteral(OSTRANE_HMR_SIM);
}

QString CliPath() {
    return QStringLiteral(OSTRANE_CLI);
}
