#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A capture driver as the driver list shows it.
struct VideoDriverDescription {
    QString name;
    QString version;
};

// Reads the description of driver index 0..9; nothing when there is no such driver.
using VideoDriverLister = std::function<std::optional<VideoDriverDescription>(int index)>;

// The Video4Linux device /dev/video<index>: its card name and driver version from the
// device's capability query; nothing when the device is absent, does not answer or is no
// capture device (the same devices the camera opens).
std::optional<VideoDriverDescription> QueryVideo4LinuxDevice(int index);

// The list of the machine's capture drivers (the Video4Linux devices /dev/video0 to
// /dev/video9). No frame comes from it: the program never opens a capture window, so a
// connection always fails. The "&Driver" command therefore chooses the card's picture source
// instead (VidDrvrCnfgDlg.h), which is where a camera's pictures come from on this system.
class CVidCap {
public:
    static constexpr int kMaxDrivers = 10;

    explicit CVidCap(const VideoDriverLister& lister = QueryVideo4LinuxDevice);
    ~CVidCap();

    int DriverCount() const { return static_cast<int>(m_index.size()); }
    // Name and version of the n-th listed driver; false beyond the list.
    bool DriverDescription(int n, QString& name, QString& version) const;
    // The driver index (0..9) of the n-th listed driver, -1 beyond the list.
    int DriverIndex(int n) const;

    // Connects the driver at a list position: false beyond the list or without a capture
    // window.
    bool Connect(int position);
    void Disconnect();
    bool IsConnected() const { return m_connected; }
    bool HasCaptureWindow() const { return m_captureWindow; }

    // The driver's own source and format dialogs; nothing without a connection.
    bool VideoSourceDialog();
    bool VideoFormatDialog();

private:
    std::vector<int> m_index;
    std::vector<QString> m_name;
    std::vector<QString> m_version;
    bool m_captureWindow = false;
    bool m_connected = false;
    std::vector<std::uint8_t> m_videoFormat;
};
