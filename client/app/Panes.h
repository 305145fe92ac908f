#pragma once

#include "framework/View.h"
#include "run/NoticePresenter.h"

#include <QImage>
#include <QWidget>

#include <memory>

class COstraneApp;
class CVarnelDoc;
class QLabel;
class TrackingRun;

// The first pane of a child frame until the full tracking view takes its place: it owns the
// document window's tracking run (card, grab thread, frame pairing), switches tracking and
// preview with F1 and F2 and shows the last result image. Each run owns its own pairing,
// so the frames and results of one well never reach another well's window.
class TrackPane : public QWidget, public View {
    Q_OBJECT
public:
    TrackPane(CVarnelDoc* document, COstraneApp& app, QWidget* parent = nullptr);
    ~TrackPane() override;

    void OnInitialUpdate() override;
    // Ends the run (grab thread joined, card closed) and lets go of the document.
    void Release();
    TrackingRun* Run() const { return m_run.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CVarnelDoc* Doc() const;
    QString StateText() const;

    NoticePresenter m_notices;
    std::unique_ptr<TrackingRun> m_run;
    QImage m_result;
};

// The second pane until the full live read-out takes its place: the last logged data point
// and the azimuth the document uses.
class ReadoutPane : public QWidget, public View {
    Q_OBJECT
public:
    explicit ReadoutPane(CVarnelDoc* document, QWidget* parent = nullptr);
    void OnUpdate(View* sender, long hint, const std::any& object) override;

private:
    QLabel* m_text;
    int m_points = 0;
};
