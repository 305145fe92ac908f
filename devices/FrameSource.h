#pragma once

#include "devices/BorescopeScene.h"
#include "framework/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoDeviceLayer;

// Where the stand-in cards take their pictures from: the synthetic scene, a camera, or a
// recording played back. Every source delivers frames of 320 by 240 pixels, 16-bit 5-5-5
// (bits 14-10 red, 9-5 green, 4-0 blue), rows top-down, each with the tick at which its
// picture was taken; the card turns them into its own output size and format.
struct SourceFrame {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    std::vector<std::uint16_t> pixels; // kWidth * kHeight words
    std::uint32_t stampMs = 0;
};

// What a wait for a frame came to: a frame; none within the time allowed; the source has no
// picture now (the device stopped or went away, a recording ended).
enum class FrameRead { Frame, Timeout, Lost };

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

// A source of frames, handed to a card when it is made; the card connects it to its library,
// which alone reads it. Used by one thread at a time.
class FrameSource {
public:
    using Read = FrameRead;
    virtual ~FrameSource() = default;
    // A failure says why in clear text ("/dev/video0 does not exist", "... is not a
    // recording").
    virtual Result Open() = 0;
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
    // The synthetic scene, while the source is open: a card draws it at its own output size
    // and in its own format rather than scaling a 320 by 240 frame, as a card digitises the
    // analogue picture of its camera. Null for every other source.
    virtual BorescopeScene* Scene() { return nullptr; }
};

// The synthetic borescope scene as a source. Open starts the scene anew (its time counts
// from the first picture); frames come at the video pace. Without a signal in its settings
// ("SignalPresent" 0) it opens but gives no picture.
class SceneSource final : public FrameSource {
public:
    explicit SceneSource(const SceneSettings& settings) : m_settings(settings) {}
    Result Open() override;
    void Close() override { m_scene.reset(); }
    Read Next(SourceFrame& frame, int timeoutMs) override;
    Read Snapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd) override;
    std::string Error() const override;
    BorescopeScene* Scene() override { return m_scene.get(); }
    const SceneSettings& Settings() const { return m_settings; }

private:
    Read Picture(SourceFrame& frame);

    SceneSettings m_settings;
    std::unique_ptr<BorescopeScene> m_scene;
    VideoClock m_clock;
    std::vector<std::uint8_t> m_grey;
};

// The source of the settings: the scene of `scene` for Kind::Scene, the camera through
// `layer` (null: the machine's own devices), the recording.
std::unique_ptr<FrameSource> MakeFrameSource(const FrameSourceSettings& settings,
                                             const SceneSettings& scene = {},
                                             std::shared_ptr<VideoDeviceLayer> layer = nullptr);

// The 320 by 240 picture resized to width by height (nearest pixel), rows top-down.
std::vector<std::uint16_t> ScaleFrame(const std::vector<std::uint16_t>& pixels, int width,
                                      int height);

// A source's picture as a card hands it out: the card asks for the next one, and is told
// whether there is a signal. Reports each new reason for having no picture to the diagnostic
// log once. Not locked: its owner serialises the calls.
class SourceCamera {
public:
    explicit SourceCamera(std::shared_ptr<FrameSource> source);
    ~SourceCamera();
    // Opens the source; without a picture there is no signal, and the card says so.
    void Open();
    // Takes over a source its owner has just opened (or tried to: `opened` says how it went).
    void Opened(const Result& opened);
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

    std::shared_ptr<FrameSource> m_source;
    bool m_opened = false;
    bool m_signal = false;
    std::string m_reported;
};

// How long a card waits for a source's picture before it reports no signal, and how long a
// look for the signal waits.
inline constexpr int kSourceTimeoutMs = 1000;
inline constexpr int kSignalLookMs = 300;
