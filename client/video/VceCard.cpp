/*
 * Drives the VCE card through VCE_Tools. Each library status goes through Store, which keeps it in
 * LastStatus for error reports and turns it into a success flag. The config is pulled back to the
 * tracking size and format at initialization, settings load, preparation and auto-crop, whatever
 * the defaults, profile or dialog set.
 */
#include "video/VceCard.h"

#include "devices/PackedDib.h"
#include "video/VideoSettings.h"
#include "video/VideoUi.h"

bool CVceCard::Store(std::uint16_t status) {
    LastStatus = status;
    return status == VCE_OK;
}

// Only the fields the tracking frames depend on are forced; crop offsets and active sizes are left
// as they are.
void CVceCard::ForceTrackingFormat() {
    m_config.outputFormat = PackedDib::Color32k;
    m_config.videoStandard = 0;
    m_config.crop.xPixels = VidFrame::kTrackingWidth;
    m_config.crop.yPixels = VidFrame::kTrackingHeight;
    m_config.interlaced = 0;
}

void CVceCard::WireSource() {
    if (m_libraryOpen)
        VCE_SimConnectSource(Source());
}

bool CVceCard::Initialize() {
    // The library opens the source it is wired to.
    VCE_SimConnectSource(Source());
    // Defaults are loaded only after a successful init; their status is stored, but a failure does
    // not stop Initialize.
    m_libraryOpen = Store(VCE_init());
    if (!m_libraryOpen)
        return false;
    Store(VCEX_defaultConfig(&m_config));
    m_config.outputFormat = PackedDib::Color32k;
    m_config.interlaced = 0;
    return true;
}

void CVceCard::ReadIniFile() {
    // Forced before loading so a profile without settings still leaves the tracking format, and
    // again after so no stored value can change it.
    ForceTrackingFormat();
    if (!SettingsAvailable())
        return;
    VceCapSettings::Load(m_config);
    ForceTrackingFormat();
}

bool CVceCard::Prepare() {
    m_config.outputFormat = PackedDib::Color32k;
    // The snap setup runs only after the config was prepared; either failure returns false with
    // its status in LastStatus.
    if (!Store(VCEX_prepare(&m_config, 1)))
        return false;
    return Store(VCE_prepareSnap(&m_config.crop));
}

bool CVceCard::SetPalette(IDeviceContext* dc) {
    const bool grey = m_config.outputFormat == 1 || m_config.outputFormat == 2;
    return Store(VCEX_defaultPalette(dc, grey ? 1 : 0));
}

bool CVceCard::Snap() {
    return Store(VCEX_snap(&m_config));
}

bool CVceCard::ReadoutFrame(FrameHandle& frame) {
    std::vector<std::uint8_t> dib;
    if (!Store(VCEX_readoutDIB(&m_config, &dib)))
        return false;
    frame = VidFrame::FromPackedDib(std::move(dib));
    return frame != nullptr;
}

bool CVceCard::DrawFrame(IDeviceContext* dc, const VidFrame& frame, const VidRect& rect) {
    // The library takes the position as 16-bit unsigned values.
    return Store(VCEX_drawDIB(dc, frame.Bytes(), static_cast<std::uint16_t>(rect.left),
                              static_cast<std::uint16_t>(rect.top), rect.right - rect.left,
                              rect.bottom - rect.top));
}

bool CVceCard::DetectSignal() {
    int state = VCE_SIGNAL_NONE;
    return Store(VCE_testSignal(&state)) && state != VCE_SIGNAL_NONE;
}

bool CVceCard::Configure(QObject*, QObject* parent) {
    // Returns true even when the dialog or library reports a failure; the status is only kept in
    // LastStatus.
    Store(VCEX_formatDialogBox(parent, &m_config, [](QObject* window, VCE_CONFIG& config) {
        return VideoUi().EditVceFormat(window, config);
    }));
    return true;
}

void CVceCard::SaveSettings() {
    VceCapSettings::Save(m_config);
}

bool CVceCard::SettingsAvailable() {
    return VceCapSettings::Available();
}

void CVceCard::Close() {
    // The flag is cleared first so WireSource no longer reaches the library during or after
    // closedown.
    m_libraryOpen = false;
    Store(VCEX_releasePalette());
    Store(VCE_closedown(1));
}

std::optional<QString> CVceCard::ErrorText(std::uint16_t code) {
    return QString::fromLatin1(VCE_errorString(code));
}

std::optional<QString> CVceCard::ErrorFunctionName() {
    return QString::fromLatin1(VCE_lastErrorFunctionName());
}

void CVceCard::ReportError() {
    ReportLastStatus();
}

bool CVceCard::AutoCrop() {
    // Only the third slot is set going in. Slots 0, 1, 3 and 4 come back as the crop, and then the
    // output size is reset to the tracking frame.
    std::int16_t block[10] = {};
    block[2] = VidFrame::kTrackingHeight;
    if (!Store(VCE_autoCrop(block)))
        return false;
    m_config.crop.xOffset = block[0];
    m_config.crop.xActive = block[1];
    m_config.crop.yOffset = block[3];
    m_config.crop.yActive = block[4];
    m_config.crop.xPixels = VidFrame::kTrackingWidth;
    m_config.crop.yPixels = VidFrame::kTrackingHeight;
    m_config.interlaced = 0;
    return true;
}
