#include "video/PreviewThread.h"

#include "framework/Ticks.h"

namespace {
// After a failed snap the card is given one video frame before the next attempt, so a card
// that fails at once does not keep a core busy.
constexpr std::chrono::milliseconds kRetryPause{33};
} // namespace

CPreviewThread::CPreviewThread(CVidCard* card, IPreviewWindow* window, const VidRect& previewRect)
    : m_card(card), m_window(window), m_rect(previewRect) {}

CPreviewThread::~CPreviewThread() {
    QuitAndJoin();
}

void CPreviewThread::Start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void CPreviewThread::Post(Message message) {
    {
        std::lock_guard guard(m_queueLock);
        m_queue.push_back(message);
    }
    m_queueSignal.notify_one();
}

void CPreviewThread::PostTracking(bool on, IFrameReceiver* receiver) {
    Post({Message::Tracking, on, on ? receiver : nullptr});
}

void CPreviewThread::PostPreview(bool on) {
    Post({Message::Preview, on, nullptr});
}

void CPreviewThread::QuitAndJoin() {
    if (!m_thread.joinable())
        return;
    Post({Message::Quit});
    m_thread.join();
}

void CPreviewThread::OnTrackingMessage(bool on, IFrameReceiver* receiver) {
    m_receiver = receiver;
    m_tracking = on ? 1 : 0;
}

void CPreviewThread::OnPreviewMessage(bool on) {
    m_preview = on ? 1 : 0;
}

bool CPreviewThread::PumpMessages(bool wait, std::chrono::milliseconds timeout) {
    for (;;) {
        Message message;
        {
            std::unique_lock guard(m_queueLock);
            if (wait) {
                const auto ready = [this] { return !m_queue.empty(); };
                if (timeout.count() < 0)
                    m_queueSignal.wait(guard, ready);
                else if (!m_queueSignal.wait_for(guard, timeout, ready))
                    return true;
                wait = false;
            }
            if (m_queue.empty())
                return true;
            message = m_queue.front();
            m_queue.pop_front();
        }
        switch (message.kind) {
        case Message::Quit:
            return false;
        case Message::Tracking:
            OnTrackingMessage(message.on, message.receiver);
            break;
        case Message::Preview:
            OnPreviewMessage(message.on);
            break;
        }
    }
}

void CPreviewThread::Draw(const VidFrame& frame) {
    if (!m_window)
        return;
    if (IDeviceContext* dc = m_window->GetDC()) {
        m_card->DrawFrame(dc, frame, m_rect);
        m_window->ReleaseDC(dc);
    }
}

void CPreviewThread::Deliver(FrameHandle frame, std::uint32_t stamp, bool preview) {
    if (preview)
        Draw(*frame);
    IFrameReceiver* receiver = m_receiver;
    if (m_tracking && receiver)
        receiver->PostFrame(std::move(frame), stamp);
    // Otherwise the frame is freed here.
}

void CPreviewThread::Run() {
    for (;;) {
        // An idle thread sleeps until it is told something.
        const bool idle = !m_tracking && !m_preview;
        if (!PumpMessages(idle))
            return;
        if (!m_tracking && !m_preview)
            continue;
        // A card held longer by the user-interface thread (a configuration dialog) is tried
        // again after a pause, with the messages that came meanwhile.
        bool grabbed = false;
        std::uint32_t stamp = 0;
        FrameHandle frame;
        if (m_card->Lock(100)) {
            stamp = TickCount();
            grabbed = m_card->Snap() && m_card->ReadoutFrame(frame) && frame;
            m_card->Unlock();
        }
        if (!grabbed) {
            if (!PumpMessages(true, kRetryPause))
                return;
            continue;
        }
        frame->SetStamp(stamp);
        Deliver(std::move(frame), stamp, m_preview != 0);
    }
}
