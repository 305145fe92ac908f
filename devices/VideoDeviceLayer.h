#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The calls a Video4Linux reader makes on a device, behind one interface so that tests can put
// a device of their own making behind them. Every call reports failure as a negative errno
// value (-ENOENT, -EBUSY, -ENODEV, ...), never through the global errno, so that a fake needs
// no care and a result can be passed on as it is. A layer is used by one thread at a time.
class VideoDeviceLayer {
public:
    virtual ~VideoDeviceLayer() = default;
    // A file descriptor, or -errno.
    virtual int Open(const std::string& path, int flags) = 0;
    virtual void Close(int fd) = 0;
    // The ioctl's own non-negative result, or -errno.
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    // Bytes read, or -errno.
    virtual long Read(int fd, void* buffer, std::size_t size) = 0;
    // A shared mapping of a device buffer for reading and writing; nullptr with `error` set
    // to -errno when it cannot be made.
    virtual void* Map(int fd, std::size_t length, std::int64_t offset, int& error) = 0;
    virtual void Unmap(void* start, std::size_t length) = 0;
    // Waits at most timeoutMs for `events` on fd: >0 with `revents` set, 0 on timeout, or -errno.
    virtual int Poll(int fd, short events, short& revents, int timeoutMs) = 0;
};

// The machine's devices through libv4l2, which converts the formats of the usual USB cameras
// (YUYV, MJPEG and others) into RGB on request. One instance serves every reader.
std::shared_ptr<VideoDeviceLayer> SystemVideoDeviceLayer();
