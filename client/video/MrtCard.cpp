/*
 * Drives the MRT card through the toolkit's VPP_ calls. Each call's status passes through Store,
 * which keeps it in LastStatus for the error methods and turns it into success or failure.
 * Initialize wires the source and opens the toolkit, and after that WireSource may rewire it.
 * ReadIniFile, Configure and SaveSettings move the config record to and from the settings file,
 * and Prepare applies it. Snap, ReadoutFrame and DrawFrame grab and show a frame, and Close clears
 * the open flag before releasing the palette and closing down.
 */
#include "video/MrtCard.h"

#include "devices/PackedDib.h"
#include "framework/Prompts.h"
#include "video/VideoUi.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The settings file's path for the toolkit, its folder made when it is missing.
QByteArray IniFile(const QString& path) {
    // mkpath creates every missing parent folder; encodeName gives the local 8-bit form of the
    // path for the toolkit's char string.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QFile::encodeName(path);
}
} // namespace

bool CMrtCard::Store(int status) {
    // Truncated to 16 bits, the width ErrorText takes.
    LastStatus = static_cast<std::uint16_t>(status);
    return status == VPP_OK;
}

CMrtCard::CMrtCard(const CardSettings& settings) : m_iniFile(settings.mrtIniFile) {
    VPP_defaultConfig(&m_config);
}

bool CMrtCard::Initialize() {
    // The toolkit opens the source it is wired to.
    VPP_SimConnectSource(Source());
    // Only a successful init lets WireSource reconnect the source later.
    m_libraryOpen = Store(VPP_init());
    return m_libraryOpen;
}

void CMrtCard::WireSource() {
    if (m_libraryOpen)
        VPP_SimConnectSource(Source());
}

void CMrtCard::ReadIniFile() {
    // Read, then write straight back, so a missing or incomplete file is completed with the
    // toolkit's defaults.
    const QByteArray file = IniFile(m_iniFile);
    Store(VPP_readIniFile(file.constData(), kIniSection, &m_config));
    Store(VPP_writeIniFile(file.constData(), kIniSection, &m_config));
}

bool CMrtCard::Prepare() {
    return Store(VPP_prepare(&m_config, 1));
}

bool CMrtCard::SetPalette(IDeviceContext* dc) {
    // Both grey formats ask for a grey palette (1); every other format asks for the default (0).
    const bool grey =
        m_config.outputFormat == PackedDib::Grey256 || m_config.outputFormat == PackedDib::Grey16;
    return Store(VPP_defaultPalette(dc, grey ? 1 : 0));
}

bool CMrtCard::Snap() {
    return Store(VPP_snap(&m_config));
}

bool CMrtCard::ReadoutFrame(FrameHandle& frame) {
    std::vector<std::uint8_t> dib;
    if (!Store(VPP_readoutDIB(&m_config, &dib)))
        return false;
    // A DIB the frame cannot be built from leaves frame null, which reports failure although the
    // toolkit call succeeded.
    frame = VidFrame::FromPackedDib(std::move(dib));
    return frame != nullptr;
}

bool CMrtCard::DrawFrame(IDeviceContext* dc, const VidFrame& frame, const VidRect& rect) {
    return Store(VPP_drawDIB(dc, frame.Bytes(), rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top));
}

bool CMrtCard::DetectSignal() {
    int state = VPP_SIGNAL_NONE;
    return Store(VPP_signalPresent(&state)) && state != VPP_SIGNAL_NONE;
}

bool CMrtCard::Configure(QObject* instance, QObject* parent) {
    // The dialog's status is stored but not checked, so the corrections below run whether the user
    // accepted or cancelled.
    Store(VPP_formatDialog(instance, parent, &m_config, [](QObject* window, VPP_CONFIG& config) {
        return VideoUi().EditMrtFormat(window, config);
    }));
    QString corrections;
    if (m_config.videoStandard != 0 && m_config.videoStandard != 2)
        corrections += QStringLiteral("\nVideo Standard Set To 'NTSC'");
    if (m_config.signalType != 0)
        corrections += QStringLiteral("\nSignal Type Set To 'Composite'");
    if (m_config.outputFormat != PackedDib::Color32k)
        corrections += QStringLiteral("\nColor Setting Set To '32k colors'");
    if (m_config.ntsc.xPixels != VidFrame::kTrackingWidth)
        corrections += QStringLiteral("\nOutput Size - X pixels Set To '320'");
    if (m_config.ntsc.yPixels != VidFrame::kTrackingHeight)
        corrections += QStringLiteral("\nOutput Size - X pixels Set To '240'");
    // Any single mismatch resets all five settings together, so an S-Video signal alone also
    // forces standard 0, 32k colours and 320 by 240.
    if (!corrections.isEmpty()) {
        m_config.videoStandard = 0;
        m_config.signalType = 0;
        m_config.outputFormat = PackedDib::Color32k;
        m_config.ntsc.xPixels = VidFrame::kTrackingWidth;
        m_config.ntsc.yPixels = VidFrame::kTrackingHeight;
        Prompts().Message(
            QStringLiteral("The following video attributes have been reset to the required "
                           "settings:\n") +
                corrections,
            PromptButtons::Ok, PromptIcon::Information);
    }
    // The file is written only after Prepare accepts the corrected record, and the write's own
    // status is not stored.
    if (!Prepare())
        return false;
    VPP_writeIniFile(IniFile(m_iniFile).constData(), kIniSection, &m_config);
    return true;
}

void CMrtCard::SaveSettings() {
    Store(VPP_writeIniFile(IniFile(m_iniFile).constData(), kIniSection, &m_config));
}

void CMrtCard::Close() {
    // Cleared first so WireSource makes no toolkit call once closedown has begun.
    m_libraryOpen = false;
    Store(VPP_releasePalette());
    Store(VPP_closedown(1));
}

std::optional<QString> CMrtCard::ErrorText(std::uint16_t code) {
    return QString::fromLatin1(VPP_errorString(code));
}

std::optional<QString> CMrtCard::ErrorFunctionName() {
    return QString::fromLatin1(VPP_lastErrorFunctionName());
}

void CMrtCard::ReportError() {
    ReportLastStatus();
}

// Checks what Configure enforces, except the signal type, which is not required here.
bool CMrtCard::DeliversTrackingFormat() const {
    return (m_config.videoStandard == 0 || m_config.videoStandard == 2) &&
           m_config.outputFormat == PackedDib::Color32k &&
           m_config.ntsc.xPixels == VidFrame::kTrackingWidth &&
           m_config.ntsc.yPixels == VidFrame::kTrackingHeight;
}
