/*
 * Starts the grab thread that suits a card, and stops video in an order that joins that thread
 * before the card is closed.
 */
#include "video/VideoStart.h"

#include "video/ProPreviewThread.h"

std::unique_ptr<CPreviewThread> StartGrabThread(CVidCard* card, IPreviewWindow* window,
                                                const VidRect& rect) {
    std::unique_ptr<CPreviewThread> thread;
    if (card && card->StreamsFrames()) // the VCE-PRO card alone streams (VidCard.h)
        thread = std::make_unique<CProPreviewThread>(static_cast<CVceProCard*>(card), window, rect);
    else
        thread = std::make_unique<CPreviewThread>(card, window, rect);
    thread->Start();
    return thread;
}

void StopVideo(std::unique_ptr<CPreviewThread>& thread, CVidCard* card, bool videoRunning) {
    if (thread)
        thread->QuitAndJoin();
    thread.reset();
    // The card is closed only if video was running, and only after waiting without limit for its
    // lock.
    if (videoRunning && card) {
        card->Lock(CVidCard::kInfinite);
        card->Close();
        card->Unlock();
    }
}
