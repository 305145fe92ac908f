#pragma once

#include "framework/View.h"
#include "run/CropTracker.h"
#include "run/NoticePresenter.h"
#include "run/PreviewSurface.h"
#include "run/TrackingRun.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class CVarnelDoc;

// The tracking view, first pane of a document's window: the result image of the last frame
// pair on top and the live video below, each 320 by 240 in a blue frame, and the crop
// rectangle over the result image. It owns the document's tracking run (card, grab thread,
// frame pairing) and stays thin: it switches the run, shows what the run reports and shows
// the run's failures through the prompt service from its event loop.
//
// Hints it acts on: 32784 and 32785 (toggle tracking / preview, when another view or the
// document sent them), 32783 (tracking configuration), 123 (the marker letter for the next
// pair). It sends 200/201/300/301 (through the run), 101 after a new configuration and 123
// for a letter typed into it. Its commands: F5 and F6 (video configuration and save),
// Ctrl+Alt+T (test calculation), and the check marks of F1 and F2.
//
// On the user-interface thread only. The grab thread draws the live video into a
// PreviewSurface and never touches this widget.
class CTrackView : public QWidget, public View {
    Q_OBJECT
public:
    // Where the pictures go in the view's client area.
    static constexpr QRect kResultFrame{QPoint(18, 8), QPoint(341, 251)};
    static constexpr QRect kVideoFrame{QPoint(18, 264), QPoint(341, 507)};
    static constexpr QRect kDisplayRect{QPoint(20, 10), QPoint(339, 249)};
    // Repainted after the crop rectangle changed (the picture with the tracker's handles).
    static constexpr QRect kRepaintRect{QPoint(0, 0), QPoint(349, 258)};

    // Both must outlive the view. The host settles the card between documents and the
    // compass check (the application).
    CTrackView(CVarnelDoc* document, ITrackingHost* host, QWidget* parent = nullptr);
    // Ends the grab thread (joined), closes the card under its lock, drops a pair in progress.
    ~CTrackView() override;

    void OnInitialUpdate() override;
    void OnUpdate(View* sender, Hint hint, const HintObject& object) override;

    // The commands; public for the menus' owner and for tests.
    void ToggleTracking();
    void TogglePreview();
    void TrackingConfiguration();
    void VideoConfiguration();
    void SaveVideoConfiguration();
    void TestCalculation();

    TrackingRun& Run() { return m_run; }
    const CropTracker& Tracker() const { return m_tracker; }
    // The result image shown on top, and the live picture shown below (null when none).
    const QImage& DisplayPicture() const { return m_display; }
    const QImage& VideoPicture() const { return m_video; }
    PreviewSurface& Surface() { return m_surface; }

    QSize sizeHint() const override { return {500, 520}; }

signals:
    // After a result image has been taken into the top picture.
    void resultShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CVarnelDoc* Doc() const { return m_doc; }
    void RegisterCommands();
    void ShowResult(const CalcThreadData& job);
    void TakePicture();
    void EraseVideo();
    void DrawTracker(QPainter& painter) const;
    void SendMarker(char letter);

    CVarnelDoc* m_doc;
    // Declared before the run: the grab thread draws into it until the run has ended it.
    PreviewSurface m_surface;
    NoticePresenter m_notices;
    TrackingRun m_run;
    CropTracker m_tracker;
    QImage m_display;
    QImage m_video;
    QRect m_videoTarget;
    QTimer m_eraseTimer;
};
