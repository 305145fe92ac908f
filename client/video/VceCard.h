#pragma once

#include "devices/VceTools.h"
#include "video/VidCard.h"

// The ImperX VCE capture card (card type 1), driven through VCE_Tools. Its settings live in
// the profile section "VceCap"; whatever is stored, the card is always prepared for 320 by
// 240 frames in the 16-bit 5-5-5 format (output format 4), not interlaced.
class CVceCard : public CVidCard {
public:
    bool SettingsAvailable() override;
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
    bool AutoCrop() override;
    void SaveSettings() override;

    VCE_CONFIG& Config() { return m_config; }

protected:
    void WireSource() override;

private:
    bool Store(std::uint16_t status);
    void ForceTrackingFormat();

    VCE_CONFIG m_config{};
    bool m_libraryOpen = false;
};
