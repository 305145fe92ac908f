/*
 * Records a live run into a folder of bitmap files while passing every frame on to the next
 * receiver, and writes and reads the compass record that goes with it. PostFrame copies each frame
 * into a queue under m_lock, and WriteLoop, on a thread Start makes, takes the frames in order.
 * The RecordingWriter is made at the first frame, and the index is written at that frame and then
 * every kIndexEvery frames, always after the compass record. Compass samples come from a timer on
 * the object's thread and share m_lock with the writer. A failure ends the recording but not the
 * passing on, and the index is tried again until there is room or Stop comes.
 */
#include "run/RunRecorder.h"

#include "devices/Recording.h"
#include "framework/FileWrite.h"
#include "framework/Logger.h"
#include "framework/Profile.h"
#include "framework/SideFile.h"
#include "framework/Ticks.h"
#include "tracking/TrackingParameters.h"
#include "video/VidFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>

namespace {
// The profile setting read by RecordRunsStored and written by StoreRecordRuns.
const QString kSection = QStringLiteral("Source");
const QString kKey = QStringLiteral("RecordRuns");
const char* const kLogSource = "RunRecorder";
// How often the free room is looked at: about once a second of video.
constexpr int kRoomCheckEvery = 30;

// The file and room functions used unless replaced. A free-room answer of -1, when the storage
// cannot be told, counts as room enough wherever it is checked (free >= 0).
RunRecorder::Io SystemIo() {
    return {[](const QString& path, const QByteArray& bytes, QString* reason) {
                return FileWrite::WriteWholeFile(path, bytes, reason);
            },
            [](const QString& folder) -> qint64 {
                const QStorageInfo storage(folder);
                return storage.isValid() ? storage.bytesAvailable() : -1;
            }};
}

// Two decimals: 7.5 becomes "7.50".
std::string Number(double value) {
    return QString::number(value, 'f', 2).toStdString();
}

// One line of the index: control characters would break it.
std::string OneLine(const QString& text) {
    // A newline or tab in a well name turns into a space, so the index entry stays on one line.
    QString line = text;
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return line.toStdString();
}
} // namespace

// Off unless the profile holds a nonzero value; a missing entry reads as 0.
bool RecordRunsStored() {
    return Profile::GetInt(kSection, kKey, 0) != 0;
}

void StoreRecordRuns(bool on) {
    Profile::WriteInt(kSection, kKey, on ? 1 : 0);
}

// Extra settings go after the built-in ones, in their own order; the azimuth is left out when
// negative, the reading of a compass that has none.
std::vector<std::pair<std::string, std::string>>
RecordedRunSettings(const QString& wellName, const TrackingParameters& p, double azimuth,
                    double declination, std::vector<std::pair<std::string, std::string>> extra) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"Well", OneLine(wellName)},
        {"Method", TrackingParameters::MethodName(p.Method).toStdString()},
        {"FrameDelay", std::to_string(p.FrameDelay)},
        {"AutoDelay", std::to_string(p.AutoDelay)},
        {"MaxDelay", std::to_string(p.MaxDelay)},
        {"Threshold", std::to_string(p.Threshold)},
        {"MinSize", std::to_string(p.MinSize)},
        {"MinMatches", std::to_string(p.MinMatches)},
        {"MaxVelocity", std::to_string(p.MaxVelocity)},
        {"LogDelay", std::to_string(p.LogDelay)},
        {"BorescopeWidth", Number(p.Width)},
        {"BorescopeHeight", Number(p.Height)},
        {"Declination", Number(declination)},
    };
    // A compass without a reading at the start has no azimuth to note.
    if (azimuth >= 0.0)
        settings.emplace_back("Azimuth", Number(azimuth));
    settings.insert(settings.end(), extra.begin(), extra.end());
    return settings;
}

// A missing file is no failure but a null compass: the run had none. An empty file passes the
// format check and fails below as holding no sample.
ResultWith<std::unique_ptr<RecordedCompass>> RecordedCompass::Load(const QString& folder) {
    using Loaded = ResultWith<std::unique_ptr<RecordedCompass>>;
    SideFile file(QDir(folder).filePath(QLatin1String(kFileName)),
                  QStringLiteral("The compass record"), kMaxBytes, 64);
    if (file.GetState() == SideFile::State::Missing)
        return Loaded::Success(nullptr);
    const auto damaged = [&file](const QString& why) {
        return Loaded::Failure(Result::Failure(file.Damaged(why)));
    };
    QByteArray line;
    if (file.Next(line) && line != kFormatLine)
        return damaged(QStringLiteral("it does not begin with \"%1\"").arg(kFormatLine));
    std::vector<Sample> samples;
    while (file.Next(line)) {
        // simplified collapses runs of spaces, so a blank line splits into one empty part.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 1 && parts[0].isEmpty())
            continue; // a blank line holds nothing to lose
        bool tickOk = false, azimuthOk = false;
        // toUInt fails on a negative or fractional tick. Azimuths above 360 fail, while any
        // negative one is kept as -1, so "-3.5" is stored as -1.
        const std::uint32_t tick = parts.size() == 2 ? parts[0].toUInt(&tickOk) : 0;
        double azimuth = parts.size() == 2 ? parts[1].toDouble(&azimuthOk) : 0.0;
        if (!tickOk || !azimuthOk || !std::isfinite(azimuth) || azimuth > 360.0)
            return damaged(QStringLiteral("\"%1\" is not a tick and an azimuth from 0 to 360 "
                                          "(-1 without a reading)")
                               .arg(QString::fromUtf8(line.left(40))));
        // Ticks wrap; the samples were taken in order.
        if (!samples.empty() && std::int32_t(tick - samples.back().first) < 0)
            return damaged(QStringLiteral("the ticks go back in time"));
        samples.emplace_back(tick, azimuth < 0.0 ? -1.0 : azimuth);
    }
    // A read error of the file outranks the samples gathered so far.
    if (!file.Error().isEmpty())
        return Loaded::Failure(Result::Failure(file.Error()));
    if (samples.empty())
        return damaged(QStringLiteral("it holds no compass sample"));
    return Loaded::Success(std::make_unique<RecordedCompass>(std::move(samples)));
}

// One "tick azimuth" line per sample after the format line, the form Load reads back.
QByteArray RecordedCompass::FileBytes(const std::vector<Sample>& samples) {
    QByteArray bytes = QByteArray(kFormatLine) + '\n';
    for (const auto& [tick, azimuth] : samples)
        bytes += QByteArray::number(tick) + ' ' + QByteArray::number(azimuth, 'f', 2) + '\n';
    return bytes;
}

// The last sample taken at or before now, and the first sample's value before any. With (100, 10)
// and (200, 20): now 50 gives 10, now 150 gives 10, now 250 gives 20. Load never makes a compass
// without samples.
double RecordedCompass::GetAzimuth() {
    // Ticks are compared by their difference (they wrap); samples are in the order taken.
    const std::uint32_t now = TickCount();
    double azimuth = m_samples.front().second;
    for (const auto& [tick, value] : m_samples) {
        if (std::int32_t(now - tick) < 0)
            break;
        azimuth = value;
    }
    return azimuth;
}

// The timer is started only by Start, and only when there is an azimuth source.
RunRecorder::RunRecorder(QObject* parent) : QObject(parent), m_io(SystemIo()) {
    m_compassTimer.setInterval(kCompassEveryMs);
    connect(&m_compassTimer, &QTimer::timeout, this, &RunRecorder::SampleCompass);
}

// Samples are kept only while recording; a negative reading is stored as -1, as Load expects.
void RunRecorder::SampleCompass() {
    if (!m_azimuth || !m_recording.load())
        return;
    const double azimuth = m_azimuth->GetAzimuth();
    std::lock_guard guard(m_lock);
    m_compass.emplace_back(TickCount(), azimuth < 0.0 ? -1.0 : azimuth);
}

RunRecorder::~RunRecorder() {
    Stop();
}

// The folder sits beside the well file, named after the well's base name and the start time, with
// hyphens instead of colons so the name is valid on every file system.
QString RunRecorder::FolderFor(const QString& wellPath, const QDateTime& start) {
    const QFileInfo well(wellPath);
    return well.dir().filePath(QStringLiteral("%1 %2").arg(
        well.completeBaseName(), start.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))));
}

// Ends any recording in progress first, so its thread is joined before the shared state below is
// reset.
bool RunRecorder::Start(const QString& folder,
                        std::vector<std::pair<std::string, std::string>> settings,
                        IFrameReceiver* next, QString& error) {
    Stop();
    m_next = next;
    m_written = 0;
    // An existing folder is refused, so an earlier recording is never mixed with this one.
    if (QFileInfo::exists(folder)) {
        error = QStringLiteral("%1 exists already.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!QDir().mkpath(folder)) {
        error =
            QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // The folder just made is removed again when the disk lacks the reserve, leaving no empty
    // recording behind.
    if (const qint64 free = m_io.freeBytes ? m_io.freeBytes(folder) : -1;
        free >= 0 && free < m_reserve) {
        QDir(folder).removeRecursively();
        error = QStringLiteral("The disk holding %1 is nearly full.")
                    .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    m_folder = folder;
    m_settings = std::move(settings);
    {
        std::lock_guard guard(m_lock);
        m_queue.clear();
        m_stopping = false;
        m_resumed = false;
        m_overflow = false;
        m_startMs = 0;
        m_compass.clear();
    }
    // The writer is made again at the first frame, with that frame's start time.
    m_writer.reset();
    m_recording = true;
    // A sample at the start, before the timer's first tick.
    SampleCompass();
    if (m_azimuth)
        m_compassTimer.start();
    // The thread starts last, once the state it reads is set.
    m_thread = std::thread([this] { WriteLoop(); });
    LogReport(kLogSource, CLogger::Info,
              QStringLiteral("Recording the run into %1").arg(QDir::toNativeSeparators(folder)));
    return true;
}

// m_resumed also ends a retry loop of WriteIndexWhenRoom after one last try. That loop runs on the
// writer thread, so the join waits for it as well as for the frames still queued.
void RunRecorder::Stop() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_resumed = true; // a recording that failed tries its index once more, then ends
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_recording = false;
    m_compassTimer.stop();
}

// Every frame is passed on to the next receiver, recording or not; only its bytes are copied here,
// before the frame is moved on.
void RunRecorder::PostFrame(FrameHandle frame, std::uint32_t stamp) {
    if (m_recording.load() && frame) {
        const auto bytes = frame->Bytes();
        bool queued = false;
        {
            std::lock_guard guard(m_lock);
            if (!m_stopping && !m_overflow) {
                // Now, less the ticks since the stamp: at calendar 1000000 ms, tick 5000 and stamp
                // 4800, the start is 999800. The unsigned difference keeps this right across a
                // tick wrap.
                if (m_startMs == 0)
                    // The calendar time of the first frame: now, less the ticks since its stamp.
                    m_startMs = QDateTime::currentMSecsSinceEpoch() -
                                std::int64_t(std::uint32_t(TickCount() - stamp));
                // A full queue means the disk lags: the frame is dropped and the writer told to
                // fail.
                if (m_queue.size() >= kMaxQueued)
                    m_overflow = true;
                else
                    m_queue.push_back({stamp, m_startMs, {bytes.begin(), bytes.end()}});
                // Set on overflow too, so the writer wakes to see it.
                queued = true;
            }
        }
        if (queued)
            m_wake.notify_one();
    }
    if (IFrameReceiver* next = m_next.load())
        next->PostFrame(std::move(frame), stamp);
}

// Before the first frame there is no writer and nothing to index, which counts as written.
bool RunRecorder::WriteIndex(QString* reason) {
    if (!m_writer)
        return true;
    std::vector<RecordedCompass::Sample> compass;
    {
        std::lock_guard guard(m_lock);
        // Copied under the lock so the file is written without holding it.
        compass = m_compass;
    }
    // The compass record first: an index never stands beside an older compass record.
    if (!compass.empty() &&
        !m_io.write(QDir(m_folder).filePath(QLatin1String(RecordedCompass::kFileName)),
                    RecordedCompass::FileBytes(compass), reason))
        return false;
    if (const Result flushed = m_writer->Flush(); !flushed.ok) {
        *reason = flushed.message;
        return false;
    }
    return true;
}

// Runs on the recorder's thread until the queue is empty after a stop, or until a failure.
void RunRecorder::WriteLoop() {
    int number = 0;
    for (;;) {
        Pending frame;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [&] { return m_stopping || m_overflow || !m_queue.empty(); });
            // Overflow is looked at before the queue, so it ends the recording even while
            // stopping.
            if (m_overflow) {
                m_queue.clear();
                guard.unlock();
                return Fail(QStringLiteral("the disk could not keep up with the frames"));
            }
            if (m_queue.empty())
                break; // stopping, and everything is written
            frame = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!m_writer)
            m_writer = std::make_unique<RecordingWriter>(m_folder.toStdString(), frame.startMs,
                                                         m_settings);
        ++number;
        // The room is checked at frames 1, 31, 61 and so on.
        if (number % kRoomCheckEvery == 1 && m_io.freeBytes) {
            const qint64 free = m_io.freeBytes(m_folder);
            if (free >= 0 && free < m_reserve)
                return Fail(QStringLiteral("the disk is nearly full"));
        }
        const std::string name = RecordingWriter::FrameFileName(number, frame.stamp);
        const std::vector<std::uint8_t> file = BitmapFileBytes(frame.block);
        QString reason;
        if (!m_io.write(
                QDir(m_folder).filePath(QString::fromStdString(name)),
                QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())),
                &reason))
            return Fail(reason);
        m_writer->Add(frame.stamp, name);
        ++m_written;
        // From the first frame on, the frames on disk have an index and a compass record, so
        // a run that ends without a stop (a crash, a power cut) still replays the right way.
        if ((number == 1 || number % kIndexEvery == 0) && !WriteIndex(&reason))
            return Fail(reason);
    }
    // The final index, with every frame written.
    if (QString reason; !WriteIndex(&reason))
        return Fail(reason);
    LogReport(kLogSource, CLogger::Info,
              QStringLiteral("Recorded %1 frames into %2")
                  .arg(m_written.load())
                  .arg(QDir::toNativeSeparators(m_folder)));
}

// Called on the writer thread. With m_recording false, PostFrame stops copying frames but still
// passes them on.
void RunRecorder::Fail(const QString& why) {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_recording = false;
    // What was written stays a recording; with the disk full its index and compass record
    // may not fit yet, and are written once there is room again.
    QString reason;
    const bool indexed = WriteIndex(&reason);
    const QString where = QDir::toNativeSeparators(m_folder);
    QString text = QStringLiteral("The recording of this run stopped: %1.\nThe measuring goes on. "
                                  "The %2 frames recorded until then are in %3")
                       .arg(why)
                       .arg(m_written.load())
                       .arg(where);
    text += indexed ? QStringLiteral(", with their index and compass record.")
                    : QStringLiteral(";\ntheir index and compass record could not be written "
                                     "yet (%1): they are written when there is room again, at "
                                     "the latest when tracking stops.")
                          .arg(reason);
    Tell(text, CLogger::Error);
    // Only when the index could not be written; the retries keep this thread until they end.
    if (!indexed)
        WriteIndexWhenRoom();
}

// Tries again every kIndexRetryMs until the index is written; after a Stop it tries once more,
// then gives up with a message.
void RunRecorder::WriteIndexWhenRoom() {
    QString reason;
    bool stopping = false;
    while (!stopping) {
        {
            std::unique_lock guard(m_lock);
            m_wake.wait_for(guard, std::chrono::milliseconds(kIndexRetryMs),
                            [&] { return m_resumed; });
            // The stop that ended the recording may have come before; Stop sets m_resumed.
            stopping = m_resumed;
        }
        if (WriteIndex(&reason)) {
            LogReport(kLogSource, CLogger::Info,
                      QStringLiteral("The index and compass record of the %1 frames in %2 are "
                                     "written")
                          .arg(m_written.load())
                          .arg(QDir::toNativeSeparators(m_folder)));
            return;
        }
    }
    Tell(QStringLiteral("The index and compass record of the recording %1 could not be "
                        "written: %2.\nIts %3 frames replay in their order, but without the "
                        "compass and the settings of the run: their directions would be wrong.")
             .arg(QDir::toNativeSeparators(m_folder), reason)
             .arg(m_written.load()),
         CLogger::Error);
}

// Called from the writer thread: the signal is queued onto the object's own thread.
void RunRecorder::Tell(const QString& text, CLogger::Level level) {
    LogReport(kLogSource, level, text);
    QMetaObject::invokeMethod(
        this, [this, text] { emit failed(text); }, Qt::QueuedConnection);
}
