#pragma once

#include "tracking/ResultImage.h"

#include <QString>

#include <cstdint>
#include <vector>

// Picture files as frames and the result image as a picture file, through FreeImage.
namespace FrameImageFiles {

// Reads a 320 by 240 picture as a 16-bit 5-5-5 frame, rows bottom-up. A 16-bit 5-5-5 BMP is
// taken word for word; any other picture FreeImage reads is converted. On failure returns
// false with a message for the user in *error: an unreadable file or one of another size.
bool LoadFrame(const QString& path, std::vector<std::uint16_t>& words, QString* error);

// Writes the result image as PNG or BMP, chosen by the extension (".png", ".bmp", any case).
bool SaveResultImage(const ResultImage& image, const QString& path, QString* error);
// True when the path's extension is one SaveResultImage writes.
bool IsResultImageFormat(const QString& path);

// Writes a frame as a 16-bit 5-5-5 BMP (the form LoadFrame takes unchanged).
bool SaveFrameBmp(const std::vector<std::uint16_t>& words, const QString& path, QString* error);

} // namespace FrameImageFiles
