#include "compass/Serial.h"
#include "compass/SerialEx.h"
#include "compass/SerialPorts.h"

#include "CompassTestSupport.h"
#include "TestProfile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

TEST(SerialPorts, NamesMapToDevices) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM16", "/dev/ttyS15"},
        {"com3", "/dev/ttyS2"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
        {"COM0", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"LPT1", ""},
        {"", ""},
        {"COM01", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialDevicePath(c.name), c.path) << c.name;
}

TEST(SerialPorts, ListsUsbAdaptersAndStableNames) {
    const QString root = TestScratchDir() + "/dev";
    ASSERT_TRUE(QDir().mkpath(root + "/serial/by-id"));
    for (const char* leaf :
         {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "null", "serial/by-id/usb-X"})
        QFile(root + "/" + leaf).open(QIODevice::WriteOnly);
    const std::string r = root.toStdString();
    const std::vector<std::string> expected = {r + "/ttyACM0", r + "/ttyUSB0", r + "/ttyUSB1",
                                               r + "/serial/by-id/usb-X"};
    EXPECT_EQ(PresentSerialDevices(r), expected);
    EXPECT_TRUE(PresentSerialDevices(r + "/missing").empty());
}

TEST(LineErrors, CounterChangesBecomeFlags) {
    const LineErrorCounters zero;
    const struct {
        LineErrorCounters after;
        std::uint32_t flags;
    } cases[] = {
        {{}, 0},
        {{.frame = 3}, CE_FRAME},
        {{.overrun = 1}, CE_OVERRUN},
        {{.parity = 1}, CE_RXPARITY},
        {{.brk = 1}, CE_BREAK},
        {{.bufOverrun = 2}, CE_RXOVER},
        {{.frame = 1, .brk = 1}, CE_FRAME | CE_BREAK}, // 24
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineErrorFlags(zero, c.after), c.flags);
}

TEST(Serial, ClosedPortAnswersNotOpen) {
    CSerial port;
    char buffer[4];
    std::uint32_t count = 7;
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count), SerialError::InvalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.WriteText("x"), SerialError::InvalidHandle);
    EXPECT_EQ(port.WaitForEvent(), SerialError::InvalidHandle);
    EXPECT_EQ(port.Configure(2400, 8, 0, 0), SerialError::InvalidHandle);
    EXPECT_EQ(port.SetReadMode(0), SerialError::InvalidHandle);
    EXPECT_EQ(port.SetHandshake(0), SerialError::InvalidHandle);
    EXPECT_EQ(port.SetEventBits(EV_RXCHAR), SerialError::InvalidHandle);
    EXPECT_EQ(port.QueryEventBits(), 0u);
    EXPECT_EQ(port.GetLastError(), SerialError::InvalidHandle);
    EXPECT_EQ(port.QueryBaudRate(), -1);
    EXPECT_EQ(port.QueryParity(), -1);
    EXPECT_EQ(port.ClosePort(), SerialError::Success);
}

TEST(Serial, NamesThatAreNoPortGiveTwo) {
    const QString file = TestScratchDir() + "/plain.txt";
    QFile(file).open(QIODevice::WriteOnly);
    const std::vector<std::string> names = {
        "/nonexistent/ttyUSB9",        "LPT1", "", "COM0", "/dev/null", file.toStdString(),
        TestScratchDir().toStdString()};
    for (const std::string& name : names) {
        CSerial port;
        EXPECT_EQ(port.OpenPort(name), SerialError::FileNotFound) << name;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(CSerial::CheckPort(name), CSerial::PortNotFound) << name;
    }
}

TEST(Serial, OpenIsExclusive) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    CSerial first;
    ASSERT_EQ(first.OpenPort(pty.Path()), SerialError::Success);
    EXPECT_EQ(first.OpenPort(pty.Path()), SerialError::AlreadyInitialized);
    CSerial second;
    EXPECT_EQ(second.OpenPort(pty.Path()), SerialError::AccessDenied);
    EXPECT_EQ(CSerial::CheckPort(pty.Path()), CSerial::PortInUse);

    // The first connection still works after both refusals.
    pty.Send("abc");
    char buffer[8] = {};
    std::uint32_t count = 0;
    EXPECT_EQ(first.SetReadMode(CSerial::ReadBlocking), SerialError::Success);
    EXPECT_EQ(first.ReadBytes(buffer, 3, &count), SerialError::Success);
    EXPECT_EQ(std::string(buffer, count), "abc");
    EXPECT_EQ(first.WriteText("*S\r\n"), SerialError::Success);
    EXPECT_EQ(pty.Received(3000, "*S\r\n"), "*S\r\n");

    EXPECT_EQ(first.ClosePort(), SerialError::Success);
    EXPECT_EQ(CSerial::CheckPort(pty.Path()), CSerial::PortFree);
}

TEST(Serial, SynchronousPortRefusesTimeoutsAndOverlappedUse) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::Success);
    SerialOverlapped overlapped;
    char buffer[4];
    EXPECT_EQ(port.WaitForEvent(nullptr, 100), SerialError::InvalidFunction);
    EXPECT_EQ(port.WaitForEvent(&overlapped), SerialError::InvalidFunction);
    EXPECT_EQ(port.ReadBytes(buffer, 4, nullptr, &overlapped), SerialError::InvalidFunction);
    EXPECT_EQ(port.WriteText("x", nullptr, nullptr, 100), SerialError::InvalidFunction);

    // A non-blocking read with nothing waiting succeeds with no bytes.
    std::uint32_t count = 9;
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count), SerialError::Success);
    EXPECT_EQ(count, 0u);
}

TEST(Serial, ConfigurationRoundTrips) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::Success);
    EXPECT_EQ(port.QueryEventBits(), EV_RXCHAR | EV_BREAK | EV_ERR);
    // A pseudo-terminal keeps rate and stop bits but always carries 8 bits without parity.
    const struct {
        int baud, bits, parity, stop;
    } settings[] = {{2400, 8, 0, 0}, {9600, 7, 2, 2}, {19200, 8, 1, 0}, {4800, 8, 3, 2}};
    for (const auto& s : settings) {
        ASSERT_EQ(port.Configure(s.baud, s.bits, s.parity, s.stop), SerialError::Success);
        EXPECT_EQ(port.QueryBaudRate(), s.baud);
        EXPECT_EQ(port.QueryStopBits(), s.stop);
    }
    for (int handshake : {1, 2, 0}) {
        EXPECT_EQ(port.SetHandshake(handshake), SerialError::Success);
        EXPECT_EQ(port.QueryHandshake(), handshake);
    }
    const struct {
        int baud, bits, parity, stop;
    } invalid[] = {{12345, 8, 0, 0}, {2400, 9, 0, 0}, {2400, 8, 5, 0}, {2400, 8, 0, 3}};
    for (const auto& s : invalid)
        EXPECT_EQ(port.Configure(s.baud, s.bits, s.parity, s.stop), SerialError::InvalidArg);
    EXPECT_EQ(port.QueryBaudRate(), 4800); // unchanged by the refusals
    EXPECT_EQ(port.SetHandshake(3), SerialError::InvalidArg);
    EXPECT_EQ(port.SetReadMode(2), SerialError::InvalidArg);
    EXPECT_EQ(port.SetEventCharacter('\n'), SerialError::Success);
    EXPECT_EQ(port.QueryEventCharacter(), '\n');
    EXPECT_EQ(port.QueryEventBits() & EV_RXFLAG, EV_RXFLAG);
}

TEST(Serial, OverlappedWaitsAndEventBits) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path(), 0, 0, true), SerialError::Success);
    EXPECT_EQ(port.WaitForEvent(nullptr, 150), SerialError::Timeout);
    char buffer[16];
    std::uint32_t count = 0;
    EXPECT_EQ(port.SetReadMode(CSerial::ReadBlocking), SerialError::Success);
    pty.Send("ab");
    EXPECT_EQ(port.WaitForEvent(nullptr, 5000), SerialError::Success);
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count, nullptr, 300), SerialError::Timeout);
    EXPECT_EQ(count, 2u); // what arrived before the time ran out is kept

    pty.Send("x");
    EXPECT_EQ(port.WaitForEvent(nullptr, 5000), SerialError::Success);
    EXPECT_EQ(port.TakeEventBits(), EV_RXCHAR);
    EXPECT_EQ(port.TakeEventBits(), 0u);

    // Unread bytes are no new event; bytes arriving later are.
    EXPECT_EQ(port.WaitForEvent(nullptr, 200), SerialError::Timeout);
    pty.Send("y");
    EXPECT_EQ(port.WaitForEvent(nullptr, 5000), SerialError::Success);
    // Only bits in the mask are taken.
    EXPECT_EQ(port.SetEventBits(EV_ERR), SerialError::Success);
    EXPECT_EQ(port.TakeEventBits(), 0u);

    // With a caller's structure the call returns at once.
    EXPECT_EQ(port.SetEventBits(EV_RXCHAR), SerialError::Success);
    EXPECT_EQ(port.SetReadMode(CSerial::ReadNonBlocking), SerialError::Success);
    SerialOverlapped overlapped;
    EXPECT_EQ(port.ReadBytes(buffer, 16, &count, &overlapped), SerialError::Success);
    EXPECT_FALSE(overlapped.pending);
    EXPECT_EQ(std::string(buffer, count), "xy");
}

// Records the events that the watcher hands over and reads the bytes.
class RecordingPort : public CSerialEx {
public:
    ~RecordingPort() override { ClosePort(); }
    void OnPortEvent(std::uint32_t events, std::uint32_t errors) override {
        char buffer[64];
        std::uint32_t count = 0;
        ReadBytes(buffer, sizeof buffer, &count);
        std::lock_guard lock(m_lock);
        m_events |= events;
        m_errors |= errors;
        m_bytes.append(buffer, count);
    }
    std::string Bytes() {
        std::lock_guard lock(m_lock);
        return m_bytes;
    }
    std::uint32_t Events() {
        std::lock_guard lock(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::string m_bytes;
    std::uint32_t m_events = 0;
    std::uint32_t m_errors = 0;
};

TEST(SerialEx, WatcherHandsOverEventsAndStops) {
    PtyPair pty;
    RecordingPort port;
    EXPECT_EQ(port.StopWatcher(100), SerialError::Success); // no watcher: nothing to do
    ASSERT_EQ(port.OpenPort(pty.Path(), 0, 0, true), SerialError::Success);
    EXPECT_TRUE(port.IsOverlapped());
    EXPECT_TRUE(port.IsWatching());
    pty.Send("hello");
    EXPECT_TRUE(WaitUntil([&] { return port.Bytes() == "hello"; }));
    EXPECT_EQ(port.Events(), EV_RXCHAR);
    EXPECT_EQ(port.StopWatcher(5000), SerialError::Success);
    EXPECT_FALSE(port.IsWatching());
    pty.Send("more");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(port.Bytes(), "hello");
    EXPECT_EQ(port.StartWatcher(), SerialError::Success);
    EXPECT_TRUE(WaitUntil([&] { return port.Bytes() == "hellomore"; }));
}

TEST(SerialEx, DeviceThatDisappearsEndsTheWatcher) {
    PtyPair pty;
    RecordingPort port;
    ASSERT_EQ(port.OpenPort(pty.Path(), 0, 0, true), SerialError::Success);
    pty.Send("first");
    EXPECT_TRUE(WaitUntil([&] { return port.Bytes() == "first"; }));
    pty.Close();
    EXPECT_EQ(port.WriteText("x", nullptr, nullptr, 1000), SerialError::DeviceNotConnected);
    char buffer[4];
    std::uint32_t count = 0;
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count), SerialError::Success);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.ClosePort(), SerialError::Success);
}

} // namespace
