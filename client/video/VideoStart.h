#pragma once

#include "video/PreviewThread.h"

#include <memory>

// The grab thread that fits the card (a CProPreviewThread for a card that streams its frames,
// else a CPreviewThread), started; it draws the preview into `rect` of the window.
std::unique_ptr<CPreviewThread> StartGrabThread(CVidCard* card, IPreviewWindow* window,
                                                const VidRect& rect);

// Ends video in the order that keeps every thread off a closed card: the grab thread (and
// with it a VCE-PRO stream and its callbacks) is ended and joined, then the card is closed
// under its access lock when video was running. The card object is the caller's to destroy.
void StopVideo(std::unique_ptr<CPreviewThread>& thread, CVidCard* card, bool videoRunning);
