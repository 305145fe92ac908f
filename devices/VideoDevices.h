#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VideoDeviceLayer;

// The Video4Linux capture devices of the machine, as both the driver list and the camera
// see them: a device counts when its node opens and answers the capability query as a
// device that captures video. (A USB camera also brings a metadata node, which answers but
// delivers no pictures: it is not listed, and the camera refuses it.)
namespace VideoDevices {

// The nodes looked at: /dev/video0 to /dev/video9.
constexpr int kCount = 10;

std::string Path(int index);

struct Description {
    std::string card;             // the device's name, "USB 2.0 Camera"
    std::string driver;           // its kernel driver, "uvcvideo"
    std::uint32_t version{};      // the driver's version, KERNEL_VERSION style
    std::uint32_t capabilities{}; // the V4L2_CAP_* flags of this node
};

// How a device answered the capability query on an open descriptor.
enum class Answer { Capture, NotCapture, NotVideo4Linux, Gone };

// Asks an open device what it is. `description` is filled whenever it answered.
Answer Query(VideoDeviceLayer& layer, int fd, Description& description);

// Opens the node, queries it and closes it again; nothing unless it is a capture device.
std::optional<Description> Probe(VideoDeviceLayer& layer, const std::string& path);
// The same on the machine's own devices.
std::optional<Description> Probe(int index);

// The driver's version as "6.1.0".
std::string VersionText(std::uint32_t version);

// A camera as the lists show it: its node, what it says it is, and its stable names (the
// links under /dev/v4l/by-id that lead to the node; they stay the same when the camera is
// plugged in elsewhere or after another one).
struct Camera {
    std::string path; // "/dev/video0"
    Description description;
    std::vector<std::string> stableNames;
};

// The video nodes under `devRoot` ("/dev/video0", "/dev/video1", ...), in number order.
std::vector<std::string> Nodes(const std::string& devRoot = "/dev");
// The capture devices among `paths`, each with the links in `byIdFolder` that lead to it.
std::vector<Camera> ListCameras(VideoDeviceLayer& layer, const std::vector<std::string>& paths,
                                const std::string& byIdFolder);
// The machine's cameras.
std::vector<Camera> ListCameras();

} // namespace VideoDevices
