#include "compass/SerialHMR.h"

#include "framework/Ticks.h"

#include "CompassTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

TEST(HmrLines, OnlyWholeLinesWithHeadingsFromZeroTo360Count) {
    const struct {
        std::string bytes;
        std::vector<double> headings;
    } cases[] = {
        {"\n123.4,1.0,2.0\r", {123.4}},
        {"\n0.0,1.0,2.0\r", {0.0}}, // north is a heading
        {"\n360.0,0.0,0.0\r", {360.0}},
        {"\n999.9,0.0,0.0\r", {}}, // no angle: noise, never a heading
        {"\n360.01\r\n1e200\r\n-0.5\r", {}},
        {"\nabc,1.0\r", {}},
        {"\n-12.5\r", {}},
        {"99.0\r\n45.5\r\n", {45.5}},   // text before the first line feed is ignored
        {"\n45.5\r\n77.0", {45.5}},     // so is a last line without its carriage return
        {"\n  7.25xyz\r", {}},          // a heading is a number and nothing else
        {"\n7abc\r\n 8.5 ,1\r", {8.5}}, // blanks around the number are no part of it
        {"\n+12\r\n1e2\r", {12, 100}},
        {"\n\r\n45\r", {45}},                      // an empty line, then a heading
        {"\nnan\r\ninf\r\n1e999\r", {}},           // not a heading a compass can send
        {"\n0x1A\r\n12 13\r\n,5\r", {}},           // decimal only, one number, a heading first
        {std::string("\n\0\x01\xff 12\r", 8), {}}, // binary garbage
        {"\n1.5\n2.5\r", {}}, // a line feed inside: two broken lines, no heading
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSerialHMR::ParseHeadings(c.bytes.data(), c.bytes.size()), c.headings)
            << testing::PrintToString(c.bytes);
}

TEST(HmrStatus, Texts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {2, "Invalid COM Port or Port In-Use(2)"},
        {8, "Frame Error - Check Baud Rate(8)"},
        {24, "COM Port Error - Check Baud Rate(24)"},
        {9995, "Not Initialized"},
        {9996, "No Data"},
        {9997, "Timeout on Recv Data"},
        // The numbers of the port's failures and of line errors keep their number for a
        // service call, but say in words what happened.
        {5, "Compass Error: port in use by another program (5)"},
        {1247, "Compass Error: port already open (1247)"},
        {1460, "Compass Error: timed out (1460)"},
        {1167, "Compass Error: device disconnected (1167)"},
        {4, "Compass Error: parity error (4)"},
        {16, "Compass Error: break (16)"},
        {20, "Compass Error: parity error, break (20)"},
        {1, "Compass Error: input overflow (1)"},
        // A number of no known meaning is shown as it is.
        {4242, "Compass Error: 4242"},
        {-3, "Compass Error: -3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSerialHMR::StatusText(c.code), c.text);
    CHMRSync sync;
    EXPECT_EQ(CSerialHMR(&sync).GetStatusText(), "Not Initialized");
}

// The status numbers of the port's failures and of line errors are what the status text, the
// command line and the log show: they stay as they always were.
TEST(HmrStatus, PortFailuresAndLineErrorsKeepTheirNumbers) {
    const struct {
        int err; // of the failed system call
        int status;
        const char* text;
    } failures[] = {
        {0, 0, "Success"},
        {ENOENT, 2, "Invalid COM Port or Port In-Use(2)"},
        {ENOTTY, 2, "Invalid COM Port or Port In-Use(2)"},
        {EBUSY, 5, "Compass Error: port in use by another program (5)"},
        {EWOULDBLOCK, 5, "Compass Error: port in use by another program (5)"},
        {EBADF, 6, "Compass Error: port not open (6)"},
        {EINVAL, -2147024809, "Compass Error: setting refused by the port (-2147024809)"},
        {EIO, 1167, "Compass Error: device disconnected (1167)"},
        {ENOMEM, 31, "Compass Error: port failed (31)"},
    };
    for (const auto& c : failures) {
        const int status = CSerialHMR::StatusOf(SerialErrorOf(c.err));
        EXPECT_EQ(status, c.status) << c.err;
        EXPECT_EQ(CSerialHMR::StatusText(status), c.text) << c.err;
    }
    EXPECT_EQ(CSerialHMR::StatusOf(SerialError::AlreadyOpen), 1247);
    EXPECT_EQ(CSerialHMR::StatusOf(SerialError::TimedOut), 1460);

    const struct {
        LineErrors errors;
        int status;
    } lineErrors[] = {
        {{.inputOverflow = true}, 1},
        {{.overrun = true}, 2},
        {{.parity = true}, 4},
        {{.framing = true}, CSerialHMR::kFrameError},
        {{.framing = true, .brk = true}, CSerialHMR::kFrameAndBreak},
        {{.brk = true}, 16},
        {{.overrun = true, .parity = true}, 6},
    };
    for (const auto& c : lineErrors)
        EXPECT_EQ(CSerialHMR::StatusOf(c.errors), c.status) << c.status;
}

TEST(HmrConnect, FailuresBecomeTheStatus) {
    PtyPair pty;
    CSerial holder; // another program has the port
    ASSERT_EQ(holder.OpenPort(pty.Path()), SerialError::None);
    const struct {
        std::string port;
        int status;
        const char* text;
    } cases[] = {
        {"/nonexistent/ttyUSB7", 2, "Invalid COM Port or Port In-Use(2)"},
        {pty.Path(), 5, "Compass Error: port in use by another program (5)"},
    };
    for (const auto& c : cases) {
        CHMRSync sync;
        CSerialHMR hmr(&sync);
        const Result connected = hmr.Connect(c.port);
        EXPECT_FALSE(connected.ok);
        EXPECT_EQ(connected.message, c.text);
        EXPECT_EQ(hmr.GetStatusCode(), c.status);
        EXPECT_EQ(hmr.GetStatusText(), c.text);
        EXPECT_FALSE(hmr.IsOpen());
        hmr.Shutdown();
    }
}

// The protocol on a pseudo-terminal, with the event handler called by the test itself.
class HmrOnPty : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        ASSERT_EQ(hmr.OpenPort(pty.Path()), SerialError::None);
        ASSERT_EQ(hmr.SetReadMode(CSerial::ReadNonBlocking), SerialError::None);
    }
    double Heading() { return sync.GetReading().heading; }
    // Sends as the module and waits until the bytes are at the port.
    void Arrive(const std::string& bytes) {
        pty.Send(bytes);
        ASSERT_EQ(hmr.WaitForEvent(5000), SerialError::None);
    }

    PtyPair pty;
    CHMRSync sync;
    CSerialHMR hmr{&sync};
    const PortEvents received{.received = true};
};

TEST_F(HmrOnPty, StoresTheHeadingWithItsArrivalTime) {
    // North is a heading like any other: it must not read as "no heading".
    for (const auto& [line, heading] :
         {std::pair{"\n123.4,1.0,2.0\r\n", 123.4}, std::pair{"\n0.0,1.0,2.0\r\n", 0.0}}) {
        sync.SetReading(-1.0, 0);
        hmr.SetStatus(CSerialHMR::kNoData);
        Arrive(line);
        const std::uint32_t before = TickCount();
        hmr.OnPortEvent(received, {});
        const CHMRSync::Reading reading = sync.GetReading();
        EXPECT_DOUBLE_EQ(reading.heading, heading);
        EXPECT_NE(reading.arrival, 0u);
        EXPECT_LE(reading.arrival - before, 5000u);
        EXPECT_EQ(hmr.GetStatusCode(), 0);
        EXPECT_EQ(sync.GetStatus(), 0);
    }
}

TEST_F(HmrOnPty, ReadsInHundredByteChunksAndDropsALineSplitBetweenThem) {
    // A read takes at most 100 bytes and reads again after a full one; a line counts only when
    // its line feed and its carriage return came in the same read.
    const struct {
        std::size_t filler;
        bool read;
    } cases[] = {
        {0, true},   // the line alone
        {94, true},  // "\n55.5\r" ends the first read; only the closing line feed follows
        {95, false}, // the carriage return falls into the second read
        {100, true}, // the first read is all filler, the second takes the line
        {193, true}, // two full reads, the line closing the second exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filler);
        sync.SetReading(-1.0, 0);
        Arrive(std::string(c.filler, 'x') + "\n55.5\r\n");
        hmr.OnPortEvent(received, {});
        EXPECT_EQ(Heading(), c.read ? 55.5 : -1.0);
        EXPECT_EQ(sync.GetReading().arrival != 0, c.read);
    }
}

TEST_F(HmrOnPty, LineErrorsSetTheStatusUntilTheNextHeading) {
    const struct {
        LineErrors errors;
        int status;
        const char* text;
    } cases[] = {
        {{.framing = true}, 8, "Frame Error - Check Baud Rate(8)"},
        {{.framing = true, .brk = true}, 24, "COM Port Error - Check Baud Rate(24)"},
        {{.parity = true}, 4, "Compass Error: parity error (4)"},
    };
    for (const auto& c : cases) {
        Arrive("\n10.0\r\n");
        // The line is not read on an error.
        hmr.OnPortEvent({.received = true, .lineError = true}, c.errors);
        EXPECT_EQ(hmr.GetStatusCode(), c.status);
        EXPECT_EQ(sync.GetStatus(), c.status);
        EXPECT_EQ(hmr.GetStatusText(), c.text);
        hmr.OnPortEvent(received, {});
        EXPECT_EQ(hmr.GetStatusCode(), 0);
        EXPECT_EQ(hmr.GetStatusText(), "Success");
        EXPECT_DOUBLE_EQ(Heading(), 10.0);
    }
}

TEST_F(HmrOnPty, OtherEventsReadNothing) {
    Arrive("\n10.0\r\n");
    hmr.OnPortEvent({.brk = true}, {});
    EXPECT_EQ(sync.GetReading().arrival, 0u);
}

// Connected through the watcher, with the module simulated by the test.
TEST(HmrStream, NoiseNeitherBlocksNorBreaksTheStream) {
    PtyPair pty;
    CHMRSync sync;
    CSerialHMR hmr(&sync);
    ASSERT_TRUE(hmr.Connect(pty.Path()).ok);
    EXPECT_EQ(hmr.QueryBaudRate(), 2400);
    EXPECT_EQ(hmr.EventMask(), (PortEvents{.received = true, .lineError = true}));
    // Binary noise, text without a carriage return, a line of thousands of characters,
    // negative and non-numeric headings; then one good line.
    std::string garbage;
    for (int i = 0; i < 256; ++i)
        garbage += static_cast<char>(i);
    garbage += std::string(300, '7') + "\n-45.0\r\n\nNORTH\r\n\n" + std::string(2000, '9') + "\r";
    pty.Send(garbage + "\n88.8,0.0,0.0\r\n");
    EXPECT_TRUE(WaitUntil([&] { return sync.GetReading().heading == 88.8; }, 20000));
    EXPECT_EQ(hmr.GetStatusCode(), 0);

    // A stop in the middle of an endless flood does not wait for the flood to end.
    std::atomic<bool> flooding = true;
    std::thread noise([&] {
        while (flooding)
            pty.Send(std::string(1000, 'x'));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hmr.Shutdown();
    EXPECT_FALSE(hmr.IsOpen());
    flooding = false;
    noise.join();
}

TEST(HmrStream, UnpluggedDeviceTimesOut) {
    PtyPair pty;
    CHMRSync sync;
    CSerialHMR hmr(&sync);
    ASSERT_TRUE(hmr.Connect(pty.Path()).ok);
    EXPECT_TRUE(WaitUntil([&] {
        pty.Send("\n200.0\r\n");
        return hmr.GetStatusCode() == 0;
    }));
    pty.Close();
    EXPECT_TRUE(WaitUntil([&] { return hmr.GetStatusCode() == CSerialHMR::kTimeout; }));
    EXPECT_EQ(hmr.GetStatusText(), "Timeout on Recv Data");
    hmr.Shutdown();
}

TEST(HmrStream, SimulatedModuleStreamsAndFallsSilent) {
    SimProcess sim({"--heading", "123.4", "--rate", "5"});
    ASSERT_FALSE(sim.Path().isEmpty());
    CHMRSync sync;
    CSerialHMR hmr(&sync);
    ASSERT_TRUE(hmr.Connect(sim.Path().toStdString()).ok);
    EXPECT_EQ(hmr.GetStatusCode(), CSerialHMR::kNoData);
    EXPECT_TRUE(
        WaitUntil([&] { return hmr.GetStatusCode() == 0 && sync.GetReading().heading == 123.4; }));
    // The start of the stream switched the module's output on.
    EXPECT_TRUE(WaitUntil([&] { return sim.Commands().contains("received *U"); }));
    sim.FallSilent();
    EXPECT_TRUE(WaitUntil([&] { return hmr.GetStatusCode() == CSerialHMR::kTimeout; }, 15000));
    // The stop switched it over once more.
    const int switches = sim.Commands().count("received *S");
    hmr.Shutdown();
    EXPECT_TRUE(WaitUntil([&] { return sim.Commands().count("received *S") == switches + 1; }));
}

} // namespace
