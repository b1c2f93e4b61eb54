// The faceplate layouts by device type number.
#include "devmodel/faceplatelayout.h"

#include "devmodel/devicetypes.h"

#include <algorithm>
#include <cstring>

namespace {

SPanelRect R(int l, int t, int r, int b)
{
    return SPanelRect{l, t, r, b};
}

// Ties a key id to its up and down pictures and its default text. An id without a case of its own
// comes back as IDK_FK, so a new key needs a case here.
SKeyPlace Key(int id, int l, int t, int r, int b)
{
    switch (id) {
    case IDK_BK:
        return {id, "KEY_BK_U", "KEY_BK_D", "BK", R(l, t, r, b)};
    case IDK_DOWN:
        return {id, "KEY_DN_U", "KEY_DN_D", "Down", R(l, t, r, b)};
    case IDK_UP:
        return {id, "KEY_UP_U", "KEY_UP_D", "Up", R(l, t, r, b)};
    case IDK_OK:
        return {id, "KEY_OK_U", "KEY_OK_D", "P", R(l, t, r, b)};
    case IDK_AH:
        return {id, "KEY_AH_U", "KEY_AH_D", "A/H", R(l, t, r, b)};
    default:
        return {IDK_FK, "KEY_FK_U", "KEY_FK_D", "F", R(l, t, r, b)};
    }
}

// Without picture names the lamp adds nothing to the list of FaceplatePictures.
SLedPlace Led(SPanelRect r, int word, const char* off = nullptr, const char* on = nullptr)
{
    SLedPlace p;
    p.rect = r;
    p.nWord = word;
    p.pszOff = off;
    p.pszOn = on;
    return p;
}

// Takes the rectangle as given and leaves aGeometry at its defaults; Geometry() builds on this and
// works out the right edge itself.
SDisplayPlace Segments(EDisplayKind kind, SPanelRect r, int digits, int mask, int field)
{
    SDisplayPlace d;
    d.kind = kind;
    d.rect = r;
    d.nDigits = digits;
    d.nPointMask = mask;
    d.nField = field;
    return d;
}

// A segment display whose geometry is given in pixels: left, top and bottom fixed, the
// width from the geometry.
SDisplayPlace Geometry(EDisplayKind kind, int left, int top, int bottom, int digits, int mask, int field,
                       std::initializer_list<int> geometry)
{
    SDisplayPlace d = Segments(kind, R(left, top, left, bottom), digits, mask, field);
    std::copy(geometry.begin(), geometry.end(), d.aGeometry);
    // Entries 0, 2, 3 and 5 are digit width, pitch, point width and point gap. For {14, 2, 4, 2,
    // 2, 1} with 4 digits and mask 14 the width is (14 + 4) * 4 - 4 = 68, so a left edge of 8
    // gives a right edge of 76.
    d.rect.right =
        left + SegmentDisplayWidth(digits, mask, d.aGeometry[0], d.aGeometry[2], d.aGeometry[3], d.aGeometry[5]);
    return d;
}

SDisplayPlace Lcd(SPanelRect r, int cells, int field)
{
    SDisplayPlace d;
    d.kind = EDisplayKind::Lcd;
    d.rect = r;
    d.nCells = cells;
    d.nField = field;
    return d;
}

SDisplayPlace Dots(SPanelRect r, int columns, int rows, int margin, int field)
{
    SDisplayPlace d;
    d.kind = EDisplayKind::Dots;
    d.rect = r;
    d.nColumns = columns;
    d.nRows = rows;
    d.nMargin = margin;
    d.nField = field;
    return d;
}

bool In(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The order of the displays matters here: the marks further down are placed from the rectangle of
// displays[1], so the 14-segment display must stay second.
void SintaLayout(SFaceplateLayout& l)
{
    l.displays.push_back(Geometry(EDisplayKind::Seg7, 8, 85, 105, 4, 14, 512, {14, 2, 4, 2, 2, 1}));
    l.displays.push_back(Geometry(EDisplayKind::Seg14, 9, 106, 121, 5, 30, 544, {11, 1, 3, 1, 2, 1}));
    // The P key starts at y 174, above the bottom of the Up key at 176. KeyLabelRect therefore
    // cannot place a label above it and has to try the space below.
    l.keys = {Key(IDK_DOWN, 9, 143, 40, 176), Key(IDK_UP, 41, 143, 72, 176), Key(IDK_OK, 45, 174, 69, 204)};
    for (int k = 0; k < 4; ++k)
        l.leds.push_back(Led(R(12 + 17 * k, 122, 22 + 17 * k, 125), 384 + 2 * k));
    // The marks inside the 14-segment display (its left edge is x 9, its top y 106).
    const SPanelRect& seg14 = l.displays[1].rect;
    // The step of 14 is the digit width 11 plus the pitch 3, so x becomes 21, 35, 49 and 63, each
    // in the gap after one of the first four digits. The words go on from the lamps above, 392 to
    // 398.
    for (int k = 4; k < 8; ++k) {
        const int x = seg14.left + 12 + 14 * (k - 4);
        l.leds.push_back(Led(R(x, seg14.top, x + 1, seg14.top + 2), 384 + 2 * k));
    }
    l.leds.push_back(Led(R(17, 60, 27, 70), 400));
}

// Displays, keys and lamps are chosen by three separate chains of type tests, each with its own
// fallback. A new type that matches none of them gets the fallback front, so all three have to be
// checked when one is added.
void Qvx1Layout(SFaceplateLayout& l, int type)
{
    using K = EDisplayKind;
    // QV92, QV92P, QV97 and QV99. They belong to the QV90 family but have their own displays and
    // keys, and the flag also keeps them out of that family's lamp arrangement below.
    const bool b92 = In(type, {28, 29, 47, 52});
    if (In(type, {2, 3, 10, 18, 25, 26})) {
        // Mask -2 has all bits set except bit 0, the one for the point after the last digit.
        l.displays = {Segments(K::Seg7, R(28, 67, 130, 99), 4, -2, 512),
                      Segments(K::Seg7, R(48, 102, 130, 128), 4, -2, 544), Lcd(R(43, 132, 130, 146), 8, 576)};
    } else if (type == 6) {
        // Mask 15 includes bit 0, so the widths contain the last point: (20 + 7) * 4 - 7 + 4 + 1 =
        // 106 puts the upper right edge at 160, and the lower display ends at 150 in the same way.
        l.displays = {Geometry(K::Seg7, 54, 25, 58, 4, 15, 512, {20, 5, 7, 4, 4, 1}),
                      Geometry(K::Seg7, 67, 68, 96, 4, 15, 544, {16, 4, 5, 3, 3, 1})};
    } else if (In(type, {7, 35, 39})) {
        // Only the upper display overrides the default proportions; the lower one keeps those of
        // SDisplayPlace.
        SDisplayPlace a = Segments(K::Seg7, R(96, 71, 287, 132), 4, 15, 512);
        a.nThickness = 190;
        a.nPitch = 500;
        a.nPointGap = 150;
        l.displays = {a, Segments(K::Seg7, R(182, 151, 288, 187), 4, 15, 544)};
    } else if (type == 20) {
        SDisplayPlace a = Segments(K::Seg7, R(51, 21, 287, 82), 5, 31, 512);
        a.nThickness = 190;
        a.nPitch = 500;
        a.nPointGap = 150;
        l.displays = {a};
    } else if (b92) {
        // The computed widths 156 and 113 end both segment displays at x 251, flush with the wide
        // text line below. Changing a geometry value breaks that alignment.
        l.displays = {Geometry(K::Seg7, 95, 77, 127, 4, 14, 512, {30, 6, 12, 6, 6, 3}),
                      Geometry(K::Seg7, 138, 137, 170, 4, 14, 544, {20, 4, 11, 4, 4, 3}),
                      Lcd(R(76, 184, 251, 198), 16, 576), Lcd(R(76, 156, 130, 170), 5, 608)};
    } else {
        l.displays = {Segments(K::Seg7, R(25, 68, 132, 101), 4, 15, 512),
                      Segments(K::Seg7, R(38, 110, 122, 138), 4, 15, 544)};
    }

    // Keys: Down, Up, P, A/H, F (a right edge of 0: the layout has no such key).
    struct SRow
    {
        int r[5][4];
    };
    // An empty {} entry is filled with zeros, and its right edge of 0 makes the loop below skip
    // that key.
    SRow row;
    if (type == 6)
        row = {{{199, 61, 238, 100}, {245, 61, 284, 100}, {245, 12, 284, 51}, {199, 12, 238, 51}, {}}};
    else if (type == 7)
        row = {{{167, 246, 206, 285}, {214, 246, 253, 285}, {261, 246, 300, 285}, {120, 246, 159, 285}, {}}};
    else if (type == 20)
        row = {{{72, 107, 111, 146}, {119, 107, 158, 146}, {166, 107, 205, 146}, {}, {25, 107, 64, 146}}};
    else if (In(type, {25, 26}))
        row = {
            {{61, 247, 96, 282}, {109, 247, 144, 282}, {109, 203, 144, 238}, {61, 203, 96, 238}, {13, 203, 48, 238}}};
    else if (b92)
        row = {{{163, 250, 202, 289},
                {213, 250, 252, 289},
                {263, 250, 302, 289},
                {113, 250, 152, 289},
                {63, 250, 102, 289}}};
    else if (In(type, {35, 39}))
        row = {{{167, 246, 206, 285},
                {214, 246, 253, 285},
                {261, 246, 300, 285},
                {120, 246, 159, 285},
                {73, 246, 112, 285}}};
    else {
        row = {{{59, 245, 98, 284}, {107, 245, 146, 284}, {107, 201, 146, 240}, {59, 201, 98, 240}, {}}};
        // These types have the F key to the left of A/H; the others that reach this branch, such
        // as QV40 and WD40, have four keys.
        if (In(type, {1, 2, 3, 8, 10, 11, 12, 18, 38, 53}))
            row.r[4][0] = 11, row.r[4][1] = 201, row.r[4][2] = 50, row.r[4][3] = 240;
    }
    // Must stay in the order of the rows above, since both are read with the same index.
    const int ids[5] = {IDK_DOWN, IDK_UP, IDK_OK, IDK_AH, IDK_FK};
    for (int i = 0; i < 5; ++i)
        if (row.r[i][2] > 0)
            l.keys.push_back(Key(ids[i], row.r[i][0], row.r[i][1], row.r[i][2], row.r[i][3]));

    // Type 20 has no such lamps. For the others the position varies but the words stay 384, 386,
    // 388 and 390.
    if (type != 20)
        for (int k = 0; k < 4; ++k) {
            SPanelRect r;
            if (type == 6)
                r = R(56 + 21 * k, 122, 64 + 21 * k, 130);
            else if (In(type, {7, 35, 39}))
                r = R(143 + 37 * k, 30, 151 + 37 * k, 38);
            else if (b92)
                r = R(145 + 37 * k, 27, 153 + 37 * k, 35);
            else
                r = R(65 + 20 * k, 33, 73 + 20 * k, 41);
            l.leds.push_back(Led(r, 384 + 2 * k));
        }
    // The words run on without overlap: 392 and 394 for the two picture lamps, 396 to 402 for the
    // column of four and 404 to 412 for the row of five.
    if (IsQv90FamilyType(type) && !b92) {
        l.leds.push_back(Led(R(28, 102, 39, 110), 392, "GRD_C_0", "GRD_C_1"));
        l.leds.push_back(Led(R(28, 118, 39, 126), 394, "GRD_F_0", "GRD_F_1"));
        for (int k = 0; k < 4; ++k)
            l.leds.push_back(Led(R(28, 132 + 8 * k, 33, 137 + 8 * k), 396 + 2 * k));
        for (int k = 0; k < 5; ++k)
            l.leds.push_back(Led(R(42 + 19 * k, 153, 54 + 19 * k, 161), 404 + 2 * k));
    } else {
        // Two groups of three lamps, also used by the four types of b92. Group 1, lamp 2 gets word
        // 392 + 2 * (3 + 2) = 402.
        for (int g = 0; g < 2; ++g)
            for (int k = 0; k < 3; ++k) {
                SPanelRect r;
                if (type == 6)
                    r = g == 0 ? R(54, 65 + 15 * k, 61, 72 + 15 * k) : R(154, 65 + 15 * k, 161, 72 + 15 * k);
                else if (In(type, {7, 35, 39}))
                    r = g == 0 ? R(33, 68 + 12 * k, 40, 75 + 12 * k) : R(33, 104 + 12 * k, 40, 111 + 12 * k);
                else if (type == 20)
                    r = g == 0 ? R(31, 20 + 11 * k, 39, 27 + 11 * k) : R(31, 53 + 11 * k, 39, 60 + 11 * k);
                else
                    r = g == 0 ? R(25, 106 + 15 * k, 32, 113 + 15 * k) : R(125, 106 + 15 * k, 132, 113 + 15 * k);
                l.leds.push_back(Led(r, 392 + 2 * (3 * g + k)));
            }
    }
}

// Each of the two shapes sets its own nBaseSize together with its coordinates, 158 for the KLD96
// and 316 for the rest, so rectangles should not be copied between them without it.
void HlmLayout(SFaceplateLayout& l, int type)
{
    l.nZoomPercent = 150;
    if (type == TYPE_KLD96) {
        l.nBaseSize = 158;
        l.displays = {Dots(R(188, 177, 188 + 710, 177 + 375), 80, 40, 0, 544)};
        const int w = 200, h = 120;
        l.keys = {Key(IDK_DOWN, 99, 812, 99 + w, 812 + h), Key(IDK_UP, 326, 812, 326 + w, 812 + h),
                  Key(IDK_OK, 552, 812, 552 + w, 812 + h)};
        // Key() labels IDK_OK with "P", which these devices show as "OK". The index relies on the
        // key being third in the list.
        l.keys[2].pszText = "OK";
        return;
    }
    l.nBaseSize = 316;
    l.displays = {Dots(R(287, 312, 287 + 1586, 312 + 891), 160, 80, 0, 544)};
    const int w = 340, h = 220;
    const int y = type == TYPE_HLMV ? 1694 : 1648;
    // The keys are 340 wide. The HLMV sets them 372 apart, leaving gaps of 32, and the other types
    // 380 apart, leaving gaps of 40.
    const int xs[4] = {type == TYPE_HLMV ? 105 : 118, type == TYPE_HLMV ? 477 : 498, type == TYPE_HLMV ? 849 : 878,
                       type == TYPE_HLMV ? 1221 : 1258};
    const int ids[4] = {IDK_BK, IDK_DOWN, IDK_UP, IDK_OK};
    for (int i = 0; i < 4; ++i)
        l.keys.push_back(Key(ids[i], xs[i], y, xs[i] + w, y + h));
    // Here the OK key is the fourth, after BK, Down and Up.
    l.keys[3].pszText = "OK";
    for (int i = 0; i < 4; ++i) {
        const int x = std::initializer_list<int>{628, 914, 1199, 1485}.begin()[i];
        // These lamps start at word 386 rather than 384 and end at 392. They share one pair of
        // pictures, which FaceplatePictures lists once.
        l.leds.push_back(Led(R(x, 154, x + 120, 214), 386 + 2 * i, "LED_OFF", "LED_ON"));
    }
}

// The first type has segment displays, a text line and lamps; the other two have a single dot
// display and no lamps. The four keys are common to all of them.
void IrvLayout(SFaceplateLayout& l, int type)
{
    using K = EDisplayKind;
    if (type == TYPE_IRV1) {
        // The widths 127 and 102 end both displays at x 284, level with the text line.
        l.displays = {Geometry(K::Seg7, 157, 161, 202, 4, 14, 512, {25, 6, 9, 5, 5, 2}),
                      Geometry(K::Seg7, 182, 206, 241, 4, 14, 544, {21, 5, 6, 4, 4, 1}),
                      Lcd(R(175, 246, 284, 263), 8, 576)};
    } else if (type == TYPE_IRV2) {
        // An area of 256 by 192 for 128 by 64 dots gives each dot 2 by 3 pixels.
        l.displays = {Dots(R(95, 95, 351, 287), 128, 64, 1, 512)};
    } else {
        l.displays = {Dots(R(89, 103, 370, 266), 160, 80, 1, 512)};
    }
    l.keys = {Key(IDK_DOWN, 65, 340, 124, 399), Key(IDK_UP, 158, 340, 217, 399), Key(IDK_OK, 251, 340, 310, 399),
              Key(IDK_FK, 344, 340, 403, 399)};
    // Uses the same words as the QV90 family lamps in Qvx1Layout, 392 to 412, at other positions.
    if (type == TYPE_IRV1) {
        l.leds.push_back(Led(R(157, 206, 171, 216), 392, "GRD_C_0", "GRD_C_1"));
        l.leds.push_back(Led(R(157, 225, 171, 235), 394, "GRD_F_0", "GRD_F_1"));
        for (int k = 0; k < 4; ++k)
            l.leds.push_back(Led(R(157, 246 + 9 * k, 163, 252 + 9 * k), 396 + 2 * k));
        for (int k = 0; k < 5; ++k)
            l.leds.push_back(Led(R(176 + 23 * k, 268, 192 + 23 * k, 278), 404 + 2 * k));
    }
}

// Four columns of five lamps, numbered down one column before the next. Column 1, lamp 2 lies at x
// 60, y 63 and has word 384 + 2 * 7 = 398; the last lamp has 422.
void MrxLayout(SFaceplateLayout& l)
{
    for (int c = 0; c < 4; ++c) {
        const int x0 = 9 + 37 * c;
        const int pos[5][2] = {{x0 + 7, 47}, {x0, 56}, {x0 + 14, 63}, {x0, 76}, {x0 + 14, 83}};
        for (int i = 0; i < 5; ++i)
            l.leds.push_back(Led(R(pos[i][0], pos[i][1], pos[i][0] + 6, pos[i][1] + 6), 384 + 2 * (5 * c + i)));
    }
}

// Two rows of 16 lamps with the numbering running on from the upper to the lower: lamp 17 is the
// second of the lower row, at x 42, y 182, with word 418.
void Qv800Layout(SFaceplateLayout& l)
{
    for (int k = 0; k < 32; ++k) {
        const int x = 32 + 10 * (k % 16), y = k < 16 ? 50 : 182;
        l.leds.push_back(Led(R(x, y, x + 7, y + 7), 384 + 2 * k));
    }
}

} // namespace

// The pitch counts only between digits, so one is taken off again. Bit 0 of the mask adds room for
// a point after the last digit; the other points fit between the digits and add nothing. At least
// one digit is required, since 0 would give a negative width.
int SegmentDisplayWidth(int nDigits, int nPointMask, int nDigitWidth, int nPitch, int nPointWidth, int nPointGap)
{
    int w = (nDigitWidth + nPitch) * nDigits - nPitch;
    if (nPointMask & 1)
        w += nPointWidth + nPointGap;
    return w;
}

// The family tests must come before the number range at the end. Sinta line, Hlm, Irv, QV108 and
// QV800 types also have numbers from 0 to 53 and would otherwise be taken for Qvx1.
EFaceplateKind FaceplateKindOf(int type)
{
    if (IsSintaModuleType(type))
        return EFaceplateKind::SintaSystem;
    if (IsSintaLineType(type))
        return EFaceplateKind::Sinta;
    if (IsHlmType(type))
        return EFaceplateKind::Hlm;
    if (IsIrvType(type))
        return EFaceplateKind::Irv;
    if (IsQv108Type(type))
        return EFaceplateKind::Qv108;
    if (IsQv800Type(type) || type == TYPE_QV98)
        return EFaceplateKind::Qv800;
    if (IsOrsolanModularType(type) || type == TYPE_NPX || type == TYPE_MRX_SPS)
        return EFaceplateKind::Mrx;
    // Takes what is left of 0 to 53, without the three placeholder types. Negative numbers and 99,
    // the number for no type, fall through to None.
    if (type >= 0 && type <= TYPE_QV20B && !In(type, {TYPE_QV75, TYPE_PLACEHOLDER33, TYPE_PLACEHOLDER34}))
        return EFaceplateKind::Qvx1;
    return EFaceplateKind::None;
}

SFaceplateLayout FaceplateLayout(int type)
{
    SFaceplateLayout l;
    l.kind = FaceplateKindOf(type);
    switch (l.kind) {
    case EFaceplateKind::Sinta:
        SintaLayout(l);
        break;
    case EFaceplateKind::Qvx1:
        Qvx1Layout(l, type);
        break;
    case EFaceplateKind::Hlm:
        HlmLayout(l, type);
        break;
    case EFaceplateKind::Irv:
        IrvLayout(l, type);
        break;
    case EFaceplateKind::Mrx:
        MrxLayout(l);
        break;
    case EFaceplateKind::Qv800:
        Qv800Layout(l);
        break;
    // The remaining kinds have no element layout: the result carries the kind, but no displays,
    // keys or lamps are added.
    default:
        break;
    }
    return l;
}

// The first matching list decides both rectangles and the colour. A type in none of the lists gets
// a default SBrandMarks, even when it shares its keys with a listed one, as 39 does with 35.
SBrandMarks NeutralBrandMarks(int type)
{
    SBrandMarks m;
    auto set = [&m](SPanelRect a, SPanelRect b, uint32_t rgb) {
        m.rects = {a, b};
        m.rgb = rgb;
    };
    if (In(type, {0, 1, 2, 3, 4, 10, 18}))
        set(R(10, 15, 35, 44), R(10, 295, 150, 310), 0x222222);
    else if (type == 6)
        set(R(2, 10, 32, 42), R(7, 137, 120, 154), 0x222222);
    else if (In(type, {7, 28, 29, 47, 52}))
        set(R(10, 10, 43, 39), R(10, 292, 110, 310), 0x222222);
    else if (In(type, {11, 12, 53}))
        set(R(10, 15, 35, 44), R(10, 295, 150, 310), 0x005CA2);
    else if (In(type, {13, 14, 19}))
        set(R(57, 53, 80, 76), R(162, 124, 200, 144), 0xFFFFFF);
    else if (In(type, {22, 23, 24, 42, 48, 50}))
        set(R(57, 53, 80, 76), R(12, 276, 73, 294), 0x007CC3);
    else if (type == 35)
        set(R(12, 6, 42, 40), R(6, 290, 114, 311), 0x222222);
    return m;
}

// Builds the type's layout and collects each picture name once, the front first. The HLM4, for
// example, gives 11 names: the front, two for each of four keys and one lamp pair. The pointers
// outlive the local layout because they refer to string literals.
std::vector<const char*> FaceplatePictures(int type, bool bNeutralBranding)
{
    std::vector<const char*> names{bNeutralBranding && type == TYPE_N280 ? "FRONT_N" : "FRONT"};
    const SFaceplateLayout l = FaceplateLayout(type);
    // Skips the null names of lamps without pictures. Names are compared by content, since equal
    // literals need not share an address.
    auto add = [&names](const char* name) {
        if (name &&
            std::none_of(names.begin(), names.end(), [name](const char* n) { return std::strcmp(n, name) == 0; }))
            names.push_back(name);
    };
    for (const SKeyPlace& k : l.keys) {
        add(k.pszUp);
        add(k.pszDown);
    }
    for (const SLedPlace& led : l.leds) {
        add(led.pszOff);
        add(led.pszOn);
    }
    return names;
}

// Tries a strip a third of the key's height above the key, then one below, and returns an empty
// rectangle when neither is free. For the QV40's Down key, 39 high, the strip above would cover y
// 231 to 244 and meet the A/H key ending at 240, so the one below, 285 to 298, is tried.
SPanelRect KeyLabelRect(const SFaceplateLayout& layout, size_t key, int w, int h, int margin)
{
    if (key >= layout.keys.size())
        return {};
    const SPanelRect& k = layout.keys[key].rect;
    const int height = k.Height() / 3;
    // Clear of the other elements by the width of a key's recess.
    constexpr int kClear = 2;
    // Rectangles closer than kClear count as overlapping, even when they do not touch.
    const auto overlaps = [kClear](const SPanelRect& a, const SPanelRect& b) {
        return a.left < b.right + kClear && b.left < a.right + kClear && a.top < b.bottom + kClear &&
               b.top < a.bottom + kClear;
    };
    const auto free = [&](const SPanelRect& r) {
        if (r.left < margin || r.top < margin || r.right > w - margin || r.bottom > h - margin || !r.Inside(w, h))
            return false;
        // The key itself has to be left out: its label lies only 1 pixel away, less than kClear,
        // and would be refused every time.
        for (size_t i = 0; i < layout.keys.size(); ++i)
            if (i != key && overlaps(r, layout.keys[i].rect))
                return false;
        for (const SLedPlace& led : layout.leds)
            if (overlaps(r, led.rect))
                return false;
        for (const SDisplayPlace& d : layout.displays)
            if (overlaps(r, d.rect))
                return false;
        return true;
    };
    // Integer division gives 0 for a key less than 3 pixels high, which leaves no room for text.
    if (height <= 0)
        return {};
    const SPanelRect above = R(k.left, k.top - height - 1, k.right, k.top - 1);
    if (free(above))
        return above;
    const SPanelRect below = R(k.left, k.bottom + 1, k.right, k.bottom + 1 + height);
    if (free(below))
        return below;
    return {};
}
