// ostrane-cli grab: starts a capture card as the tracking view does and grabs frames, from the
// synthetic scene, a camera or a recording. With --out the frames become a recording that
// measure --replay reads: a bitmap file per frame, named with its stamp, and an index.
#include "Cli.h"
#include "CliOptions.h"

#include "devices/Recording.h"
#include "framework/FileWrite.h"
#include "framework/Result.h"
#include "framework/Ticks.h"

#include "video/VidCard.h"
#include "video/VideoSettings.h"
#include "video/VideoStart.h"

#include <QDateTime>
#include <QDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

namespace {
// Collects the frames the grab thread posts.
class FrameCollector final : public IFrameReceiver {
public:
    void PostFrame(FrameHandle frame, std::uint32_t stamp) override {
        {
            std::lock_guard guard(m_lock);
            frame->SetStamp(stamp);
            m_frames.push_back(std::move(frame));
        }
        m_arrived.notify_all();
    }

    // The next frame, or null when none arrives before the deadline.
    FrameHandle Next(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(m_lock);
        if (!m_arrived.wait_until(guard, deadline, [&] { return !m_frames.empty(); }))
            return nullptr;
        FrameHandle frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<FrameHandle> m_frames;
};

// A bitmap file of the frame. Written through a temporary file, so a failed write leaves no
// partial picture.
Result WriteBitmapFile(const QString& path, const VidFrame& frame) {
    const auto bytes = frame.Bytes();
    const std::vector<std::uint8_t> file =
        BitmapFileBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    QString reason;
    if (!FileWrite::WriteWholeFile(
            path, QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())),
            &reason))
        return Result::Failure(reason);
    return Result::Success();
}

struct GrabOptions {
    std::optional<int> card;
    std::optional<int> frames;
    std::optional<QString> source;
    std::optional<QString> device;
    QString out;
};

// The run's settings as the recording's index keeps them.
std::vector<std::pair<std::string, std::string>>
RecordedSettings(int card, const FrameSourceSettings& source, const SceneSettings& scene) {
    auto number = [](double v) { return QString::number(v, 'f', 2).toStdString(); };
    std::vector<std::pair<std::string, std::string>> settings = {
        {"Card", std::to_string(card)}, {"Source", FrameSourceKindName(source.kind)}};
    switch (source.kind) {
    case FrameSourceSettings::Kind::Camera:
        settings.emplace_back("Device", source.device);
        break;
    case FrameSourceSettings::Kind::Recording:
        settings.emplace_back("Recording", source.RecordingPath());
        break;
    case FrameSourceSettings::Kind::Scene:
        settings.insert(settings.end(), {{"FlowSpeed", number(scene.flowSpeed)},
                                         {"FlowDirection", number(scene.flowDirection)},
                                         {"Particles", std::to_string(scene.particles)},
                                         {"Seed", std::to_string(scene.seed)}});
        break;
    }
    settings.insert(settings.end(), {{"BorescopeWidth", number(scene.widthMicrons)},
                                     {"BorescopeHeight", number(scene.heightMicrons)}});
    return settings;
}

// Tells why a camera or a recording gives no pictures before any card is started: "/dev/video0
// does not exist" says more than a card without a signal.
bool SourceOpens(FrameSource& source) {
    const Result opened = source.Open();
    source.Close();
    if (!opened.ok)
        CliErr(QStringLiteral("grab: %1").arg(opened.message));
    return opened.ok;
}

// The card of --card, else the one chosen in the window; with neither, the VCE card, which
// passes the source's pictures on unchanged. Nothing, with the reason on standard error, for
// a number that is no card.
std::optional<int> ChosenCard(std::optional<int> given) {
    const QString types = QStringLiteral("0 MRT, 1 VCE, 2 VCE-PRO");
    if (given) {
        if (!VidCardTypeText(*given).isEmpty())
            return given;
        CliErr(QStringLiteral("grab: --card %1 is no card type (%2)").arg(*given).arg(types));
        return std::nullopt;
    }
    const int stored = StoredVidCardType();
    if (stored < 0) {
        CliOut(QStringLiteral("No card chosen (--card N, or File > Video Card in the window): "
                              "using the VCE card, which passes the pictures on unchanged"));
        return int(VceCardType);
    }
    if (VidCardTypeText(stored).isEmpty()) {
        CliErr(QStringLiteral("grab: the card type in the settings (\"VideoCard\" \"CardType\" "
                              "%1) is no card: give --card N (%2)")
                   .arg(stored)
                   .arg(types));
        return std::nullopt;
    }
    return stored;
}

// Reads the options: an exit code when the command ends here (--help, a mistake).
std::optional<int> ReadOptions(const QStringList& args, GrabOptions& o) {
    using namespace CliOptions;
    Parser parser(QStringLiteral("grab"));
    parser.Value(QStringLiteral("--card"), QStringLiteral("N"),
                 Integer(o.card, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         QStringLiteral("a card type (0 MRT, 1 VCE, 2 VCE-PRO)")));
    parser.Value(QStringLiteral("--frames"), QStringLiteral("K"),
                 Integer(o.frames, 1, 100000, QStringLiteral("a number of frames, 1 to 100000")));
    parser.Value(QStringLiteral("--out"), QStringLiteral("DIR"),
                 NonEmpty(o.out, QStringLiteral("a folder for the recording (BMP files and "
                                                "index.txt)")));
    parser.Value(QStringLiteral("--source"), QStringLiteral("KIND"),
                 NonEmpty(o.source, QStringLiteral("scene, camera or recording (the profile's "
                                                   "\"Source\" \"Kind\")")));
    parser.Value(QStringLiteral("--device"), QStringLiteral("DEV"),
                 NonEmpty(o.device, QStringLiteral("the camera's device, such as /dev/video0")));
    if (const auto done = parser.Read(args))
        return done;
    bool known = true;
    if (o.source)
        FrameSourceKindFromName(o.source->toStdString(), &known);
    if (!known)
        return parser.Refuse(
            QStringLiteral("--source must be scene, camera or recording, not '%1'").arg(*o.source));
    return std::nullopt;
}

// Initialize, ReadIniFile, Prepare, as the tracking view starts video. The MRT card's stored
// settings may give frames the tracking run cannot use: they are corrected first, as Video
// Configuration (F5) does.
bool StartCard(CVidCard& card) {
    if (!card.Initialize()) {
        card.ReportError();
        return false;
    }
    card.ReadIniFile();
    if (!card.DeliversTrackingFormat()) {
        CliOut(QStringLiteral("Correcting the MRT card's settings as Video Configuration does"));
        if (!card.Configure(nullptr, nullptr)) {
            card.ReportError();
            return false;
        }
    }
    if (!card.Prepare()) {
        card.ReportError();
        return false;
    }
    return true;
}

int RunGrab(const QStringList& args) {
    GrabOptions o;
    if (const auto done = ReadOptions(args, o))
        return *done;
    const std::optional<int> chosenCard = ChosenCard(o.card);
    if (!chosenCard)
        return CliExit::BadInput;
    struct {
        int card;
        int frames;
        QString out;
    } options{*chosenCard, o.frames.value_or(10), o.out};
    FrameSourceSettings source = ReadFrameSourceSettings();
    if (o.source)
        source.kind = FrameSourceKindFromName(o.source->toStdString());
    if (o.device) {
        source.device = o.device->toStdString();
        if (!o.source)
            source.kind = FrameSourceSettings::Kind::Camera;
    }
    // A recording is never grabbed over: its index would be replaced by the new one.
    if (!options.out.isEmpty() &&
        RefuseOutput(QStringLiteral("grab"), options.out,
                     {QString::fromStdString(source.folder), QString::fromStdString(source.file)}))
        return CliExit::BadInput;
    const SceneSettings scene = ReadSimulatorSettings();
    const std::shared_ptr<FrameSource> pictures = MakeFrameSource(source, scene);
    if (!SourceOpens(*pictures))
        return CliExit::Failure;
    std::unique_ptr<CVidCard> card = CreateVidCard(options.card, pictures, ReadCardSettings());
    if (!options.out.isEmpty() && !QDir().mkpath(options.out)) {
        CliErr(QStringLiteral("grab: cannot create the folder '%1'").arg(options.out));
        return CliExit::Failure;
    }
    CliOut(QStringLiteral("Card %1: %2").arg(options.card).arg(VidCardTypeText(options.card)));
    if (!StartCard(*card)) {
        card->Close();
        return CliExit::Failure;
    }

    FrameCollector collector;
    std::unique_ptr<CPreviewThread> thread = StartGrabThread(card.get(), nullptr, {});
    thread->PostTracking(true, &collector);
    // A frame takes about 33 ms; the deadline leaves room for a slow, busy machine.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(5000 + 200LL * options.frames);
    // Each frame is reported (and written) as it comes and then freed, so a long run holds
    // only the frames in flight.
    int number = 0;
    std::uint32_t previous = 0;
    bool written = true;
    std::optional<RecordingWriter> recording;
    // The index is rewritten now and then, so a grab that is cut short leaves a recording.
    auto writeIndex = [&] {
        const Result flushed = recording ? recording->Flush() : Result::Success();
        if (!flushed.ok) {
            CliErr(QStringLiteral("grab: cannot write the index in '%1': %2")
                       .arg(options.out, flushed.message));
            written = false;
        }
    };
    while (number < options.frames) {
        const FrameHandle frame = collector.Next(deadline);
        if (!frame)
            break;
        ++number;
        const QString interval =
            number == 1 ? QString() : QStringLiteral(" (+%1 ms)").arg(frame->Stamp() - previous);
        previous = frame->Stamp();
        const bool shown =
            CliOut(QStringLiteral("frame %1: stamp %2 ms%3, %4 x %5, %6 bits, %7 bytes of pixels")
                       .arg(number)
                       .arg(frame->Stamp())
                       .arg(interval)
                       .arg(frame->Width())
                       .arg(frame->Height())
                       .arg(frame->BitsPerPixel())
                       .arg(frame->PixelBytes().size()));
        if (!shown)
            break; // standard output is gone; the program ends with that failure
        if (!options.out.isEmpty()) {
            if (!recording) {
                // The calendar time of the first frame: now, less the ticks since its stamp.
                const std::int64_t startMs = QDateTime::currentMSecsSinceEpoch() -
                                             std::int64_t(TickCount() - frame->Stamp());
                recording.emplace(options.out.toStdString(), startMs,
                                  RecordedSettings(options.card, source, scene));
            }
            const std::string name = RecordingWriter::FrameFileName(number, frame->Stamp());
            const QString path = QDir(options.out).filePath(QString::fromStdString(name));
            if (const Result bitmap = WriteBitmapFile(path, *frame); !bitmap.ok) {
                CliErr(QStringLiteral("grab: cannot write '%1': %2").arg(path, bitmap.message));
                written = false;
                break; // a full disk or a size limit would refuse every further frame too
            }
            recording->Add(frame->Stamp(), name);
            if (number % 100 == 0)
                writeIndex();
            if (!written)
                break;
        }
    }
    if (written)
        writeIndex();
    // Frames still arriving while the thread stops are freed with the collector.
    StopVideo(thread, card.get(), true);
    if (written && !CliOutputError() && number < options.frames) {
        CliErr(
            QStringLiteral("grab: only %1 of %2 frames arrived").arg(number).arg(options.frames));
        return CliExit::Failure;
    }
    return written ? CliExit::Ok : CliExit::Failure;
}

const CliRegistration
    kGrab({QStringLiteral("grab"),
           QStringLiteral("grab [--card N] [--frames K] [--out DIR] "
                          "[--source KIND] [--device DEV]"),
           QStringLiteral("start capture card N (0 MRT, 1 VCE, 2 VCE-PRO; by default "
                          "the chosen card, else 1) and grab K frames (10), "
                          "recorded into DIR"),
           RunGrab});
} // namespace
