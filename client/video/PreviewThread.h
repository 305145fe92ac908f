#pragma once

#include "video/VidCard.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// Where the grab thread sends frames while tracking is on. PostFrame is called on the grab
// thread (or the card library's thread); it takes the frame over and must hand it to its own
// thread (a queued event), not work on it there.
class IFrameReceiver {
public:
    virtual ~IFrameReceiver() = default;
    virtual void PostFrame(FrameHandle frame, std::uint32_t stamp) = 0;
};

// The window the live preview is drawn into. GetDC may return null when the window cannot be
// drawn on; a context that was given is handed back through ReleaseDC. Called from the grab
// thread.
class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    virtual IDeviceContext* GetDC() = 0;
    virtual void ReleaseDC(IDeviceContext* dc) = 0;
};

// The grab thread of a tracking view with a snapping card (MRT, VCE). While preview or
// tracking is on it snaps and reads out one frame after another under the card's access lock,
// draws each into the preview rectangle when previewing, and hands it to the receiver when
// tracking (else frees it). With both off it waits for its next message.
class CPreviewThread {
public:
    CPreviewThread(CVidCard* card, IPreviewWindow* window, const VidRect& previewRect);
    virtual ~CPreviewThread();
    CPreviewThread(const CPreviewThread&) = delete;
    CPreviewThread& operator=(const CPreviewThread&) = delete;

    void Start();
    // Tracking on with the receiver of the frames, or off (the receiver is then dropped).
    void PostTracking(bool on, IFrameReceiver* receiver);
    void PostPreview(bool on);
    // Tells the thread to end and waits until it has: afterwards it touches neither the card
    // nor this object. Safe to call more than once.
    void QuitAndJoin();

    bool Tracking() const { return m_tracking != 0; }
    bool Previewing() const { return m_preview != 0; }

protected:
    struct Message {
        enum Kind { Tracking, Preview, Quit } kind;
        bool on = false;
        IFrameReceiver* receiver = nullptr;
    };

    // The thread's run function.
    virtual void Run();
    // Message handlers (on the grab thread).
    virtual void OnTrackingMessage(bool on, IFrameReceiver* receiver);
    virtual void OnPreviewMessage(bool on);

    // Dispatches the waiting messages; with `wait`, first blocks until there is one (or
    // `timeout` passes, when given). False once the quit message has been met.
    bool PumpMessages(bool wait, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
    // Draws the frame when previewing and passes it on when tracking, else frees it.
    void Deliver(FrameHandle frame, std::uint32_t stamp, bool preview);
    // Draws into the preview rectangle of the view's window, when the window gives a context.
    void Draw(const VidFrame& frame);

    CVidCard* m_card;
    IPreviewWindow* m_window;
    VidRect m_rect;
    // Written by the handlers, read on the card library's thread as well.
    std::atomic<int> m_tracking{0};
    std::atomic<int> m_preview{0};
    std::atomic<IFrameReceiver*> m_receiver{nullptr};

private:
    void Post(Message message);

    std::mutex m_queueLock;
    std::condition_variable m_queueSignal;
    std::deque<Message> m_queue;
    std::thread m_thread;
};
