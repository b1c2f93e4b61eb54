// The profile editor's rows without the grid: formats and entries by item kind, choice
// lists, the name and file-name rules, the enable rules, the segment checks and the
// printable lines.
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "program/profile.h"
#include "program/profileitems.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class ProfileItems : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so")); }
    static void TearDownTestSuite() { SetResourceModule(nullptr); }
};

// The segment grid's rows of a profile, as the grid builds them.
CProfileItemRows SegmentRows(CProfile& p)
{
    CProfileItemRows rows;
    for (int i = 0; i < p.GetSegmentCount(); ++i)
        for (const CProfileGridItem& item : MakeSegmentItems(*p.GetSegment(i)))
            rows.Insert(0, item);
    UpdateSegmStates(p, rows);
    return rows;
}

ERowState StateOf(const CProfileItemRows& rows, const void* pValue)
{
    for (int r = 1; r <= rows.GetCount(); ++r)
        if (rows.GetItem(r)->pValue == pValue)
            return rows.GetRowState(r);
    return ERowState::Hidden;
}

} // namespace

TEST_F(ProfileItems, TimesAreShownAndEnteredAsHoursMinutesSeconds)
{
    EXPECT_EQ(FormatTime(359999, false), "99:59:59");
    EXPECT_EQ(FormatTime(1, false), "00:00:01");
    EXPECT_EQ(FormatTime(5400, true), "01:30");
    EXPECT_EQ(FormatTime(86399, true), "23:59");
    struct SCase
    {
        const char* pszText;
        int nSeconds;
    };
    for (const SCase& c : {SCase{"500", 1800000}, SCase{"0:0:0", 0}, SCase{"1:30", 5400}, SCase{"1:2:3", 3723},
                           SCase{" 2 : 5", 7200}, SCase{"x", 0}, SCase{"1:x:5", 3600}, SCase{"-1:30", -1800},
                           // Hours that overflow 32 bits are limited, not wrapped.
                           SCase{"9999999999", INT_MAX}, SCase{"-9999999999:0:0", INT_MIN},
                           SCase{"99999999999999999999999:99", INT_MAX}})
        EXPECT_EQ(ParseTime(c.pszText), c.nSeconds) << c.pszText;
}

TEST_F(ProfileItems, EnteredValuesAreStoredAndClampedToTheirLimits)
{
    CProfileSegment s;
    CProfile p;
    auto segItems = MakeSegmentItems(s);
    auto paraItems = MakeParaItems(p);
    CProfileGridItem& duration = segItems[2];
    ASSERT_EQ(duration.pValue, &s.m_nDuration);
    // 500 read as hours: the maximum 359999 seconds, 99:59:59.
    StoreItemText(duration, "500");
    ClampItemValue(duration);
    EXPECT_EQ(s.m_nDuration, 359999);
    EXPECT_EQ(FormatItemValue(duration), "99:59:59");
    StoreItemText(duration, "0:0:0");
    ClampItemValue(duration);
    EXPECT_EQ(s.m_nDuration, 1);
    EXPECT_EQ(FormatItemValue(duration), "00:00:01");
    // Start time (hours and minutes).
    CProfileGridItem& start = paraItems[2];
    ASSERT_EQ(start.pValue, &p.m_nStartTime1);
    StoreItemText(start, "1:30");
    ClampItemValue(start);
    EXPECT_EQ(p.m_nStartTime1, 5400);
    EXPECT_EQ(FormatItemValue(start), "01:30");
    // Floats: "," as the decimal point, no number stores 0, limits.
    CProfileGridItem& rate = segItems[3];
    StoreItemText(rate, " 12,5 ");
    EXPECT_EQ(s.m_fRate, 12.5f);
    EXPECT_EQ(FormatItemValue(rate), "12.5");
    for (const char* text : {"abc", "inf", "nan", "0x10", ""}) {
        StoreItemText(rate, text);
        EXPECT_EQ(s.m_fRate, 0.0f) << text;
    }
    ClampItemValue(rate);
    EXPECT_EQ(s.m_fRate, 0.001f);
    StoreItemText(rate, "1e400");
    ClampItemValue(rate);
    EXPECT_EQ(s.m_fRate, 9999.0f);
    // Integers; 0 of an "off" item shows its text.
    CProfileGridItem& cycles = paraItems[9];
    StoreItemText(cycles, "0");
    ClampItemValue(cycles);
    EXPECT_EQ(FormatItemValue(cycles), LoadResString(IDS_PROFILE_OFF));
    StoreItemText(cycles, "123456789012");
    ClampItemValue(cycles);
    EXPECT_EQ(p.m_nCycles, 9999);
    // A choice shows its entry's text, the first entry when none has the value.
    CProfileGridItem& tracks = paraItems[10];
    EXPECT_EQ(FormatItemValue(tracks), LoadChoiceList(63214)[0].strText);
    StoreItemChoice(tracks, 3);
    EXPECT_EQ(FormatItemValue(tracks), LoadChoiceList(63214)[2].strText);
    StoreItemText(tracks, LoadChoiceList(63214)[1].strText);
    EXPECT_EQ(p.m_nTracks, 2);
    p.m_nTracks = 17;
    EXPECT_EQ(FormatItemValue(tracks), LoadChoiceList(63214)[0].strText);
}

TEST_F(ProfileItems, NamesAreCutAndCleaned)
{
    CProfile p;
    auto items = MakeParaItems(p);
    StoreItemText(items[0], "Kiln #4 (main) - slow cooling");
    EXPECT_STREQ(p.m_szName, "Kiln _4 (main) -");
    EXPECT_EQ(FormatItemValue(items[0]), "Kiln _4 (main) -");
    EXPECT_EQ(CleanProfileName("Ofen \xc3\x84/1"), "Ofen ___1"); // each byte of a non-ASCII letter
    EXPECT_EQ(CleanProfileName("a/b\tc"), "a_b_c");
}

TEST_F(ProfileItems, ShortFileNames)
{
    for (const char* ok : {"AB_(1)-2.pfl", "PROFILE1.pfl", "/any folder/with blanks/P.PFL", "NOEXT", "a.b"})
        EXPECT_TRUE(IsShortFileName(ok)) << ok;
    for (const char* bad : {"PROFILE12.pfl", "A.PFLX", "my prof.pfl", "a.b.c", "\xc3\xa4.pfl", "x+y.pfl"})
        EXPECT_FALSE(IsShortFileName(bad)) << bad;
}

TEST_F(ProfileItems, ChoiceListsReadNumberBlanksAndText)
{
    const auto list = ParseChoiceList("0 Off|1  Below| |x bad|-2 Minus two|7 End|");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].nValue, 0);
    EXPECT_EQ(list[1].strText, "Below");
    EXPECT_EQ(list[2].nValue, -2);
    EXPECT_EQ(list[3].strText, "End");
    // Every list the grids name exists and reads.
    for (unsigned id : {63062u, 63066u, 63069u, 63071u, 63073u, 63076u, 63081u, 63085u, 63091u, 63100u, 63101u, 63214u})
        EXPECT_FALSE(LoadChoiceList(id).empty()) << id;
}

TEST_F(ProfileItems, StartModeChoosesTheStartRows)
{
    CProfile p;
    CProfileItemRows rows;
    for (const auto& item : MakeParaItems(p))
        rows.Insert(0, item);
    ASSERT_EQ(rows.GetCount(), 11);
    for (int mode : {0, 1, 2}) {
        p.m_nStart = mode;
        UpdateParaStates(p, rows);
        EXPECT_EQ(StateOf(rows, &p.m_nStartTime1) != ERowState::Hidden, mode == 1);
        EXPECT_EQ(StateOf(rows, &p.m_nStartDay) != ERowState::Hidden, mode == 2);
        EXPECT_EQ(StateOf(rows, &p.m_nStartTime2) != ERowState::Hidden, mode == 2);
        EXPECT_EQ(StateOf(rows, &p.m_nCycles), ERowState::Editable);
    }
}

TEST_F(ProfileItems, SegmentRowsFollowTypeTracksAndAutoHold)
{
    CProfile p;
    p.InsertSegments(0, 4);
    p.GetSegment(0)->m_nSegmentType = 0;
    p.GetSegment(1)->m_nSegmentType = 3;
    p.GetSegment(2)->m_nSegmentType = 4;
    p.GetSegment(2)->m_nWaitMode = 1;
    p.GetSegment(3)->m_nSegmentType = 2;
    p.GetSegment(0)->m_nAutoHold = 1;
    CProfileItemRows rows = SegmentRows(p);
    ASSERT_EQ(rows.GetCount(), 5 * kRowsPerSegment);
    const CProfileSegment& ramp = *p.GetSegment(0);
    EXPECT_EQ(StateOf(rows, &ramp.m_nDuration), ERowState::Editable);
    EXPECT_EQ(StateOf(rows, &ramp.m_fRate), ERowState::Hidden);
    EXPECT_EQ(StateOf(rows, &ramp.m_fAutoHoldBand), ERowState::Editable);
    // One track: every track-2 row hidden.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(StateOf(rows, &p.GetSegment(i)->m_fInfoB2), ERowState::Hidden) << i;
        EXPECT_EQ(StateOf(rows, &p.GetSegment(i)->m_nAutoHold2), ERowState::Hidden) << i;
    }
    EXPECT_EQ(StateOf(rows, &p.GetSegment(1)->m_fAutoHoldBand), ERowState::Hidden); // auto hold 0
    EXPECT_EQ(StateOf(rows, &p.GetSegment(2)->m_nWaitTime), ERowState::Editable);
    EXPECT_EQ(StateOf(rows, &p.GetSegment(3)->m_abEvent[0]), ERowState::Hidden); // steps have no events
    EXPECT_EQ(StateOf(rows, &p.GetSegment(4)->m_nEndMode), ERowState::Editable);

    p.m_nTracks = 2;
    p.GetSegment(0)->m_nAutoHold2 = 2;
    UpdateSegmStates(p, rows);
    EXPECT_EQ(StateOf(rows, &ramp.m_fInfoB2), ERowState::Editable);
    EXPECT_EQ(StateOf(rows, &ramp.m_fAutoHoldBand2), ERowState::Editable);
    EXPECT_EQ(StateOf(rows, &p.GetSegment(1)->m_fInfoB2), ERowState::Hidden);      // hold: no value
    EXPECT_EQ(StateOf(rows, &p.GetSegment(1)->m_nAutoHold2), ERowState::Editable); // but auto hold
    EXPECT_EQ(StateOf(rows, &p.GetSegment(3)->m_fInfoB2), ERowState::Editable);

    // A segment made the end: the rows of the segments after it go.
    p.GetSegment(1)->m_nSegmentType = 7;
    UpdateSegmStates(p, rows);
    EXPECT_EQ(StateOf(rows, &p.GetSegment(2)->m_nSegmentType), ERowState::Hidden);
    EXPECT_EQ(rows.GetRowState(HeadingRowOf(2, kRowsPerSegment)), ERowState::Hidden);
    EXPECT_EQ(rows.GetRowState(HeadingRowOf(1, kRowsPerSegment)), ERowState::Editable);
}

TEST_F(ProfileItems, LoopsAreCheckedAfterEveryChange)
{
    CProfile p;
    p.InsertSegments(0, 5); // 6 segments, the last the end
    // Type 5 for segment 4 when segment 2 is a loop: back to 3.
    p.GetSegment(1)->m_nSegmentType = 5;
    p.GetSegment(1)->m_nLoopSegment = 1;
    p.GetSegment(3)->m_nSegmentType = 5;
    p.GetSegment(3)->m_nLoopSegment = LoopSegmentFor(p, 3);
    EXPECT_EQ(p.GetSegment(3)->m_nLoopSegment, 3);
    EXPECT_FALSE(ValidateSegments(p));
    for (int entered : {1, 2, 4, 6, 200}) {
        p.GetSegment(3)->m_nLoopSegment = entered;
        ValidateSegments(p);
        EXPECT_EQ(p.GetSegment(3)->m_nLoopSegment, 3) << entered;
    }
    // The first loop may name any earlier segment, not itself or a later one.
    p.GetSegment(1)->m_nLoopSegment = 2;
    EXPECT_TRUE(ValidateSegments(p));
    EXPECT_EQ(p.GetSegment(1)->m_nLoopSegment, 1);
    // A loop first, or right after a loop, becomes a ramp.
    p.GetSegment(0)->m_nSegmentType = 5;
    p.GetSegment(2)->m_nSegmentType = 5;
    EXPECT_TRUE(ValidateSegments(p));
    EXPECT_EQ(p.GetSegment(0)->m_nSegmentType, 0);
    EXPECT_EQ(p.GetSegment(2)->m_nSegmentType, 0);
    EXPECT_EQ(p.GetSegment(1)->m_nSegmentType, 5);
    EXPECT_EQ(LoopSegmentFor(p, 1), 1);
}

TEST_F(ProfileItems, InsertDeleteAndTheEndSegment)
{
    CProfile p;
    p.InsertSegments(0, 2);
    p.GetSegment(1)->m_nSegmentType = 3;
    p.GetSegment(1)->m_nSegmentType2 = 4;
    ASSERT_TRUE(InsertSegmentAt(p, 0));
    EXPECT_EQ(p.GetSegment(0)->m_nSegmentType, 0);
    ASSERT_EQ(p.GetSegment(2)->m_nSegmentType, 3);
    ASSERT_TRUE(InsertSegmentAt(p, 3)); // copies the segment before it
    EXPECT_EQ(p.GetSegment(3)->m_nSegmentType, 3);
    EXPECT_EQ(p.GetSegment(3)->m_nSegmentType2, 4);
    EXPECT_EQ(p.GetSegmentCount(), 5);
    EXPECT_FALSE(DeleteSegmentAt(p, 4)); // the end segment stays
    EXPECT_TRUE(DeleteSegmentAt(p, 1));
    EXPECT_EQ(p.GetSegmentCount(), 4);
    // A ramp as the last segment gets an end segment appended.
    p.GetSegment(3)->m_nSegmentType = 0;
    EXPECT_TRUE(EnsureEndSegment(p));
    EXPECT_EQ(p.GetSegmentCount(), 5);
    EXPECT_EQ(p.GetSegment(4)->m_nSegmentType, 7);
    EXPECT_FALSE(EnsureEndSegment(p));
    // 255 segments: no insertion; the last segment's list offers only ends.
    CProfile full;
    full.InsertSegments(0, 254);
    EXPECT_FALSE(InsertSegmentAt(full, 3));
    EXPECT_EQ(SegmentTypeList(255, 255), unsigned(IDS_PROFILE_TYPES_LAST));
    EXPECT_EQ(SegmentTypeList(1, 255), unsigned(IDS_PROFILE_TYPES_FIRST));
    EXPECT_EQ(SegmentTypeList(5, 5), unsigned(IDS_PROFILE_TYPES));
    EXPECT_EQ(SegmentTypeList(3, 10), 0u);
    // Rows map to segments only once the rows per segment are known.
    EXPECT_EQ(SegmentOfRow(5, 0), -1);
    EXPECT_EQ(SegmentOfRow(23, kRowsPerSegment), 1);
    EXPECT_EQ(HeadingRowOf(1, kRowsPerSegment), 23);
}

TEST_F(ProfileItems, PrintableLines)
{
    CProfile p;
    p.InsertSegments(0, 1);
    CProfileSegment& ramp = *p.GetSegment(0);
    ramp.m_nDuration = 3600;
    ramp.m_fTarget = 100;
    ramp.m_abEvent[0] = 1;
    ramp.m_abEvent[3] = 1;
    CProfileItemRows rows = SegmentRows(p);
    const auto lines = CollectSegmLines(rows);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], SegmentHeading(1));
    EXPECT_EQ(lines[1], LoadResString(63075) + "\t" + LoadChoiceList(63076)[0].strText);
    EXPECT_EQ(lines[2], LoadResString(63077) + "\t01:00:00");
    EXPECT_EQ(lines[3], LoadResString(63078) + "\t100");
    EXPECT_EQ(lines[4], LoadResString(63089) + "\t" + LoadChoiceList(63091)[0].strText);
    EXPECT_EQ(lines[5], LoadResString(IDS_PROFILE_EVENTS) + "\t1 0 0 1 0 ");
    EXPECT_EQ(lines[6], SegmentHeading(2));
    EXPECT_EQ(lines.back(), LoadResString(IDS_PROFILE_EVENTS) + "\t0 0 0 0 0 ");

    CProfileItemRows para;
    for (const auto& item : MakeParaItems(p))
        para.Insert(0, item);
    UpdateParaStates(p, para);
    const auto header = CollectParaLines(para);
    ASSERT_EQ(header.size(), 8u); // no start-time rows with start mode 0
    EXPECT_EQ(header[0], LoadResString(63060) + "\tProfile 1");
}
