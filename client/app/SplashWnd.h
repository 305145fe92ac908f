#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

// The about box: a borderless picture of 519 by 397 pixels, centred, that any key or mouse
// press closes. That press is taken by the splash and does nothing else (no accelerator, no
// click on the window below). At most one exists; it shows only after Enable.
class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 519;
    static constexpr int kHeight = 397;

    // Allows the splash to show (off at start).
    static void Enable(bool enable = true);
    // Creates and shows the splash centred on `parent` when allowed and none exists.
    static void Show(QWidget* parent);
    // The splash on screen, or nullptr.
    static CSplashWnd* Current();
    // Closes the splash, if any, and repaints the window below.
    static void Hide();
    // The exact release, written on the picture (which names only the major and minor
    // version, as the window's title does): "Release 8.1.1".
    static QString ReleaseText();
    // Where the picture carries it: on the title's line, flush with the video's frame.
    static constexpr QRect kReleaseArea{230, 72, 260, 26};

    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit CSplashWnd(QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPixmap m_picture;
    QWidget* m_owner;
};
