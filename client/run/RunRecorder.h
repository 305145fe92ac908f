#pragma once

#include "video/PreviewThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/AzimuthSource.h"
#include "framework/Logger.h"
#include "framework/Result.h"

#include <QTimer>

class RecordingWriter;
struct TrackingParameters;

// The compass of a recorded run: the azimuth the run's compass gave, sampled now and then with
// the tick of the sample, kept beside the frames as "compass.txt" (its format line, then one
// line per sample: the tick and the azimuth, negative while the compass had no reading). A
// replay reads the azimuth in force at the tick of its clock, so a run whose borescope turned
// is measured again with the turns it made.
class RecordedCompass final : public IAzimuthSource {
public:
    static constexpr const char* kFileName = "compass.txt";
    static constexpr const char* kFormatLine = "Ostrane compass 1";
    using Sample = std::pair<std::uint32_t, double>;

    // A record larger than this is no compass record: a week of samples is less.
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

    // The samples of the recording folder `folder`; null when it has none (a recording of
    // ostrane-cli grab, a video file). A record that cannot be read, or a line of it that is
    // damaged, fails with the file and the line: a replay never turns its directions by a
    // guess.
    static ResultWith<std::unique_ptr<RecordedCompass>> Load(const QString& folder);
    static QByteArray FileBytes(const std::vector<Sample>& samples);

    explicit RecordedCompass(std::vector<Sample> samples) : m_samples(std::move(samples)) {}
    // The last sample taken at or before the tick count now (the first before any).
    double GetAzimuth() override;
    QString StatusText() const override { return QStringLiteral("No compass reading recorded"); }
    // A measured azimuth: without a reading, no point, as in the run recorded.
    bool NeedsReading() const override { return true; }

private:
    std::vector<Sample> m_samples;
};

// Whether every tracking run is recorded beside its well ("Source"/"RecordRuns"; off unless
// the user switched it on).
bool RecordRunsStored();
void StoreRecordRuns(bool on);

// The run's settings as a recording's index keeps them: the well, the measuring parameters,
// the azimuth and declination the records got, then `extra` (the card and its source).
std::vector<std::pair<std::string, std::string>>
RecordedRunSettings(const QString& wellName, const TrackingParameters& parameters, double azimuth,
                    double declination, std::vector<std::pair<std::string, std::string>> extra);

// Records the frames of a tracking run as a recording folder (the layout of ostrane-cli grab
// --out, which measure --replay and "Measure Recording..." read) while passing each frame on
// to the run's pairing unchanged. The grab thread hands the frames in; their pixels are copied
// and written by a thread of the recorder, so neither the grab nor the measuring waits for
// the disk.
//
// The recording is the run's servant, never its master: a write that fails, a disk that gets
// nearly full (the room the well's records need is kept free) or a disk too slow for the frames
// stops the recording with one message (`failed`), and the frames go on to the pairing as
// before. What was written until then stays a readable recording: its index is rewritten now
// and then and once more at the end.
class RunRecorder : public QObject, public IFrameReceiver {
    Q_OBJECT
public:
    // The recorder's file system, replaceable in tests: writes a whole file (false with the
    // reason), and tells the bytes free for the folder (negative when unknown).
    struct Io {
        std::function<bool(const QString& path, const QByteArray& bytes, QString* reason)> write;
        std::function<qint64(const QString& folder)> freeBytes;
    };
    // Room kept free on the disk for the well's records and everything else.
    static constexpr qint64 kDefaultReserveBytes = 64LL * 1024 * 1024;
    // Frames waiting for the disk at most (about ten seconds of video, 1.5 MB a second of it).
    static constexpr std::size_t kMaxQueued = 300;
    // The index is rewritten after the first frame and then after this many, so a run cut
    // short leaves a recording.
    static constexpr int kIndexEvery = 150;
    // How often an index that did not fit on a full disk is tried again.
    static constexpr int kIndexRetryMs = 2000;

    explicit RunRecorder(QObject* parent = nullptr);
    // Stops the recording.
    ~RunRecorder() override;

    void SetIo(Io io) { m_io = std::move(io); }
    void SetReserveBytes(qint64 bytes) { m_reserve = bytes; }
    // The compass whose azimuth is sampled into the recording while it runs (none: no
    // samples are kept).
    void SetAzimuthSource(IAzimuthSource* source) { m_azimuth = source; }
    // How often the compass is sampled.
    static constexpr int kCompassEveryMs = 200;

    // The folder for a recording of the well at `wellPath` begun at `start`: beside the
    // well, named after it and the time ("Well 7 2026-12-13 14-05-09").
    static QString FolderFor(const QString& wellPath, const QDateTime& start);

    // Begins a recording into `folder`, which is made here and must not exist; frames handed
    // in from now on are written, and every frame goes on to `next`. False, with the reason
    // for the user, when it cannot begin (then frames only go on).
    bool Start(const QString& folder, std::vector<std::pair<std::string, std::string>> settings,
               IFrameReceiver* next, QString& error);
    // Ends the recording: the frames waiting are written and the index too. From then on
    // frames only go on to the receiver. Safe to call more than once.
    void Stop();

    bool IsRecording() const { return m_recording.load(); }
    QString Folder() const { return m_folder; }
    // Frames written to the recording in progress or the last one.
    int FramesWritten() const { return m_written.load(); }

    // From the grab thread: copies the frame for the recording, then hands it on.
    void PostFrame(FrameHandle frame, std::uint32_t stamp) override;

signals:
    // The recording stopped by itself; the text tells the user why, where the frames recorded
    // until then are and whether their index and compass record are written. Emitted on the
    // recorder's thread once per recording, and once more when that index could not be
    // written even at the stop.
    void failed(const QString& text);

private:
    struct Pending {
        std::uint32_t stamp;
        std::int64_t startMs; // wall-clock time of the run's first frame
        std::vector<std::uint8_t> block;
    };
    void WriteLoop();
    // On the writing thread: ends the recording after a failure, telling why and what the
    // recording holds.
    void Fail(const QString& why);
    // Writes the compass record and the index of the frames written so far.
    bool WriteIndex(QString* reason);
    // After a failure that left the frames without their index: tries again every
    // kIndexRetryMs and once more at Stop; tells the user when even that fails.
    void WriteIndexWhenRoom();
    // Logs `text` and emits it as `failed`.
    void Tell(const QString& text, CLogger::Level level);
    // On the recorder's thread.
    void SampleCompass();

    Io m_io;
    qint64 m_reserve = kDefaultReserveBytes;
    QString m_folder;
    std::atomic<bool> m_recording{false};
    std::atomic<int> m_written{0};
    std::atomic<IFrameReceiver*> m_next{nullptr};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Pending> m_queue; // guarded by m_lock
    bool m_stopping = false;     // guarded by m_lock
    bool m_resumed = false;      // guarded by m_lock; Stop came, the index is tried once more
    bool m_overflow = false;     // guarded by m_lock
    std::int64_t m_startMs = 0;  // guarded by m_lock; 0 until the first frame
    std::vector<std::pair<std::string, std::string>> m_settings;
    IAzimuthSource* m_azimuth = nullptr;
    QTimer m_compassTimer;
    std::vector<RecordedCompass::Sample> m_compass; // guarded by m_lock
    std::unique_ptr<RecordingWriter> m_writer;      // the writing thread's
    std::thread m_thread;
};
