// The project file: what a new project's save looks like line by line, reading it back,
// the files an open refuses and why, the batch-file test, the remembered last file and
// the project password of a PLC engineering file.
#include "appcore/locstring.h"
#include "appcore/versiontext.h"
#include "devmodel/paramset.h"
#include "devmodel/passwordprotect.h"
#include "project/batchfile.h"
#include "project/projectcore.h"
#include "projecttest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace projecttest;

namespace {

class CTestProject : public CProjectCore
{
public:
    int m_nBatchStarts = 0;
    int m_nWritten = 0;
    int m_nAsked = 0;
    bool m_bEnter = true;
    std::string m_strCode;

protected:
    void StartBatch() override { ++m_nBatchStarts; }
    void OnProjectWritten() override { ++m_nWritten; }
    bool EnterProjectPassword(std::string& code) override
    {
        ++m_nAsked;
        code = m_strCode;
        return m_bEnter;
    }
};

class ProjectFile : public ProjectTest
{
protected:
    // A new single-device project of `type` with fixed name, description and times.
    static void NewProject(CProjectCore& p, int type)
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(type)));
        p.AppendDevice(std::move(slot));
        p.SetCurrentDevice(0);
        CParamSet& set = *p.m_pParamSet;
        set.m_strName = "Kiln";
        set.m_strUser = "Mara";
        set.m_strDescription = "North hall";
        set.m_tCreated = MakeTime(2026, 3, 14, 9, 26, 53);
        set.m_tChanged = MakeTime(2026, 3, 15, 17, 5, 0);
    }
    static time_t MakeTime(int y, int mo, int d, int h, int mi, int s)
    {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // Writes a project file from the text of `from` with the changes given.
    void Edit(const std::string& from, const std::string& to,
              const std::vector<std::pair<std::string, std::string>>& replace)
    {
        std::string text = ReadFile(from);
        for (const auto& [what, with] : replace) {
            const size_t at = text.find(what);
            ASSERT_NE(at, std::string::npos) << what;
            text.replace(at, what.size(), with);
        }
        WriteFile(to, text);
    }
};

TEST_F(ProjectFile, NewProjectIsSavedAsTheFormatSays)
{
    CTestProject p;
    NewProject(p, TYPE_QV90);
    const CDeviceType& d = p.m_pParamSet->m_Device;
    ASSERT_TRUE(p.SaveProject(Path("kiln.vkt"), -1));
    EXPECT_EQ(p.m_nWritten, 1);
    const std::string text = ReadFile(Path("kiln.vkt"));

    std::string tool;
    GetModuleVersionText(nullptr, &tool, true);
    // The date the archive was written is the one value the test cannot fix.
    const size_t dateAt = text.find("FileDate=");
    ASSERT_NE(dateAt, std::string::npos);
    const std::string date = text.substr(dateAt + 9, text.find('\r', dateAt) - dateAt - 9);
    EXPECT_EQ(date.size(), 19u) << date;
    // Lines end with CR LF; a blank line closes the header and every section.
    const std::string expected = "[VyArcHdr]\r\n"
                                 "FileType=Vaskora ProjectFile\r\n"
                                 "FileVersion=3\r\n"
                                 "ToolVersion=" +
                                 tool +
                                 "\r\n"
                                 "FileName=kiln.vkt\r\n"
                                 "FileDate=" +
                                 date +
                                 "\r\n"
                                 "CheckSum=0\r\n"
                                 "DataCrypt=0\r\n"
                                 "\r\n"
                                 "[\\Devices]\r\n"
                                 "Count=0\r\n"
                                 "\r\n"
                                 "[\\SingleEngineering]\r\n"
                                 "DeviceCode=" +
                                 d.m_strHwCode +
                                 "\r\n"
                                 "DeviceType=2\r\n"
                                 "DeviceConnector=" +
                                 std::to_string(d.m_nConnector) +
                                 "\r\n"
                                 "DevicePower=" +
                                 std::to_string(d.m_nPower) +
                                 "\r\n"
                                 "DeviceBus=" +
                                 std::to_string(d.m_nBus) +
                                 "\r\n"
                                 "DeviceInput=" +
                                 std::to_string(d.m_nInput) +
                                 "\r\n"
                                 "DeviceOutput=" +
                                 std::to_string(d.m_nOutput) +
                                 "\r\n"
                                 "DeviceOption=" +
                                 std::to_string(d.m_nOption) +
                                 "\r\n"
                                 "DeviceSwOption=" +
                                 std::to_string(d.m_nSwOption) +
                                 "\r\n"
                                 "DeviceOpVersion=3\r\n"
                                 "\r\n"
                                 "[\\SingleEngineering\\ProjectInfo]\r\n"
                                 "Name=Kiln\r\n"
                                 "User=Mara\r\n"
                                 "Version=1.0\r\n"
                                 "CreationDate=14.03.2026 09:26:53\r\n"
                                 "ChangeDate=15.03.2026 17:05:00\r\n"
                                 "Description=North hall\r\n"
                                 "\r\n"
                                 "[\\SingleEngineering\\Entries]\r\n";
    EXPECT_FALSE(d.m_strHwCode.empty());
    ASSERT_EQ(text.substr(0, expected.size()), expected);

    // Then every saved entry of the set once, in the set's order.
    std::vector<std::string> saved;
    for (const auto& e : p.m_pParamSet->m_Entries)
        if (e->m_bSave && e->m_bSaveEnabled)
            saved.push_back(e->m_strEntryName);
    ASSERT_FALSE(saved.empty());
    std::vector<std::string> written;
    const std::vector<std::string> rest = Lines(text.substr(expected.size()));
    for (size_t i = 0; i < rest.size() && rest[i] != "\r"; ++i)
        written.push_back(rest[i].substr(0, rest[i].find('=')));
    EXPECT_EQ(written, saved);

    // Reopened: every entry as it was.
    CTestProject again;
    ASSERT_TRUE(again.ReadProject(Path("kiln.vkt")));
    ASSERT_EQ(again.GetDeviceCount(), 1);
    EXPECT_TRUE(again.m_pParamSet->IsEqual(*p.m_pParamSet));
    EXPECT_EQ(again.m_pParamSet->m_strName, "Kiln");
    EXPECT_EQ(again.m_pParamSet->m_tChanged, p.m_pParamSet->m_tChanged);
    EXPECT_EQ(again.m_arrDescriptions, std::vector<std::string>{"North hall"});
    EXPECT_TRUE(again.m_arrOpenDevices.empty()) << "a single device puts nothing into the open list";

    // One slot alone: no device count.
    ASSERT_TRUE(p.SaveProject(Path("one.vkt"), 0));
    const std::string one = ReadFile(Path("one.vkt"));
    EXPECT_EQ(one.find("[\\Devices]"), std::string::npos);
    EXPECT_NE(one.find("[\\SingleEngineering]\r\nDeviceCode="), std::string::npos);
    EXPECT_FALSE(p.SaveProject(Path("none.vkt"), 1));
    EXPECT_FALSE(fs::exists(Path("none.vkt")));
}

TEST_F(ProjectFile, FilesAnOpenRefusesLeaveNoSlotAndNoServer)
{
    {
        CTestProject p;
        NewProject(p, TYPE_QV90);
        ASSERT_TRUE(p.SaveProject(Path("good.vkt"), -1));
    }
    WriteFile(Path("text.vkt"), "Just some words\nwithout any bars\n");
    Edit(Path("good.vkt"), Path("type.vkt"), {{"FileType=Vaskora ProjectFile", "FileType=Other ProjectFile"}});
    // A second device whose operating version has no installed support.
    std::string good = ReadFile(Path("good.vkt"));
    std::string second = good.substr(good.find("[\\SingleEngineering]"));
    for (size_t at = 0; (at = second.find("SingleEngineering", at)) != std::string::npos;)
        second.replace(at, 17, "Device.1");
    const size_t version = second.find("DeviceOpVersion=3");
    ASSERT_NE(version, std::string::npos);
    second.replace(version, 17, "DeviceOpVersion=9");
    std::string twoDevices = good + second;
    twoDevices.replace(twoDevices.find("Count=0"), 7, "Count=1");
    WriteFile(Path("version.vkt"), twoDevices);

    struct SCase
    {
        const char* file;
        unsigned message;
    };
    const int children = CountChildren();
    for (const SCase& c : {SCase{"text.vkt", 62936}, SCase{"type.vkt", 62936}, SCase{"version.vkt", 62938}}) {
        m_prompts.m_ids.clear();
        CTestProject p;
        EXPECT_FALSE(p.ReadProject(Path(c.file))) << c.file;
        EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{c.message}) << c.file;
        EXPECT_EQ(p.GetDeviceCount(), 0) << c.file;
        EXPECT_EQ(p.m_pParamSet, nullptr) << c.file;
        EXPECT_EQ(p.m_nBatchStarts, 0) << c.file;
        EXPECT_EQ(WaitForChildren(children), children) << c.file << ": a device server is left";
        EXPECT_FALSE(m_progress.IsOpen()) << c.file;
    }

    // A file that cannot be opened names itself; in quiet mode nothing is shown.
    m_prompts.m_ids.clear();
    CTestProject p;
    EXPECT_FALSE(p.ReadProject(Path("missing.vkt")));
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find(Path("missing.vkt")), std::string::npos) << m_prompts.m_texts[0];
    g_appState.m_bQuiet = true;
    EXPECT_FALSE(p.ReadProject(Path("missing.vkt")));
    EXPECT_EQ(m_prompts.m_texts.size(), 1u);
    // In batch mode it goes to the progress log instead.
    g_appState.m_bQuiet = false;
    g_appState.m_bBatchMode = true;
    EXPECT_FALSE(p.ReadProject(Path("text.vkt")));
    EXPECT_NE(m_progress.GetLog().find(Path("text.vkt")), std::string::npos);
    EXPECT_TRUE(m_prompts.m_ids.empty());
    EXPECT_EQ(m_prompts.m_texts.size(), 1u);
}

// Mended: a project file cut short inside its entries opened without a word, every value
// after the cut taking the type's default. Every file the program writes ends with a line
// end, so one whose last line has none was cut: its open fails with the damaged-file text
// (in a batch run into the logs). A file that only lacks values, as an older one does,
// opens, and the open's log says how many values took their defaults.
TEST_F(ProjectFile, AFileCutShortIsRefusedAndMissingValuesAreCounted)
{
    {
        CTestProject p;
        NewProject(p, TYPE_QV90);
        ASSERT_TRUE(p.SaveProject(Path("good.vkt"), -1));
    }
    const std::string whole = ReadFile(Path("good.vkt"));
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(whole.back(), '\n') << "the writer ends the file with a line end";
    const size_t entries = whole.find("[\\SingleEngineering\\Entries]\r\n");
    ASSERT_NE(entries, std::string::npos);
    const size_t first = whole.find('\n', entries) + 1;
    size_t fourth = first;
    for (int i = 0; i < 3; ++i)
        fourth = whole.find('\n', fourth) + 1;
    const size_t fourthEnd = whole.find('\n', fourth);

    struct SCut
    {
        const char* name;
        size_t length; // bytes of the whole file kept
    };
    for (const SCut& c : {SCut{"in an entry after its =", whole.find('=', fourth) + 1},
                          SCut{"before an entry's line feed", fourthEnd}, SCut{"in the last line", whole.size() - 3}}) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("cut.vkt"), whole.substr(0, c.length));
        m_prompts.m_texts.clear();
        m_prompts.m_ids.clear();
        CTestProject p;
        EXPECT_FALSE(p.ReadProject(Path("cut.vkt")));
        CLocString damaged;
        damaged.FormatRes(63473, Path("cut.vkt"));
        EXPECT_EQ(m_prompts.m_texts, std::vector<std::string>{damaged});
        EXPECT_TRUE(m_prompts.m_ids.empty());
        EXPECT_EQ(p.GetDeviceCount(), 0);
        EXPECT_FALSE(m_progress.IsOpen());
    }
    {
        // A batch run: no box; the run's log and the progress log have it.
        g_appState.m_bBatchMode = true;
        g_appState.m_messageLog.clear();
        m_prompts.m_texts.clear();
        CTestProject p;
        EXPECT_FALSE(p.ReadProject(Path("cut.vkt")));
        CLocString damaged;
        damaged.FormatRes(63473, Path("cut.vkt"));
        EXPECT_TRUE(m_prompts.m_texts.empty());
        EXPECT_EQ(g_appState.m_messageLog, std::vector<std::string>{damaged});
        EXPECT_NE(m_progress.GetLog().find(damaged), std::string::npos);
        g_appState.m_messageLog.clear();
        g_appState.m_bBatchMode = false;
    }

    // Three entry lines gone from a whole file: it opens and says so; the whole file does not.
    WriteFile(Path("older.vkt"), whole.substr(0, first) + whole.substr(fourth));
    CLocString three;
    three.FormatRes(63474, 3);
    const std::string phrase = three.substr(1);
    for (const char* file : {"older.vkt", "good.vkt"}) {
        SCOPED_TRACE(file);
        m_progress.SetLogText("");
        m_prompts.m_texts.clear();
        CTestProject p;
        EXPECT_TRUE(p.ReadProject(Path(file)));
        EXPECT_TRUE(m_prompts.m_texts.empty());
        if (file == std::string("older.vkt")) {
            EXPECT_NE(m_progress.GetLog().find(three), std::string::npos) << m_progress.GetLog();
        } else {
            EXPECT_EQ(m_progress.GetLog().find(phrase), std::string::npos) << m_progress.GetLog();
        }
    }
}

// Mended: the device count was read as a 16-bit number, and a count the file does not
// back with device sections was taken as it stood.
TEST_F(ProjectFile, DeviceCountIsReadWideAndChecked)
{
    {
        CTestProject p;
        NewProject(p, TYPE_QV90);
        ASSERT_TRUE(p.SaveProject(Path("good.vkt"), -1));
    }
    const std::string extra = "[\\Device.1]\r\nDeviceType=2\r\nDeviceOpVersion=3\r\n\r\n[\\SingleEngineering]";
    Edit(Path("good.vkt"), Path("negative.vkt"), {{"Count=0", "Count=-1"}});
    // Read as a 16-bit number this count would be 1, and the file would open with two devices.
    Edit(Path("good.vkt"), Path("wide.vkt"), {{"Count=0", "Count=65537"}, {"[\\SingleEngineering]", extra}});
    Edit(Path("good.vkt"), Path("gap.vkt"),
         {{"Count=0", "Count=2"},
          {"[\\SingleEngineering]", "[\\Device.2]\r\nDeviceType=2\r\n\r\n[\\SingleEngineering]"}});
    Edit(Path("good.vkt"), Path("one.vkt"), {{"Count=0", "Count=1"}, {"[\\SingleEngineering]", extra}});
    const int children = CountChildren();
    for (const char* file : {"negative.vkt", "wide.vkt", "gap.vkt"}) {
        m_prompts.m_ids.clear();
        CTestProject p;
        EXPECT_FALSE(p.ReadProject(Path(file))) << file;
        EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{62936}) << file;
        EXPECT_EQ(p.GetDeviceCount(), 0) << file;
        EXPECT_EQ(WaitForChildren(children), children) << file;
    }
    // The same device section behind a count of 1 opens.
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(Path("one.vkt")));
    EXPECT_EQ(p.GetDeviceCount(), 2);
}

TEST_F(ProjectFile, BatchFileOpenedAsAProjectStartsTheBatchRun)
{
    WriteFile(Path("run.txt"),
              "; devices of line 3\n\n  /tmp/a.vkt|1|0|9600|1|0|0  \n/tmp/b.vkt|61|0|0|3;10.0.0.7|1|0|r\n");
    g_appState.m_bBatchAutoClose = true;
    CTestProject p;
    EXPECT_FALSE(p.ReadProject(Path("run.txt")));
    EXPECT_EQ(p.m_nBatchStarts, 1);
    EXPECT_TRUE(g_appState.m_bBatchMode);
    EXPECT_FALSE(g_appState.m_bBatchAutoClose);
    EXPECT_EQ(g_appState.m_strBatchFile, Path("run.txt"));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    EXPECT_EQ(p.GetDeviceCount(), 0);
}

TEST_F(ProjectFile, BatchFileTestCountsTheBarsOfEveryLine)
{
    // The result, and for a file that is none the first line that is no job line (counted
    // in the file, comments and empty lines included), its bars, and whether some line
    // holds a bar at all (the file was meant as a batch file).
    struct SCase
    {
        const char* text;
        int result;
        int nBadLine;
        long nBadBars;
        bool bBarsSeen;
    };
    for (const SCase& c :
         {SCase{"", 1, 0, 0, false}, SCase{"a|b|c|d|e|f|g\n", 1, 0, 0, true},
          SCase{"a|b|c|d|e|f|g|h\n", 1, 0, 0, true}, SCase{"; comment | only\n\n   \n", 1, 0, 0, false},
          SCase{"a|b|c|d|e|f\n", 0, 1, 5, true}, SCase{"a|b|c|d|e|f|g|h|i\n", 0, 1, 8, true},
          SCase{"a|b|c|d|e|f|g\nnot a line\n", 0, 2, 0, true}, SCase{"   ;a|b\r\nx|x|x|x|x|x|x\r\n", 1, 0, 0, true},
          SCase{"[VyArcHdr]\nFileType=x\n", 0, 1, 0, false},
          // A bad line before the good ones: still named, and the file was meant as one.
          SCase{"; plant 3\n\nheader\na|b|c|d|e|f|g\n", 0, 3, 0, true},
          SCase{"a|b|c|d|e|f|g\n; ok\n\n a|b|c \na|b|c|d|e|f|g\n", 0, 4, 2, true}}) {
        WriteFile(Path("b.txt"), c.text);
        EXPECT_EQ(IsBatchFile(Path("b.txt")), c.result) << c.text;
        const SBatchFileCheck check = CheckBatchFile(Path("b.txt"));
        EXPECT_EQ(check.nResult, c.result) << c.text;
        EXPECT_EQ(check.nBadLine, c.nBadLine) << c.text;
        EXPECT_EQ(check.nBadBars, c.nBadBars) << c.text;
        EXPECT_EQ(check.bBarsSeen, c.bBarsSeen) << c.text;
        EXPECT_TRUE(check.strCause.empty()) << c.text;
    }
    EXPECT_EQ(IsBatchFile(Path("nothing.txt")), -1);
    EXPECT_EQ(IsBatchFile(m_dir.string()), -1) << "a folder";
    // What cannot be opened says why.
    EXPECT_EQ(CheckBatchFile(Path("nothing.txt")).strCause, std::strerror(ENOENT));
    EXPECT_EQ(CheckBatchFile(m_dir.string()).strCause, std::strerror(EISDIR));
}

// A write the archive refuses (62851) leaves the old file as it was.
TEST_F(ProjectFile, WriteTheArchiveRefusesKeepsTheOldFile)
{
    CTestProject p;
    NewProject(p, TYPE_QV90);
    ASSERT_TRUE(p.SaveProject(Path("kiln.vkt"), -1));
    const std::string before = ReadFile(Path("kiln.vkt"));
    p.m_pParamSet->m_strDescription.assign(40000, 'x'); // longer than a text may be
    EXPECT_FALSE(p.SaveProject(Path("kiln.vkt"), -1));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    CLocString said; // the file and the cause
    said.FormatRes(63471, Path("kiln.vkt"), std::strerror(EINVAL));
    EXPECT_EQ(m_prompts.m_texts, std::vector<std::string>{said});
    EXPECT_EQ(ReadFile(Path("kiln.vkt")), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"kiln.vkt"}) << "no temporary file is left";
}

TEST_F(ProjectFile, OpeningATemplateKeepsTheLastFile)
{
    {
        CTestProject p;
        NewProject(p, TYPE_QV90);
        ASSERT_TRUE(p.SaveProject(Path("plant.vkt"), -1));
        ASSERT_TRUE(p.SaveProject(Path("plant.vkd"), -1));
        EXPECT_TRUE(g_options.m_strLastFile.empty()) << "writing alone does not touch it";
    }
    g_appState.m_strPresetPath = "preset";
    CTestProject p;
    ASSERT_TRUE(p.ReadProject(Path("plant.vkd")));
    EXPECT_TRUE(g_options.m_strLastFile.empty());
    EXPECT_EQ(g_appState.m_strPresetPath, "preset");
    p.RemoveAllDevices();
    ASSERT_TRUE(p.ReadProject(Path("plant.vkt")));
    EXPECT_EQ(g_options.m_strLastFile, Path("plant.vkt"));
    EXPECT_EQ(g_appState.m_strPresetPath, "");
}

TEST_F(ProjectFile, ProjectPasswordIsAskedOnlyForAProtectedPlcFile)
{
    CParamSet set;
    CTestProject p;
    struct SCase
    {
        bool plcMode;
        const char* stored;
        bool enter;
        const char* code;
        bool result;
        int asked;
        std::vector<unsigned> messages;
    };
    const std::string hash = CPasswordProtect::HashProjectPassword("Kiln-7");
    for (const SCase& c :
         {SCase{false, "stored", true, "", true, 0, {}}, SCase{true, "", true, "", true, 0, {}},
          SCase{true, "hash", true, "Kiln-7", true, 1, {}}, SCase{true, "hash", true, "kiln-7", false, 1, {62950}},
          SCase{true, "hash", false, "Kiln-7", false, 1, {}},
          SCase{true, "Kiln-7          ", true, "Kiln-7", true, 1, {}}}) {
        g_appState.m_bOpenAsTemplate = c.plcMode;
        set.m_strProjectPassword = std::string(c.stored) == "hash" ? hash : c.stored;
        p.m_bEnter = c.enter;
        p.m_strCode = c.code;
        p.m_nAsked = 0;
        m_prompts.m_ids.clear();
        EXPECT_EQ(p.CheckProjectPassword(&set), c.result) << c.stored << " " << c.code;
        EXPECT_EQ(p.m_nAsked, c.asked) << c.stored << " " << c.code;
        EXPECT_EQ(m_prompts.m_ids, c.messages) << c.stored << " " << c.code;
    }
}

} // namespace
