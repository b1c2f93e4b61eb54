// Window placement as the settings keep it: the placement record of a frame (flags,
// show command, minimised and maximised positions, normal rectangle) and its text
// form in section "WindowSettings", and the plain "left,top,width,height" form of
// dialogs and other plain windows.
//
// Plain values and functions of the GUI thread (they read and move windows).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Show commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

struct WINPOINT
{
    int x = 0, y = 0;
};

struct WINRECT
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct WINDOWPLACEMENT
{
    unsigned length = sizeof(WINDOWPLACEMENT);
    unsigned flags = 0;
    unsigned showCmd = SW_SHOWNORMAL;
    WINPOINT ptMinPosition{-1, -1};
    WINPOINT ptMaxPosition{-1, -1};
    WINRECT rcNormalPosition;
};

// The settings section of every window position.
inline constexpr const char* kWindowSettingsSection = "WindowSettings";

// "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d".
std::string FormatPlacement(const WINDOWPLACEMENT& wp);
// True only with all ten fields and a normal rectangle at least 100 wide and 50 high
// (and no wider or higher than an int holds).
bool ParsePlacement(std::string_view text, WINDOWPLACEMENT& wp);

// Profile access (the application profile of CRegistry).
bool ReadPlacementProfile(const char* section, const char* key, WINDOWPLACEMENT* pwp);
bool WritePlacementProfile(const char* section, const char* key, const WINDOWPLACEMENT* pwp);

// The four numbers of a plain window's "WindowPos.<name>": left, top, width, height.
bool ReadWindowPosProfile(std::string_view name, int& x, int& y, int& cx, int& cy);
bool WriteWindowPosProfile(std::string_view name, int x, int y, int cx, int cy);

// The rectangle a top-level window restores to, given the available geometry (work
// area) of every screen and the index of the primary one. A rectangle whose title
// bar (its top kTitleBarHeight rows, at least kMinTitleBarVisible pixels of them
// wide) lies on a screen and whose size fits the desktop stays as it is, even when
// the rest of it hangs off-screen. Any other rectangle (out of sight, larger than
// the desktop, of no or negative size) is brought onto the primary screen, centred:
// it keeps its size where that fits and is shrunk to the screen's available size
// where not. Without screens the rectangle is returned unchanged.
inline constexpr int kTitleBarHeight = 24;
inline constexpr int kMinTitleBarVisible = 64;
WINRECT FitRectToScreens(const WINRECT& rect, const std::vector<WINRECT>& screens, size_t primary = 0);

// Splits "a,b,c" into integers; false when a field is not a whole number.
bool ParseIntList(std::string_view text, std::vector<int>& values);
