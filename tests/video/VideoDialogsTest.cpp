// The video dialogs (headless): card selection, the driver list and its command loop, the
// MRT "Image Format" dialog behind Configure, and the VCE-PRO control panel.
#include "framework/Profile.h"
#include "video/ImageDC.h"
#include "video/MrtCard.h"
#include "video/MrtFormatDlg.h"
#include "video/QtVideoUi.h"
#include "video/VceCard.h"
#include "video/VceFormatDlg.h"
#include "video/VceProDialog.h"
#include "video/VidCap.h"
#include "video/VidCardSelect.h"
#include "video/VidDrvrCnfgDlg.h"

#include "FakeVideoDevice.h"
#include "ModalDriver.h"
#include "VideoTestSupport.h"
#include "devices/VideoDevices.h"
#include "video/VideoSettings.h"
#include "video/VideoStart.h"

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
#include <mutex>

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

namespace {
// A machine with two cameras (each with its metadata node) as the fake device layer shows
// them, under a folder of the test: nodes dev/video0 to dev/video3, and a stable name for the
// first camera only.
struct TwoCameras {
    std::shared_ptr<FakeVideoDevice> device = std::make_shared<FakeVideoDevice>();
    QString dev = QDir(TestScratchDir()).filePath("dev");
    std::string Node(int n) const { return (dev + "/video" + QString::number(n)).toStdString(); }
    std::string stable;
    std::vector<VideoDevices::Camera> cameras;

    TwoCameras() {
        FakeVideoDevice::Node metadata;
        metadata.capabilities = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        device->Add(Node(0));
        device->Add(Node(1), metadata);
        device->Add(Node(2));
        device->Add(Node(3), metadata);
        const QString byId = dev + "/v4l/by-id";
        QDir().mkpath(byId);
        stable = (byId + "/usb-Acme_Borescope_0042-video-index0").toStdString();
        QFile::link("../../video0", QString::fromStdString(stable));
        QFile::link("../../video1", byId + "/usb-Acme_Borescope_0042-video-index1");
        cameras = VideoDevices::ListCameras(*device, {Node(0), Node(1), Node(2), Node(3)},
                                            byId.toStdString());
    }
};

FrameSourceSettings Camera(const std::string& device) {
    FrameSourceSettings s;
    s.kind = FrameSourceSettings::Kind::Camera;
    s.device = device;
    return s;
}
} // namespace

// The list: each camera that delivers pictures (not the metadata nodes), by its name and node,
// kept by its stable name; then "Recording..." and the synthetic scene. The line of the source
// in use is selected.
TEST_F(VideoTest, DriverDialogListsTheCamerasARecordingAndTheScene) {
    TwoCameras machine;
    ASSERT_EQ(machine.cameras.size(), 2u);
    EXPECT_EQ(machine.cameras[0].stableNames, std::vector<std::string>{machine.stable});
    EXPECT_TRUE(machine.cameras[1].stableNames.empty());

    CVidDrvrCnfgDlg dialog(machine.cameras, FrameSourceSettings{});
    EXPECT_EQ(dialog.windowTitle(), "Select Video Driver");
    QComboBox* list = dialog.DriverList();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), QString("Fake Borescope (uvcvideo 6.1.0)  %1")
                                     .arg(QString::fromStdString(machine.Node(0))));
    EXPECT_EQ(list->itemText(1), QString("Fake Borescope (uvcvideo 6.1.0)  %1")
                                     .arg(QString::fromStdString(machine.Node(2))));
    EXPECT_EQ(list->itemText(2), "Recording...");
    EXPECT_EQ(list->itemText(3), "Synthetic scene");
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_EQ(list->itemData(0, Qt::ToolTipRole).toString(),
              QString::fromStdString(machine.stable));

    // A camera is kept by its stable name where it has one.
    const struct {
        int line;
        std::string device;
    } cameras[] = {{0, machine.stable}, {1, machine.Node(2)}};
    for (const auto& c : cameras) {
        list->setCurrentIndex(c.line);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Choice().kind, FrameSourceSettings::Kind::Camera);
        EXPECT_EQ(dialog.Choice().device, c.device);
        // Shown again with that camera in use, by either of its names: its line.
        EXPECT_EQ(CVidDrvrCnfgDlg(machine.cameras, dialog.Choice()).DriverList()->currentIndex(),
                  c.line);
    }
    EXPECT_EQ(
        CVidDrvrCnfgDlg(machine.cameras, Camera(machine.Node(0))).DriverList()->currentIndex(), 0);

    // "Recording...": the file dialog chooses; a folder's index or frame stands for the folder,
    // anything else is a video file; Cancel there leaves the dialog open.
    const QString rec = QDir(TestScratchDir()).filePath("rec");
    QDir().mkpath(rec);
    QFile(rec + "/index.txt").open(QIODevice::WriteOnly);
    const struct {
        std::optional<QString> answer;
        std::string folder, file;
    } recordings[] = {
        {rec + "/index.txt", rec.toStdString(), ""},
        {rec + "/frame000001-100ms.bmp", rec.toStdString(), ""},
        {TestScratchDir() + "/well.mp4", "", (TestScratchDir() + "/well.mp4").toStdString()},
    };
    for (const auto& r : recordings) {
        CVidDrvrCnfgDlg again(machine.cameras, FrameSourceSettings{});
        again.DriverList()->setCurrentIndex(2);
        TestPrompts().AnswerFile(r.answer);
        again.accept();
        EXPECT_EQ(again.result(), QDialog::Accepted);
        EXPECT_EQ(again.Choice().kind, FrameSourceSettings::Kind::Recording);
        EXPECT_EQ(again.Choice().folder, r.folder);
        EXPECT_EQ(again.Choice().file, r.file);
    }
    CVidDrvrCnfgDlg cancelled(machine.cameras, FrameSourceSettings{});
    cancelled.DriverList()->setCurrentIndex(2);
    TestPrompts().AnswerFile(std::nullopt);
    cancelled.accept();
    EXPECT_NE(cancelled.result(), QDialog::Accepted);
}

namespace {
// Whether the grab thread's frames are the synthetic scene's (grey) or a camera's (colour).
class FrameColours final : public IFrameReceiver {
public:
    void PostFrame(FrameHandle frame, std::uint32_t) override {
        const auto words = frame->PixelWords();
        const std::uint16_t p = words[words.size() / 2 + 7];
        std::lock_guard guard(m_lock);
        m_grey.push_back(((p >> 10) & 31) == (p & 31) && ((p >> 5) & 31) == (p & 31));
    }
    std::vector<bool> Grey() const {
        std::lock_guard guard(m_lock);
        return m_grey;
    }

private:
    mutable std::mutex m_lock;
    std::vector<bool> m_grey;
};
} // namespace

// Video > Driver on a running card: a camera that is missing is named in its own words and
// the card goes on with its source; a camera that opens takes over at once, with the card
// and its grab thread running on; the choice is kept in the profile.
TEST_F(VideoTest, DriverCommandSwitchesTheRunningCardsSource) {
    TwoCameras machine;
    SceneSettings scene;
    scene.seed = 3;
    auto card = CreateVidCard(VceCardType, scene);
    ASSERT_TRUE(card->Initialize());
    TestPrompts().AcceptAllOkMessages();
    card->ReadIniFile();
    ASSERT_TRUE(card->Prepare());
    FrameColours frames;
    auto thread = StartGrabThread(card.get(), nullptr, {});
    thread->PostTracking(true, &frames);
    ASSERT_TRUE(WaitFor([&] { return frames.Grey().size() >= 2; }));

    const std::string missing = (TestScratchDir() + "/dev/video7").toStdString();
    std::deque<std::optional<FrameSourceSettings>> choices = {Camera(missing), std::nullopt};
    int shown = 0;
    VideoSourceCommand command;
    command.choose = [&](const FrameSourceSettings&) {
        ++shown;
        const auto choice = choices.front();
        choices.pop_front();
        return choice;
    };
    command.make = [&](const FrameSourceSettings& s) {
        return MakeFrameSource(s, scene, machine.device);
    };
    TestPrompts().Clear();
    EXPECT_FALSE(RunVideoSourceCommand(card.get(), command));
    EXPECT_EQ(shown, 2); // the reason, then the dialog again until Cancel
    EXPECT_EQ(TestPrompts().Messages(),
              QStringList{QString::fromStdString(missing) + " does not exist"});
    EXPECT_EQ(Profile::GetString("Source", "Kind", "(none)"), "(none)");
    std::size_t before = frames.Grey().size();
    ASSERT_TRUE(WaitFor([&] { return frames.Grey().size() >= before + 3; }));
    EXPECT_TRUE(frames.Grey().back()); // still the scene

    choices = {Camera(machine.stable)};
    EXPECT_TRUE(RunVideoSourceCommand(card.get(), command));
    EXPECT_EQ(Profile::GetString("Source", "Kind", ""), "camera");
    EXPECT_EQ(Profile::GetString("Source", "Device", ""), QString::fromStdString(machine.stable));
    before = frames.Grey().size();
    ASSERT_TRUE(WaitFor([&] { return frames.Grey().size() >= before + 3; }));
    const std::vector<bool> grey = frames.Grey();
    EXPECT_FALSE(grey.back()); // the camera's pictures, from the same card and thread
    EXPECT_EQ(TestPrompts().Messages().size(), 1);

    // The source in use again: nothing is opened or changed.
    choices = {Camera(machine.stable)};
    EXPECT_FALSE(RunVideoSourceCommand(card.get(), command));
    StopVideo(thread, card.get(), true);
    EXPECT_EQ(machine.device->openFds, 0);
}

// The tests with the video windows installed behind the cards.
class VideoWidgetsTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        m_previous = SetVideoUi(&m_ui);
    }
    void TearDown() override {
        SetVideoUi(m_previous);
        VideoTest::TearDown();
    }

private:
    QtVideoUi m_ui;
    IVideoUi* m_previous = nullptr;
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
    auto card = std::make_unique<CVceProCard>(ReadCardSettings());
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
