#pragma once

#include "devices/DeviceContext.h"
#include "video/PreviewThread.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <mutex>
#include <optional>

// The live video's way from the grab thread to the tracking view. The grab thread draws into
// this surface as into a window's device context; the surface keeps the picture and tells
// its owner on the user-interface thread, which paints it there. No widget is ever touched
// from the grab thread.
//
// At most one picture waits: a picture drawn while the last one has not been taken replaces
// it, so a busy user-interface thread shows fewer pictures and never builds up a queue.
class PreviewSurface : public QObject, public IPreviewWindow, private IDeviceContext {
    Q_OBJECT
public:
    struct Picture {
        QImage image;
        QRect target; // where in the view's client area it goes
    };

    explicit PreviewSurface(QObject* parent = nullptr) : QObject(parent) {}

    // From the grab thread.
    IDeviceContext* GetDC() override { return this; }
    void ReleaseDC(IDeviceContext*) override {}

    // On the user-interface thread: the waiting picture, if any.
    std::optional<Picture> Take();
    // Pictures replaced before they were taken.
    int Replaced() const;

signals:
    // On the user-interface thread, when a picture waits (once per waiting picture).
    void pictureReady();

private:
    int BitsPerPixel() const override { return 32; }
    bool StretchPicture(std::span<const std::uint32_t> rgb, int width, int height, int x, int y,
                        int destWidth, int destHeight) override;
    void Announce();

    mutable std::mutex m_lock;
    std::optional<Picture> m_waiting;
    int m_replaced = 0;
};
