/*
 * Measures a recording into a new well file. OpenRecording loads the recording with its compass
 * source and declination. CreateWell makes the well file and opens a document that reads its
 * azimuth from that source. Run replays the frames into the document, waits for the log writer and
 * summarises the rows read back from the file.
 */
#include "run/RecordingMeasure.h"

#include "devices/Recording.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "document/VnlFormat.h"
#include "run/DocumentChart.h"
#include "run/ReplayRun.h"
#include "run/RunRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

RecordingMeasure::RecordingMeasure(QObject* parent) : QObject(parent) {}

RecordingMeasure::~RecordingMeasure() {
    // The document holds a pointer to an azimuth source kept here, so that pointer is cleared
    // before the members are destroyed.
    if (m_document)
        m_document->SetAzimuthSource(nullptr);
}

// A folder is returned as it is. The index or a .bmp frame stands for its folder, but only if that
// folder holds the index. Any other choice gives its own absolute path.
QString RecordingMeasure::RecordingPathFor(const QString& chosen) {
    const QFileInfo info(chosen);
    if (info.isDir())
        return info.absoluteFilePath();
    // The index or a frame of a recording folder stands for the folder: a file dialog picks
    // files, and a recording is a folder.
    const QString suffix = info.suffix().toLower();
    const bool partOfFolder =
        info.fileName() == QLatin1String(RecordingWriter::kIndexName) || suffix == "bmp";
    if (partOfFolder && info.dir().exists(QLatin1String(RecordingWriter::kIndexName)))
        return info.absolutePath();
    return info.absoluteFilePath();
}

namespace {
// A number the index notes under `key`: nothing when it notes none, a failure when the value
// is not a number from `low` to `high`.
ResultWith<std::optional<double>> IndexNumber(const Recording& recording, const char* key,
                                              double low, double high) {
    using Number = ResultWith<std::optional<double>>;
    // Only the first setting named `key` is read; later duplicates are ignored.
    for (const auto& [name, text] : recording.Settings()) {
        if (name != key)
            continue;
        bool ok = false;
        const double value = QString::fromStdString(text).toDouble(&ok);
        // Text that is not a number, is infinite or NaN, or lies outside low..high fails. The
        // message names the index path and at most 40 characters of the text.
        if (!ok || !std::isfinite(value) || value < low || value > high)
            return Number::Failure(Result::Failure(
                QStringLiteral("The index %1 is damaged: its %2 \"%3\" is not a number from %4 "
                               "to %5.")
                    .arg(QDir::toNativeSeparators(
                             QDir(QString::fromStdString(recording.Path()))
                                 .filePath(QLatin1String(RecordingWriter::kIndexName))),
                         QLatin1String(key), QString::fromStdString(text).left(40))
                    .arg(low)
                    .arg(high)));
        return Number::Success(value);
    }
    return Number::Success(std::nullopt);
}
} // namespace

// A folder's compass record comes first, and a failed load fails the whole call. Without a record,
// the index's Azimuth from 0 to 360 becomes a fixed source; with neither, the call succeeds with a
// null source.
ResultWith<std::unique_ptr<IAzimuthSource>> RecordedAzimuth(const Recording& recording) {
    using Azimuth = ResultWith<std::unique_ptr<IAzimuthSource>>;
    const QString path = QString::fromStdString(recording.Path());
    // Only a recording folder keeps a compass record; a video file has none beside it.
    if (QFileInfo(path).isDir()) {
        ResultWith<std::unique_ptr<RecordedCompass>> record = RecordedCompass::Load(path);
        if (!record.result.ok)
            return Azimuth::Failure(record.result);
        if (record.value)
            return Azimuth::Success(std::move(record.value));
    }
    const ResultWith<std::optional<double>> noted = IndexNumber(recording, "Azimuth", 0.0, 360.0);
    if (!noted.result.ok)
        return Azimuth::Failure(noted.result);
    if (!noted.value)
        return Azimuth::Success(nullptr);
    return Azimuth::Success(std::make_unique<FixedAzimuth>(*noted.value));
}

ResultWith<std::optional<double>> RecordedDeclination(const Recording& recording) {
    // Limited to plus or minus the format's limit; when none is noted, the result is an empty
    // success.
    return IndexNumber(recording, "Declination", -VnlFormat::kDeclinationLimit,
                       VnlFormat::kDeclinationLimit);
}

bool RecordingMeasure::OpenRecording(const QString& path, QString& error) {
    ResultWith<std::unique_ptr<Recording>> opened = Recording::Open(path.toStdString());
    m_recording = std::move(opened.value);
    // Cleared before anything can fail, so a failed open never keeps the last recording's compass
    // or declination.
    m_compass.reset();
    m_declination.reset();
    if (!opened.result.ok) {
        error = opened.result.message;
        return false;
    }
    const ResultWith<std::optional<double>> declination = RecordedDeclination(*m_recording);
    ResultWith<std::unique_ptr<IAzimuthSource>> azimuth = RecordedAzimuth(*m_recording);
    // Either index failure rejects the recording: it is dropped, and compass and declination stay
    // empty.
    for (const Result& r : {declination.result, azimuth.result})
        if (!r.ok) {
            error = r.message;
            m_recording.reset();
            return false;
        }
    m_declination = declination.value;
    m_compass = std::move(azimuth.value);
    return true;
}

std::optional<QString> RecordingMeasure::RecordedSetting(const char* key) const {
    if (!m_recording)
        return std::nullopt;
    for (const auto& [name, value] : m_recording->Settings())
        if (name == key)
            return QString::fromStdString(value);
    return std::nullopt;
}

bool RecordingMeasure::CreateWell(const QString& path, QString& error) {
    if (!m_recording) {
        error = QStringLiteral("No recording has been opened.");
        return false;
    }
    // Never overwrites: a recording always goes into a new well.
    if (QFileInfo::exists(path)) {
        error = QStringLiteral("%1 already exists.\nA recording is measured into a new well: "
                               "choose a name no well has yet.")
                    .arg(QDir::toNativeSeparators(path));
        return false;
    }
    WellHeader well;
    QString name = QFileInfo(path).completeBaseName();
    // The well name is the file's base name, with each character the header cannot hold turned
    // into '?'.
    for (QChar& c : name)
        if (!VnlFormat::IsHeaderText(QString(c)))
            c = QLatin1Char('?');
    well.wellName = name;
    // The recording's start day, formatted in the C locale whatever the user's locale.
    well.date = QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(m_recording->StartMs()).date(),
                                      QStringLiteral("MMM dd, yyyy"));
    // When the index notes no declination, 0 is written.
    well.declination = m_declination.value_or(0.0);
    if (const Result created = VnlFile::Create(path, well, false); !created.ok) {
        error = created.message;
        return false;
    }
    auto document = std::make_unique<CVarnelDoc>();
    document->SetGraphOption(false);
    document->SetRecentFilesKept(false);
    if (!document->OnOpenDocument(path)) {
        error = QStringLiteral("%1 could not be opened.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // The recorded compass is used when there is one; otherwise m_azimuth.
    document->SetAzimuthSource(m_compass ? m_compass.get() : &m_azimuth);
    m_document = std::move(document);
    m_wellPath = path;
    return true;
}

RecordingMeasure::Outcome RecordingMeasure::Run(const TrackingParameters& parameters,
                                                const Progress& progress) {
    Outcome outcome;
    // Without both a recording and a well, fails at once, and the message goes into the summary
    // too.
    if (!m_recording || !m_document) {
        outcome.status = Status::Failed;
        outcome.error = QStringLiteral("No recording or no well to measure it into.");
        outcome.summary.result = Result::Failure(outcome.error);
        return outcome;
    }
    QString error;
    bool ran = true;
    // A Cancel before Run skips the replay, but whatever the document holds is still waited for
    // and summarised.
    if (!m_cancelled) {
        ReplayRun run(m_document.get(), *m_recording);
        run.ApplyParameters(parameters);
        run.SetProgress([&outcome, &progress](std::size_t done, std::size_t total) {
            outcome.frames = done;
            if (progress)
                progress(done, total);
        });
        // m_run points at this stack frame's run only while it replays, so Cancel can stop it.
        m_run = &run;
        ran = run.Run(error);
        m_run = nullptr;
    }
    // The run waited for its last calculation; what it logged goes to the file before the
    // well is handed on. The document makes its writer with the first record.
    LogWriter* writer = m_document->Writer();
    // Waits up to 30 seconds. A timeout becomes the error only when the replay succeeded, so an
    // earlier replay error is kept.
    if (writer && !writer->WaitUntilWritten(std::chrono::seconds(30)) && ran) {
        ran = false;
        error = QStringLiteral("%1 data points could not be written to %2")
                    .arg(writer->Pending())
                    .arg(QDir::toNativeSeparators(m_wellPath));
    }
    outcome.points = writer ? std::int64_t(writer->Written()) : 0;
    if (!ran) {
        outcome.status = Status::Failed;
        outcome.error = error;
    } else if (m_cancelled) {
        outcome.status = Status::Cancelled;
    } else {
        // The last frames were skipped, too young to complete a pair: the run is through.
        outcome.frames = m_recording->Count();
        if (progress)
            progress(outcome.frames, outcome.frames);
    }
    DocumentScan scan;
    // Computed from the rows read back from the file, even after a failure or a cancel. A failed
    // summary reports the scan's error, or that the file changed when the scan itself succeeded.
    outcome.summary = SummaryStream::Compute(ChartedRowsOf(m_wellPath, scan), SummaryPeriod());
    if (!outcome.summary.result.ok)
        outcome.summary.result =
            Result::Failure(scan.result.ok ? QStringLiteral("%1 changed while it was read")
                                                 .arg(QDir::toNativeSeparators(m_wellPath))
                                           : scan.result.message);
    return outcome;
}

void RecordingMeasure::Cancel() {
    // The flag also keeps a Run that has not begun from replaying; m_run is set only during a
    // replay.
    m_cancelled = true;
    if (m_run)
        m_run->Stop();
}
