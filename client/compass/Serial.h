#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct termios;

// Event bits of a wait on the port.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001; // a character was received
inline constexpr std::uint32_t EV_RXFLAG = 0x0002; // the event character was received
inline constexpr std::uint32_t EV_BREAK = 0x0040;  // a break was detected
inline constexpr std::uint32_t EV_ERR = 0x0080;    // a line error occurred

// Line-error flags.
inline constexpr std::uint32_t CE_RXOVER = 1;   // input buffer overflow
inline constexpr std::uint32_t CE_OVERRUN = 2;  // character buffer overrun
inline constexpr std::uint32_t CE_RXPARITY = 4; // parity error
inline constexpr std::uint32_t CE_FRAME = 8;    // framing error
inline constexpr std::uint32_t CE_BREAK = 16;   // break condition

// Error codes of the port layer. Codes of the system that have no entry here are passed on
// as they are mapped by SystemErrorCode().
namespace SerialError {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t InvalidFunction = 1; // overlapped use of a synchronous port
inline constexpr std::uint32_t FileNotFound = 2;    // the named port does not exist
inline constexpr std::uint32_t AccessDenied = 5;    // the port is in use by someone else
inline constexpr std::uint32_t InvalidHandle = 6;   // the port is not open
inline constexpr std::uint32_t GenFailure = 31;
inline constexpr std::uint32_t DeviceNotConnected = 1167; // the device went away while open
inline constexpr std::uint32_t AlreadyInitialized = 1247; // this object has the port open already
inline constexpr std::uint32_t Timeout = 1460;
inline constexpr std::uint32_t InvalidArg = 0x80070057;
} // namespace SerialError

// Maps an errno value of a failed system call onto the port layer's codes.
std::uint32_t SystemErrorCode(int err);

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF; // timeout without limit

// The state of an operation started on an overlapped port with a caller's structure: the
// call returns at once; `pending` tells that nothing could be done yet and the caller should
// wait for the port (WaitForEvent) and try again.
struct SerialOverlapped {
    bool pending = false;
    std::uint32_t transferred = 0;
    std::uint32_t events = 0;
};

// The counters of line errors that a serial driver keeps (TIOCGICOUNT).
struct LineErrorCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufOverrun = 0;
};

// The line-error flags (CE_...) for what the counters show between two readings.
std::uint32_t LineErrorFlags(const LineErrorCounters& before, const LineErrorCounters& after);

// A serial port on a POSIX terminal device: opened exclusively, configured through termios,
// read and written without blocking the caller beyond the timeout it gives. The port reports
// the result of each operation as an error code (SerialError), also kept as the last error.
class CSerial {
public:
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    enum StopBits { OneStopBit = 0, OneAndHalfStopBits = 1, TwoStopBits = 2 };
    enum Handshake { HandshakeOff = 0, HandshakeHardware = 1, HandshakeSoftware = 2 };
    enum ReadMode { ReadNonBlocking = 0, ReadBlocking = 1 };
    enum PortCheck { PortFree = 0, PortNotFound = 1, PortInUse = 2, PortCheckError = -1 };

    CSerial();
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // `device` is a port name ("COM3") or a device path ("/dev/ttyUSB0"), see SerialDevicePath.
    virtual std::uint32_t OpenPort(const std::string& device, std::uint32_t inQueue = 0,
                                   std::uint32_t outQueue = 0, bool overlapped = false);
    virtual std::uint32_t ClosePort();
    virtual std::uint32_t Configure(int baudRate, int dataBits, int parity, int stopBits);
    virtual std::uint32_t SetEventCharacter(char character, bool addToMask = true);
    // Re-applying the mask also completes a wait in progress (with no event bits).
    virtual std::uint32_t SetEventBits(std::uint32_t events);
    virtual std::uint32_t WaitForEvent(SerialOverlapped* overlapped = nullptr,
                                       std::uint32_t timeoutMs = kInfinite);
    virtual std::uint32_t SetHandshake(int handshake);
    virtual std::uint32_t SetReadMode(int mode);
    virtual int QueryBaudRate();
    virtual int QueryDataBits();
    virtual int QueryParity();
    virtual int QueryStopBits();
    virtual int QueryHandshake();
    virtual std::uint32_t QueryEventBits();
    virtual char QueryEventCharacter();
    virtual std::uint32_t WriteText(const std::string& text, std::uint32_t* written = nullptr,
                                    SerialOverlapped* overlapped = nullptr,
                                    std::uint32_t timeoutMs = kInfinite);
    virtual std::uint32_t WriteBytes(const void* data, std::uint32_t count,
                                     std::uint32_t* written = nullptr,
                                     SerialOverlapped* overlapped = nullptr,
                                     std::uint32_t timeoutMs = kInfinite);
    virtual std::uint32_t ReadBytes(void* data, std::uint32_t count, std::uint32_t* read = nullptr,
                                    SerialOverlapped* overlapped = nullptr,
                                    std::uint32_t timeoutMs = kInfinite);

    // The event bits of the last wait that are in the mask; clears them.
    std::uint32_t TakeEventBits();
    // Opens the port exclusively and closes it again.
    static PortCheck CheckPort(const std::string& device);
    std::uint32_t SendBreak();
    bool GetCTS();
    bool GetDSR();
    bool GetRing();
    bool GetRLSD();
    // The line errors since the previous call (CE_... flags); pseudo-terminals report none.
    std::uint32_t TakeLineErrors();
    std::uint32_t Purge();

    bool IsOpen() const { return m_fd >= 0; }
    bool IsOverlapped() const { return m_wakeFd >= 0; }
    std::uint32_t GetLastError() const { return m_lastError; }

protected:
    std::uint32_t SetError(std::uint32_t code) { return m_lastError = code; }

private:
    enum class Op { Read, Write, Wait };
    std::uint32_t Run(Op op, void* data, std::uint32_t count, std::uint32_t* done,
                      SerialOverlapped* overlapped, std::uint32_t timeoutMs);
    // One attempt without waiting; returns true when the operation is complete.
    bool TryOnce(Op op, void* data, std::uint32_t count, std::uint32_t& done, std::uint32_t& error);
    // Blocks until the port is ready for `op` or the wake descriptor fires; timeout -1 waits
    // without limit. Returns 0, Timeout, or an error code.
    std::uint32_t Poll(Op op, int timeoutMs);
    int ModemLines();
    // The terminal's settings; false (error stored) when closed or unreadable.
    bool ReadSettings(termios& tio);
    std::uint32_t WriteSettings(const termios& tio);
    bool ReadCounters(LineErrorCounters& counters);

    // Written by every operation and read by any thread.
    std::atomic<std::uint32_t> m_lastError{0};
    int m_fd = -1;
    std::atomic<std::uint32_t> m_lastEvent{0};
    std::atomic<std::uint32_t> m_eventMask{0};
    int m_wakeFd = -1; // eventfd that completes waits; present in overlapped mode only

    std::atomic<int> m_readMode{ReadNonBlocking};
    char m_eventChar = 0;
    // The waiting thread's view of the line: bytes waiting at the last EV_RXCHAR (so that only
    // new arrivals are reported) and the error counters at the last reported event.
    std::atomic<int> m_queueSeen{0};
    LineErrorCounters m_countersSeen;
    LineErrorCounters m_countersTaken; // at the last TakeLineErrors
};
