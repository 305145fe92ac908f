#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the stand-in cards take their pictures from when it is not the synthetic scene: a
// camera, or a recording played back. Every source delivers frames of 320 by 240 pixels,
// 16-bit 5-5-5 (bits 14-10 red, 9-5 green, 4-0 blue), rows top-down, each with the tick at
// which it arrived; the card turns them into its own output size and format.
struct SourceFrame {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    std::vector<std::uint16_t> pixels; // kWidth * kHeight words
    std::uint32_t stampMs = 0;
};

// The source chosen in the profile (section "Source"): "Kind" scene (the default), camera or
// recording; the camera's "Device", the recording's "Folder" or video "File" (a folder wins
// when both are given), and whether a recording starts again at its end ("Loop").
struct FrameSourceSettings {
    enum class Kind { Scene, Camera, Recording };
    Kind kind = Kind::Scene;
    std::string device = "/dev/video0";
    std::string folder;
    std::string file;
    bool loop = true;

    // The recording's path: the folder, else the file.
    const std::string& RecordingPath() const { return folder.empty() ? file : folder; }
};

// "scene", "camera", "recording"; and back, nullopt-free: an unknown word reads as Scene.
const char* FrameSourceKindName(FrameSourceSettings::Kind kind);
FrameSourceSettings::Kind FrameSourceKindFromName(const std::string& name, bool* known = nullptr);

// A source of frames. Used by one thread at a time (the card library that owns it).
class FrameSource {
public:
    enum class Read { Frame, Timeout, Lost };
    virtual ~FrameSource() = default;
    // False with a clear text in `error` ("/dev/video0 does not exist", "... is not a
    // recording").
    virtual bool Open(std::string& error) = 0;
    virtual void Close() = 0;
    // Waits at most `timeoutMs` for the next frame. Lost: the source has no picture now (the
    // device stopped or went away, the recording ended or could not be read; `Error` says
    // why); a later call may find it back (a camera plugged in again). Never waits longer.
    virtual Read Next(SourceFrame& frame, int timeoutMs) = 0;
    // For a snapping card: the picture the source shows at this moment, and in `frameEnd` the
    // tick before which it shows no other (the card waits for it after the snap). A source
    // that cannot tell waits for its next frame, which then ends at once.
    virtual Read Snapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd);
    // Why the last Open or Next gave no picture.
    virtual std::string Error() const = 0;
};

// The source of the settings; null for the synthetic scene, which the cards draw themselves.
std::unique_ptr<FrameSource> MakeFrameSource(const FrameSourceSettings& settings);

// The source the stand-in libraries take their pictures from at their next initialisation,
// as SetConnectedScene sets the scene. Safe from any thread.
void SetConnectedSource(const FrameSourceSettings& settings);
FrameSourceSettings ConnectedSource();

// The 320 by 240 picture resized to width by height (nearest pixel), rows top-down.
std::vector<std::uint16_t> ScaleFrame(const std::vector<std::uint16_t>& pixels, int width,
                                      int height);

// A source's picture as a card hands it out: the card asks for the next one, and is told
// whether there is a signal. Reports each new reason for having no picture to the diagnostic
// log once. Not locked: its owner serialises the calls.
class SourceCamera {
public:
    explicit SourceCamera(std::unique_ptr<FrameSource> source);
    ~SourceCamera();
    // Opens the source; without a picture there is no signal, and the card says so.
    void Open();
    void Close();
    // Whether the source gives pictures. Without a signal so far it looks again (opening the
    // source anew, waiting briefly for a picture), so a camera plugged back in is found.
    bool SignalPresent();
    // Waits at most timeoutMs for the next picture; false when none came (no signal now).
    bool Take(SourceFrame& frame, int timeoutMs);
    // The picture of this moment, for a snap (see FrameSource::Snapshot); false as Take.
    bool TakeSnapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd);

private:
    // Opens a source that has not opened yet; false when it still does not.
    bool Ready();
    // Notes what the source answered; true for a picture.
    bool Note(FrameSource::Read read, const SourceFrame& frame, int timeoutMs);

    void Report(const std::string& error);

    std::unique_ptr<FrameSource> m_source;
    bool m_opened = false;
    bool m_signal = false;
    std::string m_reported;
};

// How long a card waits for a source's picture before it reports no signal, and how long a
// look for the signal waits.
inline constexpr int kSourceTimeoutMs = 1000;
inline constexpr int kSignalLookMs = 300;
