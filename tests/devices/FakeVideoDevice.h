#pragma once

// A Video4Linux device made in the test: what libv4l2 and the kernel would answer, with the
// faults a real camera shows (busy, stalled, unplugged, broken pictures). One node of each
// path the test adds; pictures are made on demand by the test's picture function.
#include "devices/CameraConverter.h"
#include "devices/VideoDeviceLayer.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The three channels of picture pixel (x, y): R, G, B for the RGB layouts, Y, U, V for YUYV
// (where a pixel pair takes U and V of its left pixel).
using ChannelsAt = std::function<std::array<std::uint8_t, 3>(int x, int y)>;

inline int BytesPerPixel(PixelLayout layout) {
    return layout == PixelLayout::Yuyv ? 2 : 3;
}

// A picture in a delivered layout; `bytesPerLine` 0 packs the rows.
inline std::vector<std::uint8_t> MakePicture(const DeliveredFormat& format, const ChannelsAt& at) {
    const int line =
        format.bytesPerLine ? format.bytesPerLine : format.width * BytesPerPixel(format.layout);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(line) * format.height, 0xEE);
    for (int y = 0; y < format.height; ++y) {
        std::uint8_t* row = picture.data() + static_cast<std::size_t>(y) * line;
        for (int x = 0; x < format.width; ++x) {
            const auto c = at(x, y);
            switch (format.layout) {
            case PixelLayout::Rgb24:
                std::memcpy(row + 3 * x, c.data(), 3);
                break;
            case PixelLayout::Bgr24:
                row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
                break;
            case PixelLayout::Yuyv:
                row[2 * x] = c[0];
                if (x % 2 == 0)
                    row[2 * x + 1] = c[1], row[2 * x + 3] = c[2];
                break;
            }
        }
    }
    return picture;
}

// One device node of the fake, as the test sets it up.
struct FakeNode {
    std::uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_READWRITE;
    // The format the device has of itself; RGB24 is always offered besides (libv4l2's
    // conversion), unless `convertsToRgb` is off.
    std::uint32_t native = V4L2_PIX_FMT_MJPEG;
    bool convertsToRgb = true;
    int width = 640, height = 480;
    int padding = 0;     // bytes at the end of each row
    int openError = 0;   // -errno that opening gives
    bool answers = true; // false: the capability query fails as on a file that is no device
};

class FakeVideoDevice final : public VideoDeviceLayer {
public:
    using Node = FakeNode;

    // Failures armed by request: every call of `request` answers `error` (-errno).
    std::map<unsigned long, int> failing;
    // The same for the next call of `request` only.
    std::map<unsigned long, int> failingOnce;
    // Pictures 0, 1, ... are made by this, in the format set (the test's own pattern).
    std::function<std::vector<std::uint8_t>(int n, const DeliveredFormat&)> picture =
        [](int n, const DeliveredFormat& format) {
            return MakePicture(format, [n](int x, int y) {
                return std::array<std::uint8_t, 3>{std::uint8_t(x + n), std::uint8_t(y * 3),
                                                   std::uint8_t(x ^ y)};
            });
        };
    // From the picture with this number on, nothing more arrives (-1: never).
    int stopAt = -1;
    // Pictures with these numbers arrive shorter than their format.
    std::vector<int> shortPictures;
    // How the driver stamps a streamed picture: with the monotonic time at which it is made,
    // less this age in milliseconds; -1: with no time (flags without a timestamp kind).
    int stampAgeMs = -1;

    int made = 0;    // pictures made so far
    int openFds = 0; // descriptors open
    int mapped = 0;  // buffers mapped
    bool streaming = false;

    Node& Add(const std::string& path, Node node = {}) { return m_nodes[path] = node; }
    void Unplug(const std::string& path) {
        m_nodes.erase(path);
        m_gone = true;
    }
    // Makes `count` pictures ready before anyone waits for them.
    void Produce(int count) {
        for (int i = 0; i < count; ++i)
            MakeOne();
    }
    DeliveredFormat Format() const { return m_format; }
    std::vector<std::uint8_t> PictureNumber(int n) const { return picture(n, m_format); }
    std::size_t BuffersQueued() const { return m_queued.size(); }

    int Open(const std::string& path, int) override {
        auto node = m_nodes.find(path);
        // A stable name is a link to its node, as under /dev/v4l/by-id.
        std::error_code ec;
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (node == m_nodes.end() && !ec) {
            if (target.is_relative())
                target = std::filesystem::path(path).parent_path() / target;
            node = m_nodes.find(target.lexically_normal().string());
        }
        if (node == m_nodes.end())
            return -ENOENT;
        if (node->second.openError)
            return node->second.openError;
        m_node = node->second;
        m_gone = false;
        ++openFds;
        return kFd;
    }
    void Close(int fd) override {
        if (fd == kFd)
            --openFds;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        if (fd != kFd)
            return -EBADF;
        if (m_gone)
            return -ENODEV;
        if (const auto armed = failing.find(request); armed != failing.end())
            return armed->second;
        if (const auto once = failingOnce.find(request); once != failingOnce.end()) {
            const int code = once->second;
            failingOnce.erase(once);
            return code;
        }
        switch (request) {
        case VIDIOC_QUERYCAP:
            return QueryCap(*static_cast<v4l2_capability*>(argument));
        case VIDIOC_S_FMT:
            return SetFormat(static_cast<v4l2_format*>(argument)->fmt.pix);
        case VIDIOC_REQBUFS:
            return RequestBuffers(*static_cast<v4l2_requestbuffers*>(argument));
        case VIDIOC_QUERYBUF: {
            auto& b = *static_cast<v4l2_buffer*>(argument);
            if (b.index >= m_buffers.size())
                return -EINVAL;
            b.length = static_cast<std::uint32_t>(m_buffers[b.index].size());
            b.m.offset = b.index * 4096;
            return 0;
        }
        case VIDIOC_QBUF: {
            const auto& b = *static_cast<v4l2_buffer*>(argument);
            if (b.index >= m_buffers.size())
                return -EINVAL;
            m_queued.push_back(b.index);
            return 0;
        }
        case VIDIOC_DQBUF:
            return Dequeue(*static_cast<v4l2_buffer*>(argument));
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming = false;
            m_queued.clear();
            m_done.clear();
            return 0;
        default:
            return -ENOTTY;
        }
    }
    long Read(int, void* buffer, std::size_t size) override {
        if (m_gone)
            return -ENODEV;
        if (m_pending.empty())
            return -EAGAIN;
        const std::vector<std::uint8_t> bytes = std::move(m_pending.back());
        m_pending.clear(); // a read hands over the newest picture
        const std::size_t count = std::min(size, bytes.size());
        std::memcpy(buffer, bytes.data(), count);
        return static_cast<long>(count);
    }
    void* Map(int, std::size_t length, std::int64_t offset, int& error) override {
        const auto index = static_cast<std::size_t>(offset / 4096);
        if (index >= m_buffers.size() || length != m_buffers[index].size()) {
            error = -EINVAL;
            return nullptr;
        }
        ++mapped;
        return m_buffers[index].data();
    }
    void Unmap(void*, std::size_t) override { --mapped; }
    int Poll(int, short, short& revents, int) override {
        revents = 0;
        if (m_gone) {
            revents = POLLERR | POLLHUP;
            return 1;
        }
        if (m_done.empty() && m_pending.empty() && (stopAt < 0 || made < stopAt))
            MakeOne();
        if (m_done.empty() && m_pending.empty())
            return 0; // a timeout, at once: the test's time is not real time
        revents = POLLIN;
        return 1;
    }

private:
    static constexpr int kFd = 7;
    struct Done {
        unsigned index;
        std::uint32_t bytesUsed;
        timeval stamp;
    };

    int QueryCap(v4l2_capability& cap) {
        if (!m_node.answers)
            return -ENOTTY;
        std::memset(&cap, 0, sizeof cap);
        std::strcpy(reinterpret_cast<char*>(cap.card), "Fake Borescope");
        std::strcpy(reinterpret_cast<char*>(cap.driver), "uvcvideo");
        cap.version = (6 << 16) | (1 << 8);
        cap.device_caps = m_node.capabilities;
        cap.capabilities = m_node.capabilities | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    int SetFormat(v4l2_pix_format& pix) {
        const bool rgb = pix.pixelformat == V4L2_PIX_FMT_RGB24 && m_node.convertsToRgb;
        pix.pixelformat = rgb ? V4L2_PIX_FMT_RGB24 : m_node.native;
        pix.width = static_cast<std::uint32_t>(m_node.width);
        pix.height = static_cast<std::uint32_t>(m_node.height);
        const int pixel = pix.pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 3;
        pix.bytesperline = static_cast<std::uint32_t>(m_node.width * pixel + m_node.padding);
        pix.sizeimage = pix.bytesperline * pix.height;
        m_format.layout =
            pix.pixelformat == V4L2_PIX_FMT_YUYV ? PixelLayout::Yuyv : PixelLayout::Rgb24;
        m_format.width = m_node.width;
        m_format.height = m_node.height;
        m_format.bytesPerLine = static_cast<int>(pix.bytesperline);
        m_pictureBytes = pix.sizeimage;
        return 0;
    }
    int RequestBuffers(v4l2_requestbuffers& request) {
        m_buffers.assign(request.count, std::vector<std::uint8_t>(m_pictureBytes));
        m_queued.clear();
        m_done.clear();
        return 0;
    }
    int Dequeue(v4l2_buffer& buffer) {
        if (m_done.empty())
            return -EAGAIN;
        buffer.index = m_done.front().index;
        buffer.bytesused = m_done.front().bytesUsed;
        buffer.flags = stampAgeMs < 0 ? 0 : V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        buffer.timestamp = m_done.front().stamp;
        m_done.pop_front();
        return 0;
    }
    void MakeOne() {
        std::vector<std::uint8_t> bytes = PictureNumber(made);
        if (std::find(shortPictures.begin(), shortPictures.end(), made) != shortPictures.end())
            bytes.resize(bytes.size() / 2);
        ++made;
        if (!streaming) {
            m_pending.push_back(std::move(bytes));
            return;
        }
        if (m_queued.empty())
            return; // no buffer to fill: the picture is dropped, as by a driver
        const unsigned index = m_queued.front();
        m_queued.pop_front();
        std::copy(bytes.begin(), bytes.end(), m_buffers[index].begin());
        timeval stamp{};
        if (stampAgeMs >= 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long us =
                now.tv_sec * 1'000'000LL + now.tv_nsec / 1000 - stampAgeMs * 1000LL;
            stamp.tv_sec = static_cast<time_t>(us / 1'000'000);
            stamp.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
        }
        m_done.push_back({index, static_cast<std::uint32_t>(bytes.size()), stamp});
    }

    std::map<std::string, Node> m_nodes;
    Node m_node;
    bool m_gone = false;
    DeliveredFormat m_format;
    std::uint32_t m_pictureBytes = 0;
    std::vector<std::vector<std::uint8_t>> m_buffers;
    std::deque<unsigned> m_queued;
    std::deque<Done> m_done;
    std::vector<std::vector<std::uint8_t>> m_pending; // read(): pictures not yet read
};
