#pragma once

#include <FreeImage.h>

#include <memory>
#include <string>

// The functions of FreeImage the program calls, taken from the library when pictures are
// first read or written: linked, FreeImage and the dozens of image libraries under it would
// be loaded at every start of the program, which shows no picture file.
struct FreeImageApi {
    decltype(&::FreeImage_AcquireMemory) AcquireMemory;
    decltype(&::FreeImage_Allocate) Allocate;
    decltype(&::FreeImage_CloseMemory) CloseMemory;
    decltype(&::FreeImage_ConvertFromRawBits) ConvertFromRawBits;
    decltype(&::FreeImage_ConvertTo16Bits555) ConvertTo16Bits555;
    decltype(&::FreeImage_FIFSupportsReading) FIFSupportsReading;
    decltype(&::FreeImage_GetBPP) GetBPP;
    decltype(&::FreeImage_GetBlueMask) GetBlueMask;
    decltype(&::FreeImage_GetColorsUsed) GetColorsUsed;
    decltype(&::FreeImage_GetFIFFromFilename) GetFIFFromFilename;
    decltype(&::FreeImage_GetFileTypeFromMemory) GetFileTypeFromMemory;
    decltype(&::FreeImage_GetGreenMask) GetGreenMask;
    decltype(&::FreeImage_GetHeight) GetHeight;
    decltype(&::FreeImage_GetImageType) GetImageType;
    decltype(&::FreeImage_GetPalette) GetPalette;
    decltype(&::FreeImage_GetRedMask) GetRedMask;
    decltype(&::FreeImage_GetScanLine) GetScanLine;
    decltype(&::FreeImage_GetWidth) GetWidth;
    decltype(&::FreeImage_HasPixels) HasPixels;
    decltype(&::FreeImage_LoadFromMemory) LoadFromMemory;
    decltype(&::FreeImage_OpenMemory) OpenMemory;
    decltype(&::FreeImage_SaveToMemory) SaveToMemory;
    decltype(&::FreeImage_SeekMemory) SeekMemory;
    decltype(&::FreeImage_SetOutputMessage) SetOutputMessage;
    decltype(&::FreeImage_Unload) Unload;
};

// FreeImage, loaded on the first call (once per process, thread-safe); null when the library
// or one of its functions is missing, with `error` saying which.
const FreeImageApi* LoadFreeImage(std::string& error);

// The loaded functions: only for code that holds something LoadFreeImage gave, such as a
// bitmap (it never returns a table it could not fill).
const FreeImageApi& FreeImage();

// A bitmap of the loaded library, unloaded with it.
struct FreeImageUnloader {
    void operator()(FIBITMAP* dib) const { FreeImage().Unload(dib); }
};
using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageUnloader>;
