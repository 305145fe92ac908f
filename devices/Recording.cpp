#include "devices/Recording.h"

#include "devices/PackedDib.h"
#include "devices/VideoFile.h"
#include "framework/FileWrite.h"
#include "framework/SideFile.h"
#include "framework/Ticks.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {
constexpr std::size_t kFileHeaderSize = 14;
// More frames than any index sensibly holds (a day at 30 frames per second): a count beyond
// it is damage, not a reason to reserve gigabytes.
constexpr long long kMaxFrames = 24LL * 3600 * 30;

std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

// A frame's file must be a plain name inside the folder: an index is input like any other
// and must not reach outside it.
bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The longest line an index holds: a key and its value, or a stamp and a frame's name.
constexpr std::size_t kMaxIndexLine = 4096;
// An index of kMaxFrames frames with the names the writer gives is below this.
constexpr qint64 kMaxIndexBytes = 256LL * 1024 * 1024;
// The start is wall-clock milliseconds: years 0 to 9999 (UTC) are plenty, a well's date can
// show no other year, and the replay's clock adds the frames' ticks to it without running past
// what 64 bits hold.
constexpr long long kMinStartMs = -62167219200000LL; // 0000-01-01 00:00:00
constexpr long long kMaxStartMs = 253402300799999LL; // 9999-12-31 23:59:59.999
constexpr const char* kStartRange = "from year 0 to 9999";

bool StartInRange(std::int64_t ms) {
    return ms >= kMinStartMs && ms <= kMaxStartMs;
}

// Opens a regular file for reading, also behind a symbolic link; a FIFO, a device or a folder
// is refused at once (opening never waits for a writer). -1 with the reason in `error`.
int OpenRegularFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + " cannot be read: " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return -1;
    }
    return fd;
}

// Reads up to `limit` + 1 bytes of an open file, so that a file larger than `limit` shows as
// such without being read in full. False on a read error.
bool ReadAtMost(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::uint8_t chunk[1 << 16];
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A recording folder: the index read in full, the frames read one at a time on demand.
class FolderRecording final : public Recording {
public:
    bool ReadIndex(const std::string& folder, std::string& error);
    // A grab cut short before it wrote its index: the frames' names carry their numbers and
    // stamps, and the first file's time stands for the start. False when there are none.
    bool ReadNames(const std::string& folder);
    Result Load(std::size_t index, std::vector<std::uint16_t>& pixels) override {
        if (index >= m_files.size())
            return Result::Failure("no frame " + std::to_string(index + 1) + " in " + m_path);
        return ReadFrameBitmap(JoinPath(m_path, m_files[index]), pixels);
    }

private:
    std::vector<std::string> m_files;
};

bool FolderRecording::ReadIndex(const std::string& folder, std::string& error) {
    m_path = folder;
    const std::string indexPath = JoinPath(folder, RecordingWriter::kIndexName);
    struct stat st {};
    if (::lstat(indexPath.c_str(), &st) != 0 && errno == ENOENT && ReadNames(folder))
        return true;
    SideFile index(QString::fromStdString(indexPath), QStringLiteral("The index"), kMaxIndexBytes,
                   kMaxIndexLine);
    if (index.GetState() == SideFile::State::Missing) {
        error = indexPath + " cannot be read: there is no such file, and no frames beside it";
        return false;
    }
    // The line read last, as text; false at the end, or when the file fails (error says).
    std::string line;
    const auto next = [&index, &line] {
        QByteArray bytes;
        const bool read = index.Next(bytes);
        line = bytes.toStdString();
        return read;
    };
    const auto broken = [&](const std::string& what) {
        error = index.Error().isEmpty() ? index.Damaged(QString::fromStdString(what)).toStdString()
                                        : index.Error().toStdString();
        return false;
    };
    if (!next() || line != RecordingWriter::kFormatLine)
        return broken(std::string("it does not begin with \"") + RecordingWriter::kFormatLine +
                      "\"");
    bool haveStart = false;
    long long frames = -1;
    while (frames < 0 && next()) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        char* end = nullptr;
        if (key == "Start") {
            errno = 0;
            m_startMs = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end || errno || !StartInRange(m_startMs))
                return broken(std::string("the start is not a number of milliseconds ") +
                              kStartRange);
            haveStart = true;
        } else if (key == "Frames") {
            errno = 0;
            frames = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end || errno || frames < 1 || frames > kMaxFrames)
                return broken("the number of frames is not a number from 1 to " +
                              std::to_string(kMaxFrames));
        } else if (!key.empty()) {
            m_settings.emplace_back(key, value);
        }
    }
    if (!index.Error().isEmpty())
        return broken("");
    if (!haveStart)
        return broken("it has no start");
    if (frames < 0)
        return broken("it lists no frames");
    m_stamps.reserve(static_cast<std::size_t>(frames));
    m_files.reserve(static_cast<std::size_t>(frames));
    for (long long i = 0; i < frames; ++i) {
        if (!next())
            return broken("it ends after " + std::to_string(i) + " of " + std::to_string(frames) +
                          " frames");
        std::istringstream fields(line);
        unsigned long long stamp = 0;
        std::string name, rest;
        if (!(fields >> stamp >> name) || (fields >> rest) || stamp > 0xFFFFFFFFULL ||
            !PlainFileName(name))
            return broken("a frame line must hold a stamp and a file name");
        const auto tick = static_cast<std::uint32_t>(stamp);
        // Stamps are tick counts, which may wrap, so order is checked by difference.
        if (!m_stamps.empty() && static_cast<std::int32_t>(tick - m_stamps.back()) < 0)
            return broken("the stamps go back in time");
        m_stamps.push_back(tick);
        m_files.push_back(name);
    }
    return true;
}
bool FolderRecording::ReadNames(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    std::vector<std::tuple<int, std::uint32_t, std::string>> frames;
    while (const dirent* entry = ::readdir(dir)) {
        int number = 0;
        std::uint32_t stamp = 0;
        const std::string name = entry->d_name;
        // Exactly the names RecordingWriter gives: nothing else in the folder counts.
        if (std::sscanf(name.c_str(), "frame%d-%" SCNu32, &number, &stamp) == 2 && number > 0 &&
            name == RecordingWriter::FrameFileName(number, stamp))
            frames.emplace_back(number, stamp, name);
    }
    ::closedir(dir);
    if (frames.empty())
        return false;
    std::sort(frames.begin(), frames.end());
    for (const auto& [number, stamp, name] : frames) {
        if (!m_stamps.empty() && static_cast<std::int32_t>(stamp - m_stamps.back()) < 0)
            return false;
        m_stamps.push_back(stamp);
        m_files.push_back(name);
    }
    struct stat st {};
    if (::stat(JoinPath(folder, m_files.front()).c_str(), &st) == 0)
        m_startMs = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}
} // namespace

ResultWith<std::unique_ptr<Recording>> Recording::Open(const std::string& path) {
    using Opened = ResultWith<std::unique_ptr<Recording>>;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return Opened::Failure(
            Result::Failure((path.empty() ? std::string("(no path)") : path) + " does not exist"));
    // A FIFO or a device would stall the video library or never end.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return Opened::Failure(
            Result::Failure(path + " is neither a recording folder nor a regular file"));
    Opened opened;
    if (IsFolder(path)) {
        auto folder = std::make_unique<FolderRecording>();
        std::string error;
        if (!folder->ReadIndex(path, error))
            return Opened::Failure(Result::Failure(error));
        opened = Opened::Success(std::move(folder));
    } else {
        opened = OpenVideoFile(path);
    }
    // A folder without its index is dated by its first frame's file, a video by what the file
    // says: either may be anything.
    if (opened.result.ok && !StartInRange(opened.value->StartMs()))
        return Opened::Failure(
            Result::Failure(path + " starts at a time that is not " + kStartRange + " (" +
                            std::to_string(opened.value->StartMs()) + " ms since 1970)"));
    return opened;
}

namespace {
// ReadFrameBitmap with the reason in `error`.
bool ReadBitmapFile(const std::string& path, std::vector<std::uint16_t>& pixels,
                    std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    // A frame of 320 by 240 in any depth is well below this; a bigger file is not read into
    // memory.
    constexpr std::size_t kLargest = 4 << 20;
    std::vector<std::uint8_t> bytes;
    const bool read = ReadAtMost(fd, kLargest, bytes);
    const int reason = errno;
    ::close(fd);
    if (!read) {
        error = path + " cannot be read: " + std::strerror(reason);
        return false;
    }
    if (bytes.size() > kLargest) {
        error = path + " is too large for a frame";
        return false;
    }
    PackedDib::Header h;
    if (bytes.size() < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M' ||
        !PackedDib::ParseHeader({bytes.data() + kFileHeaderSize, bytes.size() - kFileHeaderSize},
                                h)) {
        error = path + " is not a complete bitmap file";
        return false;
    }
    const bool masks555 =
        h.compression == PackedDib::kCompressionBitFields &&
        Read32(bytes.data() + kFileHeaderSize + PackedDib::kHeaderSize) == 0x7C00 &&
        Read32(bytes.data() + kFileHeaderSize + PackedDib::kHeaderSize + 4) == 0x03E0;
    if (h.width != SourceFrame::kWidth || h.height != SourceFrame::kHeight || h.bitCount != 16 ||
        (h.compression != PackedDib::kCompressionRgb && !masks555)) {
        error = path + " is not a frame of 320 x 240 pixels at 16 bits (5-5-5)";
        return false;
    }
    const std::uint8_t* rows = bytes.data() + kFileHeaderSize + PackedDib::PixelOffset(h);
    pixels.resize(std::size_t(SourceFrame::kWidth) * SourceFrame::kHeight);
    const std::size_t stride = PackedDib::RowStride(h.width, 16);
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* row = rows + stride * std::size_t(h.height - 1 - y);
        std::uint16_t* out = pixels.data() + std::size_t(y) * h.width;
        for (int x = 0; x < h.width; ++x)
            out[x] = static_cast<std::uint16_t>((row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF);
    }
    return true;
}
} // namespace

Result ReadFrameBitmap(const std::string& path, std::vector<std::uint16_t>& pixels) {
    std::string error;
    if (!ReadBitmapFile(path, pixels, error))
        return Result::Failure(error);
    return Result::Success();
}

std::vector<std::uint8_t> BitmapFileBytes(const std::vector<std::uint8_t>& packedDib) {
    PackedDib::Header h;
    PackedDib::ParseHeader(packedDib, h);
    const auto offset = static_cast<std::uint32_t>(kFileHeaderSize + PackedDib::PixelOffset(h));
    const auto size = static_cast<std::uint32_t>(kFileHeaderSize + packedDib.size());
    std::vector<std::uint8_t> file{'B', 'M'};
    for (const std::uint32_t field : {size, std::uint32_t(0), offset})
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back(static_cast<std::uint8_t>(field >> shift));
    file.insert(file.end(), packedDib.begin(), packedDib.end());
    return file;
}

RecordingWriter::RecordingWriter(std::string folder, std::int64_t startMs,
                                 std::vector<std::pair<std::string, std::string>> settings)
    : m_folder(std::move(folder)), m_startMs(startMs), m_settings(std::move(settings)) {}

std::string RecordingWriter::FrameFileName(int number, std::uint32_t stamp) {
    char name[64];
    std::snprintf(name, sizeof name, "frame%06d-%" PRIu32 "ms.bmp", number, stamp);
    return name;
}

void RecordingWriter::Add(std::uint32_t stamp, const std::string& fileName) {
    m_frames.emplace_back(stamp, fileName);
}

Result RecordingWriter::Flush() const {
    std::ostringstream out;
    out << kFormatLine << '\n' << "Start " << m_startMs << '\n';
    for (const auto& [key, value] : m_settings) {
        // One line each: a line break in a value (a strange path) would end the settings.
        std::string line = value;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        out << key << ' ' << line << '\n';
    }
    out << "Frames " << m_frames.size() << '\n';
    for (const auto& [stamp, name] : m_frames)
        out << stamp << ' ' << name << '\n';
    const std::string text = out.str();
    QString reason;
    if (!FileWrite::WriteWholeFile(QString::fromStdString(JoinPath(m_folder, kIndexName)),
                                   QByteArray(text.data(), qsizetype(text.size())), &reason))
        return Result::Failure(reason);
    return Result::Success();
}

Result RecordingPlayer::Open() {
    ResultWith<std::unique_ptr<Recording>> opened = Recording::Open(m_path);
    m_recording = std::move(opened.value);
    if (!opened.result.ok) {
        m_error = opened.result.message.toStdString();
        return opened.result;
    }
    m_startTick = TickCount();
    m_next = 0;
    m_error.clear();
    return Result::Success();
}

std::uint32_t RecordingPlayer::RoundLength() const {
    // One mean frame period after the last frame, the recording starts again.
    const auto& stamps = m_recording->Stamps();
    const std::uint32_t length = stamps.back() - stamps.front();
    const std::uint32_t period = stamps.size() > 1 ? length / std::uint32_t(stamps.size() - 1) : 33;
    return length + std::max<std::uint32_t>(period, 1);
}

bool RecordingPlayer::NextRound() {
    if (!m_loop) {
        m_error = "the recording " + m_path + " has ended";
        return false;
    }
    m_startTick += RoundLength();
    m_next = 0;
    return true;
}

FrameSource::Read RecordingPlayer::Deliver(SourceFrame& frame, std::uint32_t at) {
    if (const Result loaded = m_recording->Load(m_next, frame.pixels); !loaded.ok) {
        m_error = loaded.message.toStdString();
        ++m_next; // the next call tries the frame after the damaged one
        return Read::Lost;
    }
    frame.stampMs = at;
    ++m_next;
    return Read::Frame;
}

FrameSource::Read RecordingPlayer::Next(SourceFrame& frame, int timeoutMs) {
    if (!m_recording)
        return Read::Lost;
    const auto& stamps = m_recording->Stamps();
    if (m_next >= stamps.size() && !NextRound())
        return Read::Lost;
    auto due = [&](std::size_t i) { return m_startTick + (stamps[i] - stamps.front()); };
    const std::uint32_t now = TickCount();
    const auto wait = static_cast<std::int32_t>(due(m_next) - now);
    if (wait > timeoutMs) {
        std::this_thread::sleep_until(TickWakeTime(now + std::uint32_t(std::max(timeoutMs, 0))));
        return Read::Timeout;
    }
    if (wait > 0)
        std::this_thread::sleep_until(TickWakeTime(due(m_next)));
    // A reader that fell behind gets the frame of now, not every frame it missed.
    const std::uint32_t at = TickCount();
    while (m_next + 1 < stamps.size() && static_cast<std::int32_t>(at - due(m_next + 1)) >= 0)
        ++m_next;
    return Deliver(frame, at);
}

FrameSource::Read RecordingPlayer::Snapshot(SourceFrame& frame, int, std::uint32_t& frameEnd) {
    if (!m_recording)
        return Read::Lost;
    const auto& stamps = m_recording->Stamps();
    const std::uint32_t round = RoundLength();
    const std::uint32_t now = TickCount();
    // Whole rounds that have passed since the start, for a recording that loops.
    const auto late = static_cast<std::int32_t>(now - m_startTick);
    if (late > 0 && std::uint32_t(late) >= round) {
        if (!m_loop) {
            m_error = "the recording " + m_path + " has ended";
            return Read::Lost;
        }
        m_startTick += std::uint32_t(late) / round * round;
    }
    const std::uint32_t elapsed = late > 0 ? now - m_startTick : 0;
    auto offset = [&](std::size_t i) { return stamps[i] - stamps.front(); };
    // The first frame due after now, then whichever of it and the one before lies nearer.
    std::size_t lo = 0, hi = stamps.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (offset(mid) <= elapsed)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t nearest = lo == 0 ? 0 : lo - 1;
    if (lo < stamps.size() && offset(lo) - elapsed < elapsed - offset(nearest))
        nearest = lo;
    frameEnd = m_startTick + (nearest + 1 < stamps.size() ? offset(nearest + 1) : round);
    m_next = nearest;
    return Deliver(frame, now);
}
