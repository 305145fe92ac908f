#include "tracking/FrameImageFiles.h"

#include "tracking/Particle.h"

#include <FreeImage.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

namespace FrameImageFiles {
namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

bool Is555(FIBITMAP* dib) {
    return FreeImage_GetBPP(dib) == 16 && FreeImage_GetImageType(dib) == FIT_BITMAP &&
           FreeImage_GetRedMask(dib) == FI16_555_RED_MASK &&
           FreeImage_GetGreenMask(dib) == FI16_555_GREEN_MASK &&
           FreeImage_GetBlueMask(dib) == FI16_555_BLUE_MASK;
}

QByteArray NativePath(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

bool LoadFrame(const QString& path, std::vector<std::uint16_t>& words, QString* error) {
    const QByteArray name = NativePath(path);
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage_GetFIFFromFilename(name.constData());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) {
        SetError(error, QStringLiteral("Cannot read the picture %1.").arg(path));
        return false;
    }
    Bitmap dib(FreeImage_Load(fif, name.constData(), 0));
    if (!dib) {
        SetError(error, QStringLiteral("Cannot read the picture %1.").arg(path));
        return false;
    }
    const unsigned w = FreeImage_GetWidth(dib.get());
    const unsigned h = FreeImage_GetHeight(dib.get());
    if (w != static_cast<unsigned>(kFrameWidth) || h != static_cast<unsigned>(kFrameHeight)) {
        SetError(error, QStringLiteral("The picture %1 is %2 by %3 pixels; a frame must be 320 "
                                       "by 240.")
                            .arg(path)
                            .arg(w)
                            .arg(h));
        return false;
    }
    if (!(fif == FIF_BMP && Is555(dib.get()))) {
        Bitmap converted(FreeImage_ConvertTo16Bits555(dib.get()));
        if (!converted) {
            SetError(error,
                     QStringLiteral("Cannot convert the picture %1 to 16-bit colour.").arg(path));
            return false;
        }
        dib = std::move(converted);
    }
    // FreeImage keeps scan lines bottom-up, as a frame's pixel data is.
    words.assign(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, 0);
    for (int row = 0; row < kFrameHeight; ++row)
        std::memcpy(words.data() + static_cast<std::size_t>(row) * kFrameWidth,
                    FreeImage_GetScanLine(dib.get(), row), kFrameWidth * sizeof(std::uint16_t));
    return true;
}

bool IsResultImageFormat(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("png") || ext == QLatin1String("bmp");
}

bool SaveResultImage(const ResultImage& image, const QString& path, QString* error) {
    if (!IsResultImageFormat(path)) {
        SetError(error,
                 QStringLiteral("The result image is written as .png or .bmp: %1").arg(path));
        return false;
    }
    Bitmap dib(FreeImage_Allocate(ResultImage::Width(), ResultImage::Height(), 24));
    if (!dib) {
        SetError(error, QStringLiteral("Memory Allocation Error - result image !"));
        return false;
    }
    for (int y = 0; y < ResultImage::Height(); ++y) {
        BYTE* line = FreeImage_GetScanLine(dib.get(), ResultImage::Height() - 1 - y);
        const std::uint32_t* src =
            image.Bits() + static_cast<std::size_t>(y) * ResultImage::Width();
        for (int x = 0; x < ResultImage::Width(); ++x) {
            line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(src[x] >> 16);
            line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(src[x] >> 8);
            line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(src[x]);
        }
    }
    const bool png = QFileInfo(path).suffix().toLower() == QLatin1String("png");
    const QByteArray name = NativePath(path);
    if (!FreeImage_Save(png ? FIF_PNG : FIF_BMP, dib.get(), name.constData(), 0)) {
        SetError(error, QStringLiteral("Cannot write the picture %1.").arg(path));
        return false;
    }
    return true;
}

bool SaveFrameBmp(const std::vector<std::uint16_t>& words, const QString& path, QString* error) {
    if (words.size() != static_cast<std::size_t>(kFrameWidth) * kFrameHeight) {
        SetError(error, QStringLiteral("A frame has 320 by 240 pixels."));
        return false;
    }
    Bitmap dib(FreeImage_Allocate(kFrameWidth, kFrameHeight, 16, FI16_555_RED_MASK,
                                  FI16_555_GREEN_MASK, FI16_555_BLUE_MASK));
    if (!dib) {
        SetError(error, QStringLiteral("Memory Allocation Error - frame !"));
        return false;
    }
    for (int row = 0; row < kFrameHeight; ++row)
        std::memcpy(FreeImage_GetScanLine(dib.get(), row),
                    words.data() + static_cast<std::size_t>(row) * kFrameWidth,
                    kFrameWidth * sizeof(std::uint16_t));
    const QByteArray name = NativePath(path);
    if (!FreeImage_Save(FIF_BMP, dib.get(), name.constData(), 0)) {
        SetError(error, QStringLiteral("Cannot write the picture %1.").arg(path));
        return false;
    }
    return true;
}

} // namespace FrameImageFiles
