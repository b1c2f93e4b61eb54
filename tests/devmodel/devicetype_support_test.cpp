// Device-support discovery, support-file names and device help over a temporary
// program folder.
#include "common/testpaths.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/versiontext.h"
#include "common/scopedenv.h"
#include "common/waituntil.h"
#include "devicetest.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetype_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program folder of its own for each test; the real one is put back afterwards.
class SupportFolderTest : public DeviceTest
{
public:
    // The fixture points the program at an empty folder before a test body runs. The old variable
    // value has to be read before the setenv below overwrites it, and the global edition flags and
    // version lookup are reset so that a test starts from the same state whichever test ran before
    // it.
    void SetUp() override
    {
        DeviceTest::SetUp();
        // getenv gives null for an unset variable, and a string must not be built from null. The
        // copy is taken now because a later setenv may invalidate the returned pointer.
        if (const char* dir = std::getenv("VASKORA_PROGRAM_DIR"))
            m_oldProgramDir = dir;
        // The process id and the test name together keep test processes running side by side, and
        // tests within one process, out of each other's folders.
        m_dir = fs::temp_directory_path() / ("vaskora-support-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder of this name may be left from an earlier run.
        // Removing a path that doesn't exist is no error.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ::setenv("VASKORA_PROGRAM_DIR", m_dir.c_str(), 1);
        // With no lookup installed, FindSupportVersion answers from the lists that
        // DetectDeviceSupport fills, which is what these tests look at.
        CDeviceType::SetSupportVersionLookup(nullptr);
        SetEdition(nullptr);
    }
    void TearDown() override
    {
        // The edition flags, version lists and family flags live in the global g_options, so
        // whatever detection wrote here would still be there for the next test in the process.
        SetEdition(nullptr);
        for (auto& list : g_options.m_familyVersions)
            list.clear();
        g_options.m_bFamilySupported.fill(false);
        // An empty string stands for a variable that was not set before, so it is unset again
        // instead of being left behind with an empty value.
        if (m_oldProgramDir.empty())
            ::unsetenv("VASKORA_PROGRAM_DIR");
        else
            ::setenv("VASKORA_PROGRAM_DIR", m_oldProgramDir.c_str(), 1);
        fs::remove_all(m_dir);
        DeviceTest::TearDown();
    }

    // Lowers the nine edition flags named in the list and then raises the one passed in, so two of
    // them are never up together after a call. Null leaves them all down, which the tests use as
    // the case without a special edition.
    static void SetEdition(bool COptions::*flag)
    {
        for (bool COptions::*f :
             {&COptions::m_bEditionExpert, &COptions::m_bEditionArdomat, &COptions::m_bEditionHalvex,
              &COptions::m_bEditionTavu, &COptions::m_bEditionBrisa, &COptions::m_bEditionCoriel,
              &COptions::m_bEditionVkm400, &COptions::m_bEditionTx38, &COptions::m_bEditionPardell})
            g_options.*f = false;
        if (flag)
            g_options.*flag = true;
    }

    // A file carrying the version marker of a server with that major number.
    void WriteServer(const std::string& name, uint16_t major = 4)
    {
        // The filler puts the marker at offset 64, so it has to be searched for and is not found
        // at the start of the file. Behind it come four 16-bit words; for major 4 the bytes are 04
        // 00, 00 00, 64 00, 01 00.
        std::string data(64, '\x7F');
        data += VersionMarkerMagic();
        for (const uint16_t v : {major, uint16_t(0), uint16_t(100), uint16_t(1)}) {
            // The bytes are split by hand, low byte first, so the file content does not depend on
            // the byte order of the machine running the test.
            data += static_cast<char>(v & 0xFF);
            data += static_cast<char>(v >> 8);
        }
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when the caller goes on. An existing file is truncated, which lets a test
        // overwrite a good server with a bad one.
        std::ofstream(m_dir / name, std::ios::binary) << data;
    }
    void WriteFile(const std::string& name, const std::string& text = "x")
    {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    // One complete file set of a family stem and version.
    void InstallSet(const std::string& stem, int version, uint16_t serverMajor = 4)
    {
        // Two digits with a leading zero: stem Q90S and version 3 give DTQ90S03.vkl, DSQ90S03.vkl
        // and MTQ90S03.vkm. The panel libraries carry no version, so a second set of the same stem
        // rewrites them. The serverMajor argument reaches the DT file only; the DS file keeps the
        // default major 4.
        char vv[8];
        std::snprintf(vv, sizeof vv, "%02d", version);
        WriteServer("DT" + stem + vv + ".vkl", serverMajor);
        WriteServer("DS" + stem + vv + ".vkl");
        WriteFile("MT" + stem + vv + ".vkm");
        WriteFile("RS" + stem + "H.vkr");
        WriteFile("RS" + stem + "L.vkr");
    }

    // Asks for each version from 1 to 16 and keeps those that answer with themselves. This works
    // because a non-zero request is an exact match that gives 0 when the version is missing. The
    // result is in ascending order, so it can be compared with a plain list.
    static std::vector<int> Versions(int type)
    {
        std::vector<int> out;
        for (int v = 1; v <= 16; ++v)
            if (CDeviceType::FindSupportVersion(type, v) == v)
                out.push_back(v);
        return out;
    }

    // The type must be set before UpdateFamilyFlags, which derives the flags from it. A caller
    // that wants a different flag value has to set it after this returns.
    static CDeviceType Device(int type, int version)
    {
        CDeviceType d;
        d.m_nType = type;
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        return d;
    }

    // Public because the lambdas in EveryFileOfASetIsChecked reach it through a SupportFolderTest
    // reference; protected access from the derived test class would not allow that.
    fs::path m_dir;
    std::string m_oldProgramDir;
};

using V = std::vector<int>;

} // namespace

// With 3 and 5 installed, a missing version moves to the nearest lower one and, if there is none,
// to the nearest higher one: 4 goes to 3 although 5 is just as near, 7 goes to 5, and 2 goes up to
// 3.
TEST_F(SupportFolderTest, VersionsMoveToTheNearestInstalledOne)
{
    InstallSet("Q90S", 3);
    InstallSet("Q90S", 5);
    SetEdition(&COptions::m_bEditionTavu);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_QV90), (V{3, 5}));
    EXPECT_EQ(Versions(TYPE_QV90D), (V{3, 5})) << "the QV90 and the QV90D share one list";
    // Version 0 asks for the highest installed one, here 5. Any other number is matched exactly,
    // so 4 gives 0; the move to a neighbour is made by ResolveSupportFiles, not by this lookup.
    EXPECT_EQ(CDeviceType::FindSupportVersion(TYPE_QV90, 0), 5);
    EXPECT_EQ(CDeviceType::FindSupportVersion(TYPE_QV90, 4), 0);
    EXPECT_EQ(CDeviceType::FindSupportVersion(TYPE_QV75, 0), 0) << "the QV75 placeholder has no list";

    struct Row
    {
        int from, to;
    };
    for (const Row r : {Row{4, 3}, Row{2, 3}, Row{7, 5}, Row{5, 5}, Row{3, 3}}) {
        CDeviceType d = Device(TYPE_QV90, r.from);
        d.ResolveSupportFiles();
        EXPECT_EQ(d.m_nOpVersion, r.to) << r.from;
        // A single leading zero is enough because the versions reached in this table are 3 and 5.
        const std::string vv = "0" + std::to_string(r.to);
        EXPECT_EQ(d.m_strDevServer, (m_dir / ("DTQ90S" + vv + ".vkl")).string());
        EXPECT_EQ(d.m_strSimServer, (m_dir / ("DSQ90S" + vv + ".vkl")).string());
        EXPECT_EQ(d.m_strDescFile, (m_dir / ("MTQ90S" + vv + ".vkm")).string());
        // The panel name stops before the H or L and the extension, and the help name has a
        // language letter in place of a version. Neither changes with the version, unlike the
        // three names above.
        EXPECT_EQ(d.m_strPanelLib, (m_dir / "RSQ90S").string());
        EXPECT_EQ(d.m_strHelpFile, (m_dir / "MTQ90SG.hlp").string());
        EXPECT_EQ(d.m_strEddiFile, "/QVXI/QV90/EDDI/DLQ90S" + vv + ".bin");
    }

    // Nothing installed for the type: the version stays, the names point nowhere.
    CDeviceType q = Device(TYPE_QV90P, 9);
    q.ResolveSupportFiles();
    EXPECT_EQ(q.m_nOpVersion, 9);
    EXPECT_EQ(q.m_strDevServer, (m_dir / "DTQ90P09.vkl").string());
    EXPECT_FALSE(fs::exists(q.m_strDevServer));
}

TEST_F(SupportFolderTest, EveryFileOfASetIsChecked)
{
    // Each row spoils one file of a complete set of version 3.
    struct Row
    {
        const char* what;
        std::function<void(SupportFolderTest&)> spoil;
    };
    // Both servers must carry major 4: one row goes above it and one below. The lambdas act on the
    // set that InstallSet has just written, so a row has a single fault.
    const Row rows[] = {
        {"server of major 5", [](SupportFolderTest& t) { t.WriteServer("DTQ90S03.vkl", 5); }},
        {"server without marker", [](SupportFolderTest& t) { t.WriteFile("DTQ90S03.vkl", "no marker here"); }},
        {"simulation server of major 3", [](SupportFolderTest& t) { t.WriteServer("DSQ90S03.vkl", 3); }},
        {"no description", [](SupportFolderTest& t) { fs::remove(t.m_dir / "MTQ90S03.vkm"); }},
        {"no low-resolution panel", [](SupportFolderTest& t) { fs::remove(t.m_dir / "RSQ90SL.vkr"); }},
        {"no high-resolution panel", [](SupportFolderTest& t) { fs::remove(t.m_dir / "RSQ90SH.vkr"); }},
    };
    SetEdition(&COptions::m_bEditionTavu);
    for (const Row& r : rows) {
        // Installing again rewrites all five files, which undoes the damage of the row before,
        // including files it removed.
        InstallSet("Q90S", 3);
        r.spoil(*this);
        // This is the sole set in the folder, so spoiling one file makes detection fail as a whole
        // and not just for the family.
        EXPECT_FALSE(CDeviceType::DetectDeviceSupport()) << r.what;
        EXPECT_EQ(Versions(TYPE_QV90), V{}) << r.what;
    }
    InstallSet("Q90S", 3);
    EXPECT_TRUE(CDeviceType::DetectDeviceSupport());
    // A null name means that file is not asked about. Here the DT server alone is looked up:
    // version 3 exists and version 4 does not. With four nulls there is nothing that could be
    // missing, so the answer is true even for version 4.
    EXPECT_TRUE(CDeviceType::SupportFilesExist("DTQ90S", nullptr, nullptr, nullptr, 3));
    EXPECT_FALSE(CDeviceType::SupportFilesExist("DTQ90S", nullptr, nullptr, nullptr, 4));
    EXPECT_TRUE(CDeviceType::SupportFilesExist(nullptr, nullptr, nullptr, nullptr, 4)) << "nothing asked";
}

// The folder stays the same through the whole test and only the edition changes. Each detection
// must therefore replace the lists of the one before; otherwise the QV90 versions found without an
// edition would still show under Coriel.
TEST_F(SupportFolderTest, EachEditionProbesItsOwnFamilies)
{
    InstallSet("Q90S", 1);
    InstallSet("Q90S", 2);
    InstallSet("Q90S", 3);
    InstallSet("Q90P", 4);
    InstallSet("FY35", 1);
    InstallSet("FY35", 3);
    InstallSet("Q40", 1);  // QV40: not offered by the Tavu edition
    InstallSet("FY45", 2); // FY45: not offered by the Tavu edition
    InstallSet("Q9S", 1);  // QV90S: versions 1 and 2 only
    InstallSet("Q9S", 3);
    InstallSet("MRX", 3); // MRX/RWBX: the Coriel edition from version 4 on
    InstallSet("MRX", 4);

    SetEdition(&COptions::m_bEditionTavu);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_FY35), (V{1, 3}));
    EXPECT_EQ(Versions(TYPE_FY35X), (V{1, 3}));
    EXPECT_EQ(Versions(TYPE_QV90), (V{3})) << "QV90/QV90D only from version 3 on";
    EXPECT_EQ(Versions(TYPE_QV92C), (V{4}));
    EXPECT_EQ(Versions(TYPE_QV40), V{});
    EXPECT_EQ(Versions(TYPE_FY45), V{});
    EXPECT_EQ(Versions(TYPE_QV90S), V{});

    // Without an edition the QV90 range opens down to version 1 and the QV40 and FY45 appear. The
    // Q9S set of version 3 is complete on disk but lies outside the range of the QV90S, so it is
    // left out.
    SetEdition(nullptr);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_QV90), (V{1, 2, 3}));
    EXPECT_EQ(Versions(TYPE_QV40), (V{1}));
    EXPECT_EQ(Versions(TYPE_FY45), (V{2}));
    EXPECT_EQ(Versions(TYPE_QV90S), (V{1})) << "the QV90S only for versions 1 and 2";
    EXPECT_EQ(Versions(TYPE_RWBX), (V{3, 4}));

    SetEdition(&COptions::m_bEditionCoriel);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_MRX), (V{4}));
    EXPECT_EQ(Versions(TYPE_QV90), V{});

    // The folder is full of other sets, yet detection reports failure, since none of them belongs
    // to this edition.
    SetEdition(&COptions::m_bEditionExpert);
    EXPECT_FALSE(CDeviceType::DetectDeviceSupport()) << "the QV20B and the QV40B are not installed";
    EXPECT_FALSE(g_options.m_bFamilySupported[2]);
}

TEST_F(SupportFolderTest, EmptyFolderHasNoSupport)
{
    // The start-up check: no support, message 63111 in the log.
    {
        // LC_ALL is overridden for this block so that the message is expected in English whatever
        // the locale of the machine.
        CScopedEnv lang("LC_ALL", "C");
        g_appState.m_messageLog.clear();
        EXPECT_FALSE(InitDeviceSupport());
        ASSERT_EQ(g_appState.m_messageLog.size(), 1u);
        EXPECT_EQ(g_appState.m_messageLog[0], "The device support is not installed. Please reinstall the program.");
    }
    // The log is emptied first, so that finding it empty after the successful check shows that
    // success logs nothing.
    g_appState.m_messageLog.clear();
    InstallSet("Q90S", 3);
    EXPECT_TRUE(InitDeviceSupport());
    EXPECT_TRUE(g_appState.m_messageLog.empty());
    // The lists and flags still hold the Q90S set found above. The loop that follows shows that
    // detection over an empty folder clears them and does not merely leave them alone.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);

    // The cast gives the null the same member-pointer type as the other entries; without it the
    // element type of the braced list could not be deduced.
    for (bool COptions::*edition : {static_cast<bool COptions::*>(nullptr), &COptions::m_bEditionTavu,
                                    &COptions::m_bEditionBrisa, &COptions::m_bEditionVkm400}) {
        SetEdition(edition);
        EXPECT_FALSE(CDeviceType::DetectDeviceSupport());
        for (bool flag : g_options.m_bFamilySupported)
            EXPECT_FALSE(flag);
        for (const auto& list : g_options.m_familyVersions)
            EXPECT_TRUE(list.empty());
    }
}

TEST_F(SupportFolderTest, NamesAreFoundIgnoringCase)
{
    // One FY35 set of version 1 with the case mixed differently in each name. On a case-sensitive
    // file system an exact lookup would miss most of them.
    WriteServer("dtfy3501.VKL");
    WriteServer("DsFy3501.vkl");
    WriteFile("mtfy3501.VKM");
    WriteFile("rsfy35h.VKR");
    WriteFile("RSFY35L.vkr");
    SetEdition(&COptions::m_bEditionTavu);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_FY35X), (V{1}));
    // Version 16 has no match and moves down to 1, the one installed, so the names checked below
    // are those of version 1.
    CDeviceType d = Device(TYPE_FY35X, 16);
    d.ResolveSupportFiles();
    EXPECT_EQ(d.m_nOpVersion, 1);
    EXPECT_EQ(d.m_strDevServer, (m_dir / "dtfy3501.VKL").string()) << "the spelling on disk";
    EXPECT_EQ(d.m_strDescFile, (m_dir / "mtfy3501.VKM").string());
    EXPECT_EQ(d.m_strPanelLib, (m_dir / "RSFY35").string()) << "the stem, completed by its users";
}

TEST_F(SupportFolderTest, FamiliesWithSpecialFileSets)
{
    // QV98: version-less server plus one library per version.
    WriteServer("DTQ98.vkl");
    // The library name carries the version behind the L, so this file is what yields version 2;
    // the server alone names none.
    WriteFile("DTQ98L02.so");
    WriteFile("DTQ98L05.DLL"); // the other system's name does not count
    // QV108: version-less server gives version 1.
    WriteServer("DTQ108.vkl");
    // Irv: simulation server and a description named by the version alone.
    WriteServer("DSIRV04.vkl");
    // No prefix at all: the file name is just the two-digit version, and it must match the 04 of
    // the simulation server.
    WriteFile("04.vkm");
    // QV92: the files of the QV90 with text libraries of its own.
    InstallSet("Q90S", 3);
    WriteFile("RSQ92H.vkr");
    WriteFile("RSQ92L.vkr");
    // UJ20 module: server and description only; the UJ42 is probed in Brisa only.
    WriteServer("DTSNM02.vkl");
    // The description name joins module number and version: 20 and 02 here, 42 and 02 in the next
    // line. Both modules share the one server DTSNM02.
    WriteFile("MTSNM2002.vkm");
    WriteFile("MTSNM4202.vkm");

    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_QV98), (V{2}));
    EXPECT_EQ(Versions(TYPE_QV108), (V{1}));
    EXPECT_EQ(Versions(TYPE_QV108F), (V{1}));
    EXPECT_EQ(Versions(TYPE_IRV1), (V{4}));
    EXPECT_EQ(Versions(TYPE_IRV2), (V{4})) << "a list of its own over the same files";
    EXPECT_EQ(Versions(TYPE_QV92), (V{3}));
    EXPECT_EQ(Versions(TYPE_QV92P), V{});
    EXPECT_EQ(Versions(TYPE_UJ20), (V{2}));
    EXPECT_EQ(Versions(TYPE_UJ42), V{});
    SetEdition(&COptions::m_bEditionBrisa);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    EXPECT_EQ(Versions(TYPE_UJ42), (V{2}));

    // The Brisa lists are replaced before the names are resolved, so the part below works on a
    // detection made without an edition.
    SetEdition(nullptr);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    // Asked for version 7, but the names of this family hold no version, so none shows up in them.
    // The description is named although no such file was written: resolving forms names and does
    // not promise that the file exists.
    CDeviceType q = Device(TYPE_QV108, 7);
    q.ResolveSupportFiles();
    EXPECT_EQ(q.m_strDevServer, (m_dir / "DTQ108.vkl").string());
    EXPECT_EQ(q.m_strDescFile, (m_dir / "MTQ108.vkm").string());
    EXPECT_EQ(q.m_strEddiFile, "/QVXI/QV108/EDDI/DLQ108.bin");
    EXPECT_EQ(q.m_strHelpFile, "") << "no device help";

    // A module gets a server and a description. The other names come back empty, so callers can
    // tell that there is no such file.
    CDeviceType m = Device(TYPE_UJ20, 2);
    m.ResolveSupportFiles();
    EXPECT_EQ(m.m_strDevServer, (m_dir / "DTSNM02.vkl").string());
    EXPECT_EQ(m.m_strDescFile, (m_dir / "MTSNM2002.vkm").string());
    EXPECT_EQ(m.m_strSimServer, "");
    EXPECT_EQ(m.m_strPanelLib, "");
    EXPECT_EQ(m.m_strEddiFile, "");
    EXPECT_EQ(m.m_strHelpFile, "");

    CDeviceType k = Device(TYPE_QV92, 3);
    // The flag is up only around the resolve call, after detection, which shows that the edition
    // is read when the names are formed. It changes the panel stem from RSQ92 to RSQ92A while the
    // server stays that of the QV90.
    g_options.m_bEditionVkm400 = true;
    k.ResolveSupportFiles();
    g_options.m_bEditionVkm400 = false;
    EXPECT_EQ(k.m_strDevServer, (m_dir / "DTQ90S03.vkl").string());
    EXPECT_EQ(k.m_strPanelLib, (m_dir / "RSQ92A").string()) << "the VKM-400 edition's text libraries";
}

TEST_F(SupportFolderTest, HelpFileFollowsTheLanguage)
{
    // A second language library under the Italian letter makes index 4 loadable.
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    // The English library is copied under another letter because the test needs a file that loads,
    // not Italian texts.
    fs::copy_file(bin / "Hullan2E.so", m_dir / "Hullan2I.so");
    fs::copy_file(bin / "Hullan2G.so", m_dir / "Hullan2G.so");
    InstallSet("Q90S", 3);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());

    ASSERT_TRUE(g_language.Init({"/language=italian"}));
    // A hard stop: if another language had been chosen, the help letter checked below would prove
    // nothing.
    ASSERT_EQ(g_language.GetIndex(), 4);
    CDeviceType d = Device(TYPE_QV90, 3);
    d.ResolveSupportFiles();
    EXPECT_EQ(d.m_strHelpFile, (m_dir / "MTQ90SE.hlp").string());

    ASSERT_TRUE(g_language.Init({"/language=german"}));
    ASSERT_EQ(g_language.GetIndex(), 0);
    // The same object is resolved again because the help name is formed at that moment; changing
    // the language does not touch a name already stored.
    d.ResolveSupportFiles();
    EXPECT_EQ(d.m_strHelpFile, (m_dir / "MTQ90SG.hlp").string());
}

// On a multi-channel device an ending of a dot and a non-zero number is cut: .2 and .12 go, while
// .0, .x and a bare dot stay. A single-channel device keeps the ending. A null or empty topic
// becomes the contents page.
TEST_F(SupportFolderTest, HelpTopicsAndChannelSuffix)
{
    struct Row
    {
        int type;
        const char* topic;
        const char* expected;
    };
    // The MRX is a multi-channel device, the QV90 a single-channel one.
    const Row rows[] = {
        {TYPE_MRX, "CONF_INP.2", "CONF_INP"},   {TYPE_QV90, "CONF_INP.2", "CONF_INP.2"},
        {TYPE_MRX, "CONF_INP.0", "CONF_INP.0"}, {TYPE_MRX, "CONF_INP.12", "CONF_INP"},
        {TYPE_MRX, "CONF_INP.x", "CONF_INP.x"}, {TYPE_MRX, "", "_Contents"},
        {TYPE_QV90, nullptr, "_Contents"},      {TYPE_MRX, "CONF.", "CONF."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Device(r.type, 1).GetDeviceHelpTopic(r.topic), r.expected)
            << r.type << " " << (r.topic ? r.topic : "null");

    CDeviceType d = Device(TYPE_QV90, 3);
    // The macro text carries forward slashes, so the backslashes of the stored path are expected
    // to be turned.
    d.m_strHelpFile = "C:\\Help\\MTQ90SG.hlp";
    EXPECT_EQ(d.GetDeviceHelpMacro("CONF_INP"), "JumpID (\"C:/Help/MTQ90SG.hlp\", \"CONF_INP\")");
}

// Device help goes to the installed viewer with the help file and the topic as the
// program forms it; families without device help, or no viewer, give false.
TEST_F(SupportFolderTest, HelpGoesToTheViewerWithFileAndTopic)
{
    InstallSet("Q90S", 3);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    CDeviceType d = Device(TYPE_QV90P, 3);
    // The QV90P counts as single-channel, so the flag is forced for the channel ending to be cut.
    // It has to come after Device, which recomputes the flags.
    d.m_bIsMultiChannel = 1;
    d.ResolveSupportFiles();
    EXPECT_FALSE(d.ShowDeviceHelp("CONF_INP")) << "no viewer";

    std::vector<std::pair<std::string, std::string>> calls;
    // The viewer records its arguments in the local vector by reference and reports success, so
    // the return value of ShowDeviceHelp can be checked along with what was passed.
    CDeviceType::SetDeviceHelpViewer([&calls](const std::string& file, const std::string& topic) {
        calls.emplace_back(file, topic);
        return true;
    });
    // The viewer is handed a missing file as well: it reports it, naming the file.
    EXPECT_TRUE(d.ShowDeviceHelp("value_A;B $(x).2"));
    EXPECT_TRUE(d.ShowDeviceHelp(nullptr));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, d.m_strHelpFile);
    // Semicolon, dollar sign and brackets reach the viewer unchanged; nothing but the .2 at the
    // end is removed.
    EXPECT_EQ(calls[0].second, "value_A;B $(x)") << "the channel ending goes";
    EXPECT_EQ(calls[1].second, "_Contents");
    EXPECT_TRUE(d.HasDeviceHelp());

    // Families without device help: nothing reaches the viewer.
    for (int type : {TYPE_QV800, TYPE_QV98, TYPE_HLM4, TYPE_QV108}) {
        CDeviceType n = Device(type, 3);
        // The descriptor is given a usable help name, so the refusal comes from the family and not
        // from an empty file name.
        n.m_strHelpFile = d.m_strHelpFile;
        EXPECT_FALSE(n.HasDeviceHelp()) << type;
        EXPECT_FALSE(n.ShowDeviceHelp("CONF_INP")) << type;
    }
    EXPECT_EQ(calls.size(), 2u);
    // The viewer refers to the local vector, so it is taken out before that vector goes out of
    // scope.
    CDeviceType::SetDeviceHelpViewer(nullptr);
}
