/*
 * Drives the VCE-PRO card through entry points the library reports by ordinal, loaded once into
 * Entry by the constructor and called with m_handle. Initialize opens the device, loads defaults,
 * puts the stored signal, channel and fixed video blocks into the config, then configures and
 * prepares. StartStream prepares again before each start. Configure opens one panel, which the
 * destructor detaches.
 */
#include "video/VceProCard.h"

#include "framework/Logger.h"
#include "framework/Prompts.h"
#include "video/VideoUi.h"

#include <algorithm>

namespace {
const char* const kSource = "CVceProCard";

void Debug(const char* message) {
    LogReport(kSource, CLogger::Debug, QString::fromLatin1(message));
}

// Casts the address reported for an ordinal to T; T must match that entry's real signature.
template <typename T> T Proc(int ordinal) {
    return reinterpret_cast<T>(VCEANCB_GetProc(ordinal));
}
} // namespace

CVceProCard::Entry CVceProCard::LoadEntries() {
    // Entry is filled by position, so this list must follow the order of Entry's members; one type
    // serves several ordinals (3, 20, 22 and 6, 7, 8).
    return Entry{
        Proc<VceancbInit>(1),          Proc<VceancbClose>(2),         Proc<VceancbConfig>(3),
        Proc<VceancbSetInput>(4),      Proc<VceancbSetBrightness>(5), Proc<VceancbSetControl>(6),
        Proc<VceancbSetControl>(7),    Proc<VceancbSetControl>(8),    Proc<VceancbReleaseImage>(15),
        Proc<VceancbDraw>(16),         Proc<VceancbLastError>(18),    Proc<VceancbConfig>(20),
        Proc<VceancbConfig>(22),       Proc<VceancbStartStream>(23),  Proc<VceancbStopStream>(24),
        Proc<VceancbReadoutStream>(25)};
}

CVceProCard::CVceProCard(const CardSettings& settings)
    : m_entry(LoadEntries()), m_settings(settings) {
    Debug("Instantiating..");
}

CVceProCard::~CVceProCard() {
    // No slider or button of an open panel may reach this card afterwards.
    if (IVceProPanel* panel = std::exchange(m_panel, nullptr))
        panel->CloseWithCard();
}

void CVceProCard::ReadIniFile() {
    Debug("ReadIniFile()");
    m_signalType = m_settings.vceProSignalType;
    // The channel is narrowed to 8 bits, as SelectInput and the library take it.
    m_channel = static_cast<std::uint8_t>(m_settings.vceProChannel);
}

bool CVceProCard::Initialize() {
    Debug("Initialize()");
    ReadIniFile();
    Debug("Calling VCEANCB_Init()");
    // A repeated start after a failure: the device of the failed attempt is let go first.
    Close();
    // A null handle is init's only failure signal; the handle is stored before wiring, since
    // WireSource does nothing without it.
    m_handle = m_entry.init();
    if (!m_handle) {
        LogReport(kSource, CLogger::Error, QStringLiteral("VCEANCB_Init() returned NULL"));
        return false;
    }
    WireSource();
    Debug("Calling VCEANCB_DefaultConfig()");
    if (m_entry.defaultConfig(m_handle, &m_config) != 0) {
        Debug("VCEANCB_DefaultConfig() returned Error");
        return false;
    }
    Debug("Calling VCEANCB_setInputChannel()");
    // The device input is first set to 1, 0; the stored signal type and channel are then written
    // only into the config that configure is given.
    if (m_entry.setInput(m_handle, 1, 0) != 0) {
        Debug("VCEANCB_setInputChannel() returned Error");
        return false;
    }
    m_config.value[VCEANCB_SIGNAL_TYPE] = m_signalType;
    m_config.value[VCEANCB_INPUT_CHANNEL] = m_channel;
    const std::int32_t ntsc[9] = {36, 0, 704, 320, 0, 480, 240, 0, 1};
    std::copy(ntsc, ntsc + 9, m_config.value + VCEANCB_NTSC_BLOCK);
    // The PAL block keeps the default configuration's eighth value.
    const std::int32_t pal[7] = {36, 2, 704, 384, 0, 576, 288};
    std::copy(pal, pal + 7, m_config.value + VCEANCB_PAL_BLOCK);
    m_config.value[VCEANCB_PAL_BLOCK + 8] = 1;
    if (m_entry.configure(m_handle, &m_config) != 0)
        return false;
    // Nonzero from configure or prepare means failure; the handle stays open, and the next
    // Initialize closes it first.
    return m_entry.prepare(m_handle, &m_config) == 0;
}

void CVceProCard::WireSource() {
    if (m_handle)
        VCEANCB_SimConnectSource(m_handle, Source());
}

void CVceProCard::Close() {
    if (m_handle)
        m_entry.close(std::exchange(m_handle, nullptr));
}

bool CVceProCard::Configure(QObject*, QObject* parent) {
    // One panel per card: a second request raises the open one.
    if (m_panel) {
        m_panel->BringToFront();
        return true;
    }
    VceProPanelValues values;
    values.brightness = m_config.value[VCEANCB_BRIGHTNESS];
    values.contrast = m_config.value[VCEANCB_CONTRAST];
    values.hue = m_config.value[VCEANCB_HUE];
    values.saturation = m_config.value[VCEANCB_SATURATION];
    values.signalType = m_signalType;
    values.channel = m_channel;
    m_panel = VideoUi().OpenVceProPanel(*this, values, parent);
    return true;
}

std::optional<QString> CVceProCard::ErrorText(std::uint16_t) {
    static const char* const texts[] = {
        "No error occurred.",
        "No VCE-PRO device present.",
        "VCE-PRO device is already in-use.",
        "FrameLink has not been successfully initialized.",
        "Not enough memory to perform operation.",
        "Bad (possibly NULL or pointed to NULL) argument passed.",
        "VCEANCB_Prepare was not successfully called.",
        "VCEANCB_SnapFrame was not successfully called.",
        "Snapping buffers are busy. Check that you have unlock buffers.",
        "Device timeout error occurred. This error could happens if data, that sent to "
        "SnapData is invalid, or video source is not detected. It's recommended to re-prepare "
        "card and make sure, that video source is connected and active.",
        "Video source is not connected or not active. Check that power is turned on and channel "
        "selection is correct.",
    };
    // The text follows the library's last error: 0 to 10 index the table, 254 and 255 have their
    // own text, and any other code returns what the previous call stored.
    const int code = m_entry.lastError();
    if (code >= 0 && code < static_cast<int>(std::size(texts)))
        m_errorText = QString::fromLatin1(texts[code]);
    else if (code == 254)
        m_errorText = QStringLiteral("Operation or argument is no supported.");
    else if (code == 255)
        m_errorText = QStringLiteral("Error is unknown (possibly system error).");
    return m_errorText;
}

void CVceProCard::ReportError() {
    // Nothing is shown while the last error is 0; the argument passed to ErrorText does not change
    // the text.
    if (m_entry.lastError() != 0)
        ShowError(QStringLiteral("VCE-PRO Error: %1").arg(ErrorText(0).value_or(QString())));
}

bool CVceProCard::DrawFrame(IDeviceContext* dc, const VidFrame& frame, const VidRect& rect) {
    const auto bytes = frame.Bytes();
    // The image points at the frame's own bytes for the draw; position and size are narrowed to 16
    // bits.
    const VCEANCB_IMAGE image{bytes.data(), bytes.size()};
    return m_entry.draw(dc, &image, static_cast<std::uint16_t>(rect.left),
                        static_cast<std::uint16_t>(rect.top),
                        static_cast<std::uint16_t>(rect.right - rect.left),
                        static_cast<std::uint16_t>(rect.bottom - rect.top)) == 0;
}

bool CVceProCard::ReadoutStreamFrame(VCEANCB_IMAGE** image, int value1, int value2) {
    return m_entry.readoutStream(m_handle, value1, value2, image) == 0;
}

bool CVceProCard::ReleaseFrame(VCEANCB_IMAGE** image) {
    return m_entry.releaseImage(m_handle, image) == 0;
}

bool CVceProCard::StartStream(void* context, VCEANCB_CALLBACK callback) {
    // Preparing before every start lets UpdateStream restart a stream after a stop; a failed
    // prepare returns false without starting.
    if (m_entry.prepare(m_handle, &m_config) != 0)
        return false;
    return m_entry.startStream(m_handle, callback, context) == 0;
}

bool CVceProCard::StopStream() {
    return m_entry.stopStream(m_handle) == 0;
}

// The setters pass values straight to the device and ignore the library's result.
void CVceProCard::SetBrightness(std::uint8_t value) {
    m_entry.setBrightness(m_handle, value);
}
void CVceProCard::SetContrast(std::int8_t value) {
    m_entry.setContrast(m_handle, value);
}
void CVceProCard::SetSaturation(std::int8_t value) {
    m_entry.setSaturation(m_handle, value);
}
void CVceProCard::SetHue(std::int8_t value) {
    m_entry.setHue(m_handle, value);
}
void CVceProCard::SelectInput(int sVideo, std::uint8_t channel) {
    // Any nonzero sVideo selects input type 1.
    m_entry.setInput(m_handle, sVideo ? 1 : 0, channel);
}
