// The segments of a setpoint program on a Q90P parameter set served by the real
// device-library server: counting, cutting and pasting slots, typed times, the clipboard
// text and its buffer.
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/shippeddevice.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "program/progsegments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each test gets its own m_set, filled in SetUp. The CProgramSegments objects under test are given
// a pointer to it, so their edits are read back through Value() rather than from the object
// itself.
class ProgSegmentsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void SetUp() override
    {
        CDeviceType d = testutil::ShippedDevice(TYPE_QV90P);
        d.m_nSwOption = 2;
        m_set.m_Device = d;
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        m_set.UpdateAvailability();
        // FillProgram and the expected end slots are written for exactly 16 slots, so any other
        // count stops the test here.
        ASSERT_EQ(m_set.m_nSegCount, 16);
    }
    // Program 2 with segment s at setpoint 10 x s, time s, type 2 and track mask s & 15.
    void FillProgram(CProgramSegments& prog)
    {
        // Every slot gets its own setpoint and time, so a moved slot can be traced to its origin:
        // 40 and 4 can only come from slot 4. The track mask of slot 16 is 16 & 15 = 0.
        for (int s = 1; s <= 16; ++s) {
            ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_SP", s, 2), 10.0f * s));
            ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_Pt", s, 2), static_cast<float>(s)));
            ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_SegTyp", s, 2), 2));
            ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey("PArA_ProG_Spuren", s, 2), static_cast<float>(s & 15)));
        }
        // All 16 slots count because none carries type 8, the type that ends a program.
        ASSERT_EQ(prog.CountSegments(), 16);
    }
    // Program 2 is the default because FillProgram writes there; pass p to look at a neighbouring
    // program.
    double Value(const char* prefix, int s, int p = 2) { return m_set.GetValue(CProgramKeys::SegmentKey(prefix, s, p)); }
    CParamSet m_set;
};

TEST_F(ProgSegmentsTest, KeysFollowTheDeviceType)
{
    // The segment number is padded to two digits and the program number follows after a dot.
    EXPECT_EQ(CProgramKeys::SegmentKey("PArA_ProG_SP", 3, 2), "PArA_ProG_SP03.2");
    EXPECT_EQ(CProgramKeys::ForType(47).m_strKeyPt, "PArA_ProG_Pt_Carbon");
    EXPECT_EQ(CProgramKeys::ForType(47).m_strKeyTempSp, "PArA_ProG_TempSp");
    EXPECT_EQ(CProgramKeys::ForType(3).m_strKeyTempSp, "");
    EXPECT_EQ(CProgramKeys::ForType(3).m_strKeyTrackReset, "PArA_ProG_SpurenReset");
    // The second argument is accepted up to 16; 17 finds no entry and gives null.
    EXPECT_NE(m_set.FindEntry("PArA_ProG_SpurenReset", 16), nullptr);
    EXPECT_EQ(m_set.FindEntry("PArA_ProG_SpurenReset", 17), nullptr);
}

TEST_F(ProgSegmentsTest, CuttingSegmentsTwoAndThreeMovesTheRestUp)
{
    CProgramSegments prog(&m_set, 2);
    // An ASSERT inside FillProgram leaves only that helper, so this wrapper is needed to end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(FillProgram(prog));
    // The arguments are first slot and count. Slots 4 to 16 move to 2 to 14, so slot 2 then reads
    // 40 and slot 14 reads 160.
    prog.DeleteSegments(2, 2);
    EXPECT_EQ(Value("PArA_ProG_SP", 1), 10);
    for (int s = 2; s <= 14; ++s) {
        EXPECT_EQ(Value("PArA_ProG_SP", s), 10.0 * (s + 2)) << s;
        EXPECT_EQ(Value("PArA_ProG_Pt", s), s + 2) << s;
        EXPECT_EQ(Value("PArA_ProG_Spuren", s), (s + 2) & 15) << s;
    }
    // 14 segments remain, so the end type goes into the slot right after them, and slot 16 is not
    // cleared.
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 15), 8) << "slot 15 ends the program";
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 16), 2) << "the last slot keeps its former contents";
    EXPECT_EQ(Value("PArA_ProG_SP", 1, 1), 0) << "other programs untouched";
}

TEST_F(ProgSegmentsTest, CuttingAllSegmentsEndsAtSlotTwo)
{
    CProgramSegments prog(&m_set, 2);
    ASSERT_NO_FATAL_FAILURE(FillProgram(prog));
    // Nothing is left to move up, so slot 1 keeps its old setpoint and type and the end type lands
    // in slot 2.
    prog.DeleteSegments(1, 16);
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 1), 2) << "slot 1 never gets the end type";
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 2), 8);
    EXPECT_EQ(Value("PArA_ProG_SP", 1), 10);
}

TEST_F(ProgSegmentsTest, SelectionFromTheTrackResetRowIsNoSegment)
{
    // Rows: 0 header, 1 track reset, 2.. segments. A selection of rows 1 to 3 is
    // segments 1 and 2, never a segment 0 and one segment too many.
    int s1 = 0, s2 = 0;
    // The third argument is the row of segment 1, so row 3 is segment 3 - 2 + 1 = 2. A start above
    // that row is raised to segment 1.
    ASSERT_TRUE(SegmentRangeOfRows(1, 3, 2, s1, s2));
    EXPECT_EQ(s1, 1);
    EXPECT_EQ(s2, 2);
    ASSERT_TRUE(SegmentRangeOfRows(0, 2, 2, s1, s2));
    EXPECT_EQ(s1, 1);
    EXPECT_EQ(s2, 1);
    EXPECT_FALSE(SegmentRangeOfRows(0, 1, 2, s1, s2)) << "header and track reset only";

    CProgramSegments prog(&m_set, 2);
    ASSERT_NO_FATAL_FAILURE(FillProgram(prog));
    ASSERT_TRUE(SegmentRangeOfRows(1, 3, 2, s1, s2));
    // DeleteSegments wants a count, so the inclusive range 1 to 2 becomes 2 - 1 + 1 = 2.
    prog.DeleteSegments(s1, s2 - s1 + 1);
    EXPECT_EQ(Value("PArA_ProG_SP", 1), 30) << "segments 1 and 2 cut, segment 3 first";
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 15), 8);
}

TEST_F(ProgSegmentsTest, PasteInsertsRowsAndReadsTheirFields)
{
    CProgramSegments prog(&m_set, 2);
    ASSERT_NO_FATAL_FAILURE(FillProgram(prog));
    // One slot is opened at 2 and the rest shift down: slot 16 receives 150 from slot 15, and its
    // own 160 drops out.
    prog.InsertSegments(2, 1);
    EXPECT_EQ(Value("PArA_ProG_SP", 3), 20) << "segment 2 moved down";
    EXPECT_EQ(Value("PArA_ProG_SP", 16), 150) << "segment 16 is lost";
    // The cells are number, type, setpoint, setpoint 2, time, gradient and four tracks. The type
    // is the number before the colon, 2:05 gives 2 x 60 + 5 = 125, and tracks 1 and 3 give 1 + 4 =
    // 5.
    prog.PasteRow(2, "2\t3: step\t55.5\t\t2:05\t\t1\t0\t1\t0");
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 2), 3);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("PArA_ProG_SP", 2)), 55.5f);
    EXPECT_EQ(Value("PArA_ProG_Pt", 2), 125) << "\"%d:%d\" is hours and minutes";
    EXPECT_EQ(Value("PArA_ProG_Spuren", 2), 5);
    // A comma in a setpoint is a decimal sign, a time without a separator is plain minutes, and
    // track 4 alone is bit value 8.
    prog.PasteRow(3, "3\t1\t12,5\t\t90\t\t0\t0\t0\t1");
    EXPECT_FLOAT_EQ(static_cast<float>(Value("PArA_ProG_SP", 3)), 12.5f);
    EXPECT_EQ(Value("PArA_ProG_Pt", 3), 90);
    EXPECT_EQ(Value("PArA_ProG_Spuren", 3), 8);
}

TEST_F(ProgSegmentsTest, TypedTimesAsTheDataTableReadsThem)
{
    CParamEntry* pt = m_set.FindEntry("PArA_ProG_Pt01", 1);
    ASSERT_NE(pt, nullptr);
    // The separator decides what a single digit means: "2,5" is 2 h 50 min = 170, but "2:5" is 2 h
    // 5 min = 125.
    const std::pair<const char*, float> cases[] = {{"2:45", 165}, {"2,5", 170}, {"2:5", 125}, {"150", 150},
                                                   {"1.30", 90},  {"1:30", 90}};
    for (const auto& [text, minutes] : cases) {
        ASSERT_TRUE(ParseSegmentText(*pt, text)) << text;
        EXPECT_FLOAT_EQ(pt->m_fValue, minutes) << text;
        EXPECT_EQ(pt->m_bUndefined, 0) << text;
    }
    CParamEntry* sp = m_set.FindEntry("PArA_ProG_SP01", 1);
    ASSERT_NE(sp, nullptr);
    // A known value beforehand shows that a rejected text leaves the entry unchanged.
    sp->m_fValue = 7;
    EXPECT_FALSE(ParseSegmentText(*sp, "off")) << "a setpoint has no off";
    EXPECT_EQ(sp->m_bUndefined, 0);
    EXPECT_FLOAT_EQ(sp->m_fValue, 7);
    EXPECT_TRUE(ParseSegmentText(*pt, "OFF")) << "a time may be off";
    EXPECT_EQ(pt->m_bUndefined, 1);
}

TEST(ProgClipboard, CopiedRowsFormTabSeparatedLines)
{
    // The empty first cell makes the copied text begin with a tab, and ten cells give nine tabs
    // per line.
    const std::vector<std::string> header = {"", "Type", "Setpoint", "Setpoint 2", "Time",
                                             "Gradient", "Track 1", "Track 2", "Track 3", "Track 4"};
    const std::vector<std::string> row2 = {"2", "2: ramp", "20.0", "", "0:05", "(120)", "1", "0", "0", "0"};
    const std::vector<std::string> row3 = {"3", "3: step", "30.0", "", "0:10", "(60)", "0", "0", "0", "1"};
    const std::string text = FormatClipboardRows({header, row2, row3});
    EXPECT_TRUE(IsSegmentClipboardText(text));
    EXPECT_FALSE(IsSegmentClipboardText("2\t3"));
    EXPECT_FALSE(IsSegmentClipboardText(""));

    CTextMemFile file;
    file.Write(text.data(), text.size());
    // Write leaves the position behind the data, so reading has to start with a rewind.
    file.SeekToBegin();
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadLine(line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0][0], '\t');
    for (const std::string& l : lines)
        EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 9) << l;
    EXPECT_EQ(lines[1].substr(0, 2), "2\t");
    // At the end ReadLine returns false and also empties the string passed in, so no earlier line
    // lingers there.
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_TRUE(line.empty());
}

TEST(ProgClipboard, TextFileWritesLineFeedsAsCrLf)
{
    CTextMemFile file;
    // Unlike the raw Write, WriteText expands line feeds, and the lines can be read at once
    // without a rewind. ReadLine strips both characters and still returns the last line, which has
    // no terminator.
    ASSERT_TRUE(file.WriteText("a\nb"));
    EXPECT_EQ(file.GetData(), "a\r\nb");
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "a");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "b");
}

} // namespace
