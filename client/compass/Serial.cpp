#include "compass/Serial.h"

#include "compass/SerialPorts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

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

// Internal result of Poll: the wake descriptor completed the wait.
constexpr std::uint32_t kWoken = 0xFFFFFFFE;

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
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

} // namespace

std::uint32_t SystemErrorCode(int err) {
    switch (err) {
    case 0:
        return SerialError::Success;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EISDIR:
    case ENOTTY:
        return SerialError::FileNotFound;
    case EBUSY:
    case EACCES:
    case EPERM:
    case EWOULDBLOCK:
        return SerialError::AccessDenied;
    case EBADF:
        return SerialError::InvalidHandle;
    case EINVAL:
        return SerialError::InvalidArg;
    case EIO:
    case EPIPE:
        return SerialError::DeviceNotConnected;
    default:
        return SerialError::GenFailure;
    }
}

std::uint32_t LineErrorFlags(const LineErrorCounters& before, const LineErrorCounters& after) {
    std::uint32_t flags = 0;
    if (after.bufOverrun != before.bufOverrun)
        flags |= CE_RXOVER;
    if (after.overrun != before.overrun)
        flags |= CE_OVERRUN;
    if (after.parity != before.parity)
        flags |= CE_RXPARITY;
    if (after.frame != before.frame)
        flags |= CE_FRAME;
    if (after.brk != before.brk)
        flags |= CE_BREAK;
    return flags;
}

CSerial::CSerial() = default;

CSerial::~CSerial() {
    if (IsOpen())
        CSerial::ClosePort();
}

std::uint32_t CSerial::OpenPort(const std::string& device, std::uint32_t, std::uint32_t,
                                bool overlapped) {
    if (IsOpen())
        return SetError(SerialError::AlreadyInitialized);
    const std::string path = SerialDevicePath(device);
    if (path.empty())
        return SetError(SerialError::FileNotFound);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A serial device node without hardware behind it fails with EIO: no such port.
        return SetError(errno == EIO ? SerialError::FileNotFound : SystemErrorCode(errno));
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) { // not a terminal: not a port
        ::close(fd);
        return SetError(SerialError::FileNotFound);
    }
    // The terminal's own exclusive mode does not hold against a privileged process, the lock
    // does; take both so that a second program never shares the line.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return SetError(SerialError::AccessDenied);
    }
    ::ioctl(fd, TIOCEXCL);
    // The system's default configuration for a port: raw bytes, receiver on, no modem
    // control, reads that return at once. The queue sizes are the driver's own.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        return SetError(SystemErrorCode(err));
    }
    ::tcflush(fd, TCIOFLUSH);
    if (overlapped) {
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0) {
            const int err = errno;
            ::close(fd);
            return SetError(SystemErrorCode(err));
        }
    }
    m_fd = fd;
    m_eventMask = EV_RXCHAR | EV_BREAK | EV_ERR;
    m_lastEvent = 0;
    m_readMode = ReadNonBlocking;
    m_queueSeen = 0;
    ReadCounters(m_countersSeen);
    m_countersTaken = m_countersSeen;
    return SetError(SerialError::Success);
}

std::uint32_t CSerial::ClosePort() {
    if (!IsOpen())
        return SetError(SerialError::Success);
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    m_eventMask = 0;
    m_lastEvent = 0;
    return SetError(SerialError::Success);
}

std::uint32_t CSerial::Configure(int baudRate, int dataBits, int parity, int stopBits) {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    speed_t speed = 0;
    if (!SpeedOf(baudRate, speed) || dataBits < 5 || dataBits > 8 || parity < NoParity ||
        parity > SpaceParity || stopBits < OneStopBit || stopBits > TwoStopBits)
        return SetError(SerialError::InvalidArg);
    termios tio{};
    if (!ReadSettings(tio))
        return GetLastError();
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[dataBits - 5];
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    if (parity == OddParity)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == EvenParity)
        tio.c_cflag |= PARENB;
    else if (parity == MarkParity)
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
    else if (parity == SpaceParity)
        tio.c_cflag |= PARENB | CMSPAR;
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

std::uint32_t CSerial::SetEventCharacter(char character, bool addToMask) {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    // A terminal cannot be looked into without reading it, so the event character is kept
    // for QueryEventCharacter but EV_RXFLAG is never reported on its own.
    m_eventChar = character;
    if (addToMask)
        return SetEventBits(m_eventMask | EV_RXFLAG);
    return SetError(SerialError::Success);
}

std::uint32_t CSerial::SetEventBits(std::uint32_t events) {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    m_eventMask = events;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
            return SetError(SystemErrorCode(errno));
    }
    return SetError(SerialError::Success);
}

std::uint32_t CSerial::WaitForEvent(SerialOverlapped* overlapped, std::uint32_t timeoutMs) {
    return Run(Op::Wait, nullptr, 0, nullptr, overlapped, timeoutMs);
}

std::uint32_t CSerial::SetHandshake(int handshake) {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    if (handshake < HandshakeOff || handshake > HandshakeSoftware)
        return SetError(SerialError::InvalidArg);
    termios tio{};
    if (!ReadSettings(tio))
        return GetLastError();
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF);
    if (handshake == HandshakeHardware)
        tio.c_cflag |= CRTSCTS;
    else if (handshake == HandshakeSoftware)
        tio.c_iflag |= IXON | IXOFF;
    return WriteSettings(tio);
}

std::uint32_t CSerial::SetReadMode(int mode) {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    if (mode != ReadNonBlocking && mode != ReadBlocking)
        return SetError(SerialError::InvalidArg);
    m_readMode = mode;
    return SetError(SerialError::Success);
}

int CSerial::QueryBaudRate() {
    termios tio{};
    if (!ReadSettings(tio))
        return -1;
    return RateOf(::cfgetospeed(&tio));
}

int CSerial::QueryDataBits() {
    termios tio{};
    if (!ReadSettings(tio))
        return -1;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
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

std::uint32_t CSerial::QueryEventBits() {
    if (!IsOpen()) {
        SetError(SerialError::InvalidHandle);
        return 0;
    }
    SetError(SerialError::Success);
    return m_eventMask;
}

char CSerial::QueryEventCharacter() {
    if (!IsOpen()) {
        SetError(SerialError::InvalidHandle);
        return 0;
    }
    SetError(SerialError::Success);
    return m_eventChar;
}

std::uint32_t CSerial::WriteText(const std::string& text, std::uint32_t* written,
                                 SerialOverlapped* overlapped, std::uint32_t timeoutMs) {
    return WriteBytes(text.data(), static_cast<std::uint32_t>(text.size()), written, overlapped,
                      timeoutMs);
}

std::uint32_t CSerial::WriteBytes(const void* data, std::uint32_t count, std::uint32_t* written,
                                  SerialOverlapped* overlapped, std::uint32_t timeoutMs) {
    return Run(Op::Write, const_cast<void*>(data), count, written, overlapped, timeoutMs);
}

std::uint32_t CSerial::ReadBytes(void* data, std::uint32_t count, std::uint32_t* read,
                                 SerialOverlapped* overlapped, std::uint32_t timeoutMs) {
    return Run(Op::Read, data, count, read, overlapped, timeoutMs);
}

std::uint32_t CSerial::Run(Op op, void* data, std::uint32_t count, std::uint32_t* done,
                           SerialOverlapped* overlapped, std::uint32_t timeoutMs) {
    if (done)
        *done = 0;
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    if ((op != Op::Wait && count > 0 && !data))
        return SetError(SerialError::InvalidArg);
    if (!IsOverlapped() && (overlapped || timeoutMs != kInfinite))
        return SetError(SerialError::InvalidFunction);
    if (op == Op::Wait)
        m_lastEvent = 0;

    std::uint32_t transferred = 0;
    std::uint32_t error = 0;
    if (overlapped) {
        const bool complete = TryOnce(op, data, count, transferred, error);
        overlapped->transferred = transferred;
        overlapped->events = m_lastEvent;
        overlapped->pending = !complete && error == 0;
        if (done)
            *done = transferred;
        return SetError(error);
    }

    const bool limited = timeoutMs != kInfinite;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TryOnce(op, data, count, transferred, error) || error != 0)
            break;
        const std::uint32_t polled = Poll(op, Remaining(limited, deadline));
        if (polled == kWoken) // only waits listen to the wake descriptor
            break;
        if (polled != 0) { // a timeout keeps what was transferred so far
            error = polled;
            break;
        }
    }
    if (done)
        *done = transferred;
    return SetError(error);
}

bool CSerial::TryOnce(Op op, void* data, std::uint32_t count, std::uint32_t& done,
                      std::uint32_t& error) {
    error = 0;
    if (op == Op::Wait) {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0) {
            error = SystemErrorCode(errno);
            return false;
        }
        std::uint32_t events = 0;
        if (waiting > 0 && waiting != m_queueSeen)
            events |= EV_RXCHAR;
        m_queueSeen = waiting;
        LineErrorCounters now;
        if (ReadCounters(now)) {
            const std::uint32_t flags = LineErrorFlags(m_countersSeen, now);
            m_countersSeen = now;
            if (flags & ~CE_BREAK)
                events |= EV_ERR;
            if (flags & CE_BREAK)
                events |= EV_BREAK;
        }
        m_lastEvent = m_lastEvent | events;
        return (events & m_eventMask) != 0;
    }
    auto* bytes = static_cast<char*>(data);
    while (done < count) {
        const ssize_t n = op == Op::Read ? ::read(m_fd, bytes + done, count - done)
                                         : ::write(m_fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            if (op == Op::Read)
                m_queueSeen = 0; // what is still waiting counts as new for the next wait
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            error = SystemErrorCode(errno);
        break;
    }
    if (op == Op::Read && m_readMode == ReadNonBlocking)
        return true;
    return done == count;
}

std::uint32_t CSerial::Poll(Op op, int timeoutMs) {
    // While received bytes lie unread and unchanged, the port is readable all the time but
    // nothing new happened: look again at a slow pace instead of waking at once.
    const bool stale = op == Op::Wait && m_queueSeen > 0;
    pollfd fds[2] = {{m_fd, 0, 0}, {m_wakeFd, POLLIN, 0}};
    if (op == Op::Write)
        fds[0].events = POLLOUT;
    else if (!stale)
        fds[0].events = POLLIN;
    const nfds_t count = (op == Op::Wait && m_wakeFd >= 0) ? 2 : 1;
    const int slice = stale ? (timeoutMs < 0 ? 50 : std::min(timeoutMs, 50)) : timeoutMs;
    const int n = ::poll(fds, count, slice);
    if (n < 0)
        return errno == EINTR ? 0 : SystemErrorCode(errno);
    if (count == 2 && (fds[1].revents & POLLIN)) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &value, sizeof value);
        return kWoken;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        // Let bytes that are still waiting be read first.
        int waiting = 0;
        if (op == Op::Read && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0)
            return 0;
        return SerialError::DeviceNotConnected;
    }
    if (n == 0 && timeoutMs >= 0 && slice == timeoutMs)
        return SerialError::Timeout;
    return 0;
}

std::uint32_t CSerial::TakeEventBits() {
    return m_lastEvent.exchange(0) & m_eventMask;
}

CSerial::PortCheck CSerial::CheckPort(const std::string& device) {
    CSerial port;
    switch (port.OpenPort(device)) {
    case SerialError::Success:
        port.ClosePort();
        return PortFree;
    case SerialError::FileNotFound:
        return PortNotFound;
    case SerialError::AccessDenied:
        return PortInUse;
    default:
        return PortCheckError;
    }
}

std::uint32_t CSerial::SendBreak() {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    if (::ioctl(m_fd, TIOCSBRK) != 0)
        return SetError(SystemErrorCode(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::ioctl(m_fd, TIOCCBRK);
    return SetError(SerialError::Success);
}

int CSerial::ModemLines() {
    int lines = 0;
    if (!IsOpen()) {
        SetError(SerialError::InvalidHandle);
        return 0;
    }
    SetError(::ioctl(m_fd, TIOCMGET, &lines) == 0 ? SerialError::Success : SystemErrorCode(errno));
    return lines;
}

bool CSerial::GetCTS() {
    return (ModemLines() & TIOCM_CTS) != 0;
}

bool CSerial::GetDSR() {
    return (ModemLines() & TIOCM_DSR) != 0;
}

bool CSerial::GetRing() {
    return (ModemLines() & TIOCM_RNG) != 0;
}

bool CSerial::GetRLSD() {
    return (ModemLines() & TIOCM_CAR) != 0;
}

std::uint32_t CSerial::TakeLineErrors() {
    LineErrorCounters now;
    if (!IsOpen() || !ReadCounters(now))
        return 0;
    const std::uint32_t flags = LineErrorFlags(m_countersTaken, now);
    m_countersTaken = now;
    return flags;
}

std::uint32_t CSerial::Purge() {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    return SetError(::tcflush(m_fd, TCIOFLUSH) == 0 ? SerialError::Success
                                                    : SystemErrorCode(errno));
}

bool CSerial::ReadSettings(termios& tio) {
    if (!IsOpen()) {
        SetError(SerialError::InvalidHandle);
        return false;
    }
    const bool read = ::tcgetattr(m_fd, &tio) == 0;
    SetError(read ? SerialError::Success : SystemErrorCode(errno));
    return read;
}

std::uint32_t CSerial::WriteSettings(const termios& tio) {
    return SetError(::tcsetattr(m_fd, TCSANOW, &tio) == 0 ? SerialError::Success
                                                          : SystemErrorCode(errno));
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
