#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

} // namespace VideoDevices
