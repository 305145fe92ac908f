#pragma once

#include "framework/View.h"

#include <QBrush>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>

class CDataPoint;
class CVarnelDoc;
class QToolButton;

// A label painted on a particle colour that it asks for each time it is painted: when the
// colour has changed since the last paint, it makes its brush anew.
class ParticleColorLabel : public QLabel {
    Q_OBJECT
public:
    // `color` gives the colour as 0x00BBGGRR.
    ParticleColorLabel(const QString& text, std::function<std::uint32_t()> color,
                       QWidget* parent = nullptr);
    std::uint32_t LastColor() const { return m_last; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<std::uint32_t()> m_color;
    std::uint32_t m_last = 0;
    QBrush m_brush;
    bool m_made = false;
};

// The live read-out, second pane of a document's window: whether tracking and preview are
// on, the last logged point, the running statistics of the log, the number of points, the
// corrected azimuth of the borescope, and the function keys. It keeps no measurement state
// of its own: the points and statistics are the document's, the switch states come with the
// tracking view's hints. Its two indicators switch tracking and preview (hints 32784 and
// 32785 to the other views); a letter typed into it becomes the marker (hint 123).
class CMetricForm : public QWidget, public View {
    Q_OBJECT
public:
    // The display controls, by their numbers.
    enum Field : int {
        TrackingBox = 1052,
        PreviewBox = 1053,
        Time = 1010,
        AlphaLabel = 1055,
        AlphaCount = 1041,
        BetaLabel = 1056,
        BetaCount = 1042,
        Matches = 1013,
        TrueAzimuth = 1014,
        LastDirection = 1025,
        SummaryDirection = 1033,
        MinDirection = 1034,
        MaxDirection = 1035,
        LastVelocity = 1029,
        SummaryVelocity = 1036,
        MinVelocity = 1037,
        MaxVelocity = 1038,
        PointCount = 1040,
        AuxCount = 1043,
        // Shown once the automatic capture delay announces itself: the delay in use, and
        // whether the last point was below resolution.
        CaptureDelay = 1044,
        Resolution = 1045,
        // Shown once a measurement could not be logged for want of a compass reading.
        NotLogged = 1046,
    };
    static constexpr int kAzimuthRefreshMs = 2000;

    // The document must outlive the form.
    explicit CMetricForm(CVarnelDoc* document, QWidget* parent = nullptr);
    ~CMetricForm() override;

    void OnInitialUpdate() override;
    void OnUpdate(View* sender, Hint hint, const HintObject& object) override;

    // The corrected azimuth with the declination, or the compass status without a reading
    // (every two seconds by the timer).
    void RefreshAzimuth();

    // What a control shows.
    QString Text(int field) const;
    bool TrackingOn() const { return m_tracking; }
    bool PreviewOn() const { return m_preview; }
    // Whether the row of the automatic capture delay is shown.
    bool DelayRowShown() const { return !m_delayCaption->isHidden(); }
    QToolButton* TrackingButton() const { return m_trackingBox; }
    QToolButton* PreviewButton() const { return m_previewBox; }
    ParticleColorLabel* ColorLabel(int field) const;
    // The label that shows a figure; null for a number that is no field.
    const QLabel* FieldLabel(int field) const;
    // The tool tip of a control (the "Avg." fields explain what the mean is).
    QString ToolTip(int field) const;
    const QTimer& AzimuthTimer() const { return m_timer; }

    // The indicator pictures, 48 by 48.
    static QPixmap IndicatorPicture(bool on);

    QSize sizeHint() const override { return {280, 560}; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    QLabel* AddField(int field, Qt::Alignment alignment);
    void ShowPoint(const CDataPoint& point);
    void ShowStatistics();
    void ShowCaptureDelay(int milliseconds);
    void ShowAll();
    void SendToViews(Hint hint, const HintObject& object = {});

    CVarnelDoc* m_doc;
    std::map<int, QString> m_texts;
    std::map<int, QLabel*> m_fields;
    bool m_tracking = false;
    bool m_preview = false;
    QPixmap m_on;
    QPixmap m_off;
    QToolButton* m_trackingBox = nullptr;
    QToolButton* m_previewBox = nullptr;
    ParticleColorLabel* m_alpha = nullptr;
    ParticleColorLabel* m_beta = nullptr;
    QLabel* m_delayCaption = nullptr;
    QLabel* m_averageCaption = nullptr;
    QTimer m_timer;
};
