/*
 * Drives CCompass through its settings, model, configuration and diagnosis paths, using Profile
 * entries for stored settings, a pseudo-terminal pair in place of the serial port, and scripted
 * prompts that answer and record the dialogs Diagnose shows. Tests that need a live port open a
 * PtyPair, point SetSettings at its path and Start. They then force a protocol status with
 * Protocol()->SetStatus to pick the branch under test. The baud-rate search ends from the event
 * loop after Diagnose has returned, so those tests spin ProcessUntil until the completion callback
 * sets a flag. They then check the bytes the module side received through PtyPair::Received.
 */
#include "compass/Compass.h"
#include "compass/CompassUi.h"
#include "compass/SerialPorts.h"

#include "framework/Profile.h"
#include "framework/Ticks.h"

#include "CompassTestSupport.h"
#include "ProcessUntil.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Profile section the compass reads and writes; tests write entries here before building a
// CCompass so that its constructor sees them.
const QString kSection = QStringLiteral("Compass");

// A compass built without stored entries is automatic (mode 1), has a manual azimuth of 0 and is
// not started.
TEST(CompassSettings, DefaultsWithoutProfileEntries) {
    CCompass compass;
    EXPECT_TRUE(compass.IsAutomatic());
    EXPECT_EQ(compass.GetMode(), 1);
    // The first serial device of the machine, "COM1" on one without any.
    EXPECT_EQ(compass.GetPortName(), QString::fromStdString(DefaultSerialPort()));
    EXPECT_EQ(compass.GetManualAzimuth(), 0.0);
    EXPECT_FALSE(compass.IsStarted());
    EXPECT_EQ(compass.GetStatusText(), "Compass Not Started");
}

// Any nonzero Automatic value, such as 7, reads as mode 1. A stored azimuth that does not parse or
// lies outside 0 to 360 ("abc", "500", "-3", "nan", empty) falls back to 0.0, while 360 itself is
// kept.
TEST(CompassSettings, StoredValuesAndStrangeOnes) {
    const struct {
        int automatic;
        const char* azimuth;
        int mode;
        double manual;
    } cases[] = {
        {0, "45.50", 0, 45.5}, {1, "360.00", 1, 360.0}, {7, "12", 1, 12.0}, {0, "abc", 0, 0.0},
        {0, "500", 0, 0.0},    {0, "-3", 0, 0.0},       {0, "nan", 0, 0.0}, {0, "", 0, 0.0},
    };
    for (const auto& c : cases) {
        Profile::WriteInt(kSection, "Automatic", c.automatic);
        Profile::WriteString(kSection, "ManualAzimuth", c.azimuth);
        Profile::WriteString(kSection, "ComPort", "/dev/ttyUSB3");
        // A new compass for each case, since the profile is read when the compass is built.
        CCompass compass;
        EXPECT_EQ(compass.GetMode(), c.mode) << c.azimuth;
        EXPECT_EQ(compass.GetManualAzimuth(), c.manual) << c.azimuth;
        EXPECT_EQ(compass.GetPortName(), "/dev/ttyUSB3");
    }
}

// In manual mode Start succeeds without opening the port, and the azimuth is the manual value with
// status 0.
TEST(CompassModel, ManualModeNeedsNoPort) {
    CCompass compass;
    compass.SetSettings(0, "/nonexistent/port", 45.0);
    EXPECT_TRUE(compass.Start().ok);
    EXPECT_TRUE(compass.IsStarted());
    EXPECT_EQ(compass.GetAzimuth(), 45.0);
    EXPECT_EQ(compass.GetStatusCode(), 0);
    EXPECT_EQ(compass.GetStatusText(), "Success");
    EXPECT_TRUE(compass.Start("COM5").ok); // already started: nothing changes
    EXPECT_EQ(compass.GetPortName(), "/nonexistent/port");
    compass.Stop();
    EXPECT_FALSE(compass.IsStarted());
}

// An automatic compass that was never started has no protocol, so the azimuth is the -1 sentinel
// and the status is 9000.
TEST(CompassModel, AutomaticWithoutProtocol) {
    CCompass compass;
    EXPECT_EQ(compass.GetAzimuth(), -1.0);
    EXPECT_EQ(compass.GetStatusCode(), 9000);
    EXPECT_EQ(compass.GetStatusText(), "HMR = NULL");
}

// A Start on a missing port fails with status 2. The compass still keeps the port name it tried
// and a mailbox, so the failure stays readable afterwards.
TEST(CompassModel, FailedStartKeepsItsStatus) {
    CCompass compass;
    compass.SetSettings(1, "COM1", 0.0);
    const Result started = compass.Start("/nonexistent/ttyUSB0");
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.message, "Invalid COM Port or Port In-Use(2)");
    EXPECT_FALSE(compass.IsStarted());
    EXPECT_EQ(compass.GetPortName(), "/nonexistent/ttyUSB0");
    EXPECT_EQ(compass.GetStatusCode(), 2);
    EXPECT_EQ(compass.GetStatusText(), "Invalid COM Port or Port In-Use(2)");
    EXPECT_EQ(compass.GetAzimuth(), -1.0);
    ASSERT_NE(compass.Mailbox(), nullptr);

    // A second try on a port that exists, without a Stop in between.
    PtyPair pty;
    EXPECT_TRUE(compass.Start(QString::fromStdString(pty.Path())).ok);
    EXPECT_TRUE(compass.IsStarted());
    // Started on a pseudo-terminal nobody writes to, the status becomes 9996 "No Data" and
    // replaces the earlier port error.
    EXPECT_EQ(compass.GetStatusCode(), 9996);
    EXPECT_EQ(compass.GetStatusText(), "No Data");
}

// A reading counts while its tick stamp is less than two seconds old. Ages 0 and 1500 give 77.5,
// while ages 2500 and 60000 give -1.
TEST(CompassModel, HeadingsAreFreshForTwoSeconds) {
    PtyPair pty;
    CCompass compass;
    compass.SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
    ASSERT_TRUE(compass.Start().ok);
    CHMRSync* mailbox = compass.Mailbox();
    ASSERT_NE(mailbox, nullptr);
    const struct {
        std::uint32_t age;
        double expected;
    } cases[] = {{0, 77.5}, {1500, 77.5}, {2500, -1.0}, {60000, -1.0}};
    for (const auto& c : cases) {
        // Stamps the reading `age` ticks in the past; for example, an age of 2500 makes it 2.5 s
        // old, past the two-second limit.
        mailbox->SetReading(77.5, TickCount() - c.age);
        EXPECT_EQ(compass.GetAzimuth(), c.expected) << c.age;
    }
    mailbox->SetReading(0.0, 0); // cleared: no heading at all
    EXPECT_EQ(compass.GetAzimuth(), -1.0);
    // Stop drops the mailbox, and the azimuth falls back to -1 without it.
    compass.Stop();
    EXPECT_EQ(compass.Mailbox(), nullptr);
    EXPECT_EQ(compass.GetAzimuth(), -1.0);
}

// ShowConfiguration returns 1 when the installed ICompassUi hands back settings, and it then
// writes them to the profile and applies them. With no UI or an empty answer it returns 0 and
// writes nothing.
TEST(CompassModel, ShowConfigurationStoresTheChoice) {
    CCompass compass;
    EXPECT_EQ(compass.ShowConfiguration(), 0); // no dialog installed (command-line use)
    struct Answering final : ICompassUi {
        std::optional<CCompass::Settings> answer;
        std::optional<CCompass::Settings> EditSettings(CCompass&) override { return answer; }
    } ui;
    std::optional<CCompass::Settings>& answer = ui.answer;
    // SetCompassUi returns the UI it replaces, which is put back at the end so later tests find
    // the same state.
    ICompassUi* const previousUi = SetCompassUi(&ui);
    EXPECT_EQ(compass.ShowConfiguration(), 0);
    EXPECT_EQ(Profile::GetString(kSection, "ManualAzimuth", "none"), "none");

    answer = CCompass::Settings{0, "COM4", 5.0};
    EXPECT_EQ(compass.ShowConfiguration(), 1);
    EXPECT_EQ(Profile::GetInt(kSection, "Automatic", -1), 0);
    EXPECT_EQ(Profile::GetString(kSection, "ComPort"), "COM4");
    // The azimuth is stored with two decimals: 5.0 becomes "5.00".
    EXPECT_EQ(Profile::GetString(kSection, "ManualAzimuth"), "5.00");
    EXPECT_TRUE(compass.IsManual());
    EXPECT_EQ(compass.GetPortName(), "COM4");
    // Written in the C locale whatever the user's locale.
    const QLocale previous;
    // A German default locale would write a decimal comma; 123.456 must still be stored as
    // "123.46".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    answer = CCompass::Settings{1, "/dev/ttyUSB0", 123.456};
    EXPECT_EQ(compass.ShowConfiguration(), 1);
    QLocale::setDefault(previous);
    EXPECT_EQ(Profile::GetString(kSection, "ManualAzimuth"), "123.46");
    // A fresh compass reads the port back from the profile, showing the choice was stored and not
    // only applied to this object.
    EXPECT_EQ(CCompass().GetPortName(), "/dev/ttyUSB0");
    // Taken away again, the dialog is cancelled at once: nothing changes.
    EXPECT_EQ(SetCompassUi(previousUi), &ui);
    EXPECT_EQ(compass.ShowConfiguration(), 0);
    EXPECT_TRUE(compass.IsAutomatic());
    EXPECT_EQ(Profile::GetString(kSection, "ManualAzimuth"), "123.46");
}

// Diagnose picks its message by mode and status, and the scripted prompts accept every OK box
// while recording its text. Statuses -1 and -2 stand for the two cases without a started protocol.
// Status 1247 shows a status that produces no message at all.
TEST(CompassDiagnose, MessagesByStatus) {
    const QString portAdvice =
        "Invalid COM Port or Port In-Use(2)\nVerify that the correct USB Serial COM Port is "
        "being used\nand that the Quatech Serial to USB drivers are installed and working "
        "properly";
    const struct {
        int status; // -1: manual mode, -2: automatic without protocol
        QString message;
    } cases[] = {
        {-1, "No Error"},
        {-2, "Internal Error - Invalid Application State\nContact Manufacturer"},
        {0, "No Error"},
        {2, portAdvice},
        {9996, "No Data\nThe application is not receiving data from the compass\nRecycle Power "
               "to the Compass then Click OK"},
        {1247, ""},
    };
    TestPrompts().AcceptAllOkMessages();
    for (const auto& c : cases) {
        PtyPair pty;
        CCompass compass;
        compass.SetSettings(c.status == -1 ? 0 : 1, QString::fromStdString(pty.Path()), 0.0);
        // Only these cases start the compass, so that a protocol exists to take the forced status.
        if (c.status >= 0) {
            compass.Start();
            compass.Protocol()->SetStatus(c.status);
        }
        // Drops whatever Start recorded so that only the prompts of Diagnose are compared.
        TestPrompts().Clear();
        compass.Diagnose();
        EXPECT_EQ(TestPrompts().Messages(),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.status;
    }
}

// Statuses 8, 24 and 9997 each append a yes/no baud-rate question to the current status text.
// Answering No ends the diagnosis after that single prompt.
TEST(CompassDiagnose, BaudRateQuestion) {
    const QString question = "\nPossible Baud Rate Misconfiguration\nClick YES to attempt Baud "
                             "Rate adjustment\nClick NO to Exit Diagnostics";
    for (int status : {8, 24, 9997}) {
        PtyPair pty;
        CCompass compass;
        compass.SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
        ASSERT_TRUE(compass.Start().ok);
        compass.Protocol()->SetStatus(status);
        const QString text = compass.GetStatusText();
        TestPrompts().Answer(PromptAnswer::No);
        compass.Diagnose();
        ASSERT_EQ(TestPrompts().Messages(), QStringList{text + question});
        EXPECT_EQ(TestPrompts().Shown().back().buttons, PromptButtons::YesNo);
        TestPrompts().Clear();
    }
}

// With status 8 and a noisy line, every rate tried keeps the framing error. The search therefore
// ends with a warning naming all three rates and leaves the protocol at 4800.
TEST(CompassDiagnose, SearchGivesUpWhenEveryRateHasFramingErrors) {
    PtyPair pty;
    CCompass compass;
    compass.SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
    ASSERT_TRUE(compass.Start().ok);
    // Waits for the bytes Start sent. Received keeps everything read so far, so the final call
    // returning this same text shows the search added nothing.
    pty.Received(5000, "*U\r\n*S\r\n"); // the start of the stream, which finds no data
    // Characters keep coming (so the line is not silent) but no heading is among them: the
    // framing error stays the status at every rate.
    std::atomic<bool> noisy = true;
    // Sends a byte every 100 ms until the search ends; it is joined before pty goes out of scope.
    std::thread noise([&] {
        while (noisy) {
            pty.Send("~");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    compass.Protocol()->SetStatus(8);
    TestPrompts().Answer(PromptAnswer::Yes);
    TestPrompts().AcceptAllOkMessages();
    bool done = false;
    // The callback runs when the search is over, and ProcessUntil keeps the event loop turning
    // until then.
    compass.Diagnose([&] { done = true; });
    EXPECT_TRUE(ProcessUntil([&] { return done; }));
    noisy = false;
    noise.join();
    // The failure is said as such, never as a completed adjustment.
    EXPECT_EQ(TestPrompts().Messages().back(),
              "Baud Rate adjustment failed\nThe compass gave framing errors at 19200, 9600 and "
              "4800 baud; nothing was sent to it\nCheck the cable and the Serial Port, Recycle "
              "Power to Compass and Diagnose again\n");
    EXPECT_EQ(TestPrompts().Shown().back().icon, PromptIcon::Warning);
    EXPECT_EQ(compass.Protocol()->QueryBaudRate(), 4800); // the last rate tried
    EXPECT_EQ(pty.Received(300), "*U\r\n*S\r\n");         // and nothing sent to the module
}

// Status 9997 marks the module as silent, so the first rate tried, 19200, is answered and the
// module gets the command to switch to 2400.
TEST(CompassDiagnose, SearchReprogramsASilentModule) {
    PtyPair pty;
    CCompass compass;
    compass.SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
    ASSERT_TRUE(compass.Start().ok);
    pty.Received(5000, "*U\r\n*S\r\n");
    compass.Protocol()->SetStatus(9997);
    TestPrompts().Answer(PromptAnswer::Yes);
    TestPrompts().AcceptAllOkMessages();
    // The search does not run a loop of its own inside Diagnose: a handler posted before it
    // runs afterwards, from the caller's loop, as does the end of the diagnosis.
    bool diagnosing = true;
    bool handlerRan = false;
    bool handlerRanInside = false;
    // Queued before Diagnose: had Diagnose run a nested loop, this handler would have run while
    // `diagnosing` was still true.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            handlerRan = true;
            handlerRanInside = diagnosing;
        },
        Qt::QueuedConnection);
    bool done = false;
    compass.Diagnose([&] { done = true; });
    // Cleared right after Diagnose returns, so handlerRanInside can only be true if the handler
    // ran inside Diagnose.
    diagnosing = false;
    EXPECT_FALSE(handlerRan);
    EXPECT_FALSE(done);
    EXPECT_TRUE(compass.IsDiagnosing());
    EXPECT_EQ(TestPrompts().Messages().size(), 1); // the question only, so far
    ASSERT_TRUE(ProcessUntil([&] { return done; }));
    EXPECT_TRUE(handlerRan);
    EXPECT_FALSE(handlerRanInside);
    EXPECT_FALSE(compass.IsDiagnosing());
    ASSERT_EQ(TestPrompts().Messages().size(), 2);
    // The rate the module answered at is named: the first one tried, as it was silent.
    EXPECT_EQ(TestPrompts().Messages().back(),
              "Baud Rate adjustment complete\nThe compass answered at 19200 baud and was set to "
              "2400 baud\nRecycle Power to Compass then Click OK\n");
    // Waits for the trailing "*U\r\n*R\r\n", then compares the whole stream: the start bytes, the
    // rate command followed by *R, then *U and *R again.
    EXPECT_EQ(pty.Received(1000, "*U\r\n*R\r\n"), "*U\r\n*S\r\n#BAU=2400\r\n*R\r\n*U\r\n*R\r\n");
    EXPECT_EQ(compass.Protocol()->QueryBaudRate(), 2400);
}

TEST(CompassDiagnose, StopOrDestructionDuringTheSearch) {
    const QString interrupted = "Baud Rate adjustment interrupted\nThe compass was stopped "
                                "before the adjustment ended: its rate may be unchanged\n";
    // Runs once stopping the compass during the search and once destroying it.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        PtyPair pty;
        auto compass = std::make_unique<CCompass>();
        compass->SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
        ASSERT_TRUE(compass->Start().ok);
        compass->Protocol()->SetStatus(9997);
        TestPrompts().Clear();
        TestPrompts().Answer(PromptAnswer::Yes);
        TestPrompts().AcceptAllOkMessages();
        bool done = false;
        compass->Diagnose([&] { done = true; });
        // A click meanwhile shows nothing and is over at once.
        bool secondDone = false;
        compass->Diagnose([&] { secondDone = true; });
        EXPECT_TRUE(secondDone);
        EXPECT_EQ(TestPrompts().Messages().size(), 1);
        if (destroy) {
            // The end of the search is dropped with the compass: nothing is shown, no call
            // reaches the destroyed object.
            compass.reset();
            // Two passes of the event loop give a queued end of the search the chance to run;
            // `done` staying false shows it was dropped.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_FALSE(done);
            EXPECT_EQ(TestPrompts().Messages().size(), 1);
        } else {
            // The user asked for the adjustment: its end is still reported after a stop, as
            // the interruption it was.
            compass->Stop();
            EXPECT_TRUE(ProcessUntil([&] { return done; }));
            EXPECT_EQ(TestPrompts().Messages().back(), interrupted);
            EXPECT_FALSE(compass->IsDiagnosing());
        }
    }
}

} // namespace
