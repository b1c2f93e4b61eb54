// Where a stored window place lands on the screens there are now.
#include "ui/windowplacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

// Runs stored rectangles through FitRectToScreens against different sets of screens and compares
// each result with the expected one. Every table row is one case. Same decides whether it passes,
// while this operator only makes the rectangles readable in a failure message.
static std::ostream& operator<<(std::ostream& os, const WINRECT& r)
{
    return os << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

namespace {

bool Same(const WINRECT& a, const WINRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(WindowPlacement, StoredPlaceIsBroughtOntoTheScreens)
{
    // Right and bottom are exclusive: the second screen starts at 1280, where the first one ends.
    const WINRECT left{0, 0, 1280, 1024};
    const WINRECT right{1280, 0, 2560, 1024};
    const WINRECT withTaskbar{0, 30, 1280, 1024};
    const std::vector<WINRECT> one{left};
    const std::vector<WINRECT> two{left, right};
    struct Case
    {
        const char* pszName;
        std::vector<WINRECT> screens;
        // Index into screens of the one on which a place out of reach is centred. With an empty
        // list it is not a valid index, and the stored place must come back unchanged.
        size_t primary;
        WINRECT stored;
        WINRECT expected;
    };
    // The limit is 64 px of title bar on a screen: from 1216 to 1280 is enough, from 1217 it is
    // not. Centring 800 by 600 on 1280 by 1024 gives left (1280 - 800) / 2 = 240 and top (1024 -
    // 600) / 2 = 212. With the top at 30 only 994 px of height are left, so the top becomes 30 +
    // 197 = 227. INT_MAX - INT_MIN does not fit an int, so that row needs sizes computed in a
    // wider type.
    const Case cases[] = {
        {"on the screen", one, 0, {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"far out of sight keeps its size, centred", one, 0, {5000, 4000, 5800, 4600}, {240, 212, 1040, 812}},
        {"left of and above the screen", one, 0, {-3000, -2000, -2200, -1400}, {240, 212, 1040, 812}},
        {"garbage size shrinks to the screen", one, 0, {0, 0, 32767, 32767}, {0, 0, 1280, 1024}},
        {"negative size", one, 0, {500, 500, 400, 400}, {0, 0, 1280, 1024}},
        {"extreme numbers", one, 0, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1280, 1024}},
        {"partly off, 64 px of title bar on", one, 0, {1216, 100, 2016, 700}, {1216, 100, 2016, 700}},
        {"partly off, 63 px of title bar on", one, 0, {1217, 100, 2017, 700}, {240, 212, 1040, 812}},
        {"title bar above the top edge", one, 0, {100, -10, 900, 590}, {240, 212, 1040, 812}},
        {"lower part below the screen", one, 0, {100, 900, 900, 1500}, {100, 900, 900, 1500}},
        {"narrow window, all of its title on", one, 0, {10, 10, 50, 50}, {10, 10, 50, 50}},
        {"on the second screen", two, 0, {1500, 100, 2300, 700}, {1500, 100, 2300, 700}},
        {"second screen gone", one, 0, {1500, 100, 2300, 700}, {240, 212, 1040, 812}},
        {"spanning both screens", two, 0, {50, 50, 2450, 850}, {50, 50, 2450, 850}},
        {"too wide for the primary screen, out of sight", two, 0, {5000, 5000, 7400, 5800}, {0, 112, 1280, 912}},
        {"the primary screen is the second one", two, 1, {5000, 4000, 5800, 4600}, {1520, 212, 2320, 812}},
        {"centred in the available part", {withTaskbar}, 0, {5000, 4000, 5800, 4600}, {240, 227, 1040, 827}},
        {"taller than the available part", {withTaskbar}, 0, {5000, 4000, 5800, 5020}, {240, 30, 1040, 1024}},
        {"no screens: left alone", {}, 0, {5000, 4000, 5800, 4600}, {5000, 4000, 5800, 4600}},
    };
    for (const Case& c : cases) {
        const WINRECT got = FitRectToScreens(c.stored, c.screens, c.primary);
        EXPECT_TRUE(Same(got, c.expected)) << c.pszName << ": got " << got << ", expected " << c.expected;
    }
}

} // namespace
