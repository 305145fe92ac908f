/*
 * Tests the compass rose widget and the compass configuration dialog against a CCompass model. The
 * rose tests check the geometry from CCompassWnd::Layout, how SetAzimuth maps its input and the
 * rendered pixels. The dialog tests configure a compass with SetSettings, start it and build a
 * CConfigCompassDlg on it. They then drive the dialog's named child widgets and check the compass,
 * the labels and the messages answered through the scripted prompts. Readings come from a
 * pseudo-terminal the test writes to, and states that appear only after the port is read are
 * awaited with WaitUntil. The last test runs ShowConfiguration end to end and checks what it
 * stores in the profile.
 */
#include "compass/ConfigCompassDlg.h"
#include "compass/Compass.h"
#include "compass/CompassWnd.h"
#include "compass/QtCompassUi.h"
#include "compass/SerialPorts.h"

#include "framework/Profile.h"

#include "CompassTestSupport.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// ---- The rose -------------------------------------------------------------------------

TEST(CompassRose, DialIsACentredSquare) {
    // With no reading (-1) there is no needle and no text, and the 300 x 252 client gets a 184
    // square centred both ways: 58 + 184 + 58 = 300 and 34 + 184 + 34 = 252.
    CCompassWnd::Geometry g = CCompassWnd::Layout({300, 252}, -1);
    EXPECT_EQ(g.dial, QRect(58, 34, 184, 184));
    EXPECT_FALSE(g.needle);
    EXPECT_TRUE(g.text.isEmpty());
    // A low client: the height decides, with room above and below for the needle and its
    // value, so that nothing is cut off; the dial is centred across.
    g = CCompassWnd::Layout({300, 200}, 0);
    // Here 26 + 148 + 26 = 200 and 76 + 148 + 76 = 300; at azimuth 0 the tip is 8 above the dial's
    // top, at y 18, leaving 2 pixels above a 16-high line.
    EXPECT_EQ(g.dial, QRect(76, 26, 148, 148));
    EXPECT_EQ(g.tip, QPoint(150, 18));
    EXPECT_GE(g.tip.y() - 16, 0); // a line of text above the tip fits
    // A wide, low client: 26 + 98 + 26 = 150 and 251 + 98 + 251 = 600. At 180 the tip is 8 under
    // the dial's bottom, at y 132, so a 16-high line ends at 148, inside the 150 rows.
    g = CCompassWnd::Layout({600, 150}, 180);
    EXPECT_EQ(g.dial, QRect(251, 26, 98, 98));
    EXPECT_LE(g.tip.y() + 16, 150);
}

TEST(CompassRose, NeedleAndTextByQuadrant) {
    // Client 300 x 252: dial (58,34) 184 wide; grown by 8: (50,26) 200 wide, centre
    // (150,126), radius 100.
    const Qt::Alignment bottomCentre = Qt::AlignBottom | Qt::AlignHCenter;
    // One expected layout per azimuth, measured clockwise from north with y growing downward. The
    // tip lies on the circle of radius 100, and the text has the anchored corner at the tip so
    // that it extends away from the dial. At 45 the tip is 70 right of and 70 above the centre
    // (150,126), at (220,56); at 360 the geometry is that of 0 but the text shows 360.
    const struct {
        double azimuth;
        QPoint tip;
        Qt::Alignment anchor;
        const char* text;
    } cases[] = {
        {0, {150, 26}, bottomCentre, "  0"},
        {45, {220, 56}, Qt::AlignBottom | Qt::AlignLeft, " 45"},
        {90, {250, 126}, Qt::AlignBottom | Qt::AlignLeft, " 90"},
        {135, {220, 196}, Qt::AlignTop | Qt::AlignLeft, " 135"},
        {180, {150, 226}, Qt::AlignTop | Qt::AlignHCenter, " 180"},
        {270, {50, 126}, Qt::AlignTop | Qt::AlignRight, " 270"},
        {315, {80, 56}, Qt::AlignBottom | Qt::AlignRight, " 315"},
        {360, {150, 26}, bottomCentre, " 360"},
    };
    for (const auto& c : cases) {
        const CCompassWnd::Geometry g = CCompassWnd::Layout({300, 252}, c.azimuth);
        EXPECT_TRUE(g.needle);
        EXPECT_EQ(g.centre, QPoint(150, 126));
        EXPECT_EQ(g.radius, 100);
        EXPECT_EQ(g.tip, c.tip) << c.azimuth;
        EXPECT_EQ(g.anchor, c.anchor) << c.azimuth;
        EXPECT_EQ(g.text, c.text);
    }
    // The text stays outside the dial: its anchored corner is at the tip.
    EXPECT_EQ(CCompassWnd::AnchoredRect({100, 50}, {30, 10}, bottomCentre), QRect(85, 40, 30, 10));
    EXPECT_EQ(CCompassWnd::AnchoredRect({100, 50}, {30, 10}, Qt::AlignTop | Qt::AlignRight),
              QRect(70, 50, 30, 10));
}

TEST(CompassRose, AzimuthsAboveAFullTurn) {
    CCompassWnd rose;
    // Values above a full turn lose whole turns, but an exact multiple such as 720 shows as 360,
    // not 0, and so does 1e300; 360.5 becomes 0.5 and 3600000000045 still reduces to 45. Negative,
    // NaN and infinite inputs all show as -1, the no-reading value.
    const struct {
        double in, shown;
    } cases[] = {{405, 45},    {360, 360},         {720, 360},
                 {360.5, 0.5}, {-1, -1},           {3600000000045.0, 45},
                 {1e300, 360}, {std::nan(""), -1}, {std::numeric_limits<double>::infinity(), -1}};
    for (const auto& c : cases) {
        rose.SetAzimuth(c.in);
        EXPECT_DOUBLE_EQ(rose.Azimuth(), c.shown) << c.in;
    }
}

// Counts only exact colour matches, with no tolerance for antialiased edges; used to measure how
// much red needle was drawn.
int CountPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

TEST(CompassRose, PaintsNeedleOnlyWithAReading) {
    CCompassWnd rose;
    rose.resize(300, 200);
    QImage image(300, 200, QImage::Format_RGB32);
    // With -1 no red pixel may appear; the fixed points check the dial fill, the white background
    // just inside the frame and the black border in column 0.
    rose.SetAzimuth(-1);
    rose.render(&image);
    EXPECT_EQ(CountPixels(image, qRgb(255, 0, 0)), 0);
    EXPECT_EQ(image.pixel(120, 60), qRgb(66, 171, 27)); // the dial
    EXPECT_EQ(image.pixel(5, 100), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 100), qRgb(0, 0, 0)); // the border

    // 405 reduces to 45. In the 300 x 200 client the grown dial has centre (150,100) and radius
    // 82, which puts the tip at (207,43); (180,70) lies on the line between them. More than 50 red
    // pixels show that a needle, not a stray dot, was drawn.
    rose.SetAzimuth(405); // north-east
    rose.render(&image);
    EXPECT_GT(CountPixels(image, qRgb(255, 0, 0)), 50);
    EXPECT_EQ(image.pixel(180, 70), qRgb(255, 0, 0)); // on the way to the tip (207, 43)
}

// ---- The dialog -----------------------------------------------------------------------

class CompassDialog : public testing::Test {
protected:
    // Finds a child by object name; a missing one fails the test with that name in the message,
    // and the null pointer is still returned.
    template <typename T> T* Child(const char* name) {
        T* child = dialog->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Each call builds a fresh dialog on the same compass, so a reopened dialog shows what the
    // compass holds after the last one closed. The previous dialog is destroyed only after the new
    // one is constructed.
    void Open() { dialog = std::make_unique<CConfigCompassDlg>(compass); }
    QString Status() { return Child<QLabel>("status")->text(); }
    QString Value() { return Child<QLabel>("azimuthValue")->text(); }
    double Rose() { return Child<CCompassWnd>("rose")->Azimuth(); }
    // setText alone emits no editingFinished, so the signal is emitted by hand to run the dialog's
    // validation and apply the value, as leaving the field would.
    void Type(const QString& text) {
        QLineEdit* edit = Child<QLineEdit>("manualAzimuth");
        edit->setText(text);
        emit edit->editingFinished();
    }

    // Declared first, so destroyed last: the terminal outlives the dialog and the compass that may
    // still have its slave side open.
    PtyPair pty;
    CCompass compass;
    std::unique_ptr<CConfigCompassDlg> dialog;
};

TEST_F(CompassDialog, OpensInManualMode) {
    // A port name that is no device does no harm in manual mode: the status is Success and the
    // port controls stay disabled while the name is still shown.
    compass.SetSettings(0, "COM3", 45.0);
    compass.Start();
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Compass Configuration");
    EXPECT_TRUE(Child<QRadioButton>("manual")->isChecked());
    EXPECT_TRUE(Child<QLineEdit>("manualAzimuth")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>("manualAzimuth")->text(), "45");
    EXPECT_FALSE(Child<QComboBox>("serialPort")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("diagnose")->isEnabled());
    EXPECT_EQ(Child<QComboBox>("serialPort")->currentText(), "COM3");
    EXPECT_EQ(Value(), "45.00");
    EXPECT_EQ(Rose(), 45.0);
    EXPECT_EQ(Status(), "Success");
}

TEST_F(CompassDialog, OpensInAutomaticModeOnAStoredDevice) {
    // Automatic mode on the pseudo-terminal; nothing is sent, so there is no reading yet.
    const QString path = QString::fromStdString(pty.Path());
    compass.SetSettings(1, path, 30.0);
    compass.Start();
    Open();
    EXPECT_TRUE(Child<QRadioButton>("automatic")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>("manualAzimuth")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>("manualAzimuth")->text(), "30"); // kept for a switch to manual
    EXPECT_TRUE(Child<QPushButton>("diagnose")->isEnabled());
    QComboBox* ports = Child<QComboBox>("serialPort");
    // The machine's own ports, no list of names that may not exist.
    EXPECT_EQ(ports->findText("COM1"), -1);
    EXPECT_EQ(ports->findText("COM16"), -1);
    // A stored port that is not among the machine's devices is appended at the end of the list.
    EXPECT_EQ(ports->itemText(ports->count() - 1), path); // not a device of the machine's list
    EXPECT_EQ(ports->currentText(), path);
    EXPECT_EQ(Value(), "No reading"); // not -1.00, which reads as an azimuth
    EXPECT_EQ(Rose(), -1.0);
    // Another absent name yields the same count, so the list holds the machine's devices plus
    // exactly one entry for the stored port.
    EXPECT_EQ(CConfigCompassDlg::PortChoices("COM2").size(), ports->count());
}

TEST_F(CompassDialog, SwitchingToManualRestartsAndShowsTheAzimuth) {
    compass.SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
    compass.Start();
    Open();
    // The first click switches to manual with the edit's 0; once 45 is typed and confirmed, the
    // second click applies it to the compass.
    Child<QRadioButton>("manual")->click();
    Type("45");
    Child<QRadioButton>("manual")->click(); // the handler runs again with 45 in the edit
    EXPECT_TRUE(compass.IsManual());
    EXPECT_TRUE(compass.IsStarted());
    EXPECT_EQ(compass.GetAzimuth(), 45.0);
    // The label and the rose change on the dialog's refresh, not at the click, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return Value() == "45.00" && Rose() == 45.0; }, 5000));
    EXPECT_EQ(Status(), "Success");
    EXPECT_FALSE(Child<QComboBox>("serialPort")->isEnabled());
}

TEST_F(CompassDialog, SwitchingToAutomaticRestartsOnTheChosenPort) {
    compass.SetSettings(0, QString::fromStdString(pty.Path()), 45.0);
    compass.Start();
    Open();
    // The restart on the chosen port happens at the click, so the status reads Initializing...
    // before any byte arrives.
    Child<QRadioButton>("automatic")->click();
    EXPECT_EQ(Status(), "Initializing...");
    EXPECT_EQ(Child<QLineEdit>("manualAzimuth")->text(), "45");
    EXPECT_TRUE(compass.IsAutomatic());
    EXPECT_TRUE(compass.IsStarted());
    EXPECT_EQ(compass.GetPortName(), QString::fromStdString(pty.Path()));
    EXPECT_EQ(dialog->GetManualAzimuth(), 45.0);
    // The module answers: the rose follows within a refresh.
    EXPECT_TRUE(WaitUntil([&] {
        // The line is sent again on every poll, so one written before the port was open does not
        // fail the test. The leading line feed is needed because text before the first line feed
        // is ignored.
        pty.Send("\n271.5,0.0,0.0\r\n");
        return Value() == "271.50";
    }));
    EXPECT_EQ(Rose(), 271.5);
    EXPECT_EQ(Status(), "Success");
}

TEST_F(CompassDialog, ChoosingAnotherPortRestartsAtOnce) {
    compass.SetSettings(1, QString::fromStdString(pty.Path()), 0.0);
    compass.Start();
    Open();
    QComboBox* ports = Child<QComboBox>("serialPort");
    const QString missing = "/nonexistent/ttyUSB4";
    // addItem emits no activated, so the signal is emitted as a user's choice would emit it.
    ports->addItem(missing);
    emit ports->activated(ports->count() - 1);
    EXPECT_EQ(Status(), "Initializing...");
    EXPECT_EQ(compass.GetPortName(), missing);
    EXPECT_EQ(dialog->GetPortName(), missing);
    // A path that does not exist ends in status 2 once the restart has tried to open it.
    EXPECT_TRUE(WaitUntil([&] { return Status() == "Invalid COM Port or Port In-Use(2)"; }));
}

// The manual azimuth survives a time in automatic mode: confirmed there, it is what the
// manual mode uses again later, and a half-typed value does not block the switch.
TEST_F(CompassDialog, TheManualAzimuthOutlivesTheAutomaticMode) {
    compass.SetSettings(0, QString::fromStdString(pty.Path()), 0.0);
    compass.Start();
    Open();
    // Confirmed in manual mode, 100 becomes the manual azimuth that is carried into automatic
    // mode.
    Type("100");
    Child<QRadioButton>("automatic")->click();
    ASSERT_TRUE(compass.IsAutomatic());
    EXPECT_EQ(compass.GetManualAzimuth(), 100.0);
    // On a silent terminal the automatic status is no success, so OK asks first and the scripted
    // Yes lets the dialog accept.
    TestPrompts().Answer(PromptAnswer::Yes); // the pseudo-terminal sends no heading
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    TestPrompts().Clear();
    EXPECT_EQ(dialog->GetMode(), 1);
    EXPECT_EQ(dialog->GetManualAzimuth(), 100.0);

    // A second dialog on the same compass shows the kept 100 and, switched to manual, applies it
    // at once.
    Open();
    EXPECT_EQ(Child<QLineEdit>("manualAzimuth")->text(), "100");
    Child<QRadioButton>("manual")->click();
    EXPECT_EQ(compass.GetAzimuth(), 100.0);
    EXPECT_EQ(Value(), "100.00");

    // Something that is no azimuth in the edit, then automatic: the last good one stays.
    Child<QLineEdit>("manualAzimuth")->setText("1x");
    Child<QRadioButton>("automatic")->click();
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    EXPECT_TRUE(compass.IsAutomatic());
    EXPECT_EQ(Child<QLineEdit>("manualAzimuth")->text(), "100");
    EXPECT_EQ(compass.GetManualAzimuth(), 100.0);
}

// Cancel puts back the compass the dialog found, whatever was switched meanwhile; the
// compass goes on working in that mode.
TEST_F(CompassDialog, CancelRestoresTheModeAndPortOfTheOpening) {
    const QString path = QString::fromStdString(pty.Path());
    compass.SetSettings(1, path, 0.0);
    compass.Start();
    Open();
    // The dialog has already switched the live compass to manual; reject must undo that.
    Child<QRadioButton>("manual")->click();
    ASSERT_TRUE(compass.IsManual());
    dialog->reject();
    EXPECT_TRUE(compass.IsAutomatic());
    EXPECT_TRUE(compass.IsStarted());
    EXPECT_EQ(compass.GetPortName(), path);
    // Readings arriving after the cancel prove that the automatic compass runs on the old port
    // again.
    EXPECT_TRUE(WaitUntil([&] {
        pty.Send("\n123.5,0.0,0.0\r\n");
        return compass.GetAzimuth() == 123.5;
    }));

    // Another port chosen, then Cancel: the old port again.
    Open();
    QComboBox* ports = Child<QComboBox>("serialPort");
    ports->addItem("/nonexistent/ttyUSB4");
    emit ports->activated(ports->count() - 1);
    ASSERT_EQ(compass.GetPortName(), "/nonexistent/ttyUSB4");
    dialog->reject();
    EXPECT_EQ(compass.GetPortName(), path);
    EXPECT_TRUE(compass.IsStarted());

    // Manual with its azimuth, switched to automatic and cancelled: manual at 45 again.
    compass.Stop();
    compass.SetSettings(0, path, 45.0);
    compass.Start();
    Open();
    Child<QRadioButton>("automatic")->click();
    ASSERT_TRUE(compass.IsAutomatic());
    dialog->reject();
    EXPECT_TRUE(compass.IsManual());
    EXPECT_EQ(compass.GetAzimuth(), 45.0);
    // Back in manual mode the status is 0, Success.
    EXPECT_EQ(compass.GetStatusCode(), 0);
}

// The list holds the devices of the machine and the stored port (an old "COMn" too); a port
// typed in by hand is tried at once.
TEST_F(CompassDialog, PortsOfTheMachineAndOneTypedIn) {
    // PortChoices and DefaultSerialPort look for devices under the given root; empty files are
    // created there as its entries.
    const QString root = TestScratchDir() + "/dev";
    ASSERT_TRUE(QDir().mkpath(root + "/serial/by-id"));
    for (const char* leaf : {"ttyUSB0", "ttyS4", "serial/by-id/usb-FTDI-if00"})
        QFile(root + "/" + leaf).open(QIODevice::WriteOnly);
    // ttyUSB0 and the by-id name are listed but ttyS4 is not, and the stored COM3 follows at the
    // end.
    EXPECT_EQ(CConfigCompassDlg::PortChoices("COM3", root),
              (QStringList{root + "/ttyUSB0", root + "/serial/by-id/usb-FTDI-if00", "COM3"}));
    // A stored port that is already a listed device is not added twice: two entries, not three.
    EXPECT_EQ(CConfigCompassDlg::PortChoices(root + "/ttyUSB0", root).size(), 2);
    // The default is the first device present; with no devices under the root it is COM1.
    EXPECT_EQ(DefaultSerialPort(root.toStdString()), (root + "/ttyUSB0").toStdString());
    EXPECT_EQ(DefaultSerialPort((root + "/none").toStdString()), "COM1");

    compass.SetSettings(1, "/nonexistent/ttyUSB0", 0.0);
    compass.Start();
    Open();
    QComboBox* ports = Child<QComboBox>("serialPort");
    ASSERT_TRUE(ports->isEditable());
    const QString path = QString::fromStdString(pty.Path());
    // Typing into the editable combo and finishing the edit restarts the compass on that path with
    // no activated signal.
    ports->setEditText(path);
    emit ports->lineEdit()->editingFinished();
    EXPECT_EQ(compass.GetPortName(), path);
    EXPECT_TRUE(compass.IsStarted());
    EXPECT_TRUE(WaitUntil([&] {
        pty.Send("\n10.5,0.0,0.0\r\n");
        return Value() == "10.50";
    }));
}

TEST_F(CompassDialog, RefusesAzimuthsOutsideTheRange) {
    compass.SetSettings(0, "COM1", 10.0);
    compass.Start();
    Open();
    // Each refused value shows one OK message, which the scripted prompts accept.
    TestPrompts().AcceptAllOkMessages();
    const struct {
        const char* text;
        const char* message;
    } cases[] = {{"400", "Enter a number between 0 and 360."},
                 {"-0.5", "Enter a number between 0 and 360."},
                 {"abc", "Enter a number."},
                 {"", "Enter a number."},
                 {"nan", "Enter a number between 0 and 360."}};
    // For every refused text the manual azimuth stays at the last good 10, and OK is refused the
    // same way, so the result stays Rejected. "nan" fails the range check, while an empty or
    // alphabetic text is no number at all.
    for (const auto& c : cases) {
        TestPrompts().Clear();
        Type(c.text);
        EXPECT_EQ(TestPrompts().Messages(), QStringList{c.message}) << c.text;
        EXPECT_EQ(dialog->GetManualAzimuth(), 10.0);
        dialog->accept(); // OK is refused the same way
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    TestPrompts().Clear();
    // Blanks around the number are accepted and 360 itself is within the range; the label shows
    // the value at once.
    Type(" 360 ");
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    EXPECT_EQ(Value(), "360.00");
    EXPECT_EQ(compass.GetAzimuth(), 10.0); // the model keeps its azimuth until OK
}

TEST_F(CompassDialog, OkAsksWhenTheCompassFails) {
    compass.SetSettings(1, "/nonexistent/ttyUSB0", 0.0);
    compass.Start();
    Open();
    // The question embeds the compass's current status text between fixed lines.
    const QString question = "Compass Error !\nInvalid COM Port or Port In-Use(2)\nAre You Sure "
                             "You Want To Exit The Configuration?";
    // No keeps the dialog open, so the result stays Rejected; Yes then accepts it.
    TestPrompts().Answer(PromptAnswer::No);
    dialog->accept();
    EXPECT_EQ(TestPrompts().Messages(), QStringList{question});
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    TestPrompts().Answer(PromptAnswer::Yes);
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(CompassDialog, DiagnoseButtonRunsTheDiagnosis) {
    compass.SetSettings(1, "/nonexistent/ttyUSB0", 0.0);
    compass.Start();
    Open();
    TestPrompts().AcceptAllOkMessages();
    // On a missing port the diagnosis shows the status text followed by advice in one OK message.
    Child<QPushButton>("diagnose")->click();
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages().first().startsWith(
        "Invalid COM Port or Port In-Use(2)\nVerify that the correct USB Serial COM Port"));
}

TEST(CompassConfiguration, ShowConfigurationRunsTheDialogAndStores) {
    CCompass compass;
    compass.SetSettings(1, "COM2", 0.0);
    QtCompassUi ui;
    // The UI is installed for ShowConfiguration, and the previous one is put back at the end.
    ICompassUi* const previousUi = SetCompassUi(&ui);
    // Answer the modal dialog: manual, 5 degrees, OK.
    {
        // The lambda answers the dialog that ShowConfiguration runs modally: manual, 5 degrees,
        // OK.
        const auto driver = DriveModal<CConfigCompassDlg>([](CConfigCompassDlg* dialog) {
            auto* manual = dialog->findChild<QRadioButton*>("manual");
            auto* azimuth = dialog->findChild<QLineEdit*>("manualAzimuth");
            ASSERT_TRUE(manual && azimuth);
            manual->click();
            azimuth->setText("5");
            dialog->accept();
        });
        EXPECT_EQ(compass.ShowConfiguration(), 1);
    }
    // Stored: mode 0 for manual, the port unchanged and the azimuth with two decimals.
    EXPECT_EQ(Profile::GetInt("Compass", "Automatic", -1), 0);
    EXPECT_EQ(Profile::GetString("Compass", "ComPort"), "COM2");
    EXPECT_EQ(Profile::GetString("Compass", "ManualAzimuth"), "5.00");
    EXPECT_TRUE(compass.IsManual());
    EXPECT_EQ(compass.GetAzimuth(), 5.0);

    {
        // close() cancels, so ShowConfiguration returns 0 and the profile keeps 5.00.
        const auto driver =
            DriveModal<CConfigCompassDlg>([](CConfigCompassDlg* dialog) { dialog->close(); });
        EXPECT_EQ(compass.ShowConfiguration(), 0); // Cancel stores nothing
    }
    EXPECT_EQ(Profile::GetString("Compass", "ManualAzimuth"), "5.00");

    // Automatic confirmed: the manual azimuth stays stored as it was.
    {
        const auto driver = DriveModal<CConfigCompassDlg>([](CConfigCompassDlg* dialog) {
            dialog->findChild<QRadioButton*>("automatic")->click();
            // COM2 sends nothing, so OK asks first and Yes accepts.
            TestPrompts().Answer(PromptAnswer::Yes); // the compass on COM2 does not answer
            dialog->accept();
        });
        EXPECT_EQ(compass.ShowConfiguration(), 1);
    }
    EXPECT_EQ(Profile::GetInt("Compass", "Automatic", -1), 1);
    // Automatic is stored as 1 while the manual azimuth keeps its earlier value.
    EXPECT_EQ(Profile::GetString("Compass", "ManualAzimuth"), "5.00");
    SetCompassUi(previousUi);
}

} // namespace
