#pragma once

#include "video/PreviewThread.h"
#include "video/VceProCard.h"

// The grab thread of the VCE-PRO card. The card streams: the stream starts with the thread,
// stops when both tracking and preview are off and starts again when either comes on. For
// each image the library calls GrabFrame_CallBack on its own thread, which converts the
// image to a 16-bit 5-5-5 frame, draws it when previewing and passes it on when tracking.
class CProPreviewThread : public CPreviewThread {
public:
    CProPreviewThread(CVceProCard* card, IPreviewWindow* window, const VidRect& previewRect);
    // Stops the stream (no callback runs afterwards) and ends the thread.
    ~CProPreviewThread() override;

    bool StreamRunning() const { return m_streamRunning != 0; }

    // The stream callback registered with the library; `context` is the thread object.
    static int GrabFrame_CallBack(int error, int value1, int value2, void* context);

protected:
    void Run() override;
    void OnTrackingMessage(bool on, IFrameReceiver* receiver) override;
    void OnPreviewMessage(bool on) override;

private:
    void UpdateStream();
    void OnImageReady();

    // Written and read by the callback thread only.
    int m_value1 = 0;
    int m_value2 = 0;
    std::atomic<int> m_streamRunning{0};
    CVceProCard* m_proCard;
};

// A packed bitmap of any depth converted to a 16-bit 5-5-5 frame with the image library;
// null when the bitmap cannot be read or converted.
FrameHandle ConvertTo555(std::span<const std::uint8_t> dib);
