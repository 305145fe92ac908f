/*
 * Lists the capture drivers by asking a replaceable lister about driver indices 0 to 9, and keeps
 * a connection flag that only Connect sets and Disconnect clears.
 */
#include "video/VidCap.h"

#include "devices/VideoDevices.h"

std::optional<VideoDriverDescription> QueryVideo4LinuxDevice(int index) {
    const auto device = VideoDevices::Probe(index);
    if (!device)
        return std::nullopt;
    VideoDriverDescription d;
    d.name = QString::fromStdString(device->card).left(79);
    // The version is packed one byte per part, so 0x050F02 reads as "5.15.2" after the driver
    // name; the name and the version are each cut to 79 characters.
    d.version = QStringLiteral("%1 %2.%3.%4")
                    .arg(QString::fromStdString(device->driver))
                    .arg((device->version >> 16) & 0xFF)
                    .arg((device->version >> 8) & 0xFF)
                    .arg(device->version & 0xFF)
                    .left(79);
    return d;
}

CVidCap::CVidCap(const VideoDriverLister& lister) {
    // Absent indices are skipped, so list positions can differ from driver indices: with only
    // devices 0 and 2, position 1 maps to index 2. An empty lister gives an empty list.
    for (int index = 0; index < kMaxDrivers; ++index) {
        const auto description = lister ? lister(index) : std::nullopt;
        if (!description)
            continue;
        m_index.push_back(index);
        m_name.push_back(description->name);
        m_version.push_back(description->version);
    }
}

CVidCap::~CVidCap() {
    Disconnect();
}

bool CVidCap::DriverDescription(int n, QString& name, QString& version) const {
    if (n < 0 || n >= DriverCount())
        return false;
    name = m_name[static_cast<std::size_t>(n)];
    version = m_version[static_cast<std::size_t>(n)];
    return true;
}

int CVidCap::DriverIndex(int n) const {
    return n >= 0 && n < DriverCount() ? m_index[static_cast<std::size_t>(n)] : -1;
}

bool CVidCap::Connect(int position) {
    if (position < 0 || position >= DriverCount() || !m_captureWindow)
        return false;
    // Only reached with a capture window, which this program never opens.
    m_connected = true;
    return true;
}

void CVidCap::Disconnect() {
    if (!m_connected)
        return;
    m_connected = false;
    // The stored video format does not outlive the connection.
    m_videoFormat.clear();
}

bool CVidCap::VideoSourceDialog() {
    return m_connected;
}

bool CVidCap::VideoFormatDialog() {
    return m_connected;
}
