/*
 * Loads FreeImage at run time into a table of function pointers. Load opens the shared library by
 * its versioned name, looks up each symbol into FreeImageApi and keeps the loader's error. Library
 * holds the result in a function-local static, so the load runs once, on first use, and C++ makes
 * that initialization thread-safe. LoadFreeImage hands out the table or the error. FreeImage is
 * for callers that already got a table from LoadFreeImage.
 */
#include "framework/FreeImageLibrary.h"

#include "framework/SharedLibraries.h"

namespace {

LoadedApi<FreeImageApi> Load() {
    LoadedApi<FreeImageApi> loaded;
    FreeImageApi& a = loaded.api;
    SharedLibraries libraries;
    // The library of the major version whose header the program was built with.
    const std::string soname = "libfreeimage.so." + std::to_string(FREEIMAGE_MAJOR_VERSION);
    libraries.Open(soname.c_str());
    libraries.Take(a.AcquireMemory, "FreeImage_AcquireMemory");
    libraries.Take(a.Allocate, "FreeImage_Allocate");
    libraries.Take(a.CloseMemory, "FreeImage_CloseMemory");
    libraries.Take(a.ConvertFromRawBits, "FreeImage_ConvertFromRawBits");
    libraries.Take(a.ConvertTo16Bits555, "FreeImage_ConvertTo16Bits555");
    libraries.Take(a.FIFSupportsReading, "FreeImage_FIFSupportsReading");
    libraries.Take(a.GetBPP, "FreeImage_GetBPP");
    libraries.Take(a.GetBlueMask, "FreeImage_GetBlueMask");
    libraries.Take(a.GetColorsUsed, "FreeImage_GetColorsUsed");
    libraries.Take(a.GetFIFFromFilename, "FreeImage_GetFIFFromFilename");
    libraries.Take(a.GetFileTypeFromMemory, "FreeImage_GetFileTypeFromMemory");
    libraries.Take(a.GetGreenMask, "FreeImage_GetGreenMask");
    libraries.Take(a.GetHeight, "FreeImage_GetHeight");
    libraries.Take(a.GetImageType, "FreeImage_GetImageType");
    libraries.Take(a.GetPalette, "FreeImage_GetPalette");
    libraries.Take(a.GetRedMask, "FreeImage_GetRedMask");
    libraries.Take(a.GetScanLine, "FreeImage_GetScanLine");
    libraries.Take(a.GetWidth, "FreeImage_GetWidth");
    libraries.Take(a.HasPixels, "FreeImage_HasPixels");
    libraries.Take(a.LoadFromMemory, "FreeImage_LoadFromMemory");
    libraries.Take(a.OpenMemory, "FreeImage_OpenMemory");
    libraries.Take(a.SaveToMemory, "FreeImage_SaveToMemory");
    libraries.Take(a.SeekMemory, "FreeImage_SeekMemory");
    libraries.Take(a.SetOutputMessage, "FreeImage_SetOutputMessage");
    libraries.Take(a.Unload, "FreeImage_Unload");
    // The error is read once, after every Take call, so it describes the whole load.
    loaded.error = libraries.Error();
    return loaded;
}

const LoadedApi<FreeImageApi>& Library() {
    static const LoadedApi<FreeImageApi> loaded = Load();
    return loaded;
}

} // namespace

const FreeImageApi* LoadFreeImage(std::string& error) {
    return Library().Get(error);
}

const FreeImageApi& FreeImage() {
    return Library().Complete();
}
