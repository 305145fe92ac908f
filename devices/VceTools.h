#pragma once

// Stand-in for ImperX's VCE_Tools library of the VCE capture card: the functions the VCE card
// driver calls by name, with their arguments and status codes. Pictures come from the
// synthetic borescope scene.

#include "devices/DeviceContext.h"
#include "devices/RecordDialog.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class FrameSource;

// The library's configuration record: 120 bytes, little-endian. The bytes marked reserved
// belong to the library.
struct VCE_CROP {
    std::int16_t xOffset, xActive, xPixels, yOffset, yActive, yPixels;
};
struct VCE_CONFIG {
    std::int32_t videoStandard;
    std::int32_t signalType;
    std::int32_t inputChannel;
    std::int32_t brightness, contrast, saturation;
    float gamma;
    std::int32_t hue;
    VCE_CROP crop; // NTSC
    std::int32_t interlaced;
    std::uint8_t reserved1[24];
    std::int32_t outputFormat;
    std::int32_t extTrig, flash, extTrigEnable, flashEnable;
    std::uint8_t reserved2[28];
};
static_assert(sizeof(VCE_CONFIG) == 120, "the library's record is 120 bytes");

enum : int {
    VCE_OK = 0,
    VCE_NOT_INITIALIZED = 1,
    VCE_NO_CARD = 2,
    VCE_NOT_PREPARED = 3,
    VCE_NO_SNAP = 4,
    VCE_NO_SIGNAL = 5,
    VCE_BAD_FORMAT = 6,
    VCE_BAD_SIZE = 7,
    VCE_BAD_POINTER = 8,
    VCE_AUTOCROP_FAILED = 9,
};
// Signal states of VCE_testSignal.
enum : int { VCE_SIGNAL_PRESENT = 1, VCE_SIGNAL_NONE = 2 };

inline constexpr int VCE_MAX_WIDTH = 640, VCE_MAX_HEIGHT = 480;

std::uint16_t VCE_init();
std::uint16_t VCE_closedown(int mode);
const char* VCE_errorString(std::uint16_t code);
const char* VCE_lastErrorFunctionName();
std::uint16_t VCE_testSignal(int* state);
// The modal format dialog box over the record: the window is the caller's `dialog`, run
// without the library's lock (its Auto Crop calls the library). Cancel, or no dialog, leaves
// the record as it was.
std::uint16_t VCEX_formatDialogBox(QObject* parent, VCE_CONFIG* config,
                                   RecordDialog<VCE_CONFIG> dialog);
std::uint16_t VCEX_releasePalette();
std::uint16_t VCEX_defaultPalette(IDeviceContext* dc, int grey);
std::uint16_t VCEX_readoutDIB(VCE_CONFIG* config, std::vector<std::uint8_t>* dib);
std::uint16_t VCEX_drawDIB(IDeviceContext* dc, std::span<const std::uint8_t> dib, int x, int y,
                           int width, int height);
std::uint16_t VCEX_snap(VCE_CONFIG* config);
std::uint16_t VCEX_prepare(VCE_CONFIG* config, int mode);
std::uint16_t VCEX_defaultConfig(VCE_CONFIG* config);
// The crop block: ten 16-bit fields; the first five are x offset, x active, (in: y pixels),
// y offset, y active.
std::uint16_t VCE_autoCrop(std::int16_t* block);
std::uint16_t VCE_prepareSnap(const VCE_CROP* crop);

// The stand-in's video input: the source its pictures come from, as a camera is wired to a
// real card. An open library changes over at once; without a source there is no signal.
void VCE_SimConnectSource(std::shared_ptr<FrameSource> source);
