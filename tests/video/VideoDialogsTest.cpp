// The video dialogs (headless): card selection, the driver list and its command loop, the
// MRT "Image Format" dialog behind Configure, and the VCE-PRO control panel.
#include "framework/Profile.h"
#include "video/ImageDC.h"
#include "video/MrtCard.h"
#include "video/MrtFormatDlg.h"
#include "video/VceCard.h"
#include "video/VceFormatDlg.h"
#include "video/VceProDialog.h"
#include "video/VidCap.h"
#include "video/VidCardSelect.h"
#include "video/VidDrvrCnfgDlg.h"
#include "video/VideoWidgets.h"

#include "ModalDriver.h"
#include "VideoTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <deque>

TEST_F(VideoTest, CardSelectionWantsACheckedButton) {
    CVidCardSelect dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Video Capture Card");
    dialog.SetValue(-1);
    for (const char* id : {"1078", "1011", "1012"})
        EXPECT_FALSE(dialog.findChild<QRadioButton*>(id)->isChecked()) << id;
    TestPrompts().AcceptAllOkMessages();
    dialog.accept();
    EXPECT_EQ(TestPrompts().Messages(), QStringList{"Please Select a Video Card !"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    const std::pair<const char*, int> buttons[] = {{"1078", 0}, {"1011", 1}, {"1012", 2}};
    for (const auto& [id, value] : buttons) {
        dialog.SetValue(-1);
        dialog.findChild<QRadioButton*>(id)->setChecked(true);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Value(), value);
        EXPECT_EQ(dialog.findChild<QRadioButton*>(id)->text(), VidCardTypeText(value));
    }
    dialog.SetValue(1);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("1011")->isChecked());
    EXPECT_EQ(TestPrompts().Messages().size(), 1);
}

namespace {
VideoDriverLister FakeDrivers(std::vector<int> present) {
    return [present](int index) -> std::optional<VideoDriverDescription> {
        for (int p : present)
            if (p == index)
                return VideoDriverDescription{QString("Camera %1").arg(index), "uvcvideo 6.1.0"};
        return std::nullopt;
    };
}
} // namespace

TEST_F(VideoTest, DriverListHoldsTheDevicesThatAnswer) {
    int asked = 0;
    CVidCap capture([&](int index) -> std::optional<VideoDriverDescription> {
        ++asked;
        if (index == 2 || index == 7)
            return VideoDriverDescription{"Cam", "v"};
        return std::nullopt;
    });
    EXPECT_EQ(asked, 10); // indices 0 to 9 only
    EXPECT_EQ(capture.DriverCount(), 2);
    EXPECT_EQ(capture.DriverIndex(1), 7);
    QString name, version;
    EXPECT_TRUE(capture.DriverDescription(0, name, version));
    EXPECT_FALSE(capture.DriverDescription(2, name, version));
    EXPECT_FALSE(capture.Connect(0)); // no capture window is ever opened
    EXPECT_FALSE(capture.Connect(5));
    EXPECT_FALSE(capture.VideoSourceDialog());
    // The machine's own devices: the nodes /dev/video0 to 9 that answer, none other.
    int answering = 0;
    for (int index = 0; index < 10; ++index)
        answering += QueryVideo4LinuxDevice(index) ? 1 : 0;
    CVidCap machine;
    EXPECT_EQ(machine.DriverCount(), answering);
    EXPECT_FALSE(QueryVideo4LinuxDevice(42)); // no such device node
}

TEST_F(VideoTest, DriverDialogShowsAndStoresTheChoice) {
    CVidCap capture(FakeDrivers({0, 3}));
    Profile::WriteInt("Video", "DriverID", 1);
    CVidDrvrCnfgDlg dialog(capture);
    EXPECT_EQ(dialog.windowTitle(), "Select Video Driver");
    QComboBox* list = dialog.DriverList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "Camera 0 (uvcvideo 6.1.0)");
    EXPECT_EQ(list->itemText(1), "Camera 3 (uvcvideo 6.1.0)");
    EXPECT_EQ(list->currentIndex(), 1);
    list->setCurrentIndex(0);
    dialog.accept();
    EXPECT_EQ(Profile::GetInt("Video", "DriverID", 9), 0);

    CVidCap none(FakeDrivers({}));
    CVidDrvrCnfgDlg empty(none);
    EXPECT_EQ(empty.DriverList()->count(), 0);
    empty.accept();
    EXPECT_EQ(Profile::GetInt("Video", "DriverID", 9), -1);
}

TEST_F(VideoTest, DriverCommandLoopsUntilCancel) {
    struct Case {
        const char* name;
        std::vector<int> choices; // per showing: the line chosen with OK, -2 for Cancel
        int failures;             // "Failed To Connect" boxes expected
        int storedAfter;
    } cases[] = {
        {"cancel at once", {-2}, 0, 1},
        {"the driver in use", {1}, 0, 1},
        {"another driver, then cancel", {0, 1, -2}, 2, 1},
        {"another driver twice", {0, 0, -2}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrompts().Clear();
        Profile::WriteInt("Video", "DriverID", 1);
        CVidCap capture(FakeDrivers({0, 1}));
        std::deque<int> choices(c.choices.begin(), c.choices.end());
        int shown = 0;
        TestPrompts().AcceptAllOkMessages();
        RunVideoDriverCommand(capture, [&] {
            ++shown;
            CVidDrvrCnfgDlg dialog(capture);
            if (choices.empty()) {
                ADD_FAILURE() << "dialog shown once too often";
                return false;
            }
            const int choice = choices.front();
            choices.pop_front();
            if (choice == -2)
                return false;
            dialog.DriverList()->setCurrentIndex(choice);
            dialog.accept();
            return true;
        });
        EXPECT_TRUE(choices.empty());
        EXPECT_EQ(shown, static_cast<int>(c.choices.size()));
        EXPECT_EQ(TestPrompts().Messages(),
                  QStringList(c.failures, QString("Failed To Connect To Video Driver !")));
        EXPECT_EQ(Profile::GetInt("Video", "DriverID", 9), c.storedAfter);
    }
    // No driver at all: OK stores -1 and the connection fails.
    TestPrompts().Clear();
    CVidCap none(FakeDrivers({}));
    int shown = 0;
    TestPrompts().AcceptAllOkMessages();
    RunVideoDriverCommand(none, [&] {
        CVidDrvrCnfgDlg dialog(none);
        if (++shown > 1)
            return false;
        dialog.accept();
        return true;
    });
    EXPECT_EQ(Profile::GetInt("Video", "DriverID", 9), -1);
    EXPECT_EQ(TestPrompts().Messages(), QStringList{"Failed To Connect To Video Driver !"});
}

// The tests with the video windows installed behind the cards.
class VideoWidgetsTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        InstallVideoWidgets();
    }
    void TearDown() override {
        RemoveVideoWidgets();
        VideoTest::TearDown();
    }
};

TEST_F(VideoWidgetsTest, MrtImageFormatDialogFeedsTheCorrections) {
    CMrtCard card;
    ASSERT_TRUE(card.Initialize());
    TestPrompts().AcceptAllOkMessages();
    card.ReadIniFile();
    TestPrompts().Clear();
    auto driver = DriveModal<MrtFormatDlg>([&](MrtFormatDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Image Format");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("353")->text(), " NTSC");
        auto* colors = dialog->findChild<QComboBox*>("312");
        EXPECT_EQ(colors->currentText(), "16M colors");
        colors->setCurrentIndex(colors->findText("64k colors"));
        dialog->findChild<QComboBox*>("407")->setCurrentIndex(1); // S-Video
        dialog->accept();
    });
    TestPrompts().AcceptAllOkMessages();
    EXPECT_TRUE(card.Configure(nullptr, nullptr));
    driver.reset();
    EXPECT_EQ(
        TestPrompts().Messages(),
        QStringList{"The following video attributes have been reset to the required settings:\n"
                    "\nSignal Type Set To 'Composite'"
                    "\nColor Setting Set To '32k colors'"
                    "\nOutput Size - X pixels Set To '320'"
                    "\nOutput Size - X pixels Set To '240'"});

    // Cancel puts the record back as it was.
    card.Config().brightness = 33;
    driver = DriveModal<MrtFormatDlg>([](MrtFormatDlg* dialog) {
        dialog->findChild<QScrollBar*>("301")->setValue(200);
        dialog->reject();
    });
    TestPrompts().Clear();
    EXPECT_TRUE(card.Configure(nullptr, nullptr));
    driver.reset();
    EXPECT_EQ(card.Config().brightness, 33);
    card.Close();
}

namespace {
CVceProDialog* OpenPanel(CVceProCard& card) {
    EXPECT_TRUE(card.Configure(nullptr, nullptr));
    return dynamic_cast<CVceProDialog*>(card.Panel());
}
} // namespace

TEST_F(VideoWidgetsTest, VceProPanelSendsItsValues) {
    Profile::WriteInt("VCE-PRO", "SignalType", 1);
    Profile::WriteInt("VCE-PRO", "InputChannel", 1);
    auto card = std::make_unique<CVceProCard>();
    ASSERT_TRUE(card->Initialize());
    CVceProDialog* panel = OpenPanel(*card);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "VCE-PRO Control Panel");
    EXPECT_FALSE(panel->isModal());
    EXPECT_TRUE(panel->findChild<QRadioButton*>("1115")->isChecked()); // "S-Video 2"
    // Opening shows the record untransformed and sends nothing.
    EXPECT_EQ(panel->Slider(1108)->value(), 128);
    EXPECT_EQ(panel->Slider(1109)->value(), 64);
    EXPECT_EQ(panel->Slider(1110)->value(), 0);
    EXPECT_EQ(panel->Slider(1111)->value(), 64);
    EXPECT_EQ(panel->Slider(1108)->tickInterval(), 16);
    EXPECT_EQ(VCEANCB_SimState(card->Handle()).brightness, -1);

    // At the top of their tracks the sliders send their highest values (hue its lowest).
    for (int id : {1108, 1109, 1110, 1111})
        panel->Slider(id)->setValue(panel->Slider(id)->minimum());
    VceancbSimState sim = VCEANCB_SimState(card->Handle());
    EXPECT_EQ(sim.brightness, 255);
    EXPECT_EQ(sim.contrast, 127);
    EXPECT_EQ(sim.hue, -128);
    EXPECT_EQ(sim.saturation, 127);

    panel->findChild<QPushButton*>("1112")->click(); // Reset
    sim = VCEANCB_SimState(card->Handle());
    EXPECT_EQ(sim.brightness, 128);
    EXPECT_EQ(sim.contrast, 63);
    EXPECT_EQ(sim.hue, 0);
    EXPECT_EQ(sim.saturation, 63);
    EXPECT_EQ(panel->Slider(1108)->value(), 127);
    EXPECT_EQ(panel->Slider(1109)->value(), 64);
    EXPECT_EQ(panel->Slider(1110)->value(), 0);
    EXPECT_EQ(panel->Slider(1111)->value(), 64);

    const std::tuple<const char*, int, int> inputs[] = {
        {"1113", 0, 0}, {"1011", 0, 1}, {"1114", 1, 0}, {"1115", 1, 1}};
    for (const auto& [id, sVideo, channel] : inputs) {
        panel->findChild<QRadioButton*>(id)->click();
        sim = VCEANCB_SimState(card->Handle());
        EXPECT_EQ(sim.sVideo, sVideo) << id;
        EXPECT_EQ(sim.channel, channel) << id;
    }

    // F5 again: the same panel comes to the front.
    EXPECT_EQ(OpenPanel(*card), panel);
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return qobject_cast<CVceProDialog*>(w) != nullptr; }),
              1);
    // A later panel shows the record again, not the last values sent.
    QPointer<CVceProDialog> hidden(panel);
    panel->findChild<QPushButton*>("1")->click(); // Hide
    EXPECT_EQ(card->Panel(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hidden.isNull());
    panel = OpenPanel(*card);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Slider(1108)->value(), 128);

    // The card goes away with its panel open: the panel goes with it.
    QPointer<CVceProDialog> open(panel);
    card->Close();
    card.reset();
    EXPECT_TRUE(open.isNull());
}

TEST_F(VideoWidgetsTest, VceProPanelEscapeClosesItLikeHide) {
    CVceProCard card;
    ASSERT_TRUE(card.Initialize());
    CVceProDialog* panel = OpenPanel(card);
    ASSERT_TRUE(panel);
    QPointer<CVceProDialog> watch(panel);
    panel->reject(); // what Escape and the close box do
    EXPECT_EQ(card.Panel(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    card.Close();
}

// The preview as a window would show it: a frame drawn through the card into the preview
// rectangle of an off-screen picture, stretched to the rectangle's size.
TEST_F(VideoTest, PreviewIsDrawnIntoTheRectangle) {
    std::vector<std::uint8_t> grey(320 * 240, 40);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            grey[static_cast<std::size_t>(y) * 320 + x] = 240; // bright top-left quarter
    auto frame = VidFrame::FromPackedDib(PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k));
    ImageDC dc(360, 520);
    CMrtCard card;
    ASSERT_TRUE(card.DrawFrame(&dc, *frame, VidRect{18, 264, 18 + 640, 264 + 480}));
    const QImage picture = dc.Snapshot();
    EXPECT_EQ(dc.DrawCount(), 1);
    EXPECT_GT(qGray(picture.pixel(18 + 10, 264 + 10)), 200); // inside the bright quarter
    EXPECT_LT(qGray(picture.pixel(18 + 330, 264 + 10)), 60); // stretched twice: still dark here
    EXPECT_EQ(qGray(picture.pixel(5, 5)), 0);                // outside the rectangle
    EXPECT_FALSE(card.DrawFrame(nullptr, *frame, VidRect{0, 0, 10, 10}));
}

TEST_F(VideoWidgetsTest, VceFormatDialogFindsTheActivePicture) {
    CVceCard card;
    ASSERT_TRUE(card.Initialize());
    card.ReadIniFile();
    auto driver = DriveModal<VceFormatDlg>([](VceFormatDlg* dialog) {
        dialog->findChild<QPushButton*>("AutoCrop")->click();
        dialog->accept(); // "Close"
    });
    EXPECT_TRUE(card.Configure(nullptr, nullptr));
    driver.reset();
    EXPECT_EQ(card.Config().crop.xOffset, 24);
    EXPECT_EQ(card.Config().crop.yActive, 456);
    EXPECT_EQ(card.Config().crop.xPixels, 320); // the output size stays
    card.SaveSettings();
    EXPECT_EQ(Profile::GetInt("VceCap", "xOffsetNTSC", 0), 24);
    EXPECT_TRUE(card.SettingsAvailable());
    card.Close();
}
