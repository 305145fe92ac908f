/*
 * Opens a Video4Linux capture node through a VideoDeviceLayer, asks it for YUYV or else RGB24 near
 * 640 by 480, and builds a CameraConverter for the format it grants. Streaming maps the driver's
 * buffers and queues them; the read() path uses one buffer sized for the largest picture. Next
 * polls the descriptor until its deadline, takes a picture through TakeBuffered or TakeRead, and
 * turns each outcome into Frame, Timeout or Lost, summing silent waiting time in m_silentMs
 * against the stall limit. Failed opens and lost devices go through Close, so the camera is left
 * closed and the node can be opened again.
 */
#include "devices/V4l2Camera.h"

#include "devices/VideoDeviceLayer.h"
#include "devices/VideoDevices.h"
#include "framework/Ticks.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Asked for first: the size of the usual borescope, which scales to the frame by halves.
constexpr int kWantedWidth = 640;
constexpr int kWantedHeight = 480;
// The driver may grant a different count; StartStreaming maps at most twice this many.
constexpr unsigned kBufferCount = 4;
// Failures of setting up that are no errno: the device has no format this program can read,
// or no way of handing over pictures.
constexpr int kNoFormat = 1;
// Both are positive, while the layer reports errors as negative errno values, so Fail can tell
// them apart from any errno.
constexpr int kNoReading = 2;

// How long ago the driver stamped a buffer, on the monotonic clock; -1 when the buffer
// carries no monotonic time (a driver that stamps otherwise, or not at all).
long long BufferAgeMs(const v4l2_buffer& buffer) {
    // Only a buffer whose timestamp flag says monotonic can be compared with CLOCK_MONOTONIC; a
    // zero time counts as unstamped.
    if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) != V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC ||
        (buffer.timestamp.tv_sec == 0 && buffer.timestamp.tv_usec == 0))
        return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nowUs = static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    const long long takenUs =
        static_cast<long long>(buffer.timestamp.tv_sec) * 1'000'000 + buffer.timestamp.tv_usec;
    // Example: now 100.250000 s and a stamp of 100.180000 s give (100250000 − 100180000) / 1000 =
    // 70 ms. A stamp ahead of now gives a negative age, which StampOfAge replaces with the current
    // tick.
    return (nowUs - takenUs) / 1000;
}

v4l2_buffer MappedBuffer() {
    v4l2_buffer buffer;
    // Zeroed whole, so that fields the driver reads but this code does not set, such as the
    // reserved ones, hold no stack leftovers.
    std::memset(&buffer, 0, sizeof buffer);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    return buffer;
}

} // namespace

V4l2Camera::V4l2Camera() : V4l2Camera(SystemVideoDeviceLayer()) {}

V4l2Camera::V4l2Camera(std::shared_ptr<VideoDeviceLayer> layer) : m_layer(std::move(layer)) {}

V4l2Camera::~V4l2Camera() {
    Close();
}

bool V4l2Camera::IsOpen() const {
    return m_fd >= 0;
}

Result V4l2Camera::Open(const std::string& device) {
    std::string error;
    if (!OpenDevice(device, error))
        return Result::Failure(error);
    return Result::Success();
}

bool V4l2Camera::OpenDevice(const std::string& device, std::string& error) {
    // Releases any device, buffers and converter of an earlier open before the new node is tried.
    Close();
    if (device.empty()) {
        error = "No video device is named";
        return false;
    }
    const int fd = m_layer->Open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // The layer returns a negative errno on failure, which Fail turns into text.
    if (fd < 0)
        return Fail(device, fd, error);
    m_fd = fd;
    VideoDevices::Description description;
    switch (VideoDevices::Query(*m_layer, m_fd, description)) {
    case VideoDevices::Answer::Capture:
        break;
    case VideoDevices::Answer::Gone:
        // m_fd is already set here, so Fail's Close releases the descriptor.
        return Fail(device, -ENODEV, error);
    case VideoDevices::Answer::NotVideo4Linux:
        Close();
        error = device + " is not a video device";
        return false;
    case VideoDevices::Answer::NotCapture:
        Close();
        error = device + " is not a camera (it delivers no pictures)";
        return false;
    }
    const bool canStream = description.capabilities & V4L2_CAP_STREAMING;
    const bool canRead = description.capabilities & V4L2_CAP_READWRITE;
    // A device that can neither stream nor be read is refused without touching its format.
    int result = canStream || canRead ? SetFormat() : kNoReading;
    if (result == 0 && canStream) {
        result = StartStreaming();
        // A device that offers streaming without mapped buffers may still be read.
        if (result == -EINVAL && canRead) {
            // StopStreaming must come first: it empties m_buffers, and Next chooses TakeRead only
            // when m_buffers is empty.
            StopStreaming();
            result = 0;
        }
    }
    if (result != 0)
        return Fail(device, result, error);
    // A new device starts with no silence counted against the stall limit.
    m_silentMs = 0;
    return true;
}

bool V4l2Camera::Fail(const std::string& device, int code, std::string& error) {
    // Closing here lets every error path in OpenDevice simply return through Fail.
    Close();
    switch (code) {
    case -ENOENT:
        error = device + " does not exist";
        break;
    case -EBUSY:
        error = device + " is busy";
        break;
    case -EACCES:
    case -EPERM:
        error = device + " may not be opened (no permission; is the user in the group \"video\"?)";
        break;
    case -ENOTTY: // libv4l2 refuses what does not answer as a video device
        error = device + " is not a video device";
        break;
    case -ENODEV:
    case -ENXIO:
        error = device + " does not answer (unplugged?)";
        break;
    case kNoFormat:
        error = device + " delivers no picture format that can be read";
        break;
    case kNoReading:
        error = device + " offers no way of reading its pictures";
        break;
    default:
        // Only negative errno values reach this branch, since the two positive codes have their
        // own cases.
        error = device + " cannot be opened: " + std::strerror(-code);
        break;
    }
    return false;
}

int V4l2Camera::SetFormat() {
    const auto ask = [this](std::uint32_t pixelFormat, v4l2_format& format) {
        std::memset(&format, 0, sizeof format);
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = kWantedWidth;
        format.fmt.pix.height = kWantedHeight;
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // VIDIOC_S_FMT rewrites `format` with what the driver actually grants, which may differ in
        // size and pixel format from the request.
        return m_layer->Ioctl(m_fd, VIDIOC_S_FMT, &format);
    };
    // YUYV as the device makes it needs no conversion by libv4l2; anything else is asked for
    // as RGB24, which libv4l2 makes from every format it knows.
    v4l2_format format;
    int result = ask(V4L2_PIX_FMT_YUYV, format);
    // YUYV granted as asked is kept; any other answer leads to a second request for RGB24.
    if (result >= 0 && format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV)
        result = ask(V4L2_PIX_FMT_RGB24, format);
    if (result < 0)
        return result;
    DeliveredFormat delivered;
    // A driver may answer the RGB24 request with BGR24, which the converter also reads; any other
    // format ends with kNoFormat.
    switch (format.fmt.pix.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
        delivered.layout = PixelLayout::Yuyv;
        break;
    case V4L2_PIX_FMT_RGB24:
        delivered.layout = PixelLayout::Rgb24;
        break;
    case V4L2_PIX_FMT_BGR24:
        delivered.layout = PixelLayout::Bgr24;
        break;
    default:
        return kNoFormat;
    }
    // Sizes beyond any camera are refused by the converter, not trusted.
    delivered.width = static_cast<int>(std::min<std::uint32_t>(format.fmt.pix.width, 1u << 20));
    delivered.height = static_cast<int>(std::min<std::uint32_t>(format.fmt.pix.height, 1u << 20));
    delivered.bytesPerLine =
        static_cast<int>(std::min<std::uint32_t>(format.fmt.pix.bytesperline, 1u << 24));
    m_converter = CameraConverter(delivered);
    if (!m_converter.IsValid())
        return kNoFormat;
    // At least one converted picture's worth, or the driver's sizeimage when larger (capped at
    // 2^28 bytes); for 640 by 480 YUYV, sizeimage is 614400.
    m_readBuffer.assign(
        std::max<std::size_t>(m_converter.PictureBytes(),
                              std::min<std::uint32_t>(format.fmt.pix.sizeimage, 1u << 28)),
        0);
    return 0;
}

int V4l2Camera::StartStreaming() {
    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof request);
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    int result = m_layer->Ioctl(m_fd, VIDIOC_REQBUFS, &request);
    if (result < 0)
        return result;
    // Set before the count check, so StopStreaming frees the request even when a later step fails
    // partway.
    m_buffersRequested = true;
    if (request.count == 0)
        return -ENOMEM;
    // Buffers are mapped in index order from 0, so m_buffers[i] is the driver's buffer i, which
    // TakeBuffered relies on.
    for (unsigned index = 0; index < std::min(request.count, 2 * kBufferCount); ++index) {
        v4l2_buffer buffer = MappedBuffer();
        buffer.index = index;
        result = m_layer->Ioctl(m_fd, VIDIOC_QUERYBUF, &buffer);
        if (result < 0)
            return result;
        int error = 0;
        void* start = m_layer->Map(m_fd, buffer.length, buffer.m.offset, error);
        if (start == nullptr)
            return error < 0 ? error : -ENOMEM;
        // Recorded before queueing, so that a failing QBUF still leaves the mapping for
        // StopStreaming to unmap.
        m_buffers.push_back({start, buffer.length});
        result = m_layer->Ioctl(m_fd, VIDIOC_QBUF, &buffer);
        if (result < 0)
            return result;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    result = m_layer->Ioctl(m_fd, VIDIOC_STREAMON, &type);
    return result < 0 ? result : 0;
}

void V4l2Camera::StopStreaming() {
    if (m_fd < 0 || !m_buffersRequested)
        return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Results are not checked, so that the mappings are still released on a device that has gone.
    m_layer->Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    for (const Buffer& buffer : m_buffers)
        m_layer->Unmap(buffer.start, buffer.length);
    m_buffers.clear();
    // Frees the device's buffers, so that another program (or we again) may ask for them.
    v4l2_requestbuffers none;
    std::memset(&none, 0, sizeof none);
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    m_layer->Ioctl(m_fd, VIDIOC_REQBUFS, &none);
    m_buffersRequested = false;
}

void V4l2Camera::Close() {
    if (m_fd < 0)
        return;
    StopStreaming();
    m_layer->Close(m_fd);
    m_fd = -1;
    // An empty format, so that Delivered() no longer reports the closed device's format.
    m_converter = CameraConverter(DeliveredFormat{});
    m_readBuffer.clear();
    m_silentMs = 0;
}

V4l2Camera::Read V4l2Camera::Lose() {
    Close();
    return Read::Lost;
}

V4l2Camera::Read V4l2Camera::Next(SourceFrame& frame, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    if (m_fd < 0)
        return Read::Lost;
    // A negative timeout becomes one poll that returns at once.
    timeoutMs = std::max(0, timeoutMs);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Recomputed on every round, so that retries after EINTR or an empty take never wait past
        // the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        short revents = 0;
        const int ready = m_layer->Poll(m_fd, POLLIN, revents,
                                        static_cast<int>(std::max<long long>(0, left.count())));
        // -EINTR falls through to the deadline check and polls again.
        if (ready < 0 && ready != -EINTR)
            return Lose();
        // Poll's own timeout ran out, so the whole wait is charged as silence.
        if (ready == 0)
            return Silent(timeoutMs);
        if (ready > 0) {
            const Take take = m_buffers.empty() ? TakeRead(frame) : TakeBuffered(frame);
            if (take == Take::Picture) {
                m_silentMs = 0;
                return Read::Frame;
            }
            // An error state with no picture to take would wake the poll again at once.
            if (take == Take::Gone || (revents & (POLLERR | POLLHUP | POLLNVAL)))
                return Lose();
            // Only the time actually waited is charged, capped at the timeout: a failure 12 ms
            // into a 40 ms wait adds 12 to m_silentMs.
            if (take == Take::Failed) {
                const auto waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                return Silent(static_cast<int>(std::min<long long>(waited.count(), timeoutMs)));
            }
        }
        // A take of None without error flags polls again for what is left of the wait.
        if (Clock::now() >= deadline)
            return Silent(timeoutMs);
    }
}

V4l2Camera::Read V4l2Camera::Silent(int waitedMs) {
    // Capped at 2^30 so that endless timeouts cannot overflow the int. With the 3000 ms limit and
    // 100 ms timeouts, the 30th silent wait gives Lost.
    m_silentMs = static_cast<int>(
        std::min<long long>(static_cast<long long>(m_silentMs) + waitedMs, 1LL << 30));
    if (m_silentMs >= m_stallLimitMs)
        return Lose();
    return Read::Timeout;
}

std::uint32_t V4l2Camera::StampOfAge(long long ageMs) {
    // A picture waits in the driver's few buffers for a few frame times at most; an age
    // beyond a minute is a clock that cannot be trusted.
    constexpr long long kOldest = 60'000;
    const std::uint32_t now = TickCount();
    if (ageMs < 0 || ageMs > kOldest)
        return now;
    // Unsigned subtraction wraps with the tick counter: a tick of 50 and an age of 70 give 2^32 −
    // 20.
    return now - static_cast<std::uint32_t>(ageMs);
}

// EAGAIN and EINTR mean nothing is ready yet; ENODEV, ENXIO and EBADF mean the device is gone; any
// other error, such as EIO, is Failed.
V4l2Camera::Take V4l2Camera::FromError(int code) {
    switch (code) {
    case -EAGAIN:
    case -EINTR:
        return Take::None;
    case -ENODEV:
    case -ENXIO:
    case -EBADF:
        return Take::Gone;
    default:
        return Take::Failed;
    }
}

V4l2Camera::Take V4l2Camera::TakeBuffered(SourceFrame& frame) {
    v4l2_buffer buffer = MappedBuffer();
    // The descriptor is non-blocking, so an empty queue gives -EAGAIN, which becomes None.
    const int result = m_layer->Ioctl(m_fd, VIDIOC_DQBUF, &buffer);
    if (result < 0)
        return FromError(result);
    // The newest picture waiting is the one wanted; older ones go back to the device.
    for (std::size_t more = 0; more < m_buffers.size(); ++more) {
        v4l2_buffer newer = MappedBuffer();
        if (m_layer->Ioctl(m_fd, VIDIOC_DQBUF, &newer) < 0)
            break;
        m_layer->Ioctl(m_fd, VIDIOC_QBUF, &buffer);
        buffer = newer;
    }
    // Age and tick are read back to back, so that the monotonic clock and the tick clock hardly
    // drift apart between the two readings.
    const std::uint32_t stamp = StampOfAge(BufferAgeMs(buffer));
    if (buffer.index >= m_buffers.size())
        return Take::Gone; // not a buffer of ours: the device cannot be trusted
    const Buffer& mapped = m_buffers[buffer.index];
    // A buffer the driver flags as broken is not converted, but it still goes back to the queue
    // below.
    const bool converted =
        !(buffer.flags & V4L2_BUF_FLAG_ERROR) &&
        m_converter.Convert(static_cast<const std::uint8_t*>(mapped.start),
                            std::min<std::size_t>(buffer.bytesused, mapped.length), frame.pixels);
    // A device that is gone refuses the buffer; the next wait finds that out.
    m_layer->Ioctl(m_fd, VIDIOC_QBUF, &buffer);
    if (!converted)
        return Take::None;
    frame.stampMs = stamp;
    return Take::Picture;
}

V4l2Camera::Take V4l2Camera::TakeRead(SourceFrame& frame) {
    // Non-blocking as well: -EAGAIN here becomes None.
    const long count = m_layer->Read(m_fd, m_readBuffer.data(), m_readBuffer.size());
    if (count < 0)
        return FromError(static_cast<int>(count));
    // read() carries no driver time, so the picture is stamped when it comes off the device.
    const std::uint32_t stamp = TickCount();
    if (!m_converter.Convert(m_readBuffer.data(), static_cast<std::size_t>(count), frame.pixels))
        return Take::None;
    frame.stampMs = stamp;
    return Take::Picture;
}
