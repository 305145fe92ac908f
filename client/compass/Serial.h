#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct termios;

// A time limit in milliseconds that never runs out (poll's convention: any negative value).
inline constexpr int kWaitForever = -1;

// What went wrong in an operation on the port.
enum class SerialError {
    None,            // the operation succeeded
    NotFound,        // no serial port of that name: missing, no terminal, no hardware behind it
    InUse,           // another program, or another port object, has the port open
    NotOpen,         // the port is not open
    AlreadyOpen,     // this object has the port open already
    InvalidArgument, // a setting or an argument the port cannot take
    TimedOut,        // the time limit ran out
    Disconnected,    // the device went away while open (an adapter unplugged)
    Failed,          // any other failure of a system call
};

// The kind of failure an errno value of a failed system call on the port stands for.
SerialError SerialErrorOf(int err);

// What a wait on the port reports, and the set of these that a wait listens for (its mask).
struct PortEvents {
    bool received = false;  // characters arrived since the last look
    bool lineError = false; // the line reported an error other than a break
    bool brk = false;       // a break was detected

    bool Any() const { return received || lineError || brk; }
    PortEvents operator|(const PortEvents& o) const {
        return {received || o.received, lineError || o.lineError, brk || o.brk};
    }
    bool operator==(const PortEvents&) const = default;
};

// The counters of line errors that a serial driver keeps (TIOCGICOUNT).
struct LineErrorCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufOverrun = 0;
};

// The line errors that occurred between two readings of the counters.
struct LineErrors {
    bool inputOverflow = false; // the driver's input buffer overflowed
    bool overrun = false;       // the receiver overran: a character was lost
    bool parity = false;
    bool framing = false;
    bool brk = false; // a break condition

    bool Any() const { return inputOverflow || overrun || parity || framing || brk; }
    bool operator==(const LineErrors&) const = default;
};

LineErrors LineErrorsBetween(const LineErrorCounters& before, const LineErrorCounters& after);

// A serial port on a POSIX terminal device: opened exclusively (flock and TIOCEXCL), raw and
// configured through termios, read and written without blocking, with poll() waiting for the
// port up to the caller's time limit. A wait for port events can be woken from another thread
// (an eventfd beside the device). Each operation says how it went as a SerialError.
class CSerial {
public:
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    enum StopBits { OneStopBit = 0, OneAndHalfStopBits = 1, TwoStopBits = 2 };
    enum Handshake { HandshakeOff = 0, HandshakeHardware = 1, HandshakeSoftware = 2 };
    // Non-blocking: a read returns at once with the bytes waiting. Blocking: a read waits
    // until the requested count has arrived (or its time limit ran out).
    enum ReadMode { ReadNonBlocking = 0, ReadBlocking = 1 };
    enum PortCheck { PortFree = 0, PortNotFound = 1, PortInUse = 2, PortCheckError = -1 };

    CSerial();
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // `device` is a port name ("COM3") or a device path ("/dev/ttyUSB0"), see SerialDevicePath.
    // The port starts raw, with the receiver on and reads that do not block; its events mask
    // listens for everything.
    SerialError OpenPort(const std::string& device);
    virtual SerialError ClosePort();
    SerialError Configure(int baudRate, int dataBits, int parity, int stopBits);
    // Takes effect at once: a wait in progress is woken and looks again with the new mask.
    SerialError SetEventMask(PortEvents events);
    // Waits until the port reports an event of the mask, the time limit runs out (TimedOut)
    // or InterruptWait is called (None, with no events).
    SerialError WaitForEvent(int timeoutMs = kWaitForever);
    // Wakes a wait in progress on another thread, or else the next one.
    SerialError InterruptWait();
    SerialError SetHandshake(int handshake);
    SerialError SetReadMode(int mode);
    int QueryBaudRate();
    int QueryParity();
    int QueryStopBits();
    int QueryHandshake();
    // The events a wait listens for; none when the port is closed.
    PortEvents EventMask() const;
    // A time-out keeps what was transferred before it in the count.
    SerialError WriteText(const std::string& text, std::size_t* written = nullptr,
                          int timeoutMs = kWaitForever);
    SerialError WriteBytes(const void* data, std::size_t count, std::size_t* written = nullptr,
                           int timeoutMs = kWaitForever);
    SerialError ReadBytes(void* data, std::size_t count, std::size_t* read = nullptr,
                          int timeoutMs = kWaitForever);

    // The events of the last wait that are in the mask; clears them.
    PortEvents TakeEvents();
    // The line errors since the previous call; pseudo-terminals report none.
    LineErrors TakeLineErrors();
    // Opens the port exclusively and closes it again.
    static PortCheck CheckPort(const std::string& device);

    bool IsOpen() const { return m_fd >= 0; }

private:
    enum class Op { Read, Write, Wait };
    SerialError Run(Op op, void* data, std::size_t count, std::size_t* done, int timeoutMs);
    // One attempt without waiting; true when the operation is complete.
    bool TryOnce(Op op, void* data, std::size_t count, std::size_t& done, SerialError& error);
    // Blocks until the port is ready for `op`, the time limit runs out (TimedOut) or, for a
    // wait, the wake descriptor fires (`woken`).
    SerialError Poll(Op op, int timeoutMs, bool& woken);
    // The terminal's settings; false when closed or unreadable.
    bool ReadSettings(termios& tio);
    SerialError WriteSettings(const termios& tio);
    bool ReadCounters(LineErrorCounters& counters);

    int m_fd = -1;
    int m_wakeFd = -1; // eventfd that wakes a wait
    // The events seen by the waiting thread and the mask, read and written by any thread, as
    // bit sets (see Serial.cpp).
    std::atomic<unsigned> m_lastEvents{0};
    std::atomic<unsigned> m_eventMask{0};
    std::atomic<int> m_readMode{ReadNonBlocking};
    // The waiting thread's view of the line: bytes waiting at the last "received" (so that
    // only new arrivals are reported) and the error counters at the last reported event.
    std::atomic<int> m_queueSeen{0};
    LineErrorCounters m_countersSeen;
    LineErrorCounters m_countersTaken; // at the last TakeLineErrors
};
