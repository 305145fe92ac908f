/*
 * Drives a Linux terminal device as a serial port with non-blocking system calls. OpenPort opens
 * the device, locks it with flock and exclusive mode, makes it raw and creates an eventfd that
 * only ends waits early. Reads, writes and event waits all go through Run, which alternates a
 * non-blocking attempt in TryOnce with a poll in Poll until the work is done, an error occurs, the
 * eventfd fires or the deadline passes. Events are derived by comparing the input queue length and
 * the kernel's line-error counters with values remembered from the last look.
 */
#include "compass/Serial.h"

#include "compass/SerialPorts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Each rate pairs with its termios constant; an unlisted rate is refused by Configure and reported
// as -1 by QueryBaudRate.
struct BaudEntry {
    int rate;
    speed_t speed;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedOf(int rate, speed_t& speed) {
    for (const BaudEntry& e : kBaudRates) {
        if (e.rate == rate) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

int RateOf(speed_t speed) {
    for (const BaudEntry& e : kBaudRates) {
        if (e.speed == speed)
            return e.rate;
    }
    return -1;
}

// Remaining milliseconds until `deadline` for poll(); -1 without a deadline.
int Remaining(bool limited, Clock::time_point deadline) {
    if (!limited)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, so poll returns at once and Run can report the time-out; the
    // upper clamp keeps the count within poll's int.
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

} // namespace

// Failures are grouped: an absent or non-terminal device counts as NotFound, a lock or permission
// refusal as InUse, and anything unlisted as Failed.
SerialError SerialErrorOf(int err) {
    switch (err) {
    case 0:
        return SerialError::None;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EISDIR:
    case ENOTTY:
        return SerialError::NotFound;
    case EBUSY:
    case EACCES:
    case EPERM:
    case EWOULDBLOCK:
        return SerialError::InUse;
    case EBADF:
        return SerialError::NotOpen;
    case EINVAL:
        return SerialError::InvalidArgument;
    case EIO:
    case EPIPE:
        return SerialError::Disconnected;
    default:
        return SerialError::Failed;
    }
}

// Only whether a counter moved is kept: a counter that went from 4 to 7 and one that went from 4
// to 5 both give just true.
LineErrors LineErrorsBetween(const LineErrorCounters& before, const LineErrorCounters& after) {
    LineErrors errors;
    errors.inputOverflow = after.bufOverrun != before.bufOverrun;
    errors.overrun = after.overrun != before.overrun;
    errors.parity = after.parity != before.parity;
    errors.framing = after.frame != before.frame;
    errors.brk = after.brk != before.brk;
    return errors;
}

namespace {
// Port events as a bit set, so that threads can exchange them atomically.
unsigned Bits(const PortEvents& e) {
    return (e.received ? 1u : 0u) | (e.lineError ? 2u : 0u) | (e.brk ? 4u : 0u);
}

PortEvents EventsOf(unsigned bits) {
    return {(bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0};
}

constexpr unsigned kAllEvents = 7u;
} // namespace

CSerial::CSerial() = default;

CSerial::~CSerial() {
    if (IsOpen())
        CSerial::ClosePort();
}

SerialError CSerial::OpenPort(const std::string& device) {
    if (IsOpen())
        return SerialError::AlreadyOpen;
    const std::string path = SerialDevicePath(device);
    if (path.empty())
        return SerialError::NotFound;
    // O_NONBLOCK makes every read and write return at once, and Run does all waiting through poll.
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A serial device node without hardware behind it fails with EIO: no such port.
        return errno == EIO ? SerialError::NotFound : SerialErrorOf(errno);
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) { // not a terminal: not a port
        ::close(fd);
        return SerialError::NotFound;
    }
    // The terminal's own exclusive mode does not hold against a privileged process, the lock
    // does; take both so that a second program never shares the line.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return SerialError::InUse;
    }
    ::ioctl(fd, TIOCEXCL);
    // The system's default configuration for a port: raw bytes, receiver on, no modem
    // control, reads that return at once. The queue sizes are the driver's own.
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem-control lines and CREAD enables the receiver. VMIN and VTIME of 0
    // make a read return whatever is queued without waiting.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        return SerialErrorOf(err);
    }
    ::tcflush(fd, TCIOFLUSH);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        const int err = errno;
        ::close(fd);
        return SerialErrorOf(err);
    }
    // The descriptor is stored only after every step has succeeded; each failure above closes its
    // own descriptor.
    m_fd = fd;
    m_eventMask = kAllEvents;
    m_lastEvents = 0;
    m_readMode = ReadNonBlocking;
    // A remembered queue length of 0 makes bytes already waiting count as received on the first
    // wait; both counter baselines start now, so errors from before the open are never reported.
    m_queueSeen = 0;
    ReadCounters(m_countersSeen);
    m_countersTaken = m_countersSeen;
    return SerialError::None;
}

SerialError CSerial::ClosePort() {
    if (!IsOpen())
        return SerialError::None;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_eventMask = 0;
    m_lastEvents = 0;
    return SerialError::None;
}

// All arguments are checked before the settings are read, so a refused call changes nothing; for
// example, 7 data bits selects kSizes[2], which is CS7.
SerialError CSerial::Configure(int baudRate, int dataBits, int parity, int stopBits) {
    if (!IsOpen())
        return SerialError::NotOpen;
    speed_t speed = 0;
    if (!SpeedOf(baudRate, speed) || dataBits < 5 || dataBits > 8 || parity < NoParity ||
        parity > SpaceParity || stopBits < OneStopBit || stopBits > TwoStopBits)
        return SerialError::InvalidArgument;
    termios tio{};
    if (!ReadSettings(tio))
        return SerialErrorOf(errno);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[dataBits - 5];
    // CMSPAR makes the parity bit fixed: with PARODD it is mark, without it space.
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    if (parity == OddParity)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == EvenParity)
        tio.c_cflag |= PARENB;
    else if (parity == MarkParity)
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
    else if (parity == SpaceParity)
        tio.c_cflag |= PARENB | CMSPAR;
    // INPCK makes the receiver check parity; QueryParity reports NoParity when either INPCK or
    // PARENB is missing.
    if (parity == NoParity)
        tio.c_iflag &= ~INPCK;
    else
        tio.c_iflag |= INPCK;
    // A terminal knows one or two stop bits; one and a half is the two-bit setting (which the
    // hardware sends as 1.5 with five data bits).
    if (stopBits == OneStopBit)
        tio.c_cflag &= ~CSTOPB;
    else
        tio.c_cflag |= CSTOPB;
    return WriteSettings(tio);
}

SerialError CSerial::SetEventMask(PortEvents events) {
    if (!IsOpen())
        return SerialError::NotOpen;
    m_eventMask = Bits(events);
    return InterruptWait();
}

// Adding 1 to the eventfd counter makes it readable; EAGAIN means the counter is full, so a wake
// is already pending and the call counts as a success.
SerialError CSerial::InterruptWait() {
    if (!IsOpen())
        return SerialError::NotOpen;
    const std::uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        return SerialErrorOf(errno);
    return SerialError::None;
}

// A negative timeout waits without limit. The wait also ends, returning None, when InterruptWait
// or SetEventMask writes to the wake descriptor.
SerialError CSerial::WaitForEvent(int timeoutMs) {
    return Run(Op::Wait, nullptr, 0, nullptr, timeoutMs);
}

SerialError CSerial::SetHandshake(int handshake) {
    if (!IsOpen())
        return SerialError::NotOpen;
    if (handshake < HandshakeOff || handshake > HandshakeSoftware)
        return SerialError::InvalidArgument;
    termios tio{};
    if (!ReadSettings(tio))
        return SerialErrorOf(errno);
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF);
    if (handshake == HandshakeHardware)
        tio.c_cflag |= CRTSCTS;
    else if (handshake == HandshakeSoftware)
        tio.c_iflag |= IXON | IXOFF;
    return WriteSettings(tio);
}

SerialError CSerial::SetReadMode(int mode) {
    if (!IsOpen())
        return SerialError::NotOpen;
    if (mode != ReadNonBlocking && mode != ReadBlocking)
        return SerialError::InvalidArgument;
    // Only reads are affected, in TryOnce: a non-blocking read returns after one attempt, and a
    // blocking one waits until the full count arrives or the deadline passes.
    m_readMode = mode;
    return SerialError::None;
}

int CSerial::QueryBaudRate() {
    termios tio{};
    if (!ReadSettings(tio))
        return -1;
    return RateOf(::cfgetospeed(&tio));
}

int CSerial::QueryParity() {
    termios tio{};
    if (!ReadSettings(tio))
        return -1;
    if (!(tio.c_cflag & PARENB) || !(tio.c_iflag & INPCK))
        return NoParity;
    if (tio.c_cflag & CMSPAR)
        return (tio.c_cflag & PARODD) ? MarkParity : SpaceParity;
    return (tio.c_cflag & PARODD) ? OddParity : EvenParity;
}

int CSerial::QueryStopBits() {
    termios tio{};
    if (!ReadSettings(tio))
        return -1;
    if (!(tio.c_cflag & CSTOPB))
        return OneStopBit;
    // Configure with two stop bits and five data bits therefore reads back as OneAndHalfStopBits.
    return (tio.c_cflag & CSIZE) == CS5 ? OneAndHalfStopBits : TwoStopBits;
}

int CSerial::QueryHandshake() {
    termios tio{};
    if (!ReadSettings(tio))
        return -1;
    if (tio.c_cflag & CRTSCTS)
        return HandshakeHardware;
    if ((tio.c_iflag & IXON) && (tio.c_iflag & IXOFF))
        return HandshakeSoftware;
    return HandshakeOff;
}

PortEvents CSerial::EventMask() const {
    return IsOpen() ? EventsOf(m_eventMask) : PortEvents{};
}

SerialError CSerial::WriteText(const std::string& text, std::size_t* written, int timeoutMs) {
    return WriteBytes(text.data(), text.size(), written, timeoutMs);
}

SerialError CSerial::WriteBytes(const void* data, std::size_t count, std::size_t* written,
                                int timeoutMs) {
    // The cast only fits Run's signature; the write path reads from the buffer and never writes
    // into it.
    return Run(Op::Write, const_cast<void*>(data), count, written, timeoutMs);
}

SerialError CSerial::ReadBytes(void* data, std::size_t count, std::size_t* read, int timeoutMs) {
    return Run(Op::Read, data, count, read, timeoutMs);
}

SerialError CSerial::Run(Op op, void* data, std::size_t count, std::size_t* done, int timeoutMs) {
    if (done)
        *done = 0;
    if (!IsOpen())
        return SerialError::NotOpen;
    if (op != Op::Wait && count > 0 && !data)
        return SerialError::InvalidArgument;
    // Events from earlier waits are dropped, so TakeEvents after this wait sees only this wait's
    // events.
    if (op == Op::Wait)
        m_lastEvents = 0;

    const bool limited = timeoutMs >= 0;
    // The deadline is fixed once, so every retry in the loop shares one time budget; without a
    // limit the deadline is never read.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::size_t transferred = 0;
    SerialError error = SerialError::None;
    // Each turn tries the transfer without blocking, then sleeps in poll until the port is ready,
    // the wake descriptor fires or time runs out.
    for (;;) {
        if (TryOnce(op, data, count, transferred, error) || error != SerialError::None)
            break;
        bool woken = false;
        error = Poll(op, Remaining(limited, deadline), woken);
        if (woken || error != SerialError::None) // a time-out keeps what was transferred
            break;
    }
    if (done)
        *done = transferred;
    return error;
}

bool CSerial::TryOnce(Op op, void* data, std::size_t count, std::size_t& done, SerialError& error) {
    error = SerialError::None;
    if (op == Op::Wait) {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0) {
            error = SerialErrorOf(errno);
            return false;
        }
        PortEvents events;
        // For example, 5 bytes waiting at the last look and 5 now give no receive event, 8 now
        // give one, and 0 never gives one.
        events.received = waiting > 0 && waiting != m_queueSeen;
        m_queueSeen = waiting;
        LineErrorCounters now;
        if (ReadCounters(now)) {
            const LineErrors errors = LineErrorsBetween(m_countersSeen, now);
            m_countersSeen = now;
            events.lineError =
                errors.inputOverflow || errors.overrun || errors.parity || errors.framing;
            events.brk = errors.brk;
        }
        // All events found are recorded, masked or not; only masked ones end the wait.
        m_lastEvents |= Bits(events);
        return (Bits(events) & m_eventMask) != 0;
    }
    auto* bytes = static_cast<char*>(data);
    while (done < count) {
        const ssize_t n = op == Op::Read ? ::read(m_fd, bytes + done, count - done)
                                         : ::write(m_fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            if (op == Op::Read)
                m_queueSeen = 0; // what is still waiting counts as new for the next wait
            continue;
        }
        // An interrupted call is retried at once; EAGAIN or a zero result ends this attempt
        // without error, and Run then polls.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            error = SerialErrorOf(errno);
        break;
    }
    // In non-blocking read mode one attempt is the whole read, even when it gets 0 bytes.
    if (op == Op::Read && m_readMode == ReadNonBlocking)
        return true;
    return done == count;
}

SerialError CSerial::Poll(Op op, int timeoutMs, bool& woken) {
    woken = false;
    // While received bytes lie unread and unchanged, the port is readable all the time but
    // nothing new happened: look again at a slow pace instead of waking at once.
    const bool stale = op == Op::Wait && m_queueSeen > 0;
    // In the stale case fds[0] asks for no events, so poll returns only for an error, a hangup,
    // the wake descriptor or the end of the slice.
    pollfd fds[2] = {{m_fd, 0, 0}, {m_wakeFd, POLLIN, 0}};
    if (op == Op::Write)
        fds[0].events = POLLOUT;
    else if (!stale)
        fds[0].events = POLLIN;
    const nfds_t count = op == Op::Wait ? 2 : 1; // only waits listen to the wake descriptor
    // For example, with a 2000 ms time-out the slice is 50 ms. Once Remaining falls to 30, the
    // slice equals it, and an empty poll reports TimedOut, which the shorter slices never do.
    const int slice = stale ? (timeoutMs < 0 ? 50 : std::min(timeoutMs, 50)) : timeoutMs;
    const int n = ::poll(fds, count, slice);
    if (n < 0)
        return errno == EINTR ? SerialError::None : SerialErrorOf(errno);
    // Reading the eventfd resets its counter, so one wake ends only the current wait; the wake
    // also takes precedence over any port readiness.
    if (count == 2 && (fds[1].revents & POLLIN)) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &value, sizeof value);
        woken = true;
        return SerialError::None;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        // Let bytes that are still waiting be read first.
        int waiting = 0;
        if (op == Op::Read && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0)
            return SerialError::None;
        return SerialError::Disconnected;
    }
    if (n == 0 && timeoutMs >= 0 && slice == timeoutMs)
        return SerialError::TimedOut;
    return SerialError::None;
}

PortEvents CSerial::TakeEvents() {
    // exchange clears the recorded events in the same step that reads them, and the current mask
    // filters what is returned.
    return EventsOf(m_lastEvents.exchange(0) & m_eventMask);
}

CSerial::PortCheck CSerial::CheckPort(const std::string& device) {
    CSerial port;
    // A temporary port opens and closes the device; a device held through another CSerial, in this
    // program or another one, shows as PortInUse through its lock.
    switch (port.OpenPort(device)) {
    case SerialError::None:
        port.ClosePort();
        return PortFree;
    case SerialError::NotFound:
        return PortNotFound;
    case SerialError::InUse:
        return PortInUse;
    default:
        return PortCheckError;
    }
}

// Its baseline m_countersTaken is separate from the one waits use, so a wait's look at the
// counters never hides errors from this call. A closed port or a port without counters gives no
// errors and keeps the baseline.
LineErrors CSerial::TakeLineErrors() {
    LineErrorCounters now;
    if (!IsOpen() || !ReadCounters(now))
        return {};
    const LineErrors errors = LineErrorsBetween(m_countersTaken, now);
    m_countersTaken = now;
    return errors;
}

bool CSerial::ReadSettings(termios& tio) {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    return ::tcgetattr(m_fd, &tio) == 0;
}

SerialError CSerial::WriteSettings(const termios& tio) {
    return ::tcsetattr(m_fd, TCSANOW, &tio) == 0 ? SerialError::None : SerialErrorOf(errno);
}

bool CSerial::ReadCounters(LineErrorCounters& counters) {
    serial_icounter_struct icount{};
    if (::ioctl(m_fd, TIOCGICOUNT, &icount) != 0)
        return false; // pseudo-terminals and some adapters keep no counters
    counters.frame = icount.frame;
    counters.overrun = icount.overrun;
    counters.parity = icount.parity;
    counters.brk = icount.brk;
    counters.bufOverrun = icount.buf_overrun;
    return true;
}
