/*
 * Implements VideoDeviceLayer over libv4l2 and poll. Each failed call is turned into -errno
 * straight after it, before any later call can overwrite errno. SystemVideoDeviceLayer returns one
 * shared instance.
 */
#include "devices/VideoDeviceLayer.h"

#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>

#include <cerrno>

namespace {

// Every call goes through libv4l2: a descriptor it did not open itself is passed straight to
// the kernel, one it opened gets its format conversion.
class LibV4l2Layer final : public VideoDeviceLayer {
public:
    int Open(const std::string& path, int flags) override {
        const int fd = v4l2_open(path.c_str(), flags);
        return fd < 0 ? -errno : fd;
    }
    void Close(int fd) override { v4l2_close(fd); }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        int result;
        // An ioctl interrupted by a signal is simply retried, so -EINTR never reaches the caller.
        do {
            result = v4l2_ioctl(fd, request, argument);
        } while (result < 0 && errno == EINTR);
        return result < 0 ? -errno : result;
    }
    long Read(int fd, void* buffer, std::size_t size) override {
        const auto result = v4l2_read(fd, buffer, size);
        return result < 0 ? -errno : static_cast<long>(result);
    }
    void* Map(int fd, std::size_t length, std::int64_t offset, int& error) override {
        void* start = v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        if (start == MAP_FAILED) {
            error = -errno;
            return nullptr;
        }
        return start;
    }
    void Unmap(void* start, std::size_t length) override { v4l2_munmap(start, length); }
    int Poll(int fd, short events, short& revents, int timeoutMs) override {
        pollfd entry{fd, events, 0};
        // Goes to the system poll directly rather than through libv4l2, with one entry for the
        // single descriptor.
        const int result = ::poll(&entry, 1, timeoutMs);
        revents = entry.revents;
        return result < 0 ? -errno : result;
    }
};

} // namespace

std::shared_ptr<VideoDeviceLayer> SystemVideoDeviceLayer() {
    // Created on first use in a thread-safe local static, and the same instance is shared by every
    // caller.
    static const auto layer = std::make_shared<LibV4l2Layer>();
    return layer;
}
