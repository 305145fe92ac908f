// ostrane-cli grab: starts a capture card as the tracking view does and grabs frames.
#include "Cli.h"
#include "CliOptions.h"

#include "framework/FileWrite.h"

#include "video/SimulatorSettings.h"
#include "video/VidCard.h"
#include "video/VideoStart.h"

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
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

// A bitmap file: the 14-byte file header, then the packed bitmap as it is. Written through a
// temporary file, so a failed write leaves no partial picture.
bool WriteBitmapFile(const QString& path, const VidFrame& frame, QString* reason) {
    const auto bytes = frame.Bytes();
    const std::uint32_t offset =
        14 + static_cast<std::uint32_t>(PackedDib::PixelOffset(frame.Header()));
    const std::uint32_t size = 14 + static_cast<std::uint32_t>(bytes.size());
    QByteArray file("BM", 2);
    for (const std::uint32_t field : {size, std::uint32_t(0), offset}) {
        for (int shift = 0; shift < 32; shift += 8)
            file += char(field >> shift);
    }
    file.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return FileWrite::WriteWholeFile(path, file, reason);
}

struct GrabOptions {
    std::optional<int> card;
    std::optional<int> frames;
    QString out;
};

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
                 NonEmpty(o.out, QStringLiteral("a folder for the BMP files")));
    return parser.Read(args);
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
    struct {
        int card;
        int frames;
        QString out;
    } options{o.card.value_or(StoredVidCardType()), o.frames.value_or(10), o.out};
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
            const QString path =
                QDir(options.out)
                    .filePath(QStringLiteral("frame%1.bmp").arg(number, 3, 10, QChar('0')));
            if (QString reason; !WriteBitmapFile(path, *frame, &reason)) {
                CliErr(QStringLiteral("grab: cannot write '%1': %2").arg(path, reason));
                written = false;
                break; // a full disk or a size limit would refuse every further frame too
            }
        }
    }
    // Frames still arriving while the thread stops are freed with the collector.
    StopVideo(thread, card.get(), true);
    if (written && !CliOutputError() && number < options.frames) {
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
