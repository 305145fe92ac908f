// The camera reader against a device made in the test (formats, pictures, faults), and the
// machine's own devices where the answer does not depend on a camera being there.
#include "FakeVideoDevice.h"
#include "TestProfile.h"
#include "VirtualClock.h"

#include "devices/V4l2Camera.h"
#include "devices/VideoDeviceLayer.h"
#include "devices/VideoDevices.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

namespace {
// A library answer as these tests read it: true for success, else the reason in `error`.
bool Succeeded(const Result& result, std::string& error) {
    // The message is copied even when the call succeeds, so `error` always holds the text of the
    // latest answer; a test that expects a failure reads it straight after the call.
    error = result.message.toStdString();
    return result.ok;
}

// The path the fake's nodes are added under, and the name every expected message begins with.
const std::string kDevice = "/dev/video0";
// A wait for a picture the fake has at hand: it never passes, however slow the machine.
constexpr int kPatient = 60000;

// Members are built in declaration order: the virtual clock first, then the fake, then the camera
// that is handed the fake. Moving `camera` above `device` would hand it an empty pointer.
struct CameraTest : ::testing::Test {
    ScopedVirtualClock ticks;
    std::shared_ptr<FakeVideoDevice> device = std::make_shared<FakeVideoDevice>();
    V4l2Camera camera{device};
    SourceFrame frame;
    std::string error;

    // The frame the camera must make of picture n.
    std::vector<std::uint16_t> FrameOf(int n) const {
        // The fake makes pictures in the format it last answered to VIDIOC_S_FMT, so this is only
        // meaningful after the camera has opened the device. The oracle is the converter itself,
        // run on the same bytes the fake delivered.
        const auto picture = device->PictureNumber(n);
        std::vector<std::uint16_t> pixels;
        EXPECT_TRUE(
            CameraConverter(device->Format()).Convert(picture.data(), picture.size(), pixels));
        return pixels;
    }
    // Everything the camera took from the device is given back.
    void ExpectReleased() const {
        // Checked after a loss: no descriptor left open and every mapped buffer unmapped again.
        EXPECT_FALSE(camera.IsOpen());
        EXPECT_EQ(device->openFds, 0);
        EXPECT_EQ(device->mapped, 0);
    }
};

// `delivered` is the layout the camera must report after opening; `streaming` says whether it must
// have chosen mapped buffers over read().
struct FormatCase {
    const char* what;
    FakeVideoDevice::Node node;
    PixelLayout delivered;
    bool streaming;
};

// Unlike a default FakeNode, these capabilities leave out read() unless asked for. `convertsToRgb`
// stays on, so a YUYV node is only delivered as YUYV if the camera asks the fake for a format
// other than RGB24.
FakeVideoDevice::Node Node(std::uint32_t native, int width, int height, int padding = 0,
                           std::uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE |
                                                        V4L2_CAP_STREAMING) {
    FakeVideoDevice::Node node;
    node.native = native;
    node.width = width;
    node.height = height;
    node.padding = padding;
    node.capabilities = capabilities;
    return node;
}

TEST_F(CameraTest, ReadsEveryUsualFormatAsFrames) {
    const FormatCase setups[] = {
        {"MJPEG as RGB24 from libv4l2", Node(V4L2_PIX_FMT_MJPEG, 640, 480), PixelLayout::Rgb24,
         true},
        {"YUYV read as it comes", Node(V4L2_PIX_FMT_YUYV, 640, 480), PixelLayout::Yuyv, true},
        {"wide HD, cropped", Node(V4L2_PIX_FMT_MJPEG, 1280, 720), PixelLayout::Rgb24, true},
        {"small YUYV, scaled up", Node(V4L2_PIX_FMT_YUYV, 160, 120), PixelLayout::Yuyv, true},
        {"padded rows", Node(V4L2_PIX_FMT_YUYV, 640, 480, 64), PixelLayout::Yuyv, true},
        {"read() only",
         Node(V4L2_PIX_FMT_MJPEG, 640, 480, 0, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE),
         PixelLayout::Rgb24, false},
    };
    // Each setup gets a fresh fake and its own reader. Reassigning `device` also points FrameOf at
    // the new fake.
    for (const FormatCase& setup : setups) {
        SCOPED_TRACE(setup.what);
        device = std::make_shared<FakeVideoDevice>();
        device->Add(kDevice, setup.node);
        V4l2Camera reader(device);
        ASSERT_TRUE(Succeeded(reader.Open(kDevice), error)) << error;
        EXPECT_EQ(reader.Delivered().layout, setup.delivered);
        EXPECT_EQ(reader.Delivered().width, setup.node.width);
        EXPECT_EQ(reader.Streaming(), setup.streaming);
        // The fake makes one picture whenever a wait finds none ready, so the nth frame must be
        // picture n. `stampAgeMs` is -1 by default, so there is no driver time and the frame
        // carries the current tick.
        for (int n = 0; n < 3; ++n) {
            ASSERT_EQ(reader.Next(frame, kPatient), V4l2Camera::Read::Frame);
            EXPECT_EQ(frame.pixels, FrameOf(n)) << "picture " << n;
            EXPECT_EQ(frame.stampMs, TickCount());
        }
        reader.Close();
        EXPECT_EQ(device->openFds, 0);
        EXPECT_EQ(device->mapped, 0);
        // Closing must also stop the stream, which the fake records on VIDIOC_STREAMOFF.
        EXPECT_FALSE(device->streaming);
    }
}

// A picture is stamped with the tick at which the driver took it, not the later one at which
// it was taken off the device: a frame pair's time is then the camera's.
TEST_F(CameraTest, StampsAPictureWithTheDriversTime) {
    device->Add(kDevice);
    struct {
        int ageMs;
        std::uint32_t earliestBefore, latestBefore; // ticks before now the stamp may lie
    } cases[] = {
        {-1, 0, 0},         // no driver time: when it came off the device
        {0, 0, 1000},       // just taken (the test may be slow to read it)
        {2000, 2000, 3000}, // waited two seconds in the driver's buffer
        {600'000, 0, 0},    // ten minutes: a clock of no use, so now
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageMs);
        device->stampAgeMs = c.ageMs;
        // The same camera is reopened for each age; the Close at the end of the loop lets the next
        // Open start afresh.
        ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
        ASSERT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
        // Unsigned: a stamp later than now wraps to a huge number and fails the upper bound. For
        // an age of 2000, the fake stamps its monotonic time less 2 s, so the stamp lies 2000 to
        // 3000 ticks back.
        const std::uint32_t before = TickCount() - frame.stampMs;
        EXPECT_GE(before, c.earliestBefore);
        EXPECT_LE(before, c.latestBefore);
        camera.Close();
    }
}

// Three pictures are done before the first wait. The camera must take all three, show picture 2,
// and give back the buffers of the two older ones as well as the newest.
TEST_F(CameraTest, TakesTheNewestPictureAndKeepsItsBuffers) {
    device->Add(kDevice);
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    device->Produce(3); // the reader came late: three pictures wait
    ASSERT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
    EXPECT_EQ(frame.pixels, FrameOf(2));
    EXPECT_EQ(device->BuffersQueued(), 4u);
    // Picture 3 comes next because the fake has made 0 to 2 already.
    ASSERT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
    EXPECT_EQ(frame.pixels, FrameOf(3));
}

// Picture 0 arrives whole. The second wait sees pictures 1 and 2 at half their size, which the
// converter refuses, so it goes on to picture 3. Each refused buffer must still be queued again.
TEST_F(CameraTest, SkipsBrokenPictures) {
    device->Add(kDevice);
    device->shortPictures = {1, 2};
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    ASSERT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
    ASSERT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
    EXPECT_EQ(frame.pixels, FrameOf(3));
    EXPECT_EQ(device->BuffersQueued(), 4u);
}

TEST_F(CameraTest, APictureThatFailsOnItsWayEndsOnlyThatWait) {
    device->Add(kDevice);
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    // `failingOnce` is erased after one call, so only the first dequeue of each round fails.
    for (const int code : {-EPIPE, -EIO}) {
        device->failingOnce[VIDIOC_DQBUF] = code; // a bad transfer, a picture libv4l2 cannot decode
        EXPECT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Timeout);
        EXPECT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
    }
}

// With waits of 400 ms and a limit of 1000, the silence counts 400 and 800 (timeouts, last frame
// untouched), then 1200, which passes the limit.
TEST_F(CameraTest, ADeviceThatStopsTimesOutThenIsLost) {
    device->Add(kDevice);
    device->stopAt = 2;
    camera.SetStallLimit(1000);
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Frame);
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Frame);
    const auto last = frame.pixels;
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Timeout);
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Timeout);
    EXPECT_EQ(frame.pixels, last);
    EXPECT_TRUE(camera.IsOpen());
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Lost); // 1200 ms without a picture
    ExpectReleased();
    // Once lost, the camera stays lost until it is opened again.
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Lost);
    // The device comes back to life: opened again, it delivers.
    device->stopAt = -1;
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    EXPECT_EQ(camera.Next(frame, 400), V4l2Camera::Read::Frame);
}

TEST_F(CameraTest, APictureEndsTheSilence) {
    device->Add(kDevice);
    device->stopAt = 1;
    camera.SetStallLimit(1000);
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    EXPECT_EQ(camera.Next(frame, 600), V4l2Camera::Read::Frame);
    EXPECT_EQ(camera.Next(frame, 600), V4l2Camera::Read::Timeout);
    device->stopAt = 2;
    EXPECT_EQ(camera.Next(frame, 600), V4l2Camera::Read::Frame);
    EXPECT_EQ(camera.Next(frame, 600), V4l2Camera::Read::Timeout); // counted afresh
    EXPECT_EQ(camera.Next(frame, 600), V4l2Camera::Read::Lost);
}

// Unplugging erases the node and marks the fake gone, so every ioctl, read and poll fails with
// ENODEV or POLLERR. The wait must end at once even with `kPatient`, for both ways of reading.
TEST_F(CameraTest, AnUnpluggedDeviceIsLostAtOnceAndLetGo) {
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "read()");
        device = std::make_shared<FakeVideoDevice>();
        device->Add(kDevice, Node(V4L2_PIX_FMT_YUYV, 640, 480, 0,
                                  V4L2_CAP_VIDEO_CAPTURE |
                                      (streaming ? V4L2_CAP_STREAMING : V4L2_CAP_READWRITE)));
        V4l2Camera reader(device);
        ASSERT_TRUE(Succeeded(reader.Open(kDevice), error)) << error;
        ASSERT_EQ(reader.Next(frame, kPatient), V4l2Camera::Read::Frame);
        device->Unplug(kDevice);
        EXPECT_EQ(reader.Next(frame, kPatient), V4l2Camera::Read::Lost);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(device->openFds, 0);
        EXPECT_EQ(device->mapped, 0);
        EXPECT_FALSE(Succeeded(reader.Open(kDevice), error));
        EXPECT_EQ(error, "/dev/video0 does not exist");
        // Plugged in again under the same name.
        device->Add(kDevice);
        ASSERT_TRUE(Succeeded(reader.Open(kDevice), error)) << error;
        EXPECT_EQ(reader.Next(frame, kPatient), V4l2Camera::Read::Frame);
    }
}

TEST_F(CameraTest, SaysWhyADeviceCannotBeOpened) {
    struct Case {
        const char* what;
        std::function<void(FakeVideoDevice&)> arrange;
        std::string message;
    };
    // Adds a default node and changes it through the reference that Add returns.
    const auto nodeWith = [](auto change) {
        return [change](FakeVideoDevice& fake) { change(fake.Add(kDevice)); };
    };
    // Arms the request for every call, so no retry inside Open can get past it.
    const auto failing = [](unsigned long request, int code) {
        return [request, code](FakeVideoDevice& fake) {
            fake.Add(kDevice);
            fake.failing[request] = code;
        };
    };
    const Case cases[] = {
        {"no node", [](FakeVideoDevice&) {}, "/dev/video0 does not exist"},
        {"busy when opened", nodeWith([](auto& n) { n.openError = -EBUSY; }),
         "/dev/video0 is busy"},
        {"busy format", failing(VIDIOC_S_FMT, -EBUSY), "/dev/video0 is busy"},
        {"busy buffers", failing(VIDIOC_REQBUFS, -EBUSY), "/dev/video0 is busy"},
        {"no permission", nodeWith([](auto& n) { n.openError = -EACCES; }),
         "/dev/video0 may not be opened (no permission; is the user in the group \"video\"?)"},
        {"metadata node", nodeWith([](auto& n) { n.capabilities = V4L2_CAP_META_CAPTURE; }),
         "/dev/video0 is not a camera (it delivers no pictures)"},
        {"not Video4Linux", nodeWith([](auto& n) { n.answers = false; }),
         "/dev/video0 is not a video device"},
        {"no format readable", nodeWith([](auto& n) { n.convertsToRgb = false; }),
         "/dev/video0 delivers no picture format that can be read"},
        {"unusable size", nodeWith([](auto& n) { n.width = 0; }),
         "/dev/video0 delivers no picture format that can be read"},
        {"neither streams nor reads",
         nodeWith([](auto& n) { n.capabilities = V4L2_CAP_VIDEO_CAPTURE; }),
         "/dev/video0 offers no way of reading its pictures"},
        {"gone while set up", failing(VIDIOC_STREAMON, -ENODEV),
         "/dev/video0 does not answer (unplugged?)"},
        {"other failure", failing(VIDIOC_QUERYBUF, -ENOMEM),
         "/dev/video0 cannot be opened: Cannot allocate memory"},
    };
    // Each failure must leave nothing held, and a following wait reports Lost rather than touching
    // a device that was never opened.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device = std::make_shared<FakeVideoDevice>();
        c.arrange(*device);
        V4l2Camera reader(device);
        error.clear();
        EXPECT_FALSE(Succeeded(reader.Open(kDevice), error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(device->openFds, 0);
        EXPECT_EQ(device->mapped, 0);
        EXPECT_EQ(reader.Next(frame, kPatient), V4l2Camera::Read::Lost);
    }
}

// The default node also offers read(), so when buffers cannot be requested the camera must still
// open and deliver picture 0 through read().
TEST_F(CameraTest, StreamingWithoutMappedBuffersFallsBackToRead) {
    device->Add(kDevice);
    device->failing[VIDIOC_REQBUFS] = -EINVAL;
    ASSERT_TRUE(Succeeded(camera.Open(kDevice), error)) << error;
    EXPECT_FALSE(camera.Streaming());
    ASSERT_EQ(camera.Next(frame, kPatient), V4l2Camera::Read::Frame);
    EXPECT_EQ(frame.pixels, FrameOf(0));
}

// Listing and opening must agree: the metadata node, the busy node and the absent node are each
// refused by both.
TEST_F(CameraTest, TheDeviceListShowsTheDevicesTheCameraOpens) {
    device->Add("/dev/video0");
    device->Add("/dev/video1").capabilities = V4L2_CAP_META_CAPTURE; // the camera's metadata
    device->Add("/dev/video2").openError = -EBUSY;
    const auto listed = VideoDevices::Probe(*device, "/dev/video0");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->card, "Fake Borescope");
    EXPECT_EQ(listed->driver, "uvcvideo");
    EXPECT_TRUE(Succeeded(camera.Open("/dev/video0"), error));
    for (const std::string path : {"/dev/video1", "/dev/video2", "/dev/video3"}) {
        EXPECT_FALSE(VideoDevices::Probe(*device, path)) << path;
        EXPECT_FALSE(Succeeded(V4l2Camera(device).Open(path), error)) << path;
    }
    // Only the camera's own descriptor is left open; every probe and failed open closed its
    // descriptor again.
    EXPECT_EQ(device->openFds, 1);
}

// The machine's own devices: the answers that need no camera.
TEST(MachineCamera, SaysClearlyWhatIsNotThere) {
    V4l2Camera camera;
    std::string error;
    struct stat node;
    // Checked only where the machine has no such node, since a real camera there would answer
    // otherwise.
    if (::stat(kDevice.c_str(), &node) != 0) {
        EXPECT_FALSE(Succeeded(camera.Open(kDevice), error));
        EXPECT_EQ(error, "/dev/video0 does not exist");
        EXPECT_FALSE(VideoDevices::Probe(0));
    }
    // A path in the test's scratch directory that nothing creates.
    const std::string missing = TestScratchDir().toStdString() + "/no-such-camera-node";
    EXPECT_FALSE(Succeeded(camera.Open(missing), error));
    EXPECT_EQ(error, missing + " does not exist");
    // An empty name has its own message rather than the "does not exist" one.
    EXPECT_FALSE(Succeeded(camera.Open(""), error));
    EXPECT_EQ(error, "No video device is named");
    // A file is not a camera.
    const std::string file = TestScratchDir().toStdString() + "/ostrane-not-a-camera";
    {
        QFile plain(QString::fromStdString(file));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("not a camera");
    }
    EXPECT_FALSE(Succeeded(camera.Open(file), error));
    EXPECT_EQ(error, file + " is not a video device");
    EXPECT_FALSE(camera.IsOpen());
    SourceFrame frame;
    // After failed opens, even a short wait reports Lost rather than Timeout.
    EXPECT_EQ(camera.Next(frame, 10), V4l2Camera::Read::Lost);
}

} // namespace
