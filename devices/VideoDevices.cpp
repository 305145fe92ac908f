/*
 * Finds Video4Linux capture devices. Nodes lists /dev/videoN paths in numeric order, and
 * ListCameras probes each through a VideoDeviceLayer. Each camera found also gets the by-id links
 * that lead to its node. Probe opens a node non-blocking and read-only, queries its capabilities,
 * and closes it again, so it never holds the device.
 */
#include "devices/VideoDevices.h"

#include "devices/VideoDeviceLayer.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace VideoDevices {
namespace {

// The capability fields are fixed-size and need not end in a zero.
template <std::size_t N> std::string Field(const __u8 (&field)[N]) {
    const auto* text = reinterpret_cast<const char*>(field);
    // strnlen stops at N, so a field that fills its whole array without a zero is still read
    // correctly.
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
    // A vanished device is told apart from a node that merely answers as something other than
    // Video4Linux.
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
    // Only the capture bit decides; a node without it, such as a metadata node, yields NotCapture.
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

std::string VersionText(std::uint32_t version) {
    // Three bytes, high to low; for example 0x050F02 gives "5.15.2".
    return std::to_string((version >> 16) & 0xFF) + '.' + std::to_string((version >> 8) & 0xFF) +
           '.' + std::to_string(version & 0xFF);
}

std::vector<std::string> Nodes(const std::string& devRoot) {
    namespace fs = std::filesystem;
    std::vector<std::pair<long, std::string>> numbered;
    std::error_code ec;
    // A folder that cannot be opened leaves the list empty through `ec`, while a failure partway
    // through keeps the entries read so far.
    try { // devices come and go while the folder is read
        for (const fs::directory_entry& e : fs::directory_iterator(devRoot, ec)) {
            const std::string leaf = e.path().filename().string();
            // The offset is clamped so that names shorter than five characters give an empty
            // number instead of throwing.
            const std::string number = leaf.substr(std::min<std::size_t>(5, leaf.size()));
            // "video12" yields 12. Plain "video", names with non-digit suffixes, and numbers of
            // six or more digits are skipped, so stol never overflows.
            if (leaf.starts_with("video") && !number.empty() && number.size() < 6 &&
                std::all_of(number.begin(), number.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                numbered.emplace_back(std::stol(number), e.path().string());
        }
    } catch (const fs::filesystem_error&) {
    }
    // Sorts by number, so video2 comes before video10.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : numbered)
        paths.push_back(std::move(path));
    return paths;
}

std::vector<Camera> ListCameras(VideoDeviceLayer& layer, const std::vector<std::string>& paths,
                                const std::string& byIdFolder) {
    namespace fs = std::filesystem;
    // Where each stable name leads, as the kernel's relative links say ("../../video0").
    std::vector<std::pair<std::string, std::string>> links; // name, node
    std::error_code ec;
    try {
        for (const fs::directory_entry& e : fs::directory_iterator(byIdFolder, ec)) {
            // Entries that are not symlinks fail here and are skipped.
            fs::path target = fs::read_symlink(e.path(), ec);
            if (ec)
                continue;
            if (target.is_relative())
                target = e.path().parent_path() / target;
            links.emplace_back(e.path().string(), target.lexically_normal().string());
        }
    } catch (const fs::filesystem_error&) {
    }
    // Sorted first so that each camera's stable names come out in order.
    std::sort(links.begin(), links.end());
    std::vector<Camera> cameras;
    for (const std::string& path : paths) {
        const auto description = Probe(layer, path);
        if (!description)
            continue;
        Camera camera{path, *description, {}};
        // Compared only after lexical normalisation; symlinks within the path are not resolved, so
        // a node given through one would not match its links.
        const std::string node = fs::path(path).lexically_normal().string();
        for (const auto& [name, leadsTo] : links)
            if (leadsTo == node)
                camera.stableNames.push_back(name);
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::vector<Camera> ListCameras() {
    return ListCameras(*SystemVideoDeviceLayer(), Nodes(), "/dev/v4l/by-id");
}

} // namespace VideoDevices
