// Text form and profile storage of window placements.
#include "ui/windowplacement.h"

#include "platform/numtext.h"
#include "platform/registry.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cstdint>

namespace {

// Width and height of the overlap of two rectangles (0 when they do not meet), in
// 64 bits so that garbage coordinates cannot overflow.
long long OverlapWidth(const WINRECT& a, const WINRECT& b)
{
    // With a spanning 0 to 100 and b spanning 60 to 200 this gives 100 - 60 = 40; with b starting
    // at 150 the difference is -50 and becomes 0.
    return std::max(0LL, static_cast<long long>(std::min(a.right, b.right)) - std::max(a.left, b.left));
}

long long OverlapHeight(const WINRECT& a, const WINRECT& b)
{
    return std::max(0LL, static_cast<long long>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top));
}

} // namespace

// Tests only the title strip, since that is what the user needs to drag a window back. A rectangle
// that passes is returned unchanged, so a window placed partly off-screen on purpose is not moved
// at each start.
WINRECT FitRectToScreens(const WINRECT& rect, const std::vector<WINRECT>& screens, size_t primary)
{
    if (screens.empty())
        return rect;
    const long long width = static_cast<long long>(rect.right) - rect.left;
    const long long height = static_cast<long long>(rect.bottom) - rect.top;

    // The desktop: the box around every screen.
    WINRECT desktop = screens.front();
    for (const WINRECT& s : screens) {
        desktop.left = std::min(desktop.left, s.left);
        desktop.top = std::min(desktop.top, s.top);
        desktop.right = std::max(desktop.right, s.right);
        desktop.bottom = std::max(desktop.bottom, s.bottom);
    }
    // Size is judged against the whole desktop, not one screen, so a window stretched over two
    // monitors still counts as sane.
    const bool sane = width > 0 && height > 0 && width <= desktop.Width() && height <= desktop.Height();
    if (sane) {
        const long long titleHeight = std::min<long long>(kTitleBarHeight, height);
        // The strip is never taller than the window, so its bottom edge lies at or above
        // rect.bottom and the cast back to int loses nothing.
        const WINRECT title{rect.left, rect.top, rect.right, static_cast<int>(rect.top + titleHeight)};
        // A window narrower than kMinTitleBarVisible must show its full width: 40 wide needs 40
        // pixels, 800 wide needs 64.
        const long long needed = std::min<long long>(kMinTitleBarVisible, width);
        // One screen alone must hold the strip's full height and the needed width. With a screen
        // top of 0, a window at top -10 shows only 14 of its 24 title rows and is centred anew.
        for (const WINRECT& s : screens)
            if (OverlapHeight(title, s) == titleHeight && OverlapWidth(title, s) >= needed)
                return rect; // the title bar can be reached: the user's place stays
    }

    // An index past the end falls back to the first screen, which exists because the empty list
    // returned earlier.
    const WINRECT& target = screens[primary < screens.size() ? primary : 0];
    // Each dimension is decided on its own. On a 1920 by 1040 screen at 0,0 a lost 800 by 600
    // window comes back as 560,220,1360,820; one 3000 wide gets the full 1920 and keeps its height
    // if that fits.
    const int cx = width > 0 && width <= target.Width() ? static_cast<int>(width) : target.Width();
    const int cy = height > 0 && height <= target.Height() ? static_cast<int>(height) : target.Height();
    const int x = target.left + (target.Width() - cx) / 2;
    const int y = target.top + (target.Height() - cy) / 2;
    return {x, y, x + cx, y + cy};
}

// On failure the vector keeps the fields read so far, so callers must look at the result before
// using it. The number of fields is left for them to check.
bool ParseIntList(std::string_view text, std::vector<int>& values)
{
    values.clear();
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        const std::string_view field = platform::Trim(
            text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos), " ");
        long long value = 0;
        // The range test comes before the cast to int, which would otherwise turn an oversized
        // number into a different one without notice.
        if (!platform::ParseLong(field, value) || value < INT32_MIN || value > INT32_MAX)
            return false;
        values.push_back(static_cast<int>(value));
        if (comma == std::string_view::npos)
            return true;
        pos = comma + 1;
    }
}

// The field order must match the indexes in ParsePlacement. The length member is not written; a
// default record gives "0,1,-1,-1,-1,-1,0,0,0,0", which ParsePlacement refuses because its
// rectangle has no size.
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
    // Flags and show command are unsigned in the record, so a negative number is refused before
    // the casts below.
    if (!ParseIntList(text, v) || v.size() != 10 || v[0] < 0 || v[1] < 0)
        return false;
    // Filled as a local copy first, so that a refused text leaves the caller's record untouched.
    WINDOWPLACEMENT out;
    out.flags = static_cast<unsigned>(v[0]);
    out.showCmd = static_cast<unsigned>(v[1]);
    out.ptMinPosition = {v[2], v[3]};
    out.ptMaxPosition = {v[4], v[5]};
    out.rcNormalPosition = {v[6], v[7], v[8], v[9]};
    // In 64 bits: the fields are any 32-bit numbers, their differences may not fit (a
    // size that does not fit an int is refused as well).
    const long long width = static_cast<long long>(v[8]) - v[6];
    const long long height = static_cast<long long>(v[9]) - v[7];
    if (width < 100 || height < 50 || width > INT32_MAX || height > INT32_MAX)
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

// Shares the "WindowPos." key prefix with the frames, but needs exactly four fields where a frame
// placement needs ten, so neither form is read as the other. The outputs are set only on success,
// and the size is not range-checked here.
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
