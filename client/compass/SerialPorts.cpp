#include "compass/SerialPorts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

std::string SerialDevicePath(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return name;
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
    if (number < 1 || name[3] == '0')
        return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::vector<std::string> PresentSerialDevices(const std::string& devRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::vector<std::string> byId;
    std::error_code ec;
    try { // devices come and go while the folder is read
        for (const fs::directory_entry& e : fs::directory_iterator(devRoot, ec)) {
            const std::string leaf = e.path().filename().string();
            if (leaf.starts_with("ttyUSB") || leaf.starts_with("ttyACM"))
                found.push_back(e.path().string());
        }
        for (const fs::directory_entry& e : fs::directory_iterator(devRoot + "/serial/by-id", ec))
            byId.push_back(e.path().string());
    } catch (const fs::filesystem_error&) {
    }
    std::sort(found.begin(), found.end());
    std::sort(byId.begin(), byId.end());
    found.insert(found.end(), byId.begin(), byId.end());
    return found;
}
