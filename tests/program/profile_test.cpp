// The setpoint profile: packing and unpacking of segments, segment counting and
// insertion, and the ".pfl" file with its edge cases and the faults it guards against.
#include "common/testpaths.h"
#include "program/profile.h"

#include "common/savefaults.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The folder is shared by the tests and not emptied between them, so each test saves under file
// names of its own. VASKORA_CONFIG_DIR has to be set, as the result of getenv goes straight into
// the path.
fs::path TempDir()
{
    fs::path dir = fs::path(getenv("VASKORA_CONFIG_DIR")) / "profiles";
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps CR LF as it stands in the file, which the byte comparisons and the searches
// for "\r\n" rely on. A file that cannot be opened gives an empty string, so callers check for
// that where it matters.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any former content. The stream is flushed and closed when it leaves scope, so the file
// is complete before a caller loads it.
void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The date line of an archive replaced by a fixed one.
std::string FixDate(std::string text)
{
    // Only the text up to the CR LF is exchanged, so the line end stays. A text without a date
    // line comes back unchanged; if no CR LF followed the date, everything after it would be
    // replaced as well.
    const size_t at = text.find("FileDate=");
    if (at != std::string::npos)
        text.replace(at, text.find("\r\n", at) - at, "FileDate=01.02.2026 03:04:05");
    return text;
}

// A profile file of the given sections (lines joined with CR LF after the header).
std::string ProfileText(const std::string& body, int nVersion = 2)
{
    std::string text = "[VyArcHdr]\r\nFileType=Vaskora ProfileFile\r\nFileVersion=" + std::to_string(nVersion) +
                       "\r\nToolVersion=unknown\r\nFileName=t.pfl\r\nFileDate=01.02.2026 03:04:05\r\n"
                       "CheckSum=0\r\nDataCrypt=0\r\n\r\n";
    // The body is written with plain \n; getline strips it and the loop adds CR LF, also to a last
    // line that has no \n of its own.
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line))
        text += line + "\r\n";
    return text;
}

// The name is longer than the 16 bytes the profile keeps, and start mode 2 makes StartTime the
// second start time. The text ends inside the ProfileHeader section, so a test can append further
// keys of that section, such as Tracks=0.
const char* kHeader = "[\\SingleEngineering\\ProfileHeader]\nName=Test profile name is long\nStart=2\n"
                      "StartTime=5400\nStartDay=3\nStartingSetpoint=1\nRecovery=2\nRecoveryTime=60\nAbort=1\n"
                      "Cycles=5\n";

// Goes through a real file, as Load takes a path. Calls without a name overwrite the same
// case.pfl, so one text has to be loaded before the next is written.
bool LoadText(CProfile& profile, const std::string& text, const char* name = "case.pfl")
{
    const fs::path path = TempDir() / name;
    WriteFile(path, text);
    return profile.Load(path.string());
}

} // namespace

TEST(ProfileFile, NewProfileSavedEqualsTheFixtureAndReadsBackEqual)
{
    CProfile profile;
    EXPECT_EQ(profile.GetSegmentCount(), 1);
    EXPECT_EQ(profile.m_strPath, "Profile1");
    const fs::path path = TempDir() / "new.pfl";
    ASSERT_TRUE(profile.Save(path.string()));
    // A successful save makes the path the profile's new m_strPath and clears the modified mark;
    // the tests of failing saves check that the former path stays.
    EXPECT_EQ(profile.m_strPath, path.string());
    EXPECT_FALSE(profile.m_bModified);
    const std::string fixture = ReadFile(fs::path(VASKORA_TEST_DATA_DIR) / "profile" / "new.pfl");
    ASSERT_FALSE(fixture.empty());
    // The date of saving is the part that changes from run to run, so it is set to a fixed value
    // before the bytes are compared with the fixture.
    EXPECT_EQ(FixDate(ReadFile(path)), fixture);

    CProfile back;
    ASSERT_TRUE(back.Load(path.string()));
    // The archive header has a FileName line, so the second save uses the same file name in a
    // subfolder; under another name the text could not equal the fixture.
    const fs::path again = TempDir() / "again" / "new.pfl";
    fs::create_directories(again.parent_path());
    ASSERT_TRUE(back.Save(again.string()));
    EXPECT_EQ(FixDate(ReadFile(again)), fixture);
}

TEST(ProfileFile, EverySegmentAndHeaderValueSurvivesSaveAndLoad)
{
    CProfile profile;
    profile.SetName("Kiln (A)-1");
    profile.m_nStart = 1;
    profile.m_nStartTime1 = 7200;
    profile.m_nStartTime2 = 1800;
    profile.m_nRecovery = 1;
    profile.m_nRecoveryTime = 3599;
    profile.m_nCycles = 0;
    profile.m_nTracks = 2;
    // Eight segments go in front of the end segment a new profile has, which makes nine.
    profile.InsertSegments(0, 8);
    ASSERT_EQ(profile.GetSegmentTotal(), 9);
    for (int i = 0; i < 8; ++i) {
        CProfileSegment& s = *profile.GetSegment(i);
        // Indexes 0 to 5 take types 0 to 5, index 6 takes type 8 and index 7 takes type 7. Every
        // segment gets all per-type fields filled, so packing has to pick the ones its type uses:
        // index 5, a loop, must file 7 and 2 and not its duration of 105.
        s.m_nSegmentType = i == 6 ? 8 : i;
        s.m_nDuration = 100 + i;
        s.m_fRate = 12.5f;
        s.m_fTarget = -20.25f + static_cast<float>(i);
        s.m_nWaitMode = 1;
        s.m_nWaitTime = 43200;
        s.m_nLoopCount = 7;
        s.m_nLoopSegment = 2;
        s.m_nProfileNo = 63;
        s.m_nEndMode = 2;
        s.m_nEndCount = 9999;
        s.m_nAutoHold = 1;
        s.m_fAutoHoldBand = 2.5f;
        s.m_fInfoB2 = 0.125f * static_cast<float>(i);
        s.m_nAutoHold2 = 2;
        s.m_fAutoHoldBand2 = 99.5f;
        // Event i differs from segment to segment and event 15 is the top bit, so a shifted or
        // shortened event word would show. Index 0 packs to 0x8001.
        s.m_abEvent[i] = 1;
        s.m_abEvent[15] = 1;
    }
    // Segment 7 (index 6) is an end segment: segments after it are not filed.
    EXPECT_EQ(profile.GetSegmentCount(), 7);
    const fs::path path = TempDir() / "full.pfl";
    ASSERT_TRUE(profile.Save(path.string()));
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("NumberOfSegments=7\r\n"), std::string::npos);
    EXPECT_NE(text.find("SegmentType2=7\r\n"), std::string::npos); // two tracks
    EXPECT_EQ(text.find("Segment.8]"), std::string::npos);
    EXPECT_NE(text.find("StartTime=7200\r\n"), std::string::npos); // start mode 1

    CProfile back;
    ASSERT_TRUE(back.Load(path.string()));
    EXPECT_STREQ(back.m_szName, "Kiln (A)-1");
    EXPECT_EQ(back.m_nStart, 1);
    EXPECT_EQ(back.m_nStartTime1, 7200);
    // The file has a single StartTime, chosen by the start mode. Mode 1 files m_nStartTime1, and
    // loading sets both fields from it, so the 1800 of the second field is not kept.
    EXPECT_EQ(back.m_nStartTime2, 7200);
    EXPECT_EQ(back.m_nRecoveryTime, 3599);
    EXPECT_EQ(back.m_nCycles, 0);
    EXPECT_EQ(back.m_nTracks, 2);
    ASSERT_EQ(back.GetSegmentCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const CProfileSegment& a = *profile.GetSegment(i);
        const CProfileSegment& b = *back.GetSegment(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b.m_nSegmentType, a.m_nSegmentType);
        // The test never set m_fInfoA, m_fInfoB or m_nEvents on the source; Save packed them into
        // the profile's own segments, so both sides can be compared here.
        EXPECT_EQ(b.m_fInfoA, a.m_fInfoA);
        EXPECT_EQ(b.m_fInfoB, a.m_fInfoB);
        EXPECT_EQ(b.m_nEvents, a.m_nEvents);
        EXPECT_EQ(b.m_nAutoHold, 1);
        EXPECT_EQ(b.m_fAutoHoldBand, 2.5f);
        EXPECT_EQ(b.m_fInfoB2, a.m_fInfoB2);
        EXPECT_EQ(b.m_nAutoHold2, 2);
        EXPECT_EQ(b.m_fAutoHoldBand2, 99.5f);
        EXPECT_EQ(b.m_abEvent[i], 1);
        EXPECT_EQ(b.m_abEvent[15], 1);
    }
    // Equal info values alone would not show that they were unpacked into the right fields, so
    // each type is checked through the fields it uses: duration and target for type 0, wait time
    // for type 4, loop values for type 5, end values for type 8.
    EXPECT_EQ(back.GetSegment(0)->m_nDuration, 100);
    EXPECT_EQ(back.GetSegment(0)->m_fTarget, -20.25f);
    EXPECT_EQ(back.GetSegment(1)->m_fRate, 12.5f);
    EXPECT_EQ(back.GetSegment(4)->m_nWaitTime, 43200);
    EXPECT_EQ(back.GetSegment(5)->m_nLoopCount, 7);
    EXPECT_EQ(back.GetSegment(5)->m_nLoopSegment, 2);
    EXPECT_EQ(back.GetSegment(6)->m_nEndCount, 9999);
    EXPECT_EQ(back.GetSegment(6)->m_nEndMode, 2);
}

TEST(ProfileFile, ThirdOfFiveSegmentsOfTypeSixFilesThree)
{
    CProfile profile;
    profile.InsertSegments(0, 4);
    ASSERT_EQ(profile.GetSegmentTotal(), 5);
    profile.GetSegment(2)->m_nSegmentType = 6;
    profile.GetSegment(2)->m_nProfileNo = 12;
    // The count runs up to and including the first segment that ends the profile, and type 6 does
    // so as well as 7 and 8. The two segments behind it stay in the list but are neither counted
    // nor filed.
    EXPECT_EQ(profile.GetSegmentCount(), 3);
    const fs::path path = TempDir() / "three.pfl";
    ASSERT_TRUE(profile.Save(path.string()));
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("NumberOfSegments=3\r\n"), std::string::npos);
    // Sections are numbered from 1, so index 2 is Segment.3. Type 6 packs its profile number into
    // InfoB and leaves InfoA at 0.
    EXPECT_NE(text.find("[\\SingleEngineering\\Segment.3]\r\nSegmentType=6\r\nInfoA=0\r\nInfoB=12\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Segment.4"), std::string::npos);
}

TEST(ProfileFile, PackingFollowsTheTypeAndEventsRoundTrip)
{
    CProfileSegment s;
    s.m_nSegmentType = 4;
    // With wait mode 0 the wait time is not packed: InfoB becomes 0 although m_nWaitTime is 3600.
    // Mode 1 packs the mode into InfoA and the time into InfoB.
    s.m_nWaitMode = 0;
    s.m_nWaitTime = 3600;
    ASSERT_TRUE(PackProfileSegment(s, kProfileDeviceCode));
    EXPECT_EQ(s.m_fInfoA, 0.0f);
    EXPECT_EQ(s.m_fInfoB, 0.0f);
    s.m_nWaitMode = 1;
    ASSERT_TRUE(PackProfileSegment(s, kProfileDeviceCode));
    EXPECT_EQ(s.m_fInfoA, 1.0f);
    EXPECT_EQ(s.m_fInfoB, 3600.0f);

    CProfileSegment e;
    e.m_nSegmentType = 3;
    // Bit n of the event word belongs to m_abEvent[n], so 0x8001 sets events 0 and 15.
    e.m_nEvents = 0x8001;
    e.m_fInfoA = 3.9f;
    ASSERT_TRUE(CProfile::UnpackSegment(e));
    EXPECT_EQ(e.m_nDuration, 3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(e.m_abEvent[i], (i == 0 || i == 15) ? 1 : 0) << i;
    // Cleared so that the value after packing can only come from m_abEvent. InfoA is rebuilt too,
    // from the duration: 3.9 was cut to 3 on unpacking and returns as 3.0.
    e.m_nEvents = 0;
    ASSERT_TRUE(PackProfileSegment(e, kProfileDeviceCode));
    EXPECT_EQ(e.m_nEvents, 0x8001);
    EXPECT_EQ(e.m_fInfoA, 3.0f);

    // Types outside 0..8 change nothing.
    CProfileSegment bad;
    // Both functions refuse the type before they write anything: InfoA keeps its 5, event 2 does
    // not reach m_nEvents and the duration keeps its initial 1.
    bad.m_nSegmentType = 9;
    bad.m_fInfoA = 5;
    bad.m_abEvent[2] = 1;
    EXPECT_FALSE(PackProfileSegment(bad, kProfileDeviceCode));
    EXPECT_FALSE(CProfile::UnpackSegment(bad));
    EXPECT_EQ(bad.m_fInfoA, 5.0f);
    EXPECT_EQ(bad.m_nEvents, 0);
    EXPECT_EQ(bad.m_nDuration, 1);
}

TEST(ProfileFile, UnpackLimitsValuesThatNoFieldCanHold)
{
    // Converting 1e30 or NaN to int is undefined; the fields take their limits.
    struct SCase
    {
        int nType;
        float a, b;
        // The values expected after unpacking. A type writes only its own fields, so the others
        // must still have their initial 1.
        int nDuration, nLoopCount, nLoopSegment, nProfileNo, nEndCount;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Too large a value takes the upper limit of its field: 359999 s (99:59:59) for the duration,
    // 9999 for the loop and end counts, 255 for the loop segment and 63 for the profile number.
    // Too small a value and NaN give 1. Values within range are cut and not rounded: 12.7 gives 12
    // and 3.99 gives 3.
    for (const SCase& c : {SCase{0, 1e30f, 0, 359999, 1, 1, 1, 1}, SCase{3, -1e30f, 0, 1, 1, 1, 1, 1},
                           SCase{3, nan, 0, 1, 1, 1, 1, 1}, SCase{5, inf, -inf, 1, 9999, 1, 1, 1},
                           SCase{5, 3e9f, 1e10f, 1, 9999, 255, 1, 1}, SCase{6, 0, 1e30f, 1, 1, 1, 63, 1},
                           SCase{8, 2.5f, 4e9f, 1, 1, 1, 1, 9999}, SCase{5, 12.7f, 3.99f, 1, 12, 3, 1, 1}}) {
        CProfileSegment s;
        s.m_nSegmentType = c.nType;
        s.m_fInfoA = c.a;
        s.m_fInfoB = c.b;
        ASSERT_TRUE(CProfile::UnpackSegment(s));
        SCOPED_TRACE(c.nType);
        EXPECT_EQ(s.m_nDuration, c.nDuration);
        EXPECT_EQ(s.m_nLoopCount, c.nLoopCount);
        EXPECT_EQ(s.m_nLoopSegment, c.nLoopSegment);
        EXPECT_EQ(s.m_nProfileNo, c.nProfileNo);
        EXPECT_EQ(s.m_nEndCount, c.nEndCount);
    }
    // The wait mode has an upper limit of its own, 32767, far above the modes 0 and 1 used
    // elsewhere here.
    CProfileSegment w;
    w.m_nSegmentType = 4;
    w.m_fInfoA = 1e20f;
    ASSERT_TRUE(CProfile::UnpackSegment(w));
    EXPECT_EQ(w.m_nWaitMode, 32767);
}

// A name longer than the field is cut between characters: a character of several bytes
// at the cut goes whole, so the name is written and read back as it stands.
TEST(ProfileFile, ANameIsCutBetweenCharactersAndReadsBackAsItStands)
{
    CProfile p;
    // The name keeps at most 16 bytes. "Ofen Nr. 12 Zon" takes 15, so the two bytes of the next
    // character would be 16 and 17; it is dropped whole, and the rest after it too.
    p.SetName("Ofen Nr. 12 Zon\xC3\xA9 2"); // the "é" would end at byte 17
    EXPECT_STREQ(p.m_szName, "Ofen Nr. 12 Zon");
    // Here the two-byte character takes bytes 5 and 6, and the limit of 16 falls after "1234", so
    // only the 5 is lost.
    p.SetName("Zone\xC3\xA9 Ofen 12345"); // inside the field it stays
    EXPECT_STREQ(p.m_szName, "Zone\xC3\xA9 Ofen 1234");
    const std::string path = ::testing::TempDir() + "name_cut.pfl";
    ASSERT_TRUE(p.Save(path));
    CProfile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_STREQ(back.m_szName, p.m_szName);
}

TEST(ProfileFile, EdgeCasesOfReading)
{
    {
        // No segments: the single default end segment and the file's header.
        CProfile p;
        ASSERT_TRUE(LoadText(
            p, ProfileText(std::string("[\\SingleEngineering\\ProjectInfo]\nNumberOfSegments=0\n") + kHeader)));
        EXPECT_EQ(p.GetSegmentTotal(), 1);
        EXPECT_EQ(p.GetSegment(0)->m_nSegmentType, 7);
        EXPECT_STREQ(p.m_szName, "Test profile nam"); // cut to 16
        EXPECT_EQ(p.m_nCycles, 5);
        EXPECT_EQ(p.m_nAbort, 1);
        // Start mode 2: the start time is the second one, and reading sets both.
        EXPECT_EQ(p.m_nStart, 2);
        EXPECT_EQ(p.m_nStartTime1, 5400);
        EXPECT_EQ(p.m_nStartTime2, 5400);
        EXPECT_EQ(p.m_nStartDay, 3);
        EXPECT_EQ(p.m_nTracks, 1);
        const fs::path out = TempDir() / "mode2.pfl";
        // The two times are made to differ, so the saved StartTime shows which one was filed: mode
        // 2 must write the second, 5400, and not 60.
        p.m_nStartTime1 = 60;
        ASSERT_TRUE(p.Save(out.string()));
        EXPECT_NE(ReadFile(out).find("StartTime=5400\r\n"), std::string::npos);
    }
    {
        // Segment 3's section is missing: it takes segment 2's values.
        CProfile p;
        ASSERT_TRUE(LoadText(p, ProfileText("[\\SingleEngineering\\ProjectInfo]\nNumberOfSegments=4\n"
                                            "NumberOfTracks=2\n[\\SingleEngineering\\Segment.1]\nSegmentType=0\n"
                                            "InfoA=3600\nInfoB=100\n[\\SingleEngineering\\Segment.2]\n"
                                            "SegmentType=3\nInfoA=3.9\nInfoB=0\nEvents=32769\nInfoB2=7.5\n"
                                            "[\\SingleEngineering\\Segment.4]\nSegmentType=7\nInfoA=1\n")));
        ASSERT_EQ(p.GetSegmentCount(), 4);
        EXPECT_EQ(p.m_nTracks, 2);
        EXPECT_EQ(p.GetSegment(0)->m_nDuration, 3600);
        EXPECT_EQ(p.GetSegment(0)->m_fTarget, 100.0f);
        // Segments 2 and 3 must read alike, including the values derived by unpacking: InfoA 3.9
        // gives a duration of 3, and Events 32769 is 0x8001.
        for (int i : {1, 2}) {
            const CProfileSegment& s = *p.GetSegment(i);
            EXPECT_EQ(s.m_nSegmentType, 3) << i;
            EXPECT_EQ(s.m_nDuration, 3) << i;
            EXPECT_EQ(s.m_nEvents, 0x8001) << i;
            EXPECT_EQ(s.m_fInfoB2, 7.5f) << i;
        }
        EXPECT_EQ(p.GetSegment(3)->m_nSegmentType, 7);
        EXPECT_EQ(p.GetSegment(3)->m_nEndMode, 1);
    }
    struct SBad
    {
        const char* pszWhat;
        std::string text;
    };
    // A valid body by itself, as the version 1 file further down loads with it. A case built on it
    // therefore fails for what it adds or for its version.
    const std::string info = "[\\SingleEngineering\\ProjectInfo]\nNumberOfSegments=1\n";
    // Most cases lie just beyond a limit: tracks run from 1 to 3, both in ProjectInfo and in the
    // header section, segments go up to 255, types up to 8, and the versions are 1 and 2.
    for (const SBad& bad :
         {SBad{"four tracks", ProfileText("[\\SingleEngineering\\ProjectInfo]\nNumberOfTracks=4\n")},
          SBad{"zero tracks", ProfileText("[\\SingleEngineering\\ProjectInfo]\nNumberOfTracks=0\n")},
          SBad{"header tracks 0", ProfileText(info + kHeader + "Tracks=0\n")},
          SBad{"header tracks 4", ProfileText(info + kHeader + "Tracks=4\n")},
          SBad{"256 segments", ProfileText("[\\SingleEngineering\\ProjectInfo]\nNumberOfSegments=256\n")},
          SBad{"segment type 9", ProfileText(info + "[\\SingleEngineering\\Segment.1]\nSegmentType=9\n")},
          SBad{"version 3", ProfileText(info, 3)}, SBad{"version 0", ProfileText(info, 0)},
          SBad{"no archive", "Name=Profile\r\n"}}) {
        CProfile p;
        EXPECT_FALSE(LoadText(p, bad.text)) << bad.pszWhat;
    }
    CProfile missing;
    EXPECT_FALSE(missing.Load((TempDir() / "absent.pfl").string()));
    // Version 1 files read; 255 segments are allowed.
    CProfile v1;
    EXPECT_TRUE(LoadText(v1, ProfileText(info, 1)));
    CProfile full;
    // Only the number is given and no segment section at all; the 255 segments are created all the
    // same.
    ASSERT_TRUE(LoadText(full, ProfileText("[\\SingleEngineering\\ProjectInfo]\nNumberOfSegments=255\n")));
    EXPECT_EQ(full.GetSegmentTotal(), 255);
}

TEST(ProfileFile, SaveWithAnUnpackableSegmentWritesNothing)
{
    CProfile p;
    p.InsertSegments(0, 1);
    // Type -1 cannot be packed. Save has to find this out before it creates the file, so neither a
    // file nor a new m_strPath may result.
    p.GetSegment(0)->m_nSegmentType = -1;
    const fs::path path = TempDir() / "never.pfl";
    EXPECT_FALSE(p.Save(path.string()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(p.m_strPath, "Profile1");
}

TEST(ProfileSegments, InsertRemoveAndTheLimitOf255)
{
    CProfile p;
    // One segment is already there, so only 254 of the 300 fit. They go in front of it, which
    // moves the end segment to index 254.
    p.InsertSegments(0, 300);
    EXPECT_EQ(p.GetSegmentTotal(), 255);
    EXPECT_EQ(p.GetSegment(0)->m_nSegmentType, 0);
    EXPECT_EQ(p.GetSegment(254)->m_nSegmentType, 7);
    EXPECT_EQ(p.GetSegmentCount(), 255);
    EXPECT_FALSE(p.AppendDefaultSegment());
    // Now no segment ends the profile, so nothing but the limit stops the count.
    p.GetSegment(254)->m_nSegmentType = 0;
    EXPECT_EQ(p.GetSegmentCount(), 255); // the walk stops at 255
    p.RemoveSegments(10, 5);
    EXPECT_EQ(p.GetSegmentTotal(), 250);
    // Index 249 is the last of 250 segments, so just one of the ten can be removed.
    p.RemoveSegments(249, 10); // beyond the end: stops
    EXPECT_EQ(p.GetSegmentTotal(), 249);
    p.DeleteAllSegments();
    EXPECT_EQ(p.GetSegmentTotal(), 0);
    // The count is 1 even for an empty list, while the total is 0. Code that indexes segments by
    // the count needs a list that is not empty.
    EXPECT_EQ(p.GetSegmentCount(), 1);
}

// New segments go in at the place asked for (clamped to the list), as many as the limit
// of 255 leaves room for; the segments around them keep their order.
TEST(ProfileSegments, InsertPutsNewSegmentsAtThePlaceUpToTheLimit)
{
    struct SCase
    {
        // nInserted and nAt are the expected results: how many segments really go in, and the
        // index of the first after clamping.
        int nTotal, nIndex, nCount, nInserted, nAt;
    };
    // Index 9 in a list of 5 is clamped to 5 and index -3 to 0. A count of 0 or -4 inserts
    // nothing; 250 segments have room for 5 of the 9, and 255 for none.
    for (const SCase c : {SCase{5, 2, 3, 3, 2}, SCase{5, 0, 1, 1, 0}, SCase{5, 5, 2, 2, 5}, SCase{5, 9, 2, 2, 5},
                          SCase{5, -3, 2, 2, 0}, SCase{5, 2, 0, 0, 2}, SCase{5, 2, -4, 0, 2}, SCase{250, 100, 9, 5, 100},
                          SCase{255, 10, 1, 0, 10}}) {
        CProfile p;
        // Removes the segment a new profile starts with, so the list holds exactly nTotal marked
        // segments.
        p.DeleteAllSegments();
        for (int i = 0; i < c.nTotal; ++i) {
            ASSERT_TRUE(p.AppendDefaultSegment());
            // Marks start at 1, since new segments have 0 in m_fInfoA and the first old one could
            // not be told from them otherwise.
            p.GetSegment(i)->m_fInfoA = static_cast<float>(i + 1);
        }
        p.InsertSegments(c.nIndex, c.nCount);
        ASSERT_EQ(p.GetSegmentTotal(), c.nTotal + c.nInserted) << c.nTotal << " " << c.nIndex << " " << c.nCount;
        for (int i = 0; i < p.GetSegmentTotal(); ++i) {
            const CProfileSegment& s = *p.GetSegment(i);
            if (i >= c.nAt && i < c.nAt + c.nInserted) {
                EXPECT_EQ(s.m_nSegmentType, 0) << i;
                EXPECT_EQ(s.m_fInfoA, 0.0f) << i;
            } else {
                // Segments behind the insertion have moved up by nInserted. With 250 segments and
                // 5 inserted at 100, index 105 holds the old segment 100, whose mark is 101.
                const int old = i < c.nAt ? i : i - c.nInserted;
                EXPECT_EQ(s.m_fInfoA, static_cast<float>(old + 1)) << i;
            }
        }
    }
}

TEST(ProfileSegments, CopyTakesTransferWordsAndMarksModified)
{
    CProfile source;
    source.SetName("Uploaded");
    source.m_nStart = 2;
    source.m_nStartTime1 = 10;
    source.m_nStartTime2 = 7200;
    source.m_nTracks = 3;
    source.InsertSegments(0, 2);
    source.GetSegment(0)->m_nSegmentType = 1;
    source.GetSegment(0)->m_fInfoA = 50;
    source.GetSegment(0)->m_fInfoB = 80;
    source.GetSegment(0)->m_nDuration = 999; // per-type field: not copied
    source.GetSegment(1)->m_nSegmentType = 5;
    source.GetSegment(1)->m_fInfoA = 3;
    source.GetSegment(1)->m_fInfoB = 1;
    source.GetSegment(2)->m_nEvents = 4;

    CProfile target;
    // Cleared first, so the mark found afterwards must come from the assignment.
    target.m_bModified = false;
    target = source;
    EXPECT_TRUE(target.m_bModified);
    EXPECT_STREQ(target.m_szName, "Uploaded");
    // Start mode 2 makes the second time the one carried over, and both fields of the target take
    // it; the 10 is lost, just as in a save and load.
    EXPECT_EQ(target.m_nStartTime1, 7200);
    EXPECT_EQ(target.m_nStartTime2, 7200);
    EXPECT_EQ(target.m_nTracks, 3);
    EXPECT_EQ(target.m_strPath, "Profile1");
    ASSERT_EQ(target.GetSegmentTotal(), 3);
    // The assignment takes type, info values and events and unpacks them in the target: type 1
    // reads its rate from InfoA and its target from InfoB. The duration of 999 has no place in
    // these, so the target has the initial 1.
    EXPECT_EQ(target.GetSegment(0)->m_fRate, 50.0f);
    EXPECT_EQ(target.GetSegment(0)->m_fTarget, 80.0f);
    EXPECT_EQ(target.GetSegment(0)->m_nDuration, 1);
    EXPECT_EQ(target.GetSegment(1)->m_nLoopCount, 3);
    // Event word 4 is bit 2.
    EXPECT_EQ(target.GetSegment(2)->m_abEvent[2], 1);
}

// A save on a full file system (a small tmpfs of its own, filled up after the first save):
// it fails, the file of the first save keeps every byte, no temporary stays beside it and
// the profile keeps its former name.
TEST(ProfileFile, OnAFullDiskASaveFailsAndTheOldFileStaysWhole)
{
    std::vector<std::string> failures;
    // The body collects its failures as text and returns them instead of using EXPECT; the loop at
    // the end of the test reports them.
    savefaults::RunOnSmallTmpfs(
        TempDir() / "tiny", 256 * 1024,
        [](const fs::path& dir) {
            std::vector<std::string> f;
            CProfile profile;
            const std::string path = (dir / "p.pfl").string();
            if (!profile.Save(path))
                f.push_back("the first save, with room, failed");
            const std::string old = savefaults::ReadBytes(path);
            if (old.empty())
                f.push_back("the first save wrote nothing");
            // Listed before the filler exists. The filler is removed again before the second
            // listing, so any difference is a file that a failed save left behind.
            const std::vector<std::string> names = savefaults::FilesIn(dir);
            profile.InsertSegments(0, 40); // a larger file than the first
            savefaults::FillDisk(dir / "filler", 0);
            if (profile.Save(path))
                f.push_back("a save on a full disk reported as done");
            // The save above replaces an existing file and this one would create a new one. Both
            // must fail, and neither path may end up in m_strPath wrongly or leave a partial file.
            if (profile.Save((dir / "other.pfl").string()))
                f.push_back("a save as on a full disk reported as done");
            if (profile.m_strPath != path)
                f.push_back("the failed save as renamed the profile to " + profile.m_strPath);
            if (savefaults::ReadBytes(path) != old)
                f.push_back("the old file was changed");
            fs::remove(dir / "filler");
            if (savefaults::FilesIn(dir) != names)
                f.push_back("a file was left beside the profile");
            return f;
        },
        failures);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}
