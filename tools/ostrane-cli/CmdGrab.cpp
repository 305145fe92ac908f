// ostrane-cli grab: starts a capture card as the tracking view does and grabs frames.
#include "Cli.h"

#include "video/SimulatorSettings.h"
#include "video/VidCard.h"
#include "video/VideoStart.h"

#include <QDir>
#include <QSaveFile>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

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

// A bitmap file: the 14-byte file header, then the packed bitmap as it is.
bool WriteBitmapFile(const QString& path, const VidFrame& frame) {
    const auto bytes = frame.Bytes();
    const std::uint32_t offset =
        14 + static_cast<std::uint32_t>(PackedDib::PixelOffset(frame.Header()));
    const std::uint32_t size = 14 + static_cast<std::uint32_t>(bytes.size());
    const std::uint8_t header[14] = {'B',
                                     'M',
                                     std::uint8_t(size),
                                     std::uint8_t(size >> 8),
                                     std::uint8_t(size >> 16),
                                     std::uint8_t(size >> 24),
                                     0,
                                     0,
                                     0,
                                     0,
                                     std::uint8_t(offset),
                                     std::uint8_t(offset >> 8),
                                     std::uint8_t(offset >> 16),
                                     std::uint8_t(offset >> 24)};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return file.commit();
}

struct GrabOptions {
    int card = -1;
    int frames = 10;
    QString out;
};

// Reads the options; an error text when they are not usable.
QString ParseOptions(const QStringList& args, GrabOptions& options) {
    options.card = StoredVidCardType();
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            return QStringLiteral("grab: %1 needs a value").arg(arg);
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--card"))
            options.card = value.toInt(&ok);
        else if (arg == QLatin1String("--frames"))
            options.frames = value.toInt(&ok);
        else if (arg == QLatin1String("--out"))
            options.out = value;
        else
            return QStringLiteral("grab: unknown option '%1'").arg(arg);
        if (!ok)
            return QStringLiteral("grab: %1 takes a number, not '%2'").arg(arg, value);
    }
    if (options.frames < 1 || options.frames > 100000)
        return QStringLiteral("grab: --frames must be 1 to 100000");
    return {};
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
    GrabOptions options;
    if (const QString error = ParseOptions(args, options); !error.isEmpty()) {
        CliErr(error);
        CliErr(QStringLiteral("usage: ostrane-cli grab --card N [--frames K] [--out DIR]"));
        return CliExit::BadInput;
    }
    std::unique_ptr<CVidCard> card = CreateVidCard(options.card, ReadSimulatorSettings());
    if (!card) {
        CliErr(QString::fromLatin1(kInvalidVidCardText));
        return CliExit::BadInput;
    }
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
    while (number < options.frames) {
        const FrameHandle frame = collector.Next(deadline);
        if (!frame)
            break;
        ++number;
        const QString interval =
            number == 1 ? QString() : QStringLiteral(" (+%1 ms)").arg(frame->Stamp() - previous);
        previous = frame->Stamp();
        CliOut(QStringLiteral("frame %1: stamp %2 ms%3, %4 x %5, %6 bits, %7 bytes of pixels")
                   .arg(number)
                   .arg(frame->Stamp())
                   .arg(interval)
                   .arg(frame->Width())
                   .arg(frame->Height())
                   .arg(frame->BitsPerPixel())
                   .arg(frame->PixelBytes().size()));
        if (!options.out.isEmpty()) {
            const QString path =
                QDir(options.out)
                    .filePath(QStringLiteral("frame%1.bmp").arg(number, 3, 10, QChar('0')));
            if (!WriteBitmapFile(path, *frame)) {
                CliErr(QStringLiteral("grab: cannot write '%1'").arg(path));
                written = false;
            }
        }
    }
    // Frames still arriving while the thread stops are freed with the collector.
    StopVideo(thread, card.get(), true);
    if (number < options.frames) {
        CliErr(
            QStringLiteral("grab: only %1 of %2 frames arrived").arg(number).arg(options.frames));
        return CliExit::Failure;
    }
    return written ? CliExit::Ok : CliExit::Failure;
}

const CliRegistration kGrab({QStringLiteral("grab"),
                             QStringLiteral("grab --card N [--frames K] [--out DIR]"),
                             QStringLiteral("start capture card N (0 MRT, 1 VCE, 2 VCE-PRO) and "
                                            "grab K frames (10), as BMP files into DIR"),
                             RunGrab});
} // namespace
