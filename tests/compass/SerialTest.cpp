/*
 * Tests the serial port layer on pseudo-terminals and scratch directories. It covers the mapping
 * of COMn names to device paths, the listing of present devices and the turning of line error
 * counters into flags. It also covers CSerial's opening, reading, writing, configuration and event
 * waits, and CSerialEx's watcher thread. Each port test opens the slave side of a PtyPair and
 * plays the device from the master side. RecordingPort keeps what the watcher hands to OnPortEvent
 * under a mutex, because the watcher calls it on its own thread while the test reads the results.
 */
#include "compass/Serial.h"
#include "compass/SerialEx.h"
#include "compass/SerialPorts.h"

#include "CompassTestSupport.h"
#include "TestProfile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// COMn maps to /dev/ttyS(n-1) whatever the case of the letters, so COM1 is ttyS0 and COM16 is
// ttyS15, and any path passes unchanged. COM0, a missing or zero-padded number, trailing
// characters and other names give an empty path.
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
    // ttyUSB1 is created before ttyUSB0 to show that the result is sorted; ttyS0 and null are not
    // listed.
    for (const char* leaf :
         {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "null", "serial/by-id/usb-X"})
        QFile(root + "/" + leaf).open(QIODevice::WriteOnly);
    const std::string r = root.toStdString();
    // ttyACM comes first, then ttyUSB, then the by-id names; a root that does not exist yields an
    // empty list.
    const std::vector<std::string> expected = {r + "/ttyACM0", r + "/ttyUSB0", r + "/ttyUSB1",
                                               r + "/serial/by-id/usb-X"};
    EXPECT_EQ(PresentSerialDevices(r), expected);
    EXPECT_TRUE(PresentSerialDevices(r + "/missing").empty());
}

TEST(LineErrors, CounterChangesBecomeErrors) {
    const LineErrorCounters zero;
    // Each counter that grew between the two snapshots sets its flag, and the buffer overrun
    // counter becomes inputOverflow. The size of the increase does not matter: frame 3 sets
    // framing just as 1 would.
    const struct {
        LineErrorCounters after;
        LineErrors errors;
    } cases[] = {
        {{}, {}},
        {{.frame = 3}, {.framing = true}},
        {{.overrun = 1}, {.overrun = true}},
        {{.parity = 1}, {.parity = true}},
        {{.brk = 1}, {.brk = true}},
        {{.bufOverrun = 2}, {.inputOverflow = true}},
        {{.frame = 1, .brk = 1}, {.framing = true, .brk = true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineErrorsBetween(zero, c.after), c.errors);
        // Equal snapshots mean no new error, however high the counters are.
        EXPECT_EQ(LineErrorsBetween(c.after, c.after), LineErrors{}); // no change, no error
    }
}

TEST(Serial, ClosedPortAnswersNotOpen) {
    CSerial port;
    char buffer[4];
    // Preset to 7 to show that a refused read still sets the count to 0.
    std::size_t count = 7;
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count), SerialError::NotOpen);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.WriteText("x"), SerialError::NotOpen);
    EXPECT_EQ(port.WaitForEvent(), SerialError::NotOpen);
    EXPECT_EQ(port.InterruptWait(), SerialError::NotOpen);
    EXPECT_EQ(port.Configure(2400, 8, 0, 0), SerialError::NotOpen);
    EXPECT_EQ(port.SetReadMode(0), SerialError::NotOpen);
    EXPECT_EQ(port.SetHandshake(0), SerialError::NotOpen);
    EXPECT_EQ(port.SetEventMask({.received = true}), SerialError::NotOpen);
    EXPECT_EQ(port.EventMask(), PortEvents{});
    EXPECT_EQ(port.TakeLineErrors(), LineErrors{});
    // Queries answer -1 on a closed port, and closing a closed port succeeds.
    EXPECT_EQ(port.QueryBaudRate(), -1);
    EXPECT_EQ(port.QueryParity(), -1);
    EXPECT_EQ(port.ClosePort(), SerialError::None);
}

TEST(Serial, NamesThatAreNoPortAreNotFound) {
    const QString file = TestScratchDir() + "/plain.txt";
    QFile(file).open(QIODevice::WriteOnly);
    // A missing path, names that are no device, /dev/null, a plain file and a directory are all
    // refused as not found, and CheckPort agrees for each.
    const std::vector<std::string> names = {
        "/nonexistent/ttyUSB9",        "LPT1", "", "COM0", "/dev/null", file.toStdString(),
        TestScratchDir().toStdString()};
    for (const std::string& name : names) {
        CSerial port;
        EXPECT_EQ(port.OpenPort(name), SerialError::NotFound) << name;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(CSerial::CheckPort(name), CSerial::PortNotFound) << name;
    }
}

TEST(Serial, OpenIsExclusive) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    CSerial first;
    ASSERT_EQ(first.OpenPort(pty.Path()), SerialError::None);
    // The same object reports AlreadyOpen; another object on the same device gets InUse, and
    // CheckPort reports the device as in use.
    EXPECT_EQ(first.OpenPort(pty.Path()), SerialError::AlreadyOpen);
    CSerial second;
    EXPECT_EQ(second.OpenPort(pty.Path()), SerialError::InUse);
    EXPECT_EQ(CSerial::CheckPort(pty.Path()), CSerial::PortInUse);

    // The first connection still works after both refusals.
    pty.Send("abc");
    char buffer[8] = {};
    std::size_t count = 0;
    EXPECT_EQ(first.SetReadMode(CSerial::ReadBlocking), SerialError::None);
    EXPECT_EQ(first.ReadBytes(buffer, 3, &count), SerialError::None);
    EXPECT_EQ(std::string(buffer, count), "abc");
    EXPECT_EQ(first.WriteText("*S\r\n"), SerialError::None);
    // Reads on the master for up to 3 s until the whole command has come.
    EXPECT_EQ(pty.Received(3000, "*S\r\n"), "*S\r\n");

    EXPECT_EQ(first.ClosePort(), SerialError::None);
    // After the close, CheckPort finds the device free again.
    EXPECT_EQ(CSerial::CheckPort(pty.Path()), CSerial::PortFree);
}

TEST(Serial, NonBlockingReadReturnsAtOnce) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::None);
    // With nothing waiting it succeeds with no bytes, whether or not a limit is given.
    char buffer[16];
    // kWaitForever and 100 ms both return at once in non-blocking mode; the count preset to 9
    // shows that it is reset to 0.
    for (int timeoutMs : {kWaitForever, 100}) {
        std::size_t count = 9;
        EXPECT_EQ(port.ReadBytes(buffer, 4, &count, timeoutMs), SerialError::None);
        EXPECT_EQ(count, 0u);
    }
    // With bytes waiting it takes what is there and does not wait for the rest.
    pty.Send("xy");
    // The wait comes first so that both bytes are at the port before the read.
    ASSERT_EQ(port.WaitForEvent(5000), SerialError::None);
    std::size_t count = 0;
    EXPECT_EQ(port.ReadBytes(buffer, 16, &count), SerialError::None);
    EXPECT_EQ(std::string(buffer, count), "xy");
}

TEST(Serial, ConfigurationRoundTrips) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::None);
    EXPECT_EQ(port.EventMask(), (PortEvents{.received = true, .lineError = true, .brk = true}));
    // A pseudo-terminal keeps rate and stop bits but always carries 8 bits without parity.
    const struct {
        int baud, bits, parity, stop;
    } settings[] = {{2400, 8, 0, 0}, {9600, 7, 2, 2}, {19200, 8, 1, 0}, {4800, 8, 3, 2}};
    for (const auto& s : settings) {
        ASSERT_EQ(port.Configure(s.baud, s.bits, s.parity, s.stop), SerialError::None);
        EXPECT_EQ(port.QueryBaudRate(), s.baud);
        EXPECT_EQ(port.QueryStopBits(), s.stop);
    }
    for (int handshake : {1, 2, 0}) {
        EXPECT_EQ(port.SetHandshake(handshake), SerialError::None);
        EXPECT_EQ(port.QueryHandshake(), handshake);
    }
    const struct {
        int baud, bits, parity, stop;
    } invalid[] = {{12345, 8, 0, 0}, {2400, 9, 0, 0}, {2400, 8, 5, 0}, {2400, 8, 0, 3}};
    for (const auto& s : invalid)
        EXPECT_EQ(port.Configure(s.baud, s.bits, s.parity, s.stop), SerialError::InvalidArgument);
    // 4800 comes from the last valid setting; each invalid setting was refused without changing
    // the port.
    EXPECT_EQ(port.QueryBaudRate(), 4800); // unchanged by the refusals
    EXPECT_EQ(port.SetHandshake(3), SerialError::InvalidArgument);
    // Handshake 0 to 2 are accepted and 3 is refused; read mode 2 is refused.
    EXPECT_EQ(port.SetReadMode(2), SerialError::InvalidArgument);
}

TEST(Serial, WaitsAndEvents) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::None);
    // Nothing was sent, so the wait runs out after 150 ms.
    EXPECT_EQ(port.WaitForEvent(150), SerialError::TimedOut);
    char buffer[16];
    std::size_t count = 0;
    EXPECT_EQ(port.SetReadMode(CSerial::ReadBlocking), SerialError::None);
    pty.Send("ab");
    EXPECT_EQ(port.WaitForEvent(5000), SerialError::None);
    // In blocking mode with a limit, a read of 4 bytes of which only 2 came times out, but the
    // count still reports the 2 taken.
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count, 300), SerialError::TimedOut);
    EXPECT_EQ(count, 2u); // what arrived before the time ran out is kept

    const PortEvents received{.received = true};
    pty.Send("x");
    EXPECT_EQ(port.WaitForEvent(5000), SerialError::None);
    // TakeEvents returns the pending events once and clears them.
    EXPECT_EQ(port.TakeEvents(), received);
    EXPECT_EQ(port.TakeEvents(), PortEvents{});

    // Unread bytes are no new event; bytes arriving later are.
    EXPECT_EQ(port.WaitForEvent(200), SerialError::TimedOut);
    pty.Send("y");
    EXPECT_EQ(port.WaitForEvent(5000), SerialError::None);
    // Only events in the mask are taken.
    EXPECT_EQ(port.SetEventMask({.lineError = true}), SerialError::None);
    EXPECT_EQ(port.TakeEvents(), PortEvents{});
}

TEST(Serial, InterruptWakesAWaitOnAnotherThread) {
    PtyPair pty;
    CSerial port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::None);
    // A change of the mask wakes the wait too: it applies at once.
    for (const auto& wake : std::vector<std::function<SerialError()>>{
             [&] { return port.InterruptWait(); },
             [&] { return port.SetEventMask({.received = true}); }}) {
        std::atomic<bool> ended = false;
        SerialError waited = SerialError::Failed;
        std::thread waiter([&] {
            waited = port.WaitForEvent(kWaitForever);
            ended = true;
        });
        // The sleep lets the waiter block; it must still be waiting when it is woken.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(ended);
        EXPECT_EQ(wake(), SerialError::None);
        waiter.join();
        EXPECT_EQ(waited, SerialError::None);
        // The wake ends the wait with success but leaves no event to take.
        EXPECT_EQ(port.TakeEvents(), PortEvents{}); // woken, not by an event
    }
}

// Records the events that the watcher hands over and reads the bytes.
class RecordingPort : public CSerialEx {
public:
    // Closes the port while the members that OnPortEvent uses still exist.
    ~RecordingPort() override { ClosePort(); }
    // Runs on the watcher thread: reads at most 64 bytes per event and merges the events seen so
    // far.
    void OnPortEvent(PortEvents events, LineErrors) override {
        char buffer[64];
        std::size_t count = 0;
        ReadBytes(buffer, sizeof buffer, &count);
        std::lock_guard lock(m_lock);
        m_events = m_events | events;
        m_bytes.append(buffer, count);
    }
    // Also called on the watcher thread, when its wait fails.
    void OnWatcherFailed(SerialError error) override {
        std::lock_guard lock(m_lock);
        m_failure = error;
    }
    std::string Bytes() {
        std::lock_guard lock(m_lock);
        return m_bytes;
    }
    PortEvents Events() {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    SerialError Failure() {
        std::lock_guard lock(m_lock);
        return m_failure;
    }

private:
    std::mutex m_lock;
    std::string m_bytes;
    PortEvents m_events;
    SerialError m_failure = SerialError::None;
};

TEST(SerialEx, WatcherHandsOverEventsAndStops) {
    PtyPair pty;
    RecordingPort port;
    // Stopping when no watcher runs succeeds.
    EXPECT_EQ(port.StopWatcher(100), SerialError::None); // no watcher: nothing to do
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::None);
    EXPECT_FALSE(port.IsWatching());
    ASSERT_EQ(port.StartWatcher(), SerialError::None);
    EXPECT_TRUE(port.IsWatching());
    pty.Send("hello");
    EXPECT_TRUE(WaitUntil([&] { return port.Bytes() == "hello"; }));
    EXPECT_EQ(port.Events(), PortEvents{.received = true});
    EXPECT_EQ(port.StopWatcher(5000), SerialError::None);
    EXPECT_FALSE(port.IsWatching());
    // Bytes sent while the watcher is stopped are not handed over; they stay at the port and
    // arrive after the restart.
    pty.Send("more");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(port.Bytes(), "hello");
    EXPECT_EQ(port.StartWatcher(), SerialError::None);
    EXPECT_TRUE(WaitUntil([&] { return port.Bytes() == "hellomore"; }));
    EXPECT_EQ(port.Failure(), SerialError::None);
}

TEST(SerialEx, DeviceThatDisappearsEndsTheWatcher) {
    PtyPair pty;
    RecordingPort port;
    ASSERT_EQ(port.OpenPort(pty.Path()), SerialError::None);
    ASSERT_EQ(port.StartWatcher(), SerialError::None);
    pty.Send("first");
    EXPECT_TRUE(WaitUntil([&] { return port.Bytes() == "first"; }));
    pty.Close();
    // After the master side is closed a write fails as Disconnected, while a read succeeds with no
    // bytes.
    EXPECT_EQ(port.WriteText("x", nullptr, 1000), SerialError::Disconnected);
    char buffer[4];
    std::size_t count = 0;
    EXPECT_EQ(port.ReadBytes(buffer, 4, &count), SerialError::None);
    EXPECT_EQ(count, 0u);
    // The watcher ends and reports the disconnection through OnWatcherFailed.
    EXPECT_TRUE(WaitUntil([&] { return port.Failure() == SerialError::Disconnected; }));
    EXPECT_EQ(port.ClosePort(), SerialError::None);
}

} // namespace
