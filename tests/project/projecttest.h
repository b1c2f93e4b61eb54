// Shared set-up of the project tests: the shipped device support in the program folder,
// descriptors of installed devices, prompts that record what the person is shown, and a
// recording set of runtime factories.
#pragma once

#include "common/testpaths.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/optionsguard.h"
#include "common/shippeddevice.h"
#include "common/waituntil.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/supporttable.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "project/runtimefactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace projecttest {

namespace fs = std::filesystem;

// The devices of the large-project open tests.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kManyDevices = 12; // the sanitizer build runs everything many times slower
#else
constexpr int kManyDevices = 50;
#endif

// The installed server version, looked up in the program folder (used when the edition's
// detection finds nothing).
inline int InstalledServerVersion(int type, int version)
{
    const supporttable::SSupportStems* s = supporttable::FindStems(type);
    if (!s || !s->pszDevServer || !s->pszDesc)
        return 0;
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    for (int v = version ? version : 16; v >= (version ? version : 1); --v) {
        const std::string vv = (v < 10 ? "0" : "") + std::to_string(v);
        if (fs::exists(bin / ("DT" + std::string(s->pszDevServer) + vv + ".vkl")) &&
            fs::exists(bin / ("MT" + std::string(s->pszDesc) + vv + ".vkm")))
            return v;
    }
    return 0;
}

// A descriptor of an installed device of that type with its default order code.
inline CDeviceType Device(int type)
{
    return testutil::ShippedDevice(type);
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The last line of a log, without its line end.
inline std::string LastLine(std::string log)
{
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    const size_t nl = log.rfind('\n');
    return nl == std::string::npos ? log : log.substr(nl + 1);
}

// Child processes of this process that have not been reaped (device servers).
inline int CountChildren()
{
    int n = 0;
    const std::string me = std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the comm may hold blanks, so read after the last ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == me && state != "Z")
            ++n;
    }
    return n;
}

// Waits up to two seconds for the number of children to fall to `n`.
inline int WaitForChildren(int n)
{
    int now = CountChildren();
    testutil::WaitUntil([&] { return (now = CountChildren()) <= n; }, std::chrono::seconds(2));
    return now;
}

// Waits up to two seconds for a process to end (gone, or a zombie waiting to be reaped).
inline bool WaitProcessGone(pid_t pid)
{
    return testutil::WaitUntil(
        [pid] {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                return true;
            const size_t close = line.rfind(')');
            return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
        },
        std::chrono::seconds(2));
}

// Prompts that record every message id and text and answer as told.
class CRecordingPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned) override
    {
        m_ids.push_back(nMessageId);
        return m_nAnswer;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        path = m_strOpenPath;
        return !path.empty();
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return m_nAnswer;
    }
    int AskWarning(const std::string& text, unsigned nHelpContext) override
    {
        m_texts.push_back(text);
        m_helpContexts.push_back(nHelpContext);
        return kIdOk;
    }
    bool ChooseSaveFile(const std::string& filter, const std::string& ext, const std::string& proposed,
                        std::string& path) override
    {
        m_strSaveFilter = filter;
        m_strSaveExt = ext;
        m_strProposed = proposed;
        path = m_strSavePath;
        return !path.empty();
    }

    int m_nAnswer = kIdOk;
    std::vector<unsigned> m_ids;
    std::vector<std::string> m_texts;
    std::vector<unsigned> m_helpContexts; // of the warnings
    std::string m_strOpenPath, m_strSavePath;
    std::string m_strSaveFilter, m_strSaveExt, m_strProposed;
};

// Every project test: the shipped support, the English texts, recorded prompts, a quiet
// progress sink and no runtime factories; a temporary folder for files.
class ProjectTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        if (!CDeviceType::DetectDeviceSupport())
            CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
    }
    void SetUp() override
    {
        // English, as the program started in English: its texts and the language the
        // device servers are told (their name and enumeration texts follow it).
        ASSERT_TRUE(g_language.Init({"/language=english"}));
        SetCorePrompts(&m_prompts);
        platform::SetProgressSink(0, &m_progress);
        CRuntimeFactory::Reset();
        g_appState.m_bOpenAsTemplate = false;
        g_appState.m_bBatchMode = false;
        g_appState.m_bQuiet = false;
        g_options.m_strLastFile.clear();
        char tmpl[] = "/tmp/vaskora-project-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        CRuntimeFactory::Reset();
        platform::SetProgressSink(0, nullptr);
        SetCorePrompts(nullptr);
        SetResourceModule(nullptr);
        g_appState.m_bBatchMode = false;
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    CRecordingPrompts m_prompts;
    platform::CConsoleProgressSink m_progress;
    fs::path m_dir;
};

} // namespace projecttest
