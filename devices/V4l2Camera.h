#pragma once

#include "devices/CameraConverter.h"
#include "devices/FrameSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoDeviceLayer;

// A USB camera (a borescope) read through Video4Linux. Open sets the device up for pictures
// that this program can read: YUYV when the device gives it itself, otherwise RGB24 made by
// libv4l2 from whatever the device has (MJPEG, ...); near 640 by 480, or what the device
// offers nearest to it. Streaming through mapped buffers where the device offers it, read()
// otherwise. Every picture is cropped and scaled to a 320 by 240 frame (CameraConverter),
// stamped with the tick at which the driver took it (its buffer time on the monotonic clock,
// carried over to the tick clock), or when the device gives no such time, at which it was
// taken off the device.
//
// Not locked: one thread at a time (the grab thread) calls it. No call blocks for longer than
// it is allowed to: Next waits at most its timeout, Open and Close only for the device's
// answers to its requests.
//
// A device that stops delivering gives Timeout from each Next; once it has been silent for the
// stall limit (waiting time summed over those calls), or at once when it reports that it is
// gone (unplugged), Next gives Lost and the camera lets go of the device (IsOpen() is then
// false), so that the same node can be opened again when the device comes back.
class V4l2Camera {
public:
    using Read = FrameRead;

    static constexpr int kDefaultStallLimitMs = 3000;

    V4l2Camera(); // the real device layer (libv4l2)
    explicit V4l2Camera(std::shared_ptr<VideoDeviceLayer> layer);
    ~V4l2Camera();
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    // A failure says why in clear text, e.g. "/dev/video0 does not exist", "/dev/video0 is
    // busy". Closes a device that was open first.
    Result Open(const std::string& device);
    void Close();
    bool IsOpen() const;

    // Waits at most timeoutMs for the next frame (never longer: the grab thread must never
    // hang). When several pictures are waiting, the newest is taken and the older ones dropped,
    // so that a frame's stamp is close to when its picture arrived, not when a slow reader
    // came by.
    // Lost: the device stopped delivering or disappeared (unplugged); Close/Open may follow.
    // A picture shorter than its format is skipped.
    Read Next(SourceFrame& frame, int timeoutMs);

    void SetStallLimit(int ms) { m_stallLimitMs = ms; }
    // The format the device delivers in (valid while open).
    const DeliveredFormat& Delivered() const { return m_converter.Format(); }
    bool Streaming() const { return !m_buffers.empty(); }

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    // What one attempt at taking a picture off the device came to: a picture; none yet (or a
    // broken one, skipped); an error that a later picture may mend (a transfer or a decoding
    // gone wrong), which ends this wait rather than trying again at once; the device gone.
    enum class Take { Picture, None, Failed, Gone };
    static Take FromError(int code);

    bool OpenDevice(const std::string& device, std::string& error);
    bool Fail(const std::string& device, int code, std::string& error);
    int SetFormat();
    int StartStreaming();
    void StopStreaming();
    Take TakeBuffered(SourceFrame& frame);
    Take TakeRead(SourceFrame& frame);
    Read Lose();
    // The tick of a picture the driver stamped `ageMs` before now; `ageMs` of no use (in the
    // future, or older than any waiting picture can be): now.
    static std::uint32_t StampOfAge(long long ageMs);
    // Ends a wait that brought no picture after `waitedMs`: Timeout, or Lost past the limit.
    Read Silent(int waitedMs);

    std::shared_ptr<VideoDeviceLayer> m_layer;
    int m_fd = -1;
    CameraConverter m_converter{DeliveredFormat{}};
    std::vector<Buffer> m_buffers;
    bool m_buffersRequested = false;
    std::vector<std::uint8_t> m_readBuffer;
    int m_stallLimitMs = kDefaultStallLimitMs;
    int m_silentMs = 0; // waiting time since the last frame
};
