// Grid cell records without widgets: list, bar and lamp texts, record reuse, the
// picture layouts and the profile keys and width lists.
#include "ui/gridcellinfo.h"
#include "ui/gridprofile.h"
#include "ui/gridrecords.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The list text starts with the selected id as eight uppercase hex digits, followed by items
// written as "#id;text" and joined by "|". Selection and items share the one string m_strText, so
// selecting an entry has to rewrite the prefix without disturbing the items behind it.
TEST(GridCellInfo, ListTextHoldsSelectionAndItems)
{
    CGridCellInfo rec;
    EXPECT_FALSE(rec.AddListItem(1, "Off")) << "a record without list text is not a list";
    // The empty list text has to be in place before items are added. It already carries the
    // selection field, which reads as kNoSelection, and its combo list is a single space rather
    // than an empty string.
    rec.m_strText = CGridCellInfo::EmptyListText();
    EXPECT_EQ(rec.GetListSelection(), CGridCellInfo::kNoSelection);
    EXPECT_EQ(rec.GetComboList(), " ");
    ASSERT_TRUE(rec.AddListItem(1, "Off"));
    ASSERT_TRUE(rec.AddListItem(2, "On"));
    rec.SetListSelectionId(2);
    EXPECT_EQ(rec.m_strText, "00000002|#1;Off|#2;On");
    EXPECT_EQ(rec.GetListCount(), 2);
    EXPECT_EQ(rec.GetListSelection(), 2u);
    EXPECT_EQ(rec.GetComboList(), "#1;Off|#2;On");
    const auto items = rec.GetListItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].first, 2u);
    EXPECT_EQ(items[1].second, "On");
    // The new id matches neither item, yet it is stored and read back. With its top bit set it
    // also fills all eight digits, which a signed conversion would spoil.
    rec.SetListSelectionId(0xABCDEF01u);
    EXPECT_EQ(rec.m_strText.substr(0, 8), "ABCDEF01");
    EXPECT_EQ(rec.GetListSelection(), 0xABCDEF01u);
}

TEST(GridCellInfo, BarAndLampTexts)
{
    // The fields are value, minimum, maximum, reference, colour and spare. The colour is the
    // signed form of 0x80000008: -2147483648 + 8 = -2147483640. Bar and lamp start texts differ
    // only in the maximum, 100 against 0.
    EXPECT_EQ(CGridCellInfo::StartText(GCT_BAR), "0;0;100;0;-2147483640;0");
    EXPECT_EQ(CGridCellInfo::StartText(GCT_LAMP), "0;0;0;0;-2147483640;0");
    CGridCellInfo rec;
    rec.m_strText = CGridCellInfo::StartText(GCT_BAR);
    CGridBarValues v = rec.GetValues();
    EXPECT_EQ(v.m_dMax, 100.0);
    EXPECT_EQ(v.m_nColor, kSysColorWindowText) << "the negative start colour reads back as the system colour";
    v.m_dValue = 12.5;
    v.m_dMin = -3;
    // 0.1 has no exact binary form, so rounding to float gives a different double from the
    // literal. 12.5 is exact in both types and survives unchanged.
    v.m_dRef = 0.1;
    v.m_nColor = RGBColor(255, 0, 0);
    rec.SetValues(v);
    EXPECT_EQ(rec.m_strText, "12.5;-3;100;0.1;255;0");
    const CGridBarValues back = rec.GetValues();
    EXPECT_EQ(back.m_dValue, 12.5);
    EXPECT_EQ(back.m_dRef, static_cast<double>(0.1f)) << "values are held at single precision";
    EXPECT_EQ(back.m_nColor, 255u);
}

// Bar texts are "%g;%g;%g;%g;%u;%u"; whole numbers take a shorter way than the others,
// and what SetValues returns must be what GetValues reads from the text.
TEST(GridCellInfo, BarTextsWriteAndReadBackLikePrintf)
{
    // "%g" keeps six significant digits, so the values sit around that limit: 999999 is written in
    // full, 1000000 becomes 1e+06, 1234567 becomes 1.23457e+06 and 99.99999 becomes 100. -0.0 must
    // keep its sign, and 1.5e300 is beyond the range of a float.
    const double numbers[] = {0,
                              -0.0,
                              1,
                              -7,
                              50,
                              100,
                              999999,
                              1000000,
                              -999999,
                              123456,
                              1234567,
                              0.1,
                              12.5,
                              -3.25,
                              1e-5,
                              2.5e10,
                              1e15,
                              1e16,
                              1.5e300,
                              0.30000000000000004,
                              99.99999,
                              4294967296.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double d : numbers) {
        CGridCellInfo rec;
        CGridBarValues v;
        v.m_dValue = d;
        v.m_dMin = -d;
        v.m_dMax = d * 3;
        v.m_dRef = 7;
        v.m_nColor = 0x80000008u;
        v.m_nSpare = 42;
        // Writing can lose digits, so the returned values have to be those of the text and not
        // those passed in: for 1234567 the text holds 1.23457e+06, which is 1234570. A caller can
        // then use the result without parsing the text again.
        const CGridBarValues back = rec.SetValues(v);
        // For infinities and NaN only the agreement between SetValues and GetValues is checked,
        // not the spelling of the text.
        if (std::isfinite(d)) {
            char expected[200];
            std::snprintf(expected, sizeof expected, "%g;%g;%g;%g;%u;%u", v.m_dValue, v.m_dMin, v.m_dMax, v.m_dRef,
                          v.m_nColor, v.m_nSpare);
            EXPECT_EQ(rec.m_strText, expected) << d;
        }
        const CGridBarValues read = rec.GetValues();
        EXPECT_EQ(back, read) << d << " as " << rec.m_strText;
        EXPECT_EQ(read.m_nColor, 0x80000008u);
        EXPECT_EQ(read.m_nSpare, 42u);
    }
    CGridCellInfo rec;
    // Each field is parsed on its own: a field that is no number, such as "x", gives 0, and
    // reading goes on after the next semicolon, so the last field still yields 12.
    rec.m_strText = "+5;-0;1e3;7e;x;12";
    const CGridBarValues read = rec.GetValues();
    EXPECT_EQ(read.m_dValue, 5.0);
    // -0.0 compares equal to 0, so only signbit shows that the minus sign was kept.
    EXPECT_TRUE(read.m_dMin == 0 && std::signbit(read.m_dMin));
    EXPECT_EQ(read.m_dMax, 1000.0);
    EXPECT_EQ(read.m_dRef, 7.0) << "an exponent without digits is not part of the number";
    EXPECT_EQ(read.m_nColor, 0u);
    EXPECT_EQ(read.m_nSpare, 12u);

    // Fields missing, fields beyond the sixth, colours out of range or signed.
    struct SCase
    {
        const char* text;
        double value, max;
        uint32_t color, spare;
    };
    // A missing field reads as 0, even the maximum, which starts at 100 in a new bar text. Colours
    // wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1. The twenty-digit number exceeds a
    // signed 64-bit integer and gives 0 instead of its low 32 bits. Blanks around a number and
    // letters after it are ignored.
    const SCase cases[] = {
        {"", 0, 0, 0, 0},
        {"3;1", 3, 0, 0, 0},
        {"1;2;3;4;5;6;7", 1, 3, 5, 6},
        {"1;2;3;4;;", 1, 3, 0, 0},
        {"1;2;3;4;4294967297;+8", 1, 3, 1, 8},
        {"1;2;3;4;-2147483640; 9 ", 1, 3, 0x80000008u, 9},
        {"1;2;3;4;12345678901234567890;0", 1, 3, 0, 0},
        {" 2.5x;2;1e-2;4;7;0", 2.5, static_cast<float>(0.01), 7, 0},
    };
    for (const SCase& tc : cases) {
        rec.m_strText = tc.text;
        const CGridBarValues v = rec.GetValues();
        EXPECT_EQ(v.m_dValue, tc.value) << tc.text;
        EXPECT_EQ(v.m_dMax, tc.max) << tc.text;
        EXPECT_EQ(v.m_nColor, tc.color) << tc.text;
        EXPECT_EQ(v.m_nSpare, tc.spare) << tc.text;
    }
}

TEST(GridPictureLayout, TwipsRoundToTheNearestPixelHalvesAwayFromZero)
{
    // lround also rounds halves away from zero, so it serves as the reference. The range does
    // reach exact halves: 30 twips at 120 dpi are 2.5 pixels and must give 3, and -30 must give
    // -3.
    for (int dpi : {72, 96, 120, 144, 192})
        for (int twips = -3000; twips <= 3000; twips += 5)
            EXPECT_EQ(TwipsToPixels(twips, dpi), std::lround(twips * dpi / 1440.0)) << twips << " at " << dpi;
    EXPECT_EQ(TwipsToPixels(15, 48), 1) << "half a pixel";
    EXPECT_EQ(TwipsToPixels(-15, 48), -1);
}

TEST(GridRecords, FreedNumbersAreReusedLastInFirstOut)
{
    CGridRecords records;
    const uint32_t a = records.Acquire();
    const uint32_t b = records.Acquire();
    const uint32_t c = records.Acquire();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(c, 3u);
    // Every field is moved off its default so that the checks after reuse can tell a reset record
    // from one that kept its old contents.
    records.Get(b)->m_nType = GCT_LIST;
    records.Get(b)->m_bEditable = 1;
    records.Get(b)->m_nData = 77;
    records.Get(b)->m_strText = "x";
    records.Release(b);
    records.Release(c);
    records.Release(99); // unknown: ignored
    // Had the unknown number been put on the free list, it would come out here, ahead of c.
    EXPECT_EQ(records.Acquire(), c);
    const uint32_t again = records.Acquire();
    EXPECT_EQ(again, b);
    const CGridCellInfo* rec = records.Get(again);
    EXPECT_EQ(rec->m_nType, GCT_TEXT);
    EXPECT_EQ(rec->m_bEditable, 0);
    EXPECT_EQ(rec->m_nData, 0u);
    EXPECT_TRUE(rec->m_strText.empty());
    // Both freed numbers are in use again, so the next one extends the table. The count of 4
    // confirms that reuse added no records and that releasing 99 did not grow it.
    EXPECT_EQ(records.Acquire(), 4u);
    EXPECT_EQ(records.GetRecordCount(), 4u);
}

struct SBarCase
{
    double ref, value;
    std::vector<CGridRect> marks, bars;
};

TEST(GridPictureLayout, BarInA1500By300TwipCellAt96Dpi)
{
    const int pw = TwipsToPixels(1500, 96);
    const int ph = TwipsToPixels(300, 96);
    ASSERT_EQ(pw, 100);
    ASSERT_EQ(ph, 20);
    // A reference at the minimum gives no marks, and the bar starts at the left edge. Otherwise
    // marks stand at 48 and 50, and the bar runs left from 49 or right from 50; a value equal to
    // the reference gives no bar. A value of 500 is held at the maximum of 100 and ends at 97.
    const SBarCase cases[] = {
        {0, 50, {}, {{3, 3, 48, 16}}},
        {50, 25, {{48, 3, 49, 16}, {50, 3, 51, 16}}, {{25, 3, 49, 16}}},
        {50, 75, {{48, 3, 49, 16}, {50, 3, 51, 16}}, {{50, 3, 73, 16}}},
        {50, 50, {{48, 3, 49, 16}, {50, 3, 51, 16}}, {}},
        {0, -20, {}, {{3, 3, 3, 16}}}, // below the minimum: drawn at the minimum, 3-pixel floor
        {50, 500, {{48, 3, 49, 16}, {50, 3, 51, 16}}, {{50, 3, 97, 16}}},
    };
    for (const SBarCase& tc : cases) {
        CGridBarValues v;
        v.m_dMin = 0;
        v.m_dMax = 100;
        v.m_dRef = tc.ref;
        v.m_dValue = tc.value;
        const CGridPictureLayout layout = LayoutBarPicture(v, pw, ph);
        EXPECT_EQ(layout.m_nWidth, 99);
        EXPECT_EQ(layout.m_nHeight, 19);
        EXPECT_EQ(layout.m_marks, tc.marks) << "ref " << tc.ref << " value " << tc.value;
        EXPECT_EQ(layout.m_bars, tc.bars) << "ref " << tc.ref << " value " << tc.value;
    }
}

TEST(GridPictureLayout, LampIsCentred)
{
    const CGridPictureLayout layout = LayoutLampPicture(100, 20);
    // d = round(19 * 1.5) = 29; centre 49; halves 14
    EXPECT_EQ(layout.m_rcFrame, (CGridRect{35, 2, 63, 17}));
    // The single filled rectangle is the frame drawn in by one pixel on each side. The size check
    // has to stop the test before the index is used.
    ASSERT_EQ(layout.m_bars.size(), 1u);
    EXPECT_EQ(layout.m_bars[0], (CGridRect{36, 3, 62, 16}));
}

TEST(GridProfile, ColumnWidthKeysAndLists)
{
    CGridProfile profile;
    profile.SetKey("WindowSettings", "Grid.Parameter");
    EXPECT_EQ(profile.GetColWidthKey(), "Grid.Parameter.ColWidth");
    // The suffix is added unless the key already ends with it; "ColWidth" at the start of a key
    // does not count.
    profile.SetKey("WindowSettings", "ColWidth.ProfileSegmGrid");
    EXPECT_EQ(profile.GetColWidthKey(), "ColWidth.ProfileSegmGrid.ColWidth");
    profile.SetKey("WindowSettings", "Grid.Diag.ColWidth");
    EXPECT_EQ(profile.GetColWidthKey(), "Grid.Diag.ColWidth");
    EXPECT_EQ(profile.GetCollapsedKey("Inputs"), "Grid.Diag.ColWidth.Collapsed.Inputs");

    struct SCase
    {
        const char* list;
        int cols;
        std::vector<int> widths;
    };
    // Parsing stops at the first entry that is empty, zero or not a number, so the result can be
    // shorter than the column count. "..." repeats the last width for the remaining columns:
    // "1500,800,..." with three columns gives 1500, 800, 800. With no width before it there is
    // nothing to repeat. Entries beyond the column count are dropped.
    const SCase cases[] = {
        {"1200,...", 4, {1200, 1200, 1200, 1200}},
        {"1200,0,900", 3, {1200}},
        {"1500,800,...", 3, {1500, 800, 800}},
        {"1500,3700,3700", 2, {1500, 3700}},
        {"1500,,900", 3, {1500}},
        {"", 3, {}},
        {"...", 3, {}},
        {"abc,900", 3, {}},
    };
    for (const SCase& tc : cases)
        EXPECT_EQ(CGridProfile::ParseColWidths(tc.list, tc.cols), tc.widths) << tc.list;
    EXPECT_EQ(CGridProfile::FormatColWidths({1500, 800, 15}), "1500,800,15");
}

TEST(GridProfile, WritesNothingWithoutSection)
{
    CGridProfile profile;
    profile.SetKey("", "Grid.X");
    EXPECT_FALSE(profile.SaveColWidths({100}));
    profile.SetKey("WindowSettings", "Grid.X");
    ASSERT_TRUE(profile.SaveColWidths({100, 200}));
    // Reading through CRegistry directly checks the section, key and text that were stored,
    // independently of the profile's own loading code.
    EXPECT_EQ(CRegistry::Instance().GetProfileString("WindowSettings", "Grid.X.ColWidth"), "100,200");
    EXPECT_FALSE(profile.SaveOutlineState("", 2)) << "a group without key is not kept";
    ASSERT_TRUE(profile.SaveOutlineState("G1", 2));
    // The fallback 0 differs from the saved 2, so this result can only come from the stored state.
    // G2 was not saved here and returns its fallback 7.
    EXPECT_EQ(profile.LoadOutlineState("G1", 0), 2);
    EXPECT_EQ(profile.LoadOutlineState("G2", 7), 7);
}

} // namespace
