#include "devices/VideoDevices.h"

#include "devices/VideoDeviceLayer.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

namespace VideoDevices {
namespace {

// The capability fields are fixed-size and need not end in a zero.
template <std::size_t N> std::string Field(const __u8 (&field)[N]) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, N));
}

} // namespace

std::string Path(int index) {
    return "/dev/video" + std::to_string(index);
}

Answer Query(VideoDeviceLayer& layer, int fd, Description& description) {
    v4l2_capability cap;
    std::memset(&cap, 0, sizeof cap);
    const int result = layer.Ioctl(fd, VIDIOC_QUERYCAP, &cap);
    if (result == -ENODEV || result == -ENXIO)
        return Answer::Gone;
    if (result < 0)
        return Answer::NotVideo4Linux;
    description.card = Field(cap.card);
    description.driver = Field(cap.driver);
    description.version = cap.version;
    // A node of a device with several nodes says what it does itself in device_caps.
    description.capabilities =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (description.capabilities & V4L2_CAP_VIDEO_CAPTURE) ? Answer::Capture
                                                               : Answer::NotCapture;
}

std::optional<Description> Probe(VideoDeviceLayer& layer, const std::string& path) {
    const int fd = layer.Open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Description description;
    const Answer answer = Query(layer, fd, description);
    layer.Close(fd);
    if (answer != Answer::Capture)
        return std::nullopt;
    return description;
}

std::optional<Description> Probe(int index) {
    return Probe(*SystemVideoDeviceLayer(), Path(index));
}

} // namespace VideoDevices
