#pragma once

#include "devices/BorescopeScene.h"
#include "devices/DeviceContext.h"
#include "devices/FrameSource.h"
#include "video/VidFrame.h"
#include "video/VideoSettings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// A rectangle in device units, right and bottom exclusive: drawing uses left and top as the
// position and right - left, bottom - top as the size.
struct VidRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The capture card as the rest of the program drives it. The operations are called in this
// order of use by the tracking view and its grab thread: Initialize, ReadIniFile, Prepare,
// SetPalette, then per frame Snap and ReadoutFrame (under the access lock) and DrawFrame;
// Configure and SaveSettings on the user's commands, Close at the end. Results are true on
// success; the base versions are what a card without the feature does.
class CVidCard {
public:
    // The time-out callers pass for "wait as long as it takes".
    static constexpr unsigned kInfinite = 0xFFFFFFFFu;

    CVidCard() = default;
    virtual ~CVidCard() = default;
    CVidCard(const CVidCard&) = delete;
    CVidCard& operator=(const CVidCard&) = delete;

    virtual bool SettingsAvailable() { return true; }
    virtual bool DetectSignal() { return true; }
    virtual void Close() {}
    // The card's video configuration; `instance` is the application object.
    virtual bool Configure(QObject* /*instance*/, QObject* /*parent*/) { return true; }
    virtual bool SetPalette(IDeviceContext* /*dc*/) { return true; }
    virtual void ReportError() {}
    virtual bool Prepare() { return true; }
    virtual void ReadIniFile() {}
    virtual bool Initialize() { return true; }
    virtual std::optional<QString> ErrorFunctionName() { return std::nullopt; }
    virtual std::optional<QString> ErrorText(std::uint16_t /*code*/) { return std::nullopt; }
    virtual bool DrawFrame(IDeviceContext* /*dc*/, const VidFrame& /*frame*/,
                           const VidRect& /*rect*/) {
        return true;
    }
    // Reads the snapped image out as a new frame, which becomes the caller's.
    virtual bool ReadoutFrame(FrameHandle& /*frame*/) { return true; }
    virtual bool Snap() { return true; }
    virtual bool AutoCrop() { return true; }
    virtual void SaveSettings() {}

    // The access lock serialises configuration, saving and closing against each snap and
    // read-out. Lock waits up to the time-out (kInfinite: as long as it takes) and returns
    // false when the lock could not be had in that time; only a true Lock is Unlocked.
    bool Lock(unsigned timeoutMs = kInfinite);
    bool Unlock();

    // Capabilities, asked for by the callers that choose by them.
    // The card streams frames to a grab thread of its own kind. Only CVceProCard says yes,
    // and StartGrabThread relies on it: a new streaming card needs its own grab thread there.
    virtual bool StreamsFrames() const { return false; }
    // The card's settings give the frames tracking needs (320 by 240, 16 bits); a card
    // whose settings do not is corrected by its Configure.
    virtual bool DeliversTrackingFormat() const { return true; }

    // Status of the last card library call, 0 for success. Written by the grab thread and
    // the user-interface thread alike.
    std::atomic<std::uint16_t> LastStatus{0};

    // Where the card's stand-in library takes its pictures from: handed in when the card is
    // made (CreateVidCard), wired to the library each time the card initialises it; the
    // default synthetic scene until then. Null: no picture, no signal.
    void SetSource(std::shared_ptr<FrameSource> source) { m_source = std::move(source); }
    const std::shared_ptr<FrameSource>& Source() const { return m_source; }
    // Changes the source while the card runs: under the access lock, so between two snaps;
    // an initialised library changes over at once (closing the previous source, opening this
    // one), otherwise the source applies from the next Initialize on. The caller opens the
    // source first to see that it works, and closes it again.
    void ConnectSource(std::shared_ptr<FrameSource> source);

protected:
    // Wires the card's source to its initialised library; nothing while it is not.
    virtual void WireSource() {}

    // The error box of the MRT and VCE cards: nothing when LastStatus is 0, else the text of
    // the status and the name of the library function that failed.
    void ReportLastStatus();

private:
    std::recursive_timed_mutex m_access;
    std::shared_ptr<FrameSource> m_source = std::make_shared<SceneSource>(SceneSettings{});
};

// The card type codes stored under "VideoCard" / "CardType".
enum VidCardType : int { MrtCardType = 0, VceCardType = 1, VceProCardType = 2 };

// The card of a type code, taking its pictures from `source`, with its settings; null for any
// other code.
std::unique_ptr<CVidCard> CreateVidCardOn(int type, std::shared_ptr<FrameSource> source,
                                          const CardSettings& settings = {});
// The same by the common name; a template, so that CreateVidCard(type, {}) still means the
// default scene below.
template <std::derived_from<FrameSource> Source>
std::unique_ptr<CVidCard> CreateVidCard(int type, std::shared_ptr<Source> source,
                                        const CardSettings& settings = {}) {
    return CreateVidCardOn(type, std::move(source), settings);
}
// The same with the source the settings describe: the given synthetic scene unless they name
// a camera or a recording.
std::unique_ptr<CVidCard> CreateVidCard(int type, const SceneSettings& scene,
                                        const FrameSourceSettings& source = {},
                                        const CardSettings& settings = {});
// "MRT Video Card", "ImperX VCE Capture Card", "ImperX VCE PRO or Express Card"; empty for
// any other code.
QString VidCardTypeText(int type);

inline const char* const kInvalidVidCardText =
    "Invalid Video Card Selected !\nPlease Select a Video Card";
