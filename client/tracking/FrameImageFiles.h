#pragma once

#include "framework/Result.h"
#include "tracking/ResultImage.h"

#include <QString>

#include <cstdint>
#include <vector>

// Picture files as frames and the result image as a picture file, through FreeImage.
namespace FrameImageFiles {

// Reads a 320 by 240 picture as a 16-bit 5-5-5 frame, rows bottom-up. A 16-bit 5-5-5 BMP is
// taken word for word; any other picture FreeImage reads is converted. A failure carries a
// message for the user: an unreadable file or one of another size.
Result LoadFrame(const QString& path, std::vector<std::uint16_t>& words);

// Writes the result image as PNG or BMP, chosen by the extension (".png", ".bmp", any case).
Result SaveResultImage(const ResultImage& image, const QString& path);
// True when the path's extension is one SaveResultImage writes.
bool IsResultImageFormat(const QString& path);

// Writes a frame as a 16-bit 5-5-5 BMP (the form LoadFrame takes unchanged).
Result SaveFrameBmp(const std::vector<std::uint16_t>& words, const QString& path);

} // namespace FrameImageFiles
