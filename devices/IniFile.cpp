/*
 * Keeps a settings file as its list of text lines, so Load, Get, Set and Save all work on that
 * list, and any line Set neither replaces nor adds is written back as it was read. Load comes
 * first. Get and Set scan from the top, track which "[section]" they are in, and match names with
 * SameName. Save writes the list with CRLF endings through a temporary file.
 */
#include "devices/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {
// Strips spaces, tabs and carriage returns at both ends; an all-blank line gives an empty string.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
// Compares lengths first, then each byte after tolower; the casts keep bytes above 127 from
// reaching tolower as negative values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
// The section named by a "[name]" line, or nothing.
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        return Trim(t.substr(1, t.size() - 2));
    return std::nullopt;
}
} // namespace

bool IniFile::Load(const std::string& path) {
    // Cleared first, so a failed load leaves no lines from an earlier file.
    m_lines.clear();
    std::ifstream in(path);
    if (!in) {
        // Missing is fine; present but unreadable is not.
        return ::access(path.c_str(), F_OK) != 0;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Drops the CR of a CRLF ending, so stored lines match what Save adds back.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(line);
    }
    return !in.bad();
}

bool IniFile::Save(const std::string& path) const {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return false;
        for (const auto& line : m_lines)
            out << line << "\r\n";
        out.flush();
        if (!out) {
            // The partial temporary file is removed and the target is left untouched.
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    bool inSection = false;
    for (const auto& line : m_lines) {
        if (auto s = SectionOf(line)) {
            inSection = SameName(*s, section);
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='. The first matching key
        // wins, and a section is searched again wherever its header reappears.
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos && SameName(Trim(line.substr(0, eq)), key))
            return Trim(line.substr(eq + 1));
    }
    return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string entry = key + "=" + value;
    bool inSection = false;
    std::optional<std::size_t> insertAt; // just after the section's last non-blank line
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (auto s = SectionOf(m_lines[i])) {
            // Set stops at the first header after the matching section, so only that section's
            // first occurrence is changed or extended.
            if (inSection)
                break;
            inSection = SameName(*s, section);
            if (inSection)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const auto eq = m_lines[i].find('=');
        if (eq != std::string::npos && SameName(Trim(m_lines[i].substr(0, eq)), key)) {
            m_lines[i] = entry;
            return;
        }
        // Blank lines do not move the insert point, so a new key lands before the blanks that
        // separate this section from the next. Example: [A], x=1, blank, [B] gives insertAt 2,
        // just after x=1.
        if (!Trim(m_lines[i]).empty())
            insertAt = i + 1;
    }
    // No such section exists, so it is appended at the end with the one entry.
    if (!insertAt) {
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(entry);
        return;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), entry);
}
