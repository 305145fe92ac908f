#pragma once

// Stand-in for ImperX's VCEANCB library of the VCE-PRO and Express cards. Its functions are
// reached by ordinal, as the card driver does; the library streams pictures of the synthetic
// borescope scene (or another frame source) from a thread of its own and calls back for each
// one.

#include "devices/DeviceContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class FrameSource;

struct VceancbDevice;
using VCEANCB_HANDLE = VceancbDevice*;

// A picture of the library: a packed bitmap in its memory.
struct VCEANCB_IMAGE {
    const std::uint8_t* dib = nullptr;
    std::size_t size = 0;
};

// The configuration record: 112 bytes of 32-bit values.
struct VCEANCB_CONFIG {
    std::int32_t value[28];
};
static_assert(sizeof(VCEANCB_CONFIG) == 112, "the library's record is 112 bytes");
// Byte positions of the fields the program touches, as indices of `value`.
enum : int {
    VCEANCB_SIGNAL_TYPE = 12 / 4,
    VCEANCB_INPUT_CHANNEL = 16 / 4,
    VCEANCB_BRIGHTNESS = 20 / 4,
    VCEANCB_CONTRAST = 24 / 4,
    VCEANCB_SATURATION = 28 / 4,
    VCEANCB_HUE = 32 / 4,
    VCEANCB_NTSC_BLOCK = 40 / 4, // nine values
    VCEANCB_PAL_BLOCK = 76 / 4,  // nine values
    VCEANCB_OUTPUT_WIDTH = 3,    // within a block
    VCEANCB_OUTPUT_HEIGHT = 6,
};

// Error codes of the last-error call.
enum : int {
    VCEANCB_OK = 0,
    VCEANCB_NO_DEVICE = 1,
    VCEANCB_IN_USE = 2,
    VCEANCB_NOT_INITIALIZED = 3,
    VCEANCB_NO_MEMORY = 4,
    VCEANCB_BAD_ARGUMENT = 5,
    VCEANCB_NOT_PREPARED = 6,
    VCEANCB_NOT_SNAPPED = 7,
    VCEANCB_BUFFERS_BUSY = 8,
    VCEANCB_TIMEOUT = 9,
    VCEANCB_NO_SOURCE = 10,
    VCEANCB_NOT_SUPPORTED = 254,
    VCEANCB_UNKNOWN = 255,
};

// The stream callback: error flag, stream value 1, stream value 2, context.
using VCEANCB_CALLBACK = int (*)(int error, int value1, int value2, void* context);

// The entry point of an ordinal, to be cast to its type below; null for an unknown ordinal.
using VceancbProc = void (*)();
VceancbProc VCEANCB_GetProc(int ordinal);

// The types of the entry points.
using VceancbInit = VCEANCB_HANDLE (*)();                                          // 1
using VceancbClose = void (*)(VCEANCB_HANDLE);                                     // 2
using VceancbConfig = int (*)(VCEANCB_HANDLE, VCEANCB_CONFIG*);                    // 3, 20, 22
using VceancbSetInput = int (*)(VCEANCB_HANDLE, int sVideo, std::uint8_t channel); // 4
using VceancbSetBrightness = void (*)(VCEANCB_HANDLE, std::uint8_t);               // 5
using VceancbSetControl = void (*)(VCEANCB_HANDLE, std::int8_t);                   // 6, 7, 8
using VceancbReleaseImage = int (*)(VCEANCB_HANDLE, VCEANCB_IMAGE**);              // 15
using VceancbDraw = int (*)(IDeviceContext*, const VCEANCB_IMAGE*, std::uint16_t x, std::uint16_t y,
                            std::uint16_t width, std::uint16_t height);              // 16
using VceancbLastError = int (*)();                                                  // 18
using VceancbStartStream = int (*)(VCEANCB_HANDLE, VCEANCB_CALLBACK, void* context); // 23
using VceancbStopStream = int (*)(VCEANCB_HANDLE);                                   // 24
using VceancbReadoutStream = int (*)(VCEANCB_HANDLE, int value1, int value2,
                                     VCEANCB_IMAGE**); // 25

// For tests: what the picture controls and the input were last set to, and how many
// pictures the library still holds out to its caller.
struct VceancbSimState {
    int brightness = -1, contrast = -1, saturation = -1, hue = -1;
    int sVideo = -1, channel = -1;
    int imagesOut = 0;
    bool streaming = false;
};
VceancbSimState VCEANCB_SimState(VCEANCB_HANDLE handle);
// Open devices (handles not yet closed).
int VCEANCB_SimOpenDevices();
// The device's video input: the source its pictures come from, as a camera is wired to a
// real card; a running stream changes over at its next picture. Without one there is no
// signal. The device opens the source, and closes it when it is closed itself.
void VCEANCB_SimConnectSource(VCEANCB_HANDLE handle, std::shared_ptr<FrameSource> source);
