/*
 * Opens a video file through FFmpeg and serves its frames as a Recording. Open checks the
 * container, picks the best video stream, refuses oversized pictures and starts the decoder. It
 * then reads every packet once to collect the sorted, distinct presentation times, which become
 * millisecond stamps counted from the first frame. Decode maps a frame index to its presentation
 * time: it seeks back when asked for an earlier frame, otherwise it decodes forward with DecodeTo,
 * and Convert scales, crops and packs the frame into 15-bit pixels. Rewind and DecodeTo share the
 * decoder state (m_haveFrame, m_decodedPts, m_draining), so asking twice for one index decodes
 * nothing the second time.
 */
#include "devices/VideoFile.h"

#include "devices/FfmpegLibrary.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

// The buffer is zero-filled first, so the returned text always ends within it.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

// Deleters for the unique_ptr members below: each hands its object to the matching FFmpeg release
// function when the owning pointer goes, including on every early return from Open.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { Ffmpeg().avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { Ffmpeg().avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { Ffmpeg().av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { Ffmpeg().av_packet_free(&p); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { Ffmpeg().sws_freeContext(s); }
};

// One open video file. Frame indexes run over m_pts, and the decoder only moves forward except
// through Rewind, so playing frames in order decodes each one once.
class VideoFileRecording final : public Recording {
public:
    bool Open(const std::string& path, std::string& error);
    // Load only wraps Decode, turning its error text into a failed Result.
    Result Load(std::size_t index, std::vector<std::uint16_t>& pixels) override {
        std::string error;
        if (!Decode(index, pixels, error))
            return Result::Failure(error);
        return Result::Success();
    }
    bool Decode(std::size_t index, std::vector<std::uint16_t>& pixels, std::string& error);

private:
    // Seeks to a key frame at or before `pts` and empties the decoder, so the next DecodeTo starts
    // from a clean state.
    bool Rewind(std::int64_t pts, std::string& error);
    // Decodes on to the first frame at or after `pts`; false at the end or on an error.
    bool DecodeTo(std::int64_t pts, std::string& error);
    // Scales the frame in m_frame into `pixels` as 320 by 240 values of 15 bits.
    bool Convert(std::vector<std::uint16_t>& pixels, std::string& error);

    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    // Allocated at construction; Open refuses to go on when either allocation gave null.
    std::unique_ptr<AVFrame, FrameFreer> m_frame{Ffmpeg().av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFreer> m_packet{Ffmpeg().av_packet_alloc()};
    // Kept between frames so that sws_getCachedContext can reuse it while the frame size and
    // format stay the same.
    std::unique_ptr<SwsContext, ScaleFreer> m_scale;
    // Index of the chosen stream in the container; -1 until Open finds one.
    int m_stream = -1;
    // Sorted and free of duplicates, so index i always names a distinct frame and the stamp at i
    // belongs to it.
    std::vector<std::int64_t> m_pts; // presentation times of the frames, in stream units
    // Meaningful only while m_haveFrame is true.
    std::int64_t m_decodedPts = 0;   // of the frame in m_frame
    bool m_haveFrame = false;
    // Set once the end of the file has been sent to the decoder; after that a request for more
    // input means the decoder has nothing left to give.
    bool m_draining = false;
    // The scaled RGB555 picture, sw * sh * 2 bytes, reused from frame to frame.
    std::vector<std::uint8_t> m_scaled;
};

// The most pixels a replayed picture may have: 4096 by 4096, more than any borescope camera.
constexpr long long kMaxPixels = 4096LL * 4096;

// The recording's start in milliseconds since the epoch. It comes from the container's
// creation_time tag when that parses as an ISO date in the years 0 to 9999, else from the file's
// modification time, else 0.
std::int64_t StartFromFile(const std::string& path, AVFormatContext* format) {
    if (const AVDictionaryEntry* tag =
            Ffmpeg().av_dict_get(format->metadata, "creation_time", nullptr, 0)) {
        const QDateTime when =
            QDateTime::fromString(QString::fromUtf8(tag->value), Qt::ISODateWithMs);
        // A date beyond year 9999 is damage; the replay's clock counts on from the start.
        if (when.isValid() && when.date().year() >= 0 && when.date().year() <= 9999)
            return when.toMSecsSinceEpoch();
    }
    // Fallback: st_mtim of 1700000000 s and 500000000 ns gives 1700000000500 ms.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return 0;
}

bool VideoFileRecording::Open(const std::string& path, std::string& error) {
    // Set first, so that every later error message can name the file.
    m_path = path;
    const std::string notVideo = path + " is neither a recording folder nor a video file";
    AVFormatContext* raw = nullptr;
    if (const int code = Ffmpeg().avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
        code < 0) {
        error = notVideo + " (" + AvError(code) + ")";
        return false;
    }
    // From here on, m_format closes the input on every failure path.
    m_format.reset(raw);
    // FFmpeg shows a text file as a terminal animation; that is no recording.
    if (std::strcmp(m_format->iformat->name, "tty") == 0) {
        error = notVideo;
        return false;
    }
    // Fills in the streams' codec parameters; the width and height checked below come from this.
    if (Ffmpeg().avformat_find_stream_info(m_format.get(), nullptr) < 0) {
        error = notVideo;
        return false;
    }
    const AVCodec* decoder = nullptr;
    // Also returns the decoder for the chosen stream; a stream with no decoder is refused like a
    // missing one.
    m_stream =
        Ffmpeg().av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder) {
        error = notVideo + " (no video stream FFmpeg can decode)";
        return false;
    }
    AVStream* stream = m_format->streams[m_stream];
    // The pictures are scaled down to 320 by 240; a picture that declares more pixels than
    // a camera gives (a crafted file of 16000 by 16000) is refused before anything is decoded.
    const long long pixels =
        static_cast<long long>(stream->codecpar->width) * stream->codecpar->height;
    if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0 || pixels > kMaxPixels) {
        error = path + ": pictures of " + std::to_string(stream->codecpar->width) + " x " +
                std::to_string(stream->codecpar->height) + " pixels cannot be replayed";
        return false;
    }
    // The codec's max_pixels is set as soon as the context exists, before it is opened.
    m_codec.reset(Ffmpeg().avcodec_alloc_context3(decoder));
    if (m_codec)
        m_codec->max_pixels = kMaxPixels; // also for pictures whose size changes mid-stream
    // Also checks the frame and packet allocated at construction, so a failed allocation is
    // reported here rather than at the first decode.
    if (!m_codec || Ffmpeg().avcodec_parameters_to_context(m_codec.get(), stream->codecpar) < 0 ||
        Ffmpeg().avcodec_open2(m_codec.get(), decoder, nullptr) < 0 || !m_frame || !m_packet) {
        error = path + ": the video decoder could not be started";
        return false;
    }
    // The stamps come from the packets alone: nothing is decoded to count the frames.
    while (Ffmpeg().av_read_frame(m_format.get(), m_packet.get()) >= 0) {
        if (m_packet->stream_index == m_stream) {
            const std::int64_t pts =
                m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            if (pts != AV_NOPTS_VALUE)
                m_pts.push_back(pts);
        }
        Ffmpeg().av_packet_unref(m_packet.get());
    }
    // Packets arrive in decoding order, which can differ from presentation order, so the times are
    // sorted; equal times are merged so no index repeats a frame.
    std::sort(m_pts.begin(), m_pts.end());
    m_pts.erase(std::unique(m_pts.begin(), m_pts.end()), m_pts.end());
    if (m_pts.empty()) {
        error = path + " holds no video frames";
        return false;
    }
    // Stamps are relative to the first frame: with a time base of 1/90000, a pts 3003 units after
    // the first gives 3003 / 90 = 33.4, rescaled to 33 ms.
    const AVRational tb = stream->time_base;
    for (const std::int64_t pts : m_pts)
        m_stamps.push_back(static_cast<std::uint32_t>(
            Ffmpeg().av_rescale_q(pts - m_pts.front(), tb, AVRational{1, 1000})));
    m_startMs = StartFromFile(path, m_format.get());
    // The indexing pass left the demuxer at the end of the file, so Open finishes by seeking back
    // to the first frame.
    return Rewind(m_pts.front(), error);
}

bool VideoFileRecording::Rewind(std::int64_t pts, std::string& error) {
    // AVSEEK_FLAG_BACKWARD lands on the key frame at or before `pts`, from which DecodeTo can
    // decode forward.
    int code = Ffmpeg().av_seek_frame(m_format.get(), m_stream, pts, AVSEEK_FLAG_BACKWARD);
    if (code < 0)
        code = Ffmpeg().av_seek_frame(m_format.get(), m_stream, m_pts.front(),
                                      AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (code < 0) {
        error = m_path + ": cannot go back in the video (" + AvError(code) + ")";
        return false;
    }
    // Frames still buffered from before the seek must not come out of the decoder afterwards.
    Ffmpeg().avcodec_flush_buffers(m_codec.get());
    m_haveFrame = false;
    m_draining = false;
    return true;
}

// Receives frames until one is stamped at or after `pts`, skipping the earlier ones. When the
// decoder asks for input, the next packet of the stream is sent; at the end of the file the null
// packet switches it to draining, and the end-of-stream code that follows is reported by the first
// error branch.
bool VideoFileRecording::DecodeTo(std::int64_t pts, std::string& error) {
    for (;;) {
        const int got = Ffmpeg().avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (got == 0) {
            // The best-effort timestamp is preferred, with the frame's pts as a fallback, so a
            // frame stamped only through its packet's dts still has a time.
            m_decodedPts = m_frame->best_effort_timestamp != AV_NOPTS_VALUE
                               ? m_frame->best_effort_timestamp
                               : m_frame->pts;
            m_haveFrame = true;
            // "At or after" rather than "equal", so a frame whose time differs slightly from the
            // indexed one still ends the search.
            if (m_decodedPts >= pts)
                return true;
            continue;
        }
        if (got != AVERROR(EAGAIN)) {
            error = m_path + ": the video ends before the frame at " + std::to_string(pts);
            return false;
        }
        if (m_draining) {
            error = m_path + ": the video ends early";
            return false;
        }
        // The decoder wants the next packet of the stream (or the end, to give its last).
        int read = 0;
        // Packets of other streams are released and skipped; `read` keeps the last result, so a
        // negative value means the file has ended.
        while ((read = Ffmpeg().av_read_frame(m_format.get(), m_packet.get())) >= 0 &&
               m_packet->stream_index != m_stream)
            Ffmpeg().av_packet_unref(m_packet.get());
        if (read < 0) {
            m_draining = true;
            Ffmpeg().avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        const int sent = Ffmpeg().avcodec_send_packet(m_codec.get(), m_packet.get());
        Ffmpeg().av_packet_unref(m_packet.get());
        // AVERROR(EAGAIN) is not an error here: the loop goes back to receiving frames.
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            error = m_path + ": a damaged video frame (" + AvError(sent) + ")";
            return false;
        }
    }
}

bool VideoFileRecording::Convert(std::vector<std::uint16_t>& pixels, std::string& error) {
    // Example for 1920 by 1080: scale = max(320/1920, 240/1080) = 0.222, giving sw = lround(426.7)
    // = 427 and sh = 240; then x0 = (427 - 320) / 2 = 53 and y0 = 0.
    const int w = m_frame->width, h = m_frame->height;
    if (w <= 0 || h <= 0) {
        error = m_path + ": a video frame without a size";
        return false;
    }
    // Scaled to cover 320 by 240 with the picture's own proportions, then cut about the
    // centre.
    const double scale =
        std::max(double(SourceFrame::kWidth) / w, double(SourceFrame::kHeight) / h);
    // std::max keeps the scaled size from rounding below 320 by 240, which would make the crop
    // read outside m_scaled.
    const int sw = std::max(SourceFrame::kWidth, int(std::lround(w * scale)));
    const int sh = std::max(SourceFrame::kHeight, int(std::lround(h * scale)));
    // sws_getCachedContext takes ownership of the old context through release(); reset() then
    // takes back whichever context it returns.
    m_scale.reset(Ffmpeg().sws_getCachedContext(
        m_scale.release(), w, h, static_cast<AVPixelFormat>(m_frame->format), sw, sh,
        AV_PIX_FMT_RGB555LE, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_scale) {
        error = m_path + ": the video's picture format cannot be converted";
        return false;
    }
    // RGB555LE is one packed plane of 2 bytes a pixel, hence one plane pointer and a stride of sw
    // * 2.
    m_scaled.resize(std::size_t(sw) * sh * 2);
    std::uint8_t* planes[4] = {m_scaled.data(), nullptr, nullptr, nullptr};
    int strides[4] = {sw * 2, 0, 0, 0};
    Ffmpeg().sws_scale(m_scale.get(), m_frame->data, m_frame->linesize, 0, h, planes, strides);
    const int x0 = (sw - SourceFrame::kWidth) / 2, y0 = (sh - SourceFrame::kHeight) / 2;
    pixels.resize(std::size_t(SourceFrame::kWidth) * SourceFrame::kHeight);
    for (int y = 0; y < SourceFrame::kHeight; ++y) {
        // Start of row y0 + y of the scaled picture, x0 pixels in, so the copied 320 by 240 window
        // is centred.
        const std::uint8_t* row = m_scaled.data() + (std::size_t(y0 + y) * sw + x0) * 2;
        for (int x = 0; x < SourceFrame::kWidth; ++x)
            pixels[std::size_t(y) * SourceFrame::kWidth + x] =
                static_cast<std::uint16_t>((row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF);
    }
    return true;
}

bool VideoFileRecording::Decode(std::size_t index, std::vector<std::uint16_t>& pixels,
                                std::string& error) {
    // The error message counts frames from 1.
    if (index >= m_pts.size()) {
        error = "no frame " + std::to_string(index + 1) + " in " + m_path;
        return false;
    }
    const std::int64_t pts = m_pts[index];
    // Backwards (a loop, a second look) the decoder starts again from a key frame.
    if (m_haveFrame && m_decodedPts > pts && !Rewind(pts, error))
        return false;
    // The frame already held is converted again without decoding. A later frame is decoded forward
    // from the current position without a seek, so a large jump ahead decodes every frame in
    // between.
    if (!(m_haveFrame && m_decodedPts == pts) && !DecodeTo(pts, error))
        return false;
    return Convert(pixels, error);
}

} // namespace

// LoadFfmpeg must come before the recording is built, because its constructor already calls
// Ffmpeg() to allocate the frame and the packet.
ResultWith<std::unique_ptr<Recording>> OpenVideoFile(const std::string& path) {
    using Opened = ResultWith<std::unique_ptr<Recording>>;
    std::string error;
    if (!LoadFfmpeg(error))
        return Opened::Failure(
            Result::Failure(path + ": video files cannot be read without FFmpeg (" + error + ")"));
    auto video = std::make_unique<VideoFileRecording>();
    if (!video->Open(path, error))
        return Opened::Failure(Result::Failure(error));
    return Opened::Success(std::move(video));
}
