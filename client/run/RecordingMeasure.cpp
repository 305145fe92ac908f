#include "run/RecordingMeasure.h"

#include "devices/Recording.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "document/VnlFormat.h"
#include "run/ReplayRun.h"
#include "run/RunRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

RecordingMeasure::RecordingMeasure(QObject* parent) : QObject(parent) {}

RecordingMeasure::~RecordingMeasure() {
    if (m_document)
        m_document->SetAzimuthSource(nullptr);
}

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

bool RecordingMeasure::OpenRecording(const QString& path, QString& error) {
    ResultWith<std::unique_ptr<Recording>> opened = Recording::Open(path.toStdString());
    m_recording = std::move(opened.value);
    if (!opened.result.ok) {
        error = opened.result.message;
        return false;
    }
    m_compass = RecordedCompass::Load(path);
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
    if (QFileInfo::exists(path)) {
        error = QStringLiteral("%1 already exists.\nA recording is measured into a new well: "
                               "choose a name no well has yet.")
                    .arg(QDir::toNativeSeparators(path));
        return false;
    }
    WellHeader well;
    QString name = QFileInfo(path).completeBaseName();
    for (QChar& c : name)
        if (!VnlFormat::IsHeaderText(QString(c)))
            c = QLatin1Char('?');
    well.wellName = name;
    well.date = QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(m_recording->StartMs()).date(),
                                      QStringLiteral("MMM dd, yyyy"));
    if (const auto declination = RecordedSetting("Declination")) {
        bool ok = false;
        const double value = declination->toDouble(&ok);
        if (ok && std::abs(value) <= VnlFormat::kDeclinationLimit)
            well.declination = value;
    }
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
    document->SetAzimuthSource(m_compass ? m_compass.get() : &m_azimuth);
    m_document = std::move(document);
    m_wellPath = path;
    return true;
}

RecordingMeasure::Outcome RecordingMeasure::Run(const TrackingParameters& parameters,
                                                const Progress& progress) {
    Outcome outcome;
    if (!m_recording || !m_document) {
        outcome.status = Status::Failed;
        outcome.error = QStringLiteral("No recording or no well to measure it into.");
        return outcome;
    }
    QString error;
    bool ran = true;
    if (!m_cancelled) {
        ReplayRun run(m_document.get(), *m_recording);
        run.ApplyParameters(parameters);
        run.SetProgress([&outcome, &progress](std::size_t done, std::size_t total) {
            outcome.frames = done;
            if (progress)
                progress(done, total);
        });
        m_run = &run;
        ran = run.Run(error);
        m_run = nullptr;
    }
    // The run waited for its last calculation; what it logged goes to the file before the
    // well is handed on. The document makes its writer with the first record.
    LogWriter* writer = m_document->Writer();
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
    return outcome;
}

void RecordingMeasure::Cancel() {
    m_cancelled = true;
    if (m_run)
        m_run->Stop();
}
