#pragma once

#include "devices/FrameSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A recorded run: a folder of frames written by `ostrane-cli grab --out DIR`, or a video file.
//
// The folder holds one bitmap file per frame (16-bit 5-5-5, 320 by 240), named after its
// number and its stamp ("frame000001-123456ms.bmp"), and the index "index.txt": the format
// line, "Start" (wall-clock milliseconds since 1970 UTC at the first frame), the settings of
// the run as "Key value" lines, "Frames N", then one line per frame: its stamp and its file.
//
// A video file is decoded with FFmpeg; its presentation times in milliseconds are the stamps,
// and its start is the file's creation time (its modification time when it has none).
class Recording {
public:
    virtual ~Recording() = default;

    // The recording at `path` (a folder with an index, or a video file); a failure says in
    // clear text why it cannot be read.
    static ResultWith<std::unique_ptr<Recording>> Open(const std::string& path);

    // The frames' stamps in milliseconds, in order; at least one frame.
    const std::vector<std::uint32_t>& Stamps() const { return m_stamps; }
    std::size_t Count() const { return m_stamps.size(); }
    // Wall-clock milliseconds since 1970 UTC at the first frame.
    std::int64_t StartMs() const { return m_startMs; }
    // The run's settings as written to the index (empty for a video file).
    const std::vector<std::pair<std::string, std::string>>& Settings() const { return m_settings; }
    // What the recording is, for messages: its path.
    const std::string& Path() const { return m_path; }

    // Reads frame `index` (320 by 240, 5-5-5, rows top-down); a failure gives the reason.
    // Frames not asked for are not read: a replay skips them by their stamps.
    virtual Result Load(std::size_t index, std::vector<std::uint16_t>& pixels) = 0;

protected:
    std::vector<std::uint32_t> m_stamps;
    std::int64_t m_startMs = 0;
    std::vector<std::pair<std::string, std::string>> m_settings;
    std::string m_path;
};

// Writes a recording folder: frames as they come, the index at the end (and at every Flush),
// through a temporary file renamed into place, so a reader never meets half an index.
class RecordingWriter {
public:
    static constexpr const char* kIndexName = "index.txt";
    static constexpr const char* kFormatLine = "Ostrane recording 1";

    // The folder must exist. `settings` are written to the index as they are (keys without
    // spaces, values on one line).
    RecordingWriter(std::string folder, std::int64_t startMs,
                    std::vector<std::pair<std::string, std::string>> settings);

    // The file name frame `number` (from 1) with `stamp` gets.
    static std::string FrameFileName(int number, std::uint32_t stamp);
    // Notes a frame whose file has been written.
    void Add(std::uint32_t stamp, const std::string& fileName);
    int Frames() const { return static_cast<int>(m_frames.size()); }
    // Writes the index; a failure gives the reason.
    Result Flush() const;

private:
    std::string m_folder;
    std::int64_t m_startMs;
    std::vector<std::pair<std::string, std::string>> m_settings;
    std::vector<std::pair<std::uint32_t, std::string>> m_frames;
};

// Reads a 16-bit 5-5-5 bitmap file of 320 by 240 pixels (a frame of a recording folder) into
// rows top-down; a failure gives the reason.
Result ReadFrameBitmap(const std::string& path, std::vector<std::uint16_t>& pixels);
// A bitmap file of a packed bitmap: the 14-byte file header, then the block as it is.
std::vector<std::uint8_t> BitmapFileBytes(const std::vector<std::uint8_t>& packedDib);

// A recording played in real time as a frame source: each frame comes when its stamp is due
// on the tick clock, counted from Open; frames the reader is late for are skipped. At the end
// it starts again with `loop`, else it is Lost ("... has ended"). A snapshot is the frame due
// nearest to the moment it is taken, so that the frame shows what was recorded at the tick the
// card stamps it with, however late the card comes.
class RecordingPlayer final : public FrameSource {
public:
    RecordingPlayer(std::string path, bool loop) : m_path(std::move(path)), m_loop(loop) {}
    Result Open() override;
    void Close() override { m_recording.reset(); }
    Read Next(SourceFrame& frame, int timeoutMs) override;
    Read Snapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd) override;
    std::string Error() const override { return m_error; }

private:
    // Ticks from the start of one round of a looping recording to the next.
    std::uint32_t RoundLength() const;
    // Starts the next round of a looping recording; false at the end of one that does not
    // loop (the error says so).
    bool NextRound();
    // Reads frame m_next as the frame delivered now.
    Read Deliver(SourceFrame& frame, std::uint32_t at);

    std::string m_path;
    bool m_loop;
    std::unique_ptr<Recording> m_recording;
    std::uint32_t m_startTick = 0; // the tick at which the first frame is due
    std::size_t m_next = 0;
    std::string m_error;
};
