// Text form and profile storage of window placements.
#include "ui/windowplacement.h"

#include "platform/numtext.h"
#include "platform/registry.h"

#include <cstdint>

bool ParseIntList(std::string_view text, std::vector<int>& values)
{
    values.clear();
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        std::string_view field =
            text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        while (!field.empty() && field.front() == ' ')
            field.remove_prefix(1);
        while (!field.empty() && field.back() == ' ')
            field.remove_suffix(1);
        long long value = 0;
        if (!platform::ParseLong(field, value) || value < INT32_MIN || value > INT32_MAX)
            return false;
        values.push_back(static_cast<int>(value));
        if (comma == std::string_view::npos)
            return true;
        pos = comma + 1;
    }
}

std::string FormatPlacement(const WINDOWPLACEMENT& wp)
{
    using platform::FormatLong;
    return FormatLong(wp.flags) + "," + FormatLong(wp.showCmd) + "," + FormatLong(wp.ptMinPosition.x) + "," +
           FormatLong(wp.ptMinPosition.y) + "," + FormatLong(wp.ptMaxPosition.x) + "," +
           FormatLong(wp.ptMaxPosition.y) + "," + FormatLong(wp.rcNormalPosition.left) + "," +
           FormatLong(wp.rcNormalPosition.top) + "," + FormatLong(wp.rcNormalPosition.right) + "," +
           FormatLong(wp.rcNormalPosition.bottom);
}

bool ParsePlacement(std::string_view text, WINDOWPLACEMENT& wp)
{
    std::vector<int> v;
    if (!ParseIntList(text, v) || v.size() != 10 || v[0] < 0 || v[1] < 0)
        return false;
    WINDOWPLACEMENT out;
    out.flags = static_cast<unsigned>(v[0]);
    out.showCmd = static_cast<unsigned>(v[1]);
    out.ptMinPosition = {v[2], v[3]};
    out.ptMaxPosition = {v[4], v[5]};
    out.rcNormalPosition = {v[6], v[7], v[8], v[9]};
    if (out.rcNormalPosition.Width() < 100 || out.rcNormalPosition.Height() < 50)
        return false;
    out.length = sizeof(WINDOWPLACEMENT);
    wp = out;
    return true;
}

bool ReadPlacementProfile(const char* section, const char* key, WINDOWPLACEMENT* pwp)
{
    if (!section || !key || !pwp)
        return false;
    const std::string text = CRegistry::Instance().GetProfileString(section, key);
    return !text.empty() && ParsePlacement(text, *pwp);
}

bool WritePlacementProfile(const char* section, const char* key, const WINDOWPLACEMENT* pwp)
{
    if (!section || !key || !pwp)
        return false;
    return CRegistry::Instance().WriteProfileString(section, key, FormatPlacement(*pwp));
}

bool ReadWindowPosProfile(std::string_view name, int& x, int& y, int& cx, int& cy)
{
    const std::string text =
        CRegistry::Instance().GetProfileString(kWindowSettingsSection, "WindowPos." + std::string(name));
    std::vector<int> v;
    if (text.empty() || !ParseIntList(text, v) || v.size() != 4)
        return false;
    x = v[0];
    y = v[1];
    cx = v[2];
    cy = v[3];
    return true;
}

bool WriteWindowPosProfile(std::string_view name, int x, int y, int cx, int cy)
{
    using platform::FormatLong;
    return CRegistry::Instance().WriteProfileString(kWindowSettingsSection, "WindowPos." + std::string(name),
                                                    FormatLong(x) + "," + FormatLong(y) + "," + FormatLong(cx) + "," +
                                                        FormatLong(cy));
}
