/*
 * Implements the VPP_ calls over one process-wide Toolkit record that holds a camera, a palette, a
 * prepared flag and the name of the last failed call. Calls that touch that record hold its mutex
 * and pass their status through Remember. Check also lets SimFaults inject a status for each call
 * name. Pictures need the order VPP_init, VPP_prepare, VPP_snap, VPP_readoutDIB: init clears the
 * prepared flag, prepare clamps the record and sets the flag, snap requires the flag and a signal,
 * and readout requires a picture. The settings-file calls map fields to keys through kKeys and
 * RecordField offsets, and they neither lock nor record failures.
 */
#include "devices/MrtToolkit.h"

#include "devices/IniFile.h"
#include "devices/PackedDib.h"
#include "devices/RecordField.h"
#include "devices/SimFaults.h"
#include "devices/SnapCamera.h"
#include "framework/Prompts.h"
#include "framework/Ticks.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {
// prepared is true only after a VPP_prepare that returned VPP_OK, and VPP_init and VPP_closedown
// clear it. lastFailed is overwritten on each failure and is never cleared by a success.
struct Toolkit {
    std::mutex lock;
    bool prepared = false;
    SnapCamera camera;
    std::string lastFailed;
    DeviceDraw::DefaultPalette palette;
};

Toolkit& Kit() {
    static Toolkit kit;
    return kit;
}

// Every call ends here: a failure is remembered with the name of the call that failed.
int Remember(Toolkit& kit, const char* function, int status) {
    if (status != VPP_OK)
        kit.lastFailed = function;
    return status;
}

// An armed test fault, else the given status.
int Check(Toolkit& kit, const char* function, int status = VPP_OK) {
    // A fault armed for this call name overrides the real status, even VPP_OK.
    if (const int fault = SimFaults::Take(function))
        return Remember(kit, function, fault);
    return Remember(kit, function, status);
}

const VPP_CROP& CropInUse(const VPP_CONFIG& c) {
    // Any standard other than 1 uses the NTSC crop, so both 0 and 2 pick it.
    return c.videoStandard == 1 ? c.pal : c.ntsc;
}

// The settings file's keys, in the order they are written, and where each lives.
using RecordField::Kind;
using Key = RecordField::Field;
// Each offset lets one loop read or write every field through RecordField. The order here is the
// write order and also the index kFirstOptionalKey counts in, so the last three keys are the
// optional ones. videoStandard and the grey flags have no key: reading leaves videoStandard at its
// default and derives grey from OutputFormat.
const Key kKeys[] = {
    {"SignalType", Kind::Int32, offsetof(VPP_CONFIG, signalType)},
    {"InputChannel", Kind::Int32, offsetof(VPP_CONFIG, inputChannel)},
    {"Brightness", Kind::Int32, offsetof(VPP_CONFIG, brightness)},
    {"Contrast", Kind::Int32, offsetof(VPP_CONFIG, contrast)},
    {"Saturation", Kind::Int32, offsetof(VPP_CONFIG, saturation)},
    {"Hue", Kind::Int32, offsetof(VPP_CONFIG, hue)},
    {"Gamma", Kind::Float, offsetof(VPP_CONFIG, gamma)},
    {"xOffsetPAL", Kind::Int16, offsetof(VPP_CONFIG, pal.xOffset)},
    {"xActivePAL", Kind::Int16, offsetof(VPP_CONFIG, pal.xActive)},
    {"xPixelsPAL", Kind::Int16, offsetof(VPP_CONFIG, pal.xPixels)},
    {"yOffsetPAL", Kind::Int16, offsetof(VPP_CONFIG, pal.yOffset)},
    {"yActivePAL", Kind::Int16, offsetof(VPP_CONFIG, pal.yActive)},
    {"yPixelsPAL", Kind::Int16, offsetof(VPP_CONFIG, pal.yPixels)},
    {"interlacedPAL", Kind::Int32, offsetof(VPP_CONFIG, pal.interlaced)},
    {"xOffsetNTSC", Kind::Int16, offsetof(VPP_CONFIG, ntsc.xOffset)},
    {"xActiveNTSC", Kind::Int16, offsetof(VPP_CONFIG, ntsc.xActive)},
    {"xPixelsNTSC", Kind::Int16, offsetof(VPP_CONFIG, ntsc.xPixels)},
    {"yOffsetNTSC", Kind::Int16, offsetof(VPP_CONFIG, ntsc.yOffset)},
    {"yActiveNTSC", Kind::Int16, offsetof(VPP_CONFIG, ntsc.yActive)},
    {"yPixelsNTSC", Kind::Int16, offsetof(VPP_CONFIG, ntsc.yPixels)},
    {"interlacedNTSC", Kind::Int32, offsetof(VPP_CONFIG, ntsc.interlaced)},
    {"OutputFormat", Kind::Int32, offsetof(VPP_CONFIG, outputFormat)},
    {"ExtTrig", Kind::Int32, offsetof(VPP_CONFIG, extTrig)},
    {"Flash", Kind::Int32, offsetof(VPP_CONFIG, flash)},
    {"ExtTrigEnable", Kind::Int32, offsetof(VPP_CONFIG, extTrigEnable)},
    {"FlashEnable", Kind::Int32, offsetof(VPP_CONFIG, flashEnable)},
    {"Gray16Enable", Kind::Int32, offsetof(VPP_CONFIG, gray16Enable)},
    {"Gray256Enable", Kind::Int32, offsetof(VPP_CONFIG, gray256Enable)},
    {"Color256Enable", Kind::Int32, offsetof(VPP_CONFIG, color256Enable)},
    {"Color16MEnable", Kind::Int32, offsetof(VPP_CONFIG, color16MEnable)},
    {"Color32kEnable", Kind::Int32, offsetof(VPP_CONFIG, color32kEnable)},
    {"Color64kEnable", Kind::Int32, offsetof(VPP_CONFIG, color64kEnable)},
    {"Color32bitEnable", Kind::Int32, offsetof(VPP_CONFIG, color32bitEnable)},
};
// Keys from here on are optional: a file of an older toolkit ends before them.
constexpr std::size_t kFirstOptionalKey = 30;

void SetGreyFlags(VPP_CONFIG& c) {
    // 1 for either grey setting, else 0; both crops get the flag whichever standard is in use.
    const int grey = (c.outputFormat == PackedDib::Grey256 || c.outputFormat == PackedDib::Grey16);
    c.ntsc.grey = c.pal.grey = grey;
}

std::string FormatValue(const VPP_CONFIG& c, const Key& key) {
    // Floats get two decimals, so a gamma of 1.0 is written as 1.00.
    char text[64];
    if (key.kind == Kind::Float)
        std::snprintf(text, sizeof text, "%.2f",
                      static_cast<double>(RecordField::GetFloat(&c, key)));
    else
        std::snprintf(text, sizeof text, "%i", RecordField::GetInt(&c, key));
    return text;
}

// Integers as the Windows profile reads them: leading decimal digits, 0 for garbage.
void StoreValue(VPP_CONFIG& c, const Key& key, const std::string& text) {
    // Examples: "12abc" stores 12 and "abc" stores 0.
    if (key.kind == Kind::Float)
        RecordField::SetFloat(&c, key, static_cast<float>(std::strtod(text.c_str(), nullptr)));
    else
        RecordField::SetInt(&c, key,
                            static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10)));
}

void ErrorBox(const char* text) {
    Prompts().Message(QString::fromLatin1(text), PromptButtons::Ok, PromptIcon::Error);
}
} // namespace

int VPP_init() {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    // The fault is checked before the camera is touched, so a failed init leaves the camera as it
    // was.
    if (const int fault = SimFaults::Take("VPP_init"))
        return Remember(kit, "VPP_init", fault);
    // Opening again re-initialises: the camera shows its source afresh.
    kit.camera.Open();
    kit.prepared = false;
    return VPP_OK;
}

void VPP_SimConnectSource(std::shared_ptr<FrameSource> source) {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    kit.camera.Connect(std::move(source));
}

int VPP_closedown(int) {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    if (!kit.camera.IsOpen())
        return Remember(kit, "VPP_closedown", VPP_NOT_INITIALIZED);
    // The camera closes before Check, so an injected fault still leaves the toolkit closed.
    kit.camera.Close();
    kit.prepared = false;
    return Check(kit, "VPP_closedown");
}

int VPP_signalPresent(int* state) {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    if (!state)
        return Remember(kit, "VPP_signalPresent", VPP_BAD_POINTER);
    if (!kit.camera.IsOpen())
        return Remember(kit, "VPP_signalPresent", VPP_NOT_INITIALIZED);
    *state = kit.camera.SignalPresent() ? VPP_SIGNAL_NTSC : VPP_SIGNAL_NONE;
    return Check(kit, "VPP_signalPresent");
}

int VPP_detectedStandard() {
    int state = VPP_SIGNAL_NONE;
    // Locks only inside VPP_signalPresent and turns every failure, including a closed toolkit,
    // into VPP_SIGNAL_NONE.
    return VPP_signalPresent(&state) == VPP_OK ? state : VPP_SIGNAL_NONE;
}

int VPP_releasePalette() {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    kit.palette.Release();
    return Check(kit, "VPP_releasePalette");
}

int VPP_defaultPalette(IDeviceContext* dc, int grey) {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    if (!dc)
        return Remember(kit, "VPP_defaultPalette", VPP_BAD_POINTER);
    kit.palette.Create(*dc, grey != 0);
    return Check(kit, "VPP_defaultPalette");
}

void VPP_defaultConfig(VPP_CONFIG* c) {
    // Zeroing first leaves every field not set below at 0, including videoStandard (NTSC) and the
    // trigger and picture settings.
    std::memset(c, 0, sizeof *c);
    c->gamma = 1.0f;
    c->outputFormat = PackedDib::Color16M;
    c->gray16Enable = c->gray256Enable = c->color256Enable = c->color16MEnable = c->color32kEnable =
        c->color64kEnable = c->color32bitEnable = 1;
    // Sets a crop that covers the whole picture, interlaced and not grey.
    auto full = [](VPP_CROP& crop, int w, int h) {
        crop.xOffset = crop.yOffset = 0;
        crop.xActive = crop.xPixels = static_cast<std::int16_t>(w);
        crop.yActive = crop.yPixels = static_cast<std::int16_t>(h);
        crop.interlaced = 1;
        crop.grey = 0;
    };
    full(c->ntsc, VPP_MAX_WIDTH_NTSC, VPP_MAX_HEIGHT_NTSC);
    full(c->pal, VPP_MAX_WIDTH_PAL, VPP_MAX_HEIGHT_PAL);
}

int VPP_prepare(VPP_CONFIG* c, int) {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    if (!c)
        return Remember(kit, "VPP_prepare", VPP_BAD_POINTER);
    if (!kit.camera.IsOpen())
        return Remember(kit, "VPP_prepare", VPP_NOT_INITIALIZED);
    if (!PackedDib::IsColorSetting(c->outputFormat))
        return Remember(kit, "VPP_prepare", VPP_OUT_OF_RANGE);
    // The digitizer cannot give more than its largest picture nor less than 16 pixels.
    auto fit = [](VPP_CROP& crop, int w, int h) {
        // Only sizes are clamped, not offsets, and the caller's record changes in place. Example
        // for NTSC: xPixels 1000 becomes 640 and yPixels 0 becomes 16.
        crop.xPixels = static_cast<std::int16_t>(std::clamp<int>(crop.xPixels, 16, w));
        crop.yPixels = static_cast<std::int16_t>(std::clamp<int>(crop.yPixels, 16, h));
        crop.xActive = static_cast<std::int16_t>(std::clamp<int>(crop.xActive, 16, w));
        crop.yActive = static_cast<std::int16_t>(std::clamp<int>(crop.yActive, 16, h));
    };
    fit(c->ntsc, VPP_MAX_WIDTH_NTSC, VPP_MAX_HEIGHT_NTSC);
    fit(c->pal, VPP_MAX_WIDTH_PAL, VPP_MAX_HEIGHT_PAL);
    SetGreyFlags(*c);
    const int status = Check(kit, "VPP_prepare");
    // prepared follows the final status, so an injected fault leaves the toolkit unprepared;
    // Forget runs either way.
    kit.prepared = status == VPP_OK;
    kit.camera.Forget();
    return status;
}

int VPP_snap(VPP_CONFIG* c) {
    Toolkit& kit = Kit();
    std::uint32_t frameEnd = 0;
    {
        std::lock_guard guard(kit.lock);
        if (!c)
            return Remember(kit, "VPP_snap", VPP_BAD_POINTER);
        if (!kit.camera.IsOpen())
            return Remember(kit, "VPP_snap", VPP_NOT_INITIALIZED);
        if (!kit.prepared)
            return Remember(kit, "VPP_snap", VPP_SNAP_NOT_PREPARED);
        if (!kit.camera.SignalPresent())
            return Remember(kit, "VPP_snap", VPP_NO_SIGNAL);
        // Comes after the real preconditions, so an armed VPP_snap fault fires only on a snap that
        // would otherwise go ahead.
        if (const int status = Check(kit, "VPP_snap"))
            return status;
        const VPP_CROP& crop = CropInUse(*c);
        // Snaps at the output size of the crop in use; an empty result is reported as no signal.
        const auto end = kit.camera.Snap(crop.xPixels, crop.yPixels);
        if (!end)
            return Remember(kit, "VPP_snap", VPP_NO_SIGNAL);
        frameEnd = *end;
    }
    // The wait for the frame's end tick runs after the lock is released, so other calls are not
    // blocked meanwhile.
    std::this_thread::sleep_until(TickWakeTime(frameEnd));
    return VPP_OK;
}

int VPP_readoutDIB(VPP_CONFIG* c, std::vector<std::uint8_t>* dib) {
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    if (!c || !dib)
        return Remember(kit, "VPP_readoutDIB", VPP_BAD_POINTER);
    if (!kit.camera.IsOpen())
        return Remember(kit, "VPP_readoutDIB", VPP_NOT_INITIALIZED);
    if (!kit.camera.HasPicture())
        return Remember(kit, "VPP_readoutDIB", VPP_SNAP_NOT_FINISHED);
    if (const int status = Check(kit, "VPP_readoutDIB"))
        return status;
    *dib = kit.camera.Readout(c->outputFormat);
    // An empty block from Readout is reported as out of range, and *dib stays empty.
    if (dib->empty())
        return Remember(kit, "VPP_readoutDIB", VPP_OUT_OF_RANGE);
    return VPP_OK;
}

int VPP_drawDIB(IDeviceContext* dc, std::span<const std::uint8_t> dib, int x, int y, int width,
                int height) {
    Toolkit& kit = Kit();
    // Drawing runs without the lock, which is taken only to record the status; any DrawPackedDib
    // failure becomes VPP_BAD_POINTER.
    if (!DeviceDraw::DrawPackedDib(dc, dib, x, y, width, height)) {
        std::lock_guard guard(kit.lock);
        return Remember(kit, "VPP_drawDIB", VPP_BAD_POINTER);
    }
    std::lock_guard guard(kit.lock);
    return Check(kit, "VPP_drawDIB");
}

int VPP_formatDialog(QObject*, QObject* parent, VPP_CONFIG* c, RecordDialog<VPP_CONFIG> dialog) {
    Toolkit& kit = Kit();
    {
        std::lock_guard guard(kit.lock);
        if (!c)
            return Remember(kit, "VPP_formatDialog", VPP_BAD_POINTER);
    }
    // The dialog runs without the toolkit's lock: it asks the toolkit for the signal.
    RunRecordDialog(dialog, parent, *c);
    // VPP_OK whether the dialog was accepted or cancelled.
    return VPP_OK;
}

int VPP_readIniFile(const char* file, const char* section, VPP_CONFIG* c) {
    if (!file || !section || !c)
        return VPP_BAD_POINTER;
    // Defaults go in first, so optional keys missing from the file keep their default values.
    VPP_defaultConfig(c);
    IniFile ini;
    const bool loaded = ini.Load(file);
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        // An unreadable existing file gives no values, and a missing file loads as empty, so both
        // fail at SignalType.
        const auto value = loaded ? ini.Get(section, kKeys[i].key) : std::nullopt;
        if (!value) {
            // A missing key among the last three ends the read successfully; a missing earlier key
            // is an error shown in a message box.
            if (i >= kFirstOptionalKey)
                return VPP_OK;
            ErrorBox("Error when reading INI file.");
            return VPP_FILE_ERROR;
        }
        StoreValue(*c, kKeys[i], *value);
        // Grey flags are derived as soon as OutputFormat is read, since they have no keys.
        if (std::strcmp(kKeys[i].key, "OutputFormat") == 0)
            SetGreyFlags(*c);
    }
    return VPP_OK;
}

int VPP_writeIniFile(const char* file, const char* section, const VPP_CONFIG* c) {
    if (!file || !section || !c)
        return VPP_BAD_POINTER;
    IniFile ini;
    // A missing file loads as empty, so writing creates it; an existing unreadable file is an
    // error and is not overwritten.
    bool ok = ini.Load(file);
    if (ok) {
        for (const Key& key : kKeys)
            ini.Set(section, key.key, FormatValue(*c, key));
        // An armed test fault stops before Save, leaving the file on disk unchanged.
        ok = SimFaults::Take("VPP_writeIniFile") == 0 && ini.Save(file);
    }
    if (!ok) {
        ErrorBox("Error when writing to INI file.");
        return VPP_FILE_ERROR;
    }
    return VPP_OK;
}

const char* VPP_errorString(int code) {
    static const char* const texts[] = {
        "No error",
        "MRT Imaging Card toolkit is already in use",
        "No MRT Imaging Card detected",
        "No MRT Imaging Card driver detected",
        "This toolkit works only with MS801 and MS802",
        "Toolkit is not initialized",
        "Video digitizer is not configured",
        "Attempt to start snap before snap prepared",
        "Attempt to finish snap before snap started",
        "Attempt to read image before snap finished",
        "Attempt to read image before startReadout",
        "No video signal detected",
        "Attempt to read monochrome image as colour",
        "Attempt to read outside snapped image",
        "Parameter to function is out of range",
        "Image width is out of range",
        "Image height is out of range",
        "Bad pointer (possibly NULL)",
        "Lost contact with MRT Imaging Card",
        "Could not claim the memory needed in function",
        "An error while reading or writing to file",
    };
    // Indexed by status code, so the texts must stay in enum order, 0 to 20.
    if (code < 0 || code >= static_cast<int>(std::size(texts)))
        return "Unknown error";
    return texts[code];
}

const char* VPP_lastErrorFunctionName() {
    // A copy per thread, so the text stays valid while another thread fails a call.
    Toolkit& kit = Kit();
    std::lock_guard guard(kit.lock);
    static thread_local std::string name;
    name = kit.lastFailed;
    return name.c_str();
}
