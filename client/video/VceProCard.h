#pragma once

#include "devices/Vceancb.h"
#include "video/VidCard.h"

class CVceProCard;

// The card's modeless control panel as the card sees it; the video windows (VideoUi) open it.
class IVceProPanel {
public:
    virtual ~IVceProPanel() = default;
    virtual void BringToFront() = 0;
    // The card is going away: the panel stops using it and closes for good.
    virtual void CloseWithCard() = 0;
};

// What the panel shows when it opens: the record's values and the input of the profile.
struct VceProPanelValues {
    int brightness = 0, contrast = 0, hue = 0, saturation = 0;
    int signalType = 0, channel = 0;
};

// The ImperX VCE-PRO or Express card (card type 2), driven through VCEANCB by ordinal. It
// streams: the grab thread starts the stream with a callback that runs on the library's own
// thread for each image. The video configuration is a modeless control panel whose sliders
// act on the library at once.
class CVceProCard : public CVidCard {
public:
    // The input (signal type and channel) comes from the settings.
    explicit CVceProCard(const CardSettings& settings = {});
    ~CVceProCard() override;

    bool DetectSignal() override { return true; }
    void Close() override;
    bool Configure(QObject* instance, QObject* parent) override;
    bool SetPalette(IDeviceContext*) override { return false; }
    void ReportError() override;
    bool Prepare() override { return true; }
    void ReadIniFile() override;
    bool Initialize() override;
    bool StreamsFrames() const final { return true; }
    std::optional<QString> ErrorFunctionName() override { return std::nullopt; }
    std::optional<QString> ErrorText(std::uint16_t code) override;
    bool DrawFrame(IDeviceContext* dc, const VidFrame& frame, const VidRect& rect) override;
    bool Snap() override { return false; }
    void SaveSettings() override {}

    // The stream operations of this card.
    bool ReadoutStreamFrame(VCEANCB_IMAGE** image, int value1, int value2);
    bool ReleaseFrame(VCEANCB_IMAGE** image);
    bool StartStream(void* context, VCEANCB_CALLBACK callback);
    bool StopStream();

    // The control panel's operations.
    void SetBrightness(std::uint8_t value);
    void SetContrast(std::int8_t value);
    void SetSaturation(std::int8_t value);
    void SetHue(std::int8_t value);
    void SelectInput(int sVideo, std::uint8_t channel);
    void ForgetPanel() { m_panel = nullptr; }
    IVceProPanel* Panel() const { return m_panel; }

    VCEANCB_HANDLE Handle() const { return m_handle; }
    const VCEANCB_CONFIG& Config() const { return m_config; }

protected:
    void WireSource() override;

private:
    // The entry points, looked up by ordinal.
    struct Entry {
        VceancbInit init;
        VceancbClose close;
        VceancbConfig configure;
        VceancbSetInput setInput;
        VceancbSetBrightness setBrightness;
        VceancbSetControl setContrast, setSaturation, setHue;
        VceancbReleaseImage releaseImage;
        VceancbDraw draw;
        VceancbLastError lastError;
        VceancbConfig defaultConfig;
        VceancbConfig prepare;
        VceancbStartStream startStream;
        VceancbStopStream stopStream;
        VceancbReadoutStream readoutStream;
    };
    static Entry LoadEntries();

    Entry m_entry;
    QString m_errorText;
    VCEANCB_HANDLE m_handle = nullptr;
    VCEANCB_CONFIG m_config{};
    CardSettings m_settings;
    int m_signalType = 0;
    std::uint8_t m_channel = 0;
    IVceProPanel* m_panel = nullptr;
};
