#include "tracking/FrameImageFiles.h"

#include "tracking/Particle.h"

#include "framework/FileWrite.h"
#include "framework/FreeImageLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace FrameImageFiles {
namespace {

using Bitmap = FreeImageBitmap;

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

bool Is555(FIBITMAP* dib) {
    return FreeImage().GetBPP(dib) == 16 && FreeImage().GetImageType(dib) == FIT_BITMAP &&
           FreeImage().GetRedMask(dib) == FI16_555_RED_MASK &&
           FreeImage().GetGreenMask(dib) == FI16_555_GREEN_MASK &&
           FreeImage().GetBlueMask(dib) == FI16_555_BLUE_MASK;
}

QByteArray NativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Whether the decoder complained while this thread decoded a picture. A JPEG cut short with
// an end marker put after it looks whole by its bytes; only the decoder notices that the
// marker came where picture data belonged (and fills the rest with grey). FreeImage hands
// such warnings to its one message handler and nowhere else.
thread_local bool* t_decoderComplained = nullptr;

void NoteDecoderMessage(FREE_IMAGE_FORMAT, const char*) {
    if (t_decoderComplained)
        *t_decoderComplained = true;
}

// Decodes the whole picture; *complained tells whether the decoder warned on the way.
FIBITMAP* LoadWatched(FREE_IMAGE_FORMAT fif, FIMEMORY* memory, bool* complained) {
    static std::once_flag installed;
    std::call_once(installed, [] { FreeImage().SetOutputMessage(NoteDecoderMessage); });
    *complained = false;
    t_decoderComplained = complained;
    FIBITMAP* dib = FreeImage().LoadFromMemory(fif, memory, 0);
    t_decoderComplained = nullptr;
    return dib;
}

struct MemoryCloser {
    void operator()(FIMEMORY* memory) const { FreeImage().CloseMemory(memory); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryCloser>;

// Far more than any 320 by 240 picture takes, even as 128-bit colour with metadata.
constexpr qint64 kMaxPictureBytes = 64LL << 20;

std::uint32_t Le32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// An uncompressed bitmap whose file ends before its last pixel row: FreeImage would take it
// and fill the missing rows with whatever its buffer held.
bool IsCutShortBmp(const QByteArray& b) {
    constexpr int kInfoHeaderEnd = 14 + 40;
    if (b.size() < kInfoHeaderEnd || Le32(b, 14) < 40)
        return false; // too short for FreeImage to have taken it, or an old OS/2 header
    const std::uint32_t compression = Le32(b, 30);
    if (compression != 0 && compression != 3) // BI_RGB, BI_BITFIELDS
        return false;
    const std::int64_t width = static_cast<std::int32_t>(Le32(b, 18));
    const std::int64_t height = static_cast<std::int32_t>(Le32(b, 22));
    const std::int64_t bits =
        static_cast<unsigned char>(b[28]) | (static_cast<unsigned char>(b[29]) << 8);
    const std::int64_t stride = (std::abs(width) * bits + 31) / 32 * 4;
    return static_cast<std::int64_t>(b.size()) < Le32(b, 10) + stride * std::abs(height);
}

// A JPEG whose file ends before its end-of-image marker (FF D9): the decoder would warn and
// fill the missing part of the picture with grey. Inside the compressed data a byte FF is
// always followed by 00 or a restart marker, so FF D9 near the end is the true end; a few
// bytes of padding after it are allowed.
bool IsCutShortJpeg(const QByteArray& b) {
    const qsizetype end = b.lastIndexOf("\xFF\xD9");
    return end < 0 || b.size() - (end + 2) > 64;
}

// Encodes the picture in memory and writes it through a temporary file, so a failed write
// leaves no partial picture behind.
bool SaveEncoded(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const QString& path, QString* error) {
    const QString cannotWrite = QStringLiteral("Cannot write the picture %1.").arg(path);
    Memory memory(FreeImage().OpenMemory(nullptr, 0));
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!memory || !FreeImage().SaveToMemory(fif, dib, memory.get(), 0) ||
        !FreeImage().AcquireMemory(memory.get(), &data, &size)) {
        SetError(error, cannotWrite);
        return false;
    }
    QString reason;
    if (!FileWrite::WriteWholeFile(
            path, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
            &reason)) {
        SetError(error, cannotWrite + QLatin1Char('\n') + reason);
        return false;
    }
    return true;
}

} // namespace

namespace {
// The functions below with the message in *error.
bool LoadFrameTo(const QString& path, std::vector<std::uint16_t>& words, QString* error) {
    const auto fail = [&](const QString& text) {
        SetError(error, text);
        return false;
    };
    const QString cannotRead = QStringLiteral("Cannot read the picture %1.").arg(path);
    // Only a regular file: a FIFO or a device would stall the read or never end.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(cannotRead);
    if (file.size() > kMaxPictureBytes)
        return fail(
            QStringLiteral("The picture %1 is far too large for a 320 by 240 frame.").arg(path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return fail(cannotRead + QLatin1Char('\n') + file.errorString());
    Memory memory(FreeImage().OpenMemory(reinterpret_cast<BYTE*>(bytes.data()),
                                         static_cast<DWORD>(bytes.size())));
    if (!memory)
        return fail(QStringLiteral("Memory Allocation Error - picture !"));
    FREE_IMAGE_FORMAT fif = FreeImage().GetFileTypeFromMemory(memory.get(), 0);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage().GetFIFFromFilename(NativePath(path).constData());
    if (fif == FIF_UNKNOWN || !FreeImage().FIFSupportsReading(fif))
        return fail(cannotRead);
    // The size comes from the header alone, so a picture that declares millions of pixels is
    // refused before anything is decoded.
    {
        Bitmap header(FreeImage().LoadFromMemory(fif, memory.get(), FIF_LOAD_NOPIXELS));
        if (!header)
            return fail(cannotRead);
        const unsigned w = FreeImage().GetWidth(header.get());
        const unsigned h = FreeImage().GetHeight(header.get());
        if (w != static_cast<unsigned>(kFrameWidth) || h != static_cast<unsigned>(kFrameHeight))
            return fail(QStringLiteral("The picture %1 is %2 by %3 pixels; a frame must be 320 "
                                       "by 240.")
                            .arg(path)
                            .arg(w)
                            .arg(h));
    }
    if ((fif == FIF_BMP && IsCutShortBmp(bytes)) || (fif == FIF_JPEG && IsCutShortJpeg(bytes)))
        return fail(QStringLiteral("The picture %1 is cut short.").arg(path));
    FreeImage().SeekMemory(memory.get(), 0, SEEK_SET);
    bool complained = false;
    Bitmap dib(LoadWatched(fif, memory.get(), &complained));
    if (fif == FIF_JPEG && complained)
        return fail(QStringLiteral("The picture %1 is cut short or damaged.").arg(path));
    if (!dib || !FreeImage().HasPixels(dib.get()))
        return fail(cannotRead);
    if (FreeImage().GetWidth(dib.get()) != static_cast<unsigned>(kFrameWidth) ||
        FreeImage().GetHeight(dib.get()) != static_cast<unsigned>(kFrameHeight))
        return fail(cannotRead);
    if (!(fif == FIF_BMP && Is555(dib.get()))) {
        Bitmap converted(FreeImage().ConvertTo16Bits555(dib.get()));
        if (!converted)
            return fail(
                QStringLiteral("Cannot convert the picture %1 to 16-bit colour.").arg(path));
        dib = std::move(converted);
    }
    // FreeImage keeps scan lines bottom-up, as a frame's pixel data is.
    words.assign(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, 0);
    for (int row = 0; row < kFrameHeight; ++row)
        std::memcpy(words.data() + static_cast<std::size_t>(row) * kFrameWidth,
                    FreeImage().GetScanLine(dib.get(), row), kFrameWidth * sizeof(std::uint16_t));
    return true;
}

} // namespace

bool IsResultImageFormat(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("png") || ext == QLatin1String("bmp");
}

namespace {
bool SaveResultImageTo(const ResultImage& image, const QString& path, QString* error) {
    if (!IsResultImageFormat(path)) {
        SetError(error,
                 QStringLiteral("The result image is written as .png or .bmp: %1").arg(path));
        return false;
    }
    Bitmap dib(FreeImage().Allocate(ResultImage::Width(), ResultImage::Height(), 24, 0, 0, 0));
    if (!dib) {
        SetError(error, QStringLiteral("Memory Allocation Error - result image !"));
        return false;
    }
    for (int y = 0; y < ResultImage::Height(); ++y) {
        BYTE* line = FreeImage().GetScanLine(dib.get(), ResultImage::Height() - 1 - y);
        const std::uint32_t* src =
            image.Bits() + static_cast<std::size_t>(y) * ResultImage::Width();
        for (int x = 0; x < ResultImage::Width(); ++x) {
            line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(src[x] >> 16);
            line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(src[x] >> 8);
            line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(src[x]);
        }
    }
    const bool png = QFileInfo(path).suffix().toLower() == QLatin1String("png");
    return SaveEncoded(png ? FIF_PNG : FIF_BMP, dib.get(), path, error);
}

bool SaveFrameBmpTo(const std::vector<std::uint16_t>& words, const QString& path, QString* error) {
    if (words.size() != static_cast<std::size_t>(kFrameWidth) * kFrameHeight) {
        SetError(error, QStringLiteral("A frame has 320 by 240 pixels."));
        return false;
    }
    Bitmap dib(FreeImage().Allocate(kFrameWidth, kFrameHeight, 16, FI16_555_RED_MASK,
                                    FI16_555_GREEN_MASK, FI16_555_BLUE_MASK));
    if (!dib) {
        SetError(error, QStringLiteral("Memory Allocation Error - frame !"));
        return false;
    }
    for (int row = 0; row < kFrameHeight; ++row)
        std::memcpy(FreeImage().GetScanLine(dib.get(), row),
                    words.data() + static_cast<std::size_t>(row) * kFrameWidth,
                    kFrameWidth * sizeof(std::uint16_t));
    return SaveEncoded(FIF_BMP, dib.get(), path, error);
}

Result Outcome(bool ok, const QString& error) {
    return ok ? Result::Success() : Result::Failure(error);
}

// FreeImage is opened when the first picture is read or written.
bool HaveFreeImage(QString* error) {
    std::string why;
    if (LoadFreeImage(why))
        return true;
    SetError(error, QStringLiteral("Pictures cannot be read or written without FreeImage (%1).")
                        .arg(QString::fromStdString(why)));
    return false;
}
} // namespace

Result LoadFrame(const QString& path, std::vector<std::uint16_t>& words) {
    QString error;
    const bool ok = HaveFreeImage(&error) && LoadFrameTo(path, words, &error);
    return Outcome(ok, error);
}

Result SaveResultImage(const ResultImage& image, const QString& path) {
    QString error;
    const bool ok = HaveFreeImage(&error) && SaveResultImageTo(image, path, &error);
    return Outcome(ok, error);
}

Result SaveFrameBmp(const std::vector<std::uint16_t>& words, const QString& path) {
    QString error;
    const bool ok = HaveFreeImage(&error) && SaveFrameBmpTo(words, path, &error);
    return Outcome(ok, error);
}

} // namespace FrameImageFiles
