/*
 * Simulates a capture library whose entry points are handed out by ordinal through
 * VCEANCB_GetProc, with each handle a heap-allocated VceancbDevice registered in a global map and
 * checked on every call. A caller runs Init, fills a record with DefaultConfig, and calls Prepare
 * to fix the output size; StartStream then launches StreamLoop on its own thread. Each period,
 * StreamLoop draws a picture from the connected source or scene into a free slot of four and calls
 * back with the slot index and a sequence number. The caller borrows that picture with
 * ReadoutStream(slot, sequence) and must give it back with ReleaseImage. Failures go to one
 * last-error code shared by all devices, and Stop or Close joins the thread.
 */
#include "devices/Vceancb.h"

#include "devices/BorescopeScene.h"
#include "devices/FrameSource.h"
#include "devices/PackedDib.h"
#include "devices/SimFaults.h"
#include "framework/Ticks.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Every field below is guarded by `lock`, and the stream thread holds it except while it waits or
// runs the callback.
struct VceancbDevice {
    static constexpr int kSlots = 4;
    struct Slot {
        std::vector<std::uint8_t> dib;
        VCEANCB_IMAGE image;
        // -1 means the slot was never filled. ReadoutStream compares this with the sequence from
        // the callback, so once a slot has been refilled, an older sequence for it fails.
        int sequence = -1;
        bool busy = false; // handed out, waiting for its release
    };

    std::mutex lock;
    std::condition_variable wake;
    VceancbSimState sim;
    // Set only by Prepare; StartStream refuses to run until it is set.
    bool prepared = false;
    // Replaced by the width and height of the NTSC block on Prepare, and used for every picture
    // the stream makes.
    int outputWidth = 320, outputHeight = 240;
    // The source wired to the input: the scene to draw from when it is the synthetic scene,
    // else the source watched for its signal. The stream thread reads a source outside the
    // lock through its own reference, so that a change of source never pulls it away.
    std::shared_ptr<FrameSource> connected;
    // Non-null only when the opened source has a scene; the stream then renders from it directly
    // and `source` stays empty.
    BorescopeScene* scene = nullptr;
    // Wraps `connected` whenever it has no scene or failed to open; the stream then waits on it
    // for pictures.
    std::shared_ptr<SourceCamera> source;
    std::array<Slot, kSlots> frameSlots;
    // Joinable while a stream runs; Stop moves it out, so StartStream may run again afterwards.
    std::thread stream;
    // Set by Stop under the lock; every wait in the stream thread ends early when it turns true.
    bool stopping = false;
    // Counts stream periods, failed ones included, so the sequences passed to the callback rise by
    // one per period.
    int sequence = 0;

    // Close stops the stream before erasing the device, so by now no thread is left to join.
    ~VceancbDevice() { Disconnect(); }
    // Under the lock: wires `next` to the input, opening it.
    void Connect(std::shared_ptr<FrameSource> next);
    void Disconnect();
    void StreamLoop(VCEANCB_CALLBACK callback, void* context);
    // Waits for the source's next picture without the lock (the source paces the stream);
    // after a failed look, pauses so that a missing source is not asked in a tight loop.
    // False when the stream is to stop.
    bool WaitForSource(std::unique_lock<std::mutex>& guard, SourceCamera& camera,
                       SourceFrame& frame, bool& got);
    int Stop();
};

// Closes the source in whichever of Connect's two ways it was opened, then forgets it. A stream
// that still holds its own copy of the camera keeps it open until that copy is dropped.
void VceancbDevice::Disconnect() {
    if (source)
        source.reset(); // the last reference closes it
    else if (scene && connected)
        connected->Close();
    scene = nullptr;
    connected.reset();
}

void VceancbDevice::Connect(std::shared_ptr<FrameSource> next) {
    // Connecting the source already wired is a no-op, so it is not closed and reopened.
    if (next == connected)
        return;
    Disconnect();
    connected = std::move(next);
    if (!connected)
        return;
    // A failed open does not leave the device without a source: it falls through to a
    // SourceCamera, which is handed the open result and then supplies no pictures.
    const Result opened = connected->Open();
    if (opened.ok && connected->Scene()) {
        scene = connected->Scene();
        return;
    }
    source = std::make_shared<SourceCamera>(connected);
    source->Opened(opened);
}

namespace {
// One code for all devices; it is atomic because the stream threads write it as well as the
// callers.
std::atomic<int> g_lastError{VCEANCB_OK};
// Guards only the map itself: each device's own state is guarded by its own lock.
std::mutex g_devicesLock;
std::map<VceancbDevice*, std::unique_ptr<VceancbDevice>>& Devices() {
    // Owns each device, keyed by its raw pointer, which is the handle; erasing an entry destroys
    // the device.
    static std::map<VceancbDevice*, std::unique_ptr<VceancbDevice>> devices;
    return devices;
}

// The library remembers the code of the last failure.
int Fail(int code) {
    // Returns the code as well, so that callers can write `return Fail(...)`.
    g_lastError = code;
    return code;
}
// An armed test fault for the named call, recorded as the last error.
int Fault(const char* function) {
    const int code = SimFaults::Take(function);
    // A zero code from SimFaults means no fault is armed, and the call goes on with VCEANCB_OK.
    return code ? Fail(code) : VCEANCB_OK;
}

bool Valid(VCEANCB_HANDLE handle) {
    std::lock_guard guard(g_devicesLock);
    // A handle is accepted only between its Init and its Close; null and unknown pointers are
    // rejected.
    return handle && Devices().count(handle) != 0;
}

VCEANCB_HANDLE Init() {
    if (const int code = SimFaults::Take("VCEANCB_Init")) {
        Fail(code);
        return nullptr;
    }
    // A device freshly opened starts with no error to report.
    g_lastError = VCEANCB_OK;
    // The device's address doubles as the handle given to the caller.
    auto device = std::make_unique<VceancbDevice>();
    VceancbDevice* handle = device.get();
    std::lock_guard guard(g_devicesLock);
    Devices()[handle] = std::move(device);
    return handle;
}

void Close(VCEANCB_HANDLE handle) {
    if (!Valid(handle))
        return;
    // The stream is stopped without g_devicesLock held, so a callback still running can call Valid
    // without deadlock, and the thread is joined before the device is destroyed.
    handle->Stop();
    std::lock_guard guard(g_devicesLock);
    Devices().erase(handle);
}

int DefaultConfig(VCEANCB_HANDLE handle, VCEANCB_CONFIG* config) {
    if (!Valid(handle) || !config)
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_DefaultConfig"))
        return code;
    *config = VCEANCB_CONFIG{};
    config->value[VCEANCB_BRIGHTNESS] = 128;
    config->value[VCEANCB_CONTRAST] = 64;
    config->value[VCEANCB_SATURATION] = 64;
    config->value[VCEANCB_HUE] = 0;
    const std::int32_t ntsc[9] = {36, 0, 704, 320, 0, 480, 240, 0, 1};
    const std::int32_t pal[9] = {36, 2, 704, 384, 0, 576, 288, 0, 1};
    // In each block, index 3 is the output width and index 6 the output height: 320 and 240 for
    // NTSC, 384 and 288 for PAL. The NTSC values equal the device's own defaults.
    std::copy(ntsc, ntsc + 9, config->value + VCEANCB_NTSC_BLOCK);
    std::copy(pal, pal + 9, config->value + VCEANCB_PAL_BLOCK);
    return VCEANCB_OK;
}

int Configure(VCEANCB_HANDLE handle, VCEANCB_CONFIG* config) {
    if (!Valid(handle) || !config)
        return Fail(VCEANCB_BAD_ARGUMENT);
    // Accepts a valid record without reading or storing any of it; only an armed fault can make it
    // fail.
    return Fault("VCEANCB_Config");
}

int Prepare(VCEANCB_HANDLE handle, VCEANCB_CONFIG* config) {
    if (!Valid(handle) || !config)
        return Fail(VCEANCB_BAD_ARGUMENT);
    // Only the NTSC block is read. Width must be 16 to 704 and height 16 to 480, so the defaults
    // of 320 by 240 pass, and a bad size is reported ahead of any armed fault.
    const std::int32_t* ntsc = config->value + VCEANCB_NTSC_BLOCK;
    if (ntsc[VCEANCB_OUTPUT_WIDTH] < 16 || ntsc[VCEANCB_OUTPUT_WIDTH] > 704 ||
        ntsc[VCEANCB_OUTPUT_HEIGHT] < 16 || ntsc[VCEANCB_OUTPUT_HEIGHT] > 480)
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_Prepare"))
        return code;
    std::lock_guard guard(handle->lock);
    handle->outputWidth = ntsc[VCEANCB_OUTPUT_WIDTH];
    handle->outputHeight = ntsc[VCEANCB_OUTPUT_HEIGHT];
    handle->prepared = true;
    return VCEANCB_OK;
}

int SetInput(VCEANCB_HANDLE handle, int sVideo, std::uint8_t channel) {
    // sVideo must be 0 or 1, while any channel byte is accepted.
    if (!Valid(handle) || sVideo < 0 || sVideo > 1)
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_setInputChannel"))
        return code;
    std::lock_guard guard(handle->lock);
    handle->sim.sVideo = sVideo;
    handle->sim.channel = channel;
    return VCEANCB_OK;
}

void SetBrightness(VCEANCB_HANDLE handle, std::uint8_t value) {
    // Returns nothing, so an unknown handle is silently ignored and the last error is left as it
    // was.
    if (!Valid(handle))
        return;
    std::lock_guard guard(handle->lock);
    handle->sim.brightness = value;
}

// The member pointer picks the field, so one body serves contrast, saturation and hue; the signed
// byte is widened into an int.
template <int VceancbSimState::*Field> void SetControl(VCEANCB_HANDLE handle, std::int8_t value) {
    if (!Valid(handle))
        return;
    std::lock_guard guard(handle->lock);
    handle->sim.*Field = value;
}

int ReleaseImage(VCEANCB_HANDLE handle, VCEANCB_IMAGE** image) {
    // Releasing the same picture twice fails, because the first release nulls the caller's
    // pointer.
    if (!Valid(handle) || !image || !*image)
        return Fail(VCEANCB_BAD_ARGUMENT);
    std::lock_guard guard(handle->lock);
    for (auto& slot : handle->frameSlots)
        if (slot.busy && &slot.image == *image) {
            slot.busy = false;
            --handle->sim.imagesOut;
            *image = nullptr;
            return VCEANCB_OK;
        }
    return Fail(VCEANCB_BAD_ARGUMENT);
}

// Takes no handle, so the picture is drawn from `size` bytes at `dib` alone. A false return from
// DrawPackedDib, as for a shortened picture, is reported as a bad argument.
int Draw(IDeviceContext* dc, const VCEANCB_IMAGE* image, std::uint16_t x, std::uint16_t y,
         std::uint16_t width, std::uint16_t height) {
    if (!image || !image->dib)
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_Draw"))
        return code;
    return DeviceDraw::DrawPackedDib(dc, {image->dib, image->size}, x, y, width, height)
               ? VCEANCB_OK
               : Fail(VCEANCB_BAD_ARGUMENT);
}

int LastError() {
    return g_lastError;
}

int StartStream(VCEANCB_HANDLE handle, VCEANCB_CALLBACK callback, void* context) {
    if (!Valid(handle) || !callback)
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_StartStream"))
        return code;
    std::lock_guard guard(handle->lock);
    if (!handle->prepared)
        return Fail(VCEANCB_NOT_PREPARED);
    // A second start while a stream runs fails. After Stop, `stream` is empty again and a new
    // start succeeds.
    if (handle->stream.joinable())
        return Fail(VCEANCB_IN_USE);
    handle->stopping = false;
    handle->sim.streaming = true;
    // Started while the lock is still held, so the new thread's first lock waits until this call
    // has set `stopping` and returns.
    handle->stream = std::thread(&VceancbDevice::StreamLoop, handle, callback, context);
    return VCEANCB_OK;
}

int StopStream(VCEANCB_HANDLE handle) {
    if (!Valid(handle))
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_StopStream"))
        return code;
    return handle->Stop();
}

int ReadoutStream(VCEANCB_HANDLE handle, int value1, int value2, VCEANCB_IMAGE** image) {
    // value1 is the slot index and value2 the sequence from the callback. For example, after a
    // callback of (0, 2, 7), ReadoutStream(h, 2, 7) succeeds once; a second call before the
    // release finds the slot busy and fails with NOT_SNAPPED.
    if (!Valid(handle) || !image || value1 < 0 || value1 >= VceancbDevice::kSlots)
        return Fail(VCEANCB_BAD_ARGUMENT);
    if (const int code = Fault("VCEANCB_ReadoutStream"))
        return code;
    std::lock_guard guard(handle->lock);
    auto& slot = handle->frameSlots[static_cast<std::size_t>(value1)];
    if (slot.sequence != value2 || slot.busy || slot.dib.empty())
        return Fail(VCEANCB_NOT_SNAPPED);
    slot.busy = true;
    ++handle->sim.imagesOut;
    // Points into the slot's own buffer, which stays unchanged until the release, because the
    // stream fills only slots that are not busy.
    slot.image = VCEANCB_IMAGE{slot.dib.data(), slot.dib.size()};
    // A test can have the library hand out a damaged picture (cut short after the header).
    if (SimFaults::Take("VCEANCB_DamagedImage"))
        slot.image.size = 44;
    *image = &slot.image;
    return VCEANCB_OK;
}
} // namespace

// Paced by the source when a camera is wired, and otherwise by VideoClock's frame times. Every
// period, failed ones included, ends in exactly one callback.
void VceancbDevice::StreamLoop(VCEANCB_CALLBACK callback, void* context) {
    VideoClock clock;
    std::unique_lock guard(lock);
    for (;;) {
        SourceFrame frame;
        bool got = false;
        // A copy taken under the lock keeps the camera alive through the unlocked wait even if
        // Connect replaces it meanwhile; the new source is used from the next period.
        const std::shared_ptr<SourceCamera> camera = source;
        if (camera) {
            if (!WaitForSource(guard, *camera, frame, got))
                return;
        } else if (wake.wait_until(guard, TickWakeTime(clock.NextFrame()),
                                   [this] { return stopping; })) {
            return;
        }
        int error = 0, slotIndex = -1;
        // With no source at all, `scene` is null, so this also reports NO_SOURCE; so does a scene
        // whose signal is switched off.
        if (camera ? !got : !(scene && scene->Settings().signalPresent))
            error = VCEANCB_NO_SOURCE;
        else if (const int code = SimFaults::Take("VCEANCB_StreamError"))
            error = code;
        // Takes the first free slot. If the caller still holds all four pictures, the period fails
        // with BUFFERS_BUSY.
        for (int i = 0; !error && i < kSlots; ++i)
            if (!frameSlots[static_cast<std::size_t>(i)].busy) {
                slotIndex = i;
                break;
            }
        if (!error && slotIndex < 0)
            error = VCEANCB_BUFFERS_BUSY;
        // Increments even on error, so an error callback still carries a fresh sequence, with slot
        // index -1.
        const int seq = ++sequence;
        if (!error) {
            // The picture as the card digitised it this moment, in its native 24 bits.
            Slot& slot = frameSlots[static_cast<std::size_t>(slotIndex)];
            if (camera) {
                slot.dib =
                    PackedDib::FromRgb555(ScaleFrame(frame.pixels, outputWidth, outputHeight),
                                          outputWidth, outputHeight, PackedDib::Color16M);
            } else {
                std::vector<std::uint8_t> grey;
                scene->Capture(TickCount(), outputWidth, outputHeight, grey);
                slot.dib =
                    PackedDib::FromGrey(grey, outputWidth, outputHeight, PackedDib::Color16M);
            }
            slot.sequence = seq;
        } else {
            // The slots are left as they were, and the failure becomes the global last error.
            g_lastError = error;
        }
        // The callback runs without the device's lock: it calls back into the library.
        guard.unlock();
        // The callback's own return value is ignored.
        callback(error ? 1 : 0, slotIndex, seq, context);
        guard.lock();
    }
}

bool VceancbDevice::WaitForSource(std::unique_lock<std::mutex>& guard, SourceCamera& camera,
                                  SourceFrame& frame, bool& got) {
    // Bounds both the look and the pause after a failed one, so a missing source is retried about
    // every 400 ms.
    constexpr int kLookMs = 200;
    guard.unlock();
    got = camera.Take(frame, kLookMs);
    guard.lock();
    // Checked after relocking, because Stop may have run while Take was waiting.
    if (stopping)
        return false;
    if (!got)
        return !wake.wait_for(guard, std::chrono::milliseconds(kLookMs),
                              [this] { return stopping; });
    return true;
}

// Marks the stop and takes the thread under the lock, then joins outside it, since the loop must
// retake the lock to see `stopping` and finish. If no stream runs, the call simply succeeds.
int VceancbDevice::Stop() {
    std::thread finished;
    {
        std::lock_guard guard(lock);
        if (!stream.joinable())
            return VCEANCB_OK;
        // Stopping from the callback itself would wait for ever for its own thread.
        if (stream.get_id() == std::this_thread::get_id())
            return Fail(VCEANCB_NOT_SUPPORTED);
        stopping = true;
        finished = std::move(stream);
        sim.streaming = false;
    }
    // Wakes a stream parked on the clock or in the pause after a failed look.
    wake.notify_all();
    // Once joined, no callback of this stream runs any more.
    finished.join();
    return VCEANCB_OK;
}

// Each function is first cast to its declared entry type, so a signature mismatch fails to
// compile; the caller must cast the result back to that same type. Ordinals 3, 20 and 22 share one
// type, and unlisted ordinals such as 9 to 14 yield null.
VceancbProc VCEANCB_GetProc(int ordinal) {
    switch (ordinal) {
    case 1:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbInit>(Init));
    case 2:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbClose>(Close));
    case 3:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbConfig>(Configure));
    case 4:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbSetInput>(SetInput));
    case 5:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbSetBrightness>(SetBrightness));
    case 6:
        return reinterpret_cast<VceancbProc>(
            static_cast<VceancbSetControl>(SetControl<&VceancbSimState::contrast>));
    case 7:
        return reinterpret_cast<VceancbProc>(
            static_cast<VceancbSetControl>(SetControl<&VceancbSimState::saturation>));
    case 8:
        return reinterpret_cast<VceancbProc>(
            static_cast<VceancbSetControl>(SetControl<&VceancbSimState::hue>));
    case 15:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbReleaseImage>(ReleaseImage));
    case 16:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbDraw>(Draw));
    case 18:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbLastError>(LastError));
    case 20:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbConfig>(DefaultConfig));
    case 22:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbConfig>(Prepare));
    case 23:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbStartStream>(StartStream));
    case 24:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbStopStream>(StopStream));
    case 25:
        return reinterpret_cast<VceancbProc>(static_cast<VceancbReadoutStream>(ReadoutStream));
    default:
        return nullptr;
    }
}

VceancbSimState VCEANCB_SimState(VCEANCB_HANDLE handle) {
    // An unknown handle yields the defaults: controls and input at -1, nothing out, not streaming.
    if (!Valid(handle))
        return {};
    std::lock_guard guard(handle->lock);
    return handle->sim;
}

void VCEANCB_SimConnectSource(VCEANCB_HANDLE handle, std::shared_ptr<FrameSource> source) {
    if (!Valid(handle))
        return;
    std::lock_guard guard(handle->lock);
    // The source is opened here while the device lock is held; a running stream changes over at
    // its next period.
    handle->Connect(std::move(source));
}

int VCEANCB_SimOpenDevices() {
    std::lock_guard guard(g_devicesLock);
    // Counts handles from Init that have not yet reached Close.
    return static_cast<int>(Devices().size());
}
