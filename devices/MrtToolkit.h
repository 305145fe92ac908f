#pragma once

// Stand-in for the MRT imaging card toolkit (MS801 and MS802 cards). It offers the calls the
// MRT card driver makes, with the same arguments and status codes, and takes its pictures
// from the synthetic borescope scene.

#include "devices/DeviceContext.h"
#include "devices/RecordDialog.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class FrameSource;

// The toolkit's configuration record: 120 bytes, little-endian.
struct VPP_CROP {
    std::int16_t xOffset, xActive, xPixels, yOffset, yActive, yPixels;
    std::int32_t interlaced;
    std::int32_t grey;
};
struct VPP_CONFIG {
    std::int32_t videoStandard; // 0 NTSC, 1 PAL (2 is taken as NTSC)
    std::int32_t signalType;    // 0 composite, 1 S-Video
    std::int32_t inputChannel;
    std::int32_t brightness, contrast, saturation;
    float gamma;
    std::int32_t hue;
    VPP_CROP ntsc;
    VPP_CROP pal;
    std::int32_t outputFormat; // colour setting (PackedDib::ColorSetting)
    std::int32_t extTrig, flash, extTrigEnable, flashEnable;
    std::int32_t gray16Enable, gray256Enable, color256Enable, color16MEnable, color32kEnable,
        color64kEnable, color32bitEnable;
};
static_assert(sizeof(VPP_CONFIG) == 120, "the toolkit's record is 120 bytes");

// Status codes.
enum : int {
    VPP_OK = 0,
    VPP_IN_USE = 1,
    VPP_NO_CARD = 2,
    VPP_NO_DRIVER = 3,
    VPP_WRONG_CARD = 4,
    VPP_NOT_INITIALIZED = 5,
    VPP_NOT_CONFIGURED = 6,
    VPP_SNAP_NOT_PREPARED = 7,
    VPP_SNAP_NOT_STARTED = 8,
    VPP_SNAP_NOT_FINISHED = 9,
    VPP_READOUT_NOT_STARTED = 10,
    VPP_NO_SIGNAL = 11,
    VPP_MONOCHROME = 12,
    VPP_OUTSIDE_IMAGE = 13,
    VPP_OUT_OF_RANGE = 14,
    VPP_BAD_WIDTH = 15,
    VPP_BAD_HEIGHT = 16,
    VPP_BAD_POINTER = 17,
    VPP_LOST_CONTACT = 18,
    VPP_NO_MEMORY = 19,
    VPP_FILE_ERROR = 20,
};

// Signal states of VPP_signalPresent.
enum : int { VPP_SIGNAL_NTSC = 0, VPP_SIGNAL_PAL = 1, VPP_SIGNAL_NONE = 2 };

// The card's largest pictures.
inline constexpr int VPP_MAX_WIDTH_NTSC = 640, VPP_MAX_HEIGHT_NTSC = 480;
inline constexpr int VPP_MAX_WIDTH_PAL = 768, VPP_MAX_HEIGHT_PAL = 576;

int VPP_init();
int VPP_closedown(int mode);
int VPP_signalPresent(int* state);
int VPP_releasePalette();
int VPP_defaultPalette(IDeviceContext* dc, int grey);
int VPP_prepare(VPP_CONFIG* config, int mode);
int VPP_snap(VPP_CONFIG* config);
// The snapped picture as a new packed bitmap in the record's colour setting and output size.
int VPP_readoutDIB(VPP_CONFIG* config, std::vector<std::uint8_t>* dib);
int VPP_drawDIB(IDeviceContext* dc, std::span<const std::uint8_t> dib, int x, int y, int width,
                int height);
// The modal "Image Format" dialog over the record: the window is the caller's `dialog`, run
// without the toolkit's lock (it asks the toolkit for the signal). Cancel, or no dialog,
// leaves the record as it was.
int VPP_formatDialog(QObject* instance, QObject* parent, VPP_CONFIG* config,
                     RecordDialog<VPP_CONFIG> dialog);
// The settings file: reading fills the record with the defaults first.
int VPP_readIniFile(const char* file, const char* section, VPP_CONFIG* config);
int VPP_writeIniFile(const char* file, const char* section, const VPP_CONFIG* config);
const char* VPP_errorString(int code);
const char* VPP_lastErrorFunctionName();

// The toolkit's default record (no file read).
void VPP_defaultConfig(VPP_CONFIG* config);
// The detected video standard for the format dialog: VPP_SIGNAL_*.
int VPP_detectedStandard();

// The stand-in's video input: the source its pictures come from, as a camera is wired to a
// real card. An open toolkit changes over at once; without a source there is no signal.
void VPP_SimConnectSource(std::shared_ptr<FrameSource> source);
