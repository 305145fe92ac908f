#pragma once

#include "devices/MrtToolkit.h"
#include "video/VidCard.h"

// The MRT MS801/MS802 imaging card (card type 0), driven through the MRT toolkit. Its
// settings live in the toolkit's settings file the card is given (ReadCardSettings: "mrt.ini"
// beside the settings profile, or where the profile's "VideoCard" "MrtIniFile" says), section
// "DEFAULT". Configure makes sure the card delivers what the
// tracking run needs (NTSC, composite, "32k colors", 320 by 240) and tells the user what it
// reset.
class CMrtCard : public CVidCard {
public:
    static constexpr const char* kIniSection = "DEFAULT";

    explicit CMrtCard(const CardSettings& settings = {});

    // The card's settings file.
    const QString& IniFilePath() const { return m_iniFile; }

    bool DetectSignal() override;
    void Close() override;
    bool Configure(QObject* instance, QObject* parent) override;
    bool SetPalette(IDeviceContext* dc) override;
    void ReportError() override;
    bool Prepare() override;
    void ReadIniFile() override;
    bool Initialize() override;
    std::optional<QString> ErrorFunctionName() override;
    std::optional<QString> ErrorText(std::uint16_t code) override;
    bool DrawFrame(IDeviceContext* dc, const VidFrame& frame, const VidRect& rect) override;
    bool ReadoutFrame(FrameHandle& frame) override;
    bool Snap() override;
    void SaveSettings() override;

    // The toolkit's record as the card holds it.
    VPP_CONFIG& Config() { return m_config; }
    // True when the settings give the tracking run's frames (NTSC or standard 2, "32k
    // colors", 320 by 240).
    bool DeliversTrackingFormat() const override;

protected:
    void WireSource() override;

private:
    bool Store(int status);

    bool m_libraryOpen = false;

    VPP_CONFIG m_config{};
    QString m_iniFile;
};
