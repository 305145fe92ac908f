/*
 * Turns port names into device paths and lists the serial devices under a device folder. USB and
 * ACM adapters come first, then built-in ttyS ports whose driver reports a UART, then the entries
 * of serial/by-id, with each group sorted. DefaultSerialPort takes the first of these, or "COM1"
 * when none is present.
 */
#include "compass/SerialPorts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::string SerialDevicePath(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return name;
    // "COM" plus one to three digits, so the number stays at most 999 and cannot overflow.
    if (name.size() < 4 || name.size() > 6)
        return {};
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return {};
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return {};
        number = number * 10 + (name[i] - '0');
    }
    // Rejects "COM0" and a leading zero such as "COM01"; "COM3" becomes /dev/ttyS2.
    if (number < 1 || name[3] == '0')
        return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

namespace {

bool IsBuiltInPort(const std::string& leaf) {
    return leaf.size() > 4 && leaf.starts_with("ttyS") &&
           std::all_of(leaf.begin() + 4, leaf.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Whether the port's driver reports a UART. Opening does not wait for a carrier and does not
// make the port our terminal; a port we may not open is not offered.
bool HasUart(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    // A ttyS node can exist without hardware behind it, in which case the driver reports
    // PORT_UNKNOWN.
    const bool uart = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return uart;
}

} // namespace

std::vector<std::string> PresentSerialDevices(const std::string& devRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::vector<std::string> builtIn;
    std::vector<std::string> byId;
    std::error_code ec;
    try { // devices come and go while the folder is read
        // With the error_code form, a missing folder gives an empty listing instead of throwing;
        // the try catches failures while iterating.
        for (const fs::directory_entry& e : fs::directory_iterator(devRoot, ec)) {
            const std::string leaf = e.path().filename().string();
            if (leaf.starts_with("ttyUSB") || leaf.starts_with("ttyACM"))
                found.push_back(e.path().string());
            else if (IsBuiltInPort(leaf) && HasUart(e.path().string()))
                builtIn.push_back(e.path().string());
        }
        // Missing on many systems: it is then skipped through ec, and these entries are simply
        // listed last.
        for (const fs::directory_entry& e : fs::directory_iterator(devRoot + "/serial/by-id", ec))
            byId.push_back(e.path().string());
    } catch (const fs::filesystem_error&) {
    }
    std::sort(found.begin(), found.end());
    // Shorter names first, so that numeric order holds for ttyS names.
    std::sort(builtIn.begin(), builtIn.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b; // ttyS2 before ttyS10
    });
    std::sort(byId.begin(), byId.end());
    found.insert(found.end(), builtIn.begin(), builtIn.end());
    found.insert(found.end(), byId.begin(), byId.end());
    return found;
}

std::string DefaultSerialPort(const std::string& devRoot) {
    const std::vector<std::string> present = PresentSerialDevices(devRoot);
    // With no device found, "COM1" maps to /dev/ttyS0 through SerialDevicePath.
    return present.empty() ? std::string("COM1") : present.front();
}
