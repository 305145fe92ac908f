/*
 * Simulates a VCE capture card library over one process-wide Library record guarded by a mutex.
 * Each entry point checks its arguments and state, then asks SimFaults whether a test armed a
 * failure for it, and Remember keeps the name of the last function that failed. Calls are expected
 * in the order VCE_init (opens the SnapCamera), VCEX_prepare, VCE_prepareSnap, VCEX_snap,
 * VCEX_readoutDIB. Init and closedown clear both preparations; prepare clears the snap preparation
 * and the held picture. VCEX_snap waits for the end of the snapped video frame only after letting
 * go of the lock.
 */
#include "devices/VceTools.h"

#include "devices/PackedDib.h"
#include "devices/SimFaults.h"
#include "devices/SnapCamera.h"
#include "framework/Ticks.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {
struct Library {
    std::mutex lock;
    bool prepared = false;
    bool snapPrepared = false;
    SnapCamera camera;
    std::string lastFailed;
    DeviceDraw::DefaultPalette palette;
};

Library& Lib() {
    static Library lib;
    return lib;
}

// Returns the status unchanged. lastFailed is never cleared on success, so it names the most
// recent failure.
std::uint16_t Remember(Library& lib, const char* function, int status) {
    if (status != VCE_OK)
        lib.lastFailed = function;
    return static_cast<std::uint16_t>(status);
}

// Consumes one armed failure of the function; without one it gives 0, and callers treat any
// nonzero status as failure.
std::uint16_t Check(Library& lib, const char* function) {
    return Remember(lib, function, SimFaults::Take(function));
}
} // namespace

std::uint16_t VCE_init() {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    // Checked before opening, so an armed VCE_init failure leaves the camera and flags as they
    // were.
    if (const std::uint16_t status = Check(lib, "VCE_init"))
        return status;
    lib.camera.Open();
    lib.prepared = lib.snapPrepared = false;
    return VCE_OK;
}

void VCE_SimConnectSource(std::shared_ptr<FrameSource> source) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    lib.camera.Connect(std::move(source));
}

std::uint16_t VCE_closedown(int) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    // A closed camera fails without taking an armed fault; on an open one the camera is closed
    // first, so an armed closedown fault still closes it.
    if (!lib.camera.IsOpen())
        return Remember(lib, "VCE_closedown", VCE_NOT_INITIALIZED);
    lib.camera.Close();
    lib.prepared = lib.snapPrepared = false;
    return Check(lib, "VCE_closedown");
}

const char* VCE_errorString(std::uint16_t code) {
    static const char* const texts[] = {
        "No error",
        "VCE library is not initialized",
        "No VCE capture card found",
        "Card is not prepared",
        "No image has been snapped",
        "No video signal",
        "Output format is not supported",
        "Output size is out of range",
        "Bad pointer",
        "Active picture area not found",
    };
    // The code is the table index; codes past its end give "Unknown error".
    return code < std::size(texts) ? texts[code] : "Unknown error";
}

const char* VCE_lastErrorFunctionName() {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    // A per-thread copy, so the returned pointer stays valid after the lock is released, until
    // this thread calls again.
    static thread_local std::string name;
    name = lib.lastFailed;
    return name.c_str();
}

std::uint16_t VCE_testSignal(int* state) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!state)
        return Remember(lib, "VCE_testSignal", VCE_BAD_POINTER);
    if (!lib.camera.IsOpen())
        return Remember(lib, "VCE_testSignal", VCE_NOT_INITIALIZED);
    *state = lib.camera.SignalPresent() ? VCE_SIGNAL_PRESENT : VCE_SIGNAL_NONE;
    // *state is already written even when an armed fault is returned.
    return Check(lib, "VCE_testSignal");
}

std::uint16_t VCEX_formatDialogBox(QObject* parent, VCE_CONFIG* config,
                                   RecordDialog<VCE_CONFIG> dialog) {
    Library& lib = Lib();
    {
        std::lock_guard guard(lib.lock);
        if (!config)
            return Remember(lib, "VCEX_formatDialogBox", VCE_BAD_POINTER);
    }
    // The dialog runs without the library's lock: Auto Crop calls into the library.
    RunRecordDialog(dialog, parent, *config);
    return VCE_OK;
}

std::uint16_t VCEX_releasePalette() {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    lib.palette.Release();
    return Check(lib, "VCEX_releasePalette");
}

std::uint16_t VCEX_defaultPalette(IDeviceContext* dc, int grey) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!dc)
        return Remember(lib, "VCEX_defaultPalette", VCE_BAD_POINTER);
    lib.palette.Create(*dc, grey != 0);
    return Check(lib, "VCEX_defaultPalette");
}

std::uint16_t VCEX_defaultConfig(VCE_CONFIG* c) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!c)
        return Remember(lib, "VCEX_defaultConfig", VCE_BAD_POINTER);
    std::memset(c, 0, sizeof *c);
    c->brightness = 128;
    c->contrast = 64;
    c->saturation = 64;
    c->gamma = 1.0f;
    c->crop = VCE_CROP{16, 608, VCE_MAX_WIDTH, 8, 464, VCE_MAX_HEIGHT};
    c->interlaced = 1;
    c->outputFormat = PackedDib::Color16M;
    return Check(lib, "VCEX_defaultConfig");
}

std::uint16_t VCEX_prepare(VCE_CONFIG* c, int) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!c)
        return Remember(lib, "VCEX_prepare", VCE_BAD_POINTER);
    if (!lib.camera.IsOpen())
        return Remember(lib, "VCEX_prepare", VCE_NOT_INITIALIZED);
    if (!PackedDib::IsColorSetting(c->outputFormat))
        return Remember(lib, "VCEX_prepare", VCE_BAD_FORMAT);
    // Each output size must lie between 16 and the card's maximum.
    if (c->crop.xPixels < 16 || c->crop.xPixels > VCE_MAX_WIDTH || c->crop.yPixels < 16 ||
        c->crop.yPixels > VCE_MAX_HEIGHT)
        return Remember(lib, "VCEX_prepare", VCE_BAD_SIZE);
    // A failure leaves the card unprepared; either way the snap preparation and the held picture
    // are dropped, so readout gives VCE_NO_SNAP until the next snap.
    const std::uint16_t status = Check(lib, "VCEX_prepare");
    lib.prepared = status == VCE_OK;
    lib.snapPrepared = false;
    lib.camera.Forget();
    return status;
}

std::uint16_t VCE_prepareSnap(const VCE_CROP* crop) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!crop)
        return Remember(lib, "VCE_prepareSnap", VCE_BAD_POINTER);
    if (!lib.prepared)
        return Remember(lib, "VCE_prepareSnap", VCE_NOT_PREPARED);
    const std::uint16_t status = Check(lib, "VCE_prepareSnap");
    lib.snapPrepared = status == VCE_OK;
    return status;
}

std::uint16_t VCEX_snap(VCE_CONFIG* c) {
    Library& lib = Lib();
    std::uint32_t frameEnd = 0;
    {
        std::lock_guard guard(lib.lock);
        if (!c)
            return Remember(lib, "VCEX_snap", VCE_BAD_POINTER);
        if (!lib.camera.IsOpen())
            return Remember(lib, "VCEX_snap", VCE_NOT_INITIALIZED);
        if (!lib.snapPrepared)
            return Remember(lib, "VCEX_snap", VCE_NOT_PREPARED);
        if (!lib.camera.SignalPresent())
            return Remember(lib, "VCEX_snap", VCE_NO_SIGNAL);
        if (const std::uint16_t status = Check(lib, "VCEX_snap"))
            return status;
        const auto end = lib.camera.Snap(c->crop.xPixels, c->crop.yPixels);
        // The source gave no picture in time, which the card reports as no signal.
        if (!end)
            return Remember(lib, "VCEX_snap", VCE_NO_SIGNAL);
        frameEnd = *end;
    }
    // Sleeping outside the lock lets other threads, such as a readout or a signal test, run while
    // the video frame finishes.
    std::this_thread::sleep_until(TickWakeTime(frameEnd));
    return VCE_OK;
}

std::uint16_t VCEX_readoutDIB(VCE_CONFIG* c, std::vector<std::uint8_t>* dib) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!c || !dib)
        return Remember(lib, "VCEX_readoutDIB", VCE_BAD_POINTER);
    if (!lib.camera.HasPicture())
        return Remember(lib, "VCEX_readoutDIB", VCE_NO_SNAP);
    if (const std::uint16_t status = Check(lib, "VCEX_readoutDIB"))
        return status;
    *dib = lib.camera.Readout(c->outputFormat);
    // An empty bitmap from the camera is reported as VCE_BAD_FORMAT.
    return dib->empty() ? Remember(lib, "VCEX_readoutDIB", VCE_BAD_FORMAT) : std::uint16_t{VCE_OK};
}

std::uint16_t VCEX_drawDIB(IDeviceContext* dc, std::span<const std::uint8_t> dib, int x, int y,
                           int width, int height) {
    // Drawing runs without the lock; only the status is taken under it.
    const bool drawn = DeviceDraw::DrawPackedDib(dc, dib, x, y, width, height);
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    return drawn ? Check(lib, "VCEX_drawDIB") : Remember(lib, "VCEX_drawDIB", VCE_BAD_POINTER);
}

std::uint16_t VCE_autoCrop(std::int16_t* block) {
    Library& lib = Lib();
    std::lock_guard guard(lib.lock);
    if (!block)
        return Remember(lib, "VCE_autoCrop", VCE_BAD_POINTER);
    if (!lib.camera.IsOpen())
        return Remember(lib, "VCE_autoCrop", VCE_NOT_INITIALIZED);
    if (!lib.camera.SignalPresent())
        return Remember(lib, "VCE_autoCrop", VCE_AUTOCROP_FAILED);
    if (const std::uint16_t status = Check(lib, "VCE_autoCrop"))
        return status;
    // The scene's active picture: the borescope's image circle leaves a border all round.
    block[0] = 24;
    block[1] = 592;
    block[3] = 12;
    block[4] = 456;
    return VCE_OK;
}
