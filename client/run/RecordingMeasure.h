#pragma once

#include "document/AzimuthSource.h"
#include "framework/Result.h"
#include "graph/core/Summary.h"
#include "tracking/TrackingParameters.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CVarnelDoc;
class Recording;
class ReplayRun;

// A set azimuth, the same at every reading.
class FixedAzimuth final : public IAzimuthSource {
public:
    explicit FixedAzimuth(double degrees = 0.0) : value(degrees) {}
    double value;
    double GetAzimuth() override { return value; }
    QString StatusText() const override { return QStringLiteral("Set azimuth"); }
};

// What a recording tells about the directions of its run, read the same way for the window's
// "Measure Recording..." and ostrane-cli measure --replay, so that both log the same records.
// The compass the run had: its compass record ("compass.txt"), else the azimuth its index notes
// ("Azimuth", the compass reading at the start); null when it tells neither (a recording of
// ostrane-cli grab, a video file). A damaged record or value fails, naming the file and line:
// the replay then does not run rather than turn every direction by a guess.
ResultWith<std::unique_ptr<IAzimuthSource>> RecordedAzimuth(const Recording& recording);
// The magnetic declination the run's well had (its index's "Declination"), which the new well
// of a replay gets, since the recorded azimuths are the compass's magnetic readings; nothing
// when the index notes none; a failure when the value is damaged.
ResultWith<std::optional<double>> RecordedDeclination(const Recording& recording);

// A recording measured again into a new well, as ostrane-cli measure --replay does, for the
// window's "Measure Recording...": the recording's frames go through the same pairing,
// calculation and logging (ReplayRun) into a document of its own that no window shows, and
// the application opens the well when the run is over.
//
// Lives on the user-interface thread; the calculations run on the replay's worker thread and
// Run keeps the event loop turning, so the window stays responsive.
class RecordingMeasure : public QObject {
    Q_OBJECT
public:
    enum class Status { Done, Cancelled, Failed };
    struct Outcome {
        Status status = Status::Done;
        QString error;           // why a failed run ended
        std::size_t frames = 0;  // frames passed
        std::int64_t points = 0; // records written to the well
        // The well's summary as the file holds it when the run is over (its summary page
        // gives the same figures); a failure says why the well could not be read back.
        ResultWith<SummaryFigures> summary;
    };
    // Frames passed, of all; called on the user-interface thread.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    explicit RecordingMeasure(QObject* parent = nullptr);
    ~RecordingMeasure() override;

    // The recording a user picked in a file dialog: a recording folder, its index or one of
    // its frame files (the folder), or a video file.
    static QString RecordingPathFor(const QString& chosen);

    // Opens the recording with its compass and declination; false with a message for the
    // user.
    bool OpenRecording(const QString& path, QString& error);
    // The recording opened (null before).
    const Recording* Source() const { return m_recording.get(); }
    // A value the recording's run noted in its index ("Azimuth", "Declination", ...).
    std::optional<QString> RecordedSetting(const char* key) const;

    // Creates the well at `path`, which must not exist yet: named after its file, dated with
    // the recording's start, with the recorded declination. False with a message.
    bool CreateWell(const QString& path, QString& error);

    // The azimuth every record gets when the recording tells none of its own (see
    // RecordedAzimuth): a set one.
    void SetAzimuth(double degrees) { m_azimuth.value = degrees; }
    // Whether the recording brought the compass of its run (its record or its azimuth).
    bool HasRecordedCompass() const { return bool(m_compass); }

    // Measures the whole recording with `parameters` (those of the Tracking Configuration),
    // until its end, a Cancel or a failure. Every record logged is in the well's file when it
    // returns, whole.
    Outcome Run(const TrackingParameters& parameters, const Progress& progress = {});
    // Ends a run after the pair in progress; before Run, Run ends at once.
    void Cancel();

private:
    std::unique_ptr<Recording> m_recording;
    std::unique_ptr<CVarnelDoc> m_document;
    QString m_wellPath;
    FixedAzimuth m_azimuth;
    std::unique_ptr<IAzimuthSource> m_compass; // the recording's own, when it has one
    std::optional<double> m_declination;       // the recorded run's
    ReplayRun* m_run = nullptr;                // while Run runs
    bool m_cancelled = false;
};
