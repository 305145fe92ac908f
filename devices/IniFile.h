#pragma once

#include <optional>
#include <string>
#include <vector>

// A Windows-style settings file: "[section]" lines followed by "key=value" lines. Names
// compare without regard to case. Lines the file has beyond those are kept as they are.
class IniFile {
public:
    // An absent file reads as empty; false only when an existing file cannot be read.
    bool Load(const std::string& path);
    // Writes to a temporary file beside the target and renames it over the target, so an
    // interrupted write never leaves half a file.
    bool Save(const std::string& path) const;

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);

private:
    std::vector<std::string> m_lines;
};
