/*
 * Reads and writes the report font's profile keys by walking tables of key names and member
 * pointers, so Load and Save cover the same keys in the same order. Width is in neither table.
 */
#include "graph/ReportFont.h"

#include "framework/Profile.h"

namespace {

// The keys in the order they are stored, with the members they hold.
struct IntKey {
    const char* key;
    int ReportFont::*member;
};
const IntKey kIntKeys[] = {
    {"Height", &ReportFont::height},
    {"Weight", &ReportFont::weight},
    {"Escapement", &ReportFont::escapement},
    {"Orientation", &ReportFont::orientation},
    {"CharSet", &ReportFont::charSet},
    {"OutPrecision", &ReportFont::outPrecision},
    {"ClipPrecision", &ReportFont::clipPrecision},
    {"Quality", &ReportFont::quality},
    {"PitchAndFamily", &ReportFont::pitchAndFamily},
};
struct FlagKey {
    const char* key;
    bool ReportFont::*member;
};
const FlagKey kFlagKeys[] = {
    {"Italic", &ReportFont::italic},
    {"Underline", &ReportFont::underline},
    {"StrikeOut", &ReportFont::strikeOut},
};

} // namespace

ReportFont ReportFont::Load() {
    ReportFont font;
    for (const IntKey& k : kIntKeys)
        font.*k.member = Profile::GetInt(kSection, QLatin1String(k.key), font.*k.member);
    for (const FlagKey& k : kFlagKeys)
        font.*k.member = Profile::GetInt(kSection, QLatin1String(k.key), 0) != 0;
    font.faceName = Profile::GetString(kSection, QStringLiteral("FaceName"), kNotChosen);
    return font;
}

bool ReportFont::Save() const {
    bool ok = true;
    for (const IntKey& k : kIntKeys)
        ok = Profile::WriteInt(kSection, QLatin1String(k.key), this->*k.member) && ok;
    for (const FlagKey& k : kFlagKeys)
        ok = Profile::WriteInt(kSection, QLatin1String(k.key), this->*k.member ? 1 : 0) && ok;
    return Profile::WriteString(kSection, QStringLiteral("FaceName"), faceName) && ok;
}
