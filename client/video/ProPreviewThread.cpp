/*
 * Streams frames from the VCE-PRO card instead of snapping them. Run starts the card's stream with
 * this object as callback context and then only dispatches messages, and each tracking or preview
 * message lets UpdateStream stop or restart the stream. Every image arrives through
 * GrabFrame_CallBack on the library's thread. That thread reads the image out, turns it into a
 * 16-bit 5-5-5 packed bitmap with ConvertTo555, hands the library's image back, and then draws the
 * copy, posts it, or both. The tracking, preview and receiver atomics are what the grab thread
 * writes and the callback thread reads.
 */
#include "video/ProPreviewThread.h"

#include "framework/FreeImageLibrary.h"
#include "framework/Logger.h"
#include "framework/Ticks.h"

#include <cstring>

namespace {
const char* const kSource = "CProPreviewThread";

void Debug(const char* message) {
    LogReport(kSource, CLogger::Debug, QString::fromLatin1(message));
}
} // namespace

FrameHandle ConvertTo555(std::span<const std::uint8_t> dib) {
    PackedDib::Header h;
    if (!PackedDib::ParseHeader(dib, h))
        return nullptr;
    // Channel masks for the raw-bits import: the three values stored right after the header for a
    // bit-field bitmap, the usual 5-5-5 masks for a plain 16-bit bitmap, and zeros for every other
    // depth.
    unsigned masks[3] = {0, 0, 0};
    if (h.compression == PackedDib::kCompressionBitFields)
        std::memcpy(masks, dib.data() + PackedDib::kHeaderSize, sizeof masks);
    else if (h.bitCount == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    std::string missing;
    const FreeImageApi* fi = LoadFreeImage(missing);
    if (!fi) {
        Debug(missing.c_str());
        return nullptr;
    }
    // The image library reads the rows bottom-up as the bitmap stores them.
    auto* bits = const_cast<BYTE*>(dib.data() + PackedDib::PixelOffset(h));
    const int pitch = static_cast<int>(PackedDib::RowStride(h.width, h.bitCount));
    FreeImageBitmap image(fi->ConvertFromRawBits(bits, h.width, h.height, pitch, h.bitCount,
                                                 masks[0], masks[1], masks[2], FALSE));
    if (!image)
        return nullptr;
    // For palette depths the colour table stored after the header is copied into the library's
    // palette, capped by both sizes; e.g. a 1024-byte table into a bitmap the library gives 16
    // colours copies 16 entries (64 bytes).
    if (h.bitCount <= 8) {
        RGBQUAD* palette = fi->GetPalette(image.get());
        const std::size_t entries =
            std::min<std::size_t>(PackedDib::ColorBytes(h) / 4, fi->GetColorsUsed(image.get()));
        if (palette)
            std::memcpy(palette, dib.data() + PackedDib::kHeaderSize, entries * 4);
    }
    image.reset(fi->ConvertTo16Bits555(image.get()));
    if (!image)
        return nullptr;
    // A fresh 16-bit uncompressed packed bitmap of the same size, so the frame owns its pixels
    // apart from the library's images.
    std::vector<std::uint8_t> block =
        PackedDib::Make(h.width, h.height, 16, PackedDib::kCompressionRgb);
    const std::size_t stride = PackedDib::RowStride(h.width, 16);
    std::uint8_t* out = block.data() + PackedDib::kHeaderSize;
    for (int y = 0; y < h.height; ++y) // scan line 0 is the bottom row, as in the bitmap
        std::memcpy(out + stride * static_cast<std::size_t>(y), fi->GetScanLine(image.get(), y),
                    stride);
    return VidFrame::FromPackedDib(std::move(block));
}

CProPreviewThread::CProPreviewThread(CVceProCard* card, IPreviewWindow* window,
                                     const VidRect& previewRect)
    : CPreviewThread(card, window, previewRect), m_proCard(card) {}

CProPreviewThread::~CProPreviewThread() {
    // The run function and the callbacks use this object's members: end them first.
    QuitAndJoin();
}

void CProPreviewThread::Run() {
    Debug("Starting Video Stream");
    // The stream is started once as the thread starts, whatever the modes; the flag records
    // whether that worked, so a later message can retry.
    m_streamRunning = m_proCard->StartStream(this, GrabFrame_CallBack) ? 1 : 0;
    while (PumpMessages(true)) {
    }
    // The callback's context is this object: the stream must be stopped, with no callback
    // left running, before the thread ends.
    if (m_streamRunning) {
        bool stopped = false;
        for (int attempt = 0; attempt < 3 && !stopped; ++attempt)
            stopped = m_proCard->StopStream();
        if (!stopped)
            LogReport(kSource, CLogger::Error,
                      QStringLiteral("The video stream did not stop; the card is closed next"));
        m_streamRunning = 0;
    }
}

void CProPreviewThread::OnTrackingMessage(bool on, IFrameReceiver* receiver) {
    CPreviewThread::OnTrackingMessage(on, receiver);
    UpdateStream();
}

void CProPreviewThread::OnPreviewMessage(bool on) {
    CPreviewThread::OnPreviewMessage(on);
    UpdateStream();
}

// Keeps the stream running while at least one mode is on. With both off, a running stream is
// stopped; the flag stays set when the stop fails, so the next message tries again. With either
// on, a stopped stream is started. E.g. preview going off while tracking stays on changes nothing.
void CProPreviewThread::UpdateStream() {
    if (!m_tracking && !m_preview) {
        if (m_streamRunning && m_proCard->StopStream())
            m_streamRunning = 0;
    } else if (!m_streamRunning) {
        m_streamRunning = m_proCard->StartStream(this, GrabFrame_CallBack) ? 1 : 0;
    }
}

// Called on the library's thread for each image, and it returns 0 in every case. An error report
// drops that image; otherwise the two values are parked in members for OnImageReady to pass to
// ReadoutStreamFrame.
int CProPreviewThread::GrabFrame_CallBack(int error, int value1, int value2, void* context) {
    LogReport("GLOBAL", CLogger::Debug, QStringLiteral("GrabFrame_CallBack"));
    if (error) {
        LogReport("GLOBAL", CLogger::Debug, QStringLiteral("GrabFrame_CallBack..Error"));
        return 0;
    }
    LogReport("GLOBAL", CLogger::Debug, QStringLiteral("GrabFrame_CallBack..Getting Thread"));
    auto* thread = static_cast<CProPreviewThread*>(context);
    thread->m_value1 = value1;
    thread->m_value2 = value2;
    thread->OnImageReady();
    return 0;
}

void CProPreviewThread::OnImageReady() {
    Debug("OnImageReady...Start");
    // Preview is read once so the early check and the drawing agree for this frame; with both
    // modes off the image is not even read out.
    const bool preview = m_preview != 0;
    if (!m_tracking && !preview)
        return;
    Debug("OnImageReady...ReadoutDIB");
    const std::uint32_t stamp = TickCount();
    VCEANCB_IMAGE* image = nullptr;
    if (!m_proCard->ReadoutStreamFrame(&image, m_value1, m_value2) || !image)
        return;
    Debug("OnImageReady...ConvertImage");
    // The library's image is handed back on both paths once converted, since the frame holds its
    // own copy of the pixels.
    FrameHandle frame = ConvertTo555({image->dib, image->size});
    if (!frame) {
        m_proCard->ReleaseFrame(&image);
        return;
    }
    // The tracking run reads the pixel data's size from the header.
    frame->SetImageSize(VidFrame::kTrackingPixelBytes);
    frame->SetStamp(stamp);
    Debug("OnImageReady...ReleaseDIB");
    m_proCard->ReleaseFrame(&image);
    Debug("OnImageReady...GlobalLock BITMAPINFOHEADER");
    if (preview) {
        Debug("OnImageReady...Attach Wnd");
        if (m_window) {
            if (IDeviceContext* dc = m_window->GetDC()) {
                Debug("OnImageReady...DrawDIB");
                m_card->DrawFrame(dc, *frame, m_rect);
                Debug("OnImageReady...ReleaseDC");
                m_window->ReleaseDC(dc);
            }
        }
        Debug("OnImageReady...Detach Wnd");
    }
    // The receiver is loaded once so the null check and the post use one pointer. Tracking is
    // checked live, so a frame converted while tracking went off is freed rather than posted.
    IFrameReceiver* receiver = m_receiver;
    if (m_tracking && receiver) {
        receiver->PostFrame(std::move(frame), stamp);
    } else {
        Debug("OnImageReady...GlobalFree hDIB");
        frame.reset();
    }
    Debug("OnImageReady...End");
}
