// The document's exports on a full file system: a tmpfs of half a megabyte in a private
// mount namespace (the test runs itself again under "unshare -rm"), filled up after each
// export's first file was written. The next export of each must say it failed, keep the
// old file byte for byte and leave no temporary file beside it. Covered: the XML
// description, the download list, the linearisation table and the coupler's data map.
#include <QDialog>

#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "mainwindowtest.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace projecttest;

namespace {

constexpr const char* kInnerEnv = "VASKORA_EXPORT_FULLDISK_INNER";
constexpr unsigned kFileNotCreated = 62515;

// Fills the file system of `dir` until a write fails with ENOSPC.
bool FillUp(const fs::path& dir)
{
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(512, 'x');
    bool full = false;
    for (int i = 0; i < 100000 && !full; ++i) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        full = n < 0 && errno == ENOSPC;
        if (n >= 0 && n < static_cast<ssize_t>(block.size())) {
            for (;;) { // the last bytes that still fit
                if (::write(fd, "x", 1) != 1) {
                    full = errno == ENOSPC;
                    break;
                }
            }
        }
    }
    ::close(fd);
    return full;
}

// The names in a folder besides the filler.
std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "filler")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The exports, run in the namespace by the test below: the program's main window and its
// device-library server belong to that process alone.
class ExportFullDiskInner : public MainWindowTest
{
};

TEST(ExportFullDisk, ExportsKeepTheOldFileSayTheyFailedAndLeaveNoTemporary)
{
    {
        // The exports' test, alone, in a mount namespace of its own (as root of a user
        // namespace, which may mount a tmpfs there and nowhere else).
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        ASSERT_FALSE(ec);
        std::vector<std::string> args = {
            "unshare", "-rm", self.string(),
            "--gtest_filter=ExportFullDiskInner.OnATinyTmpfs"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {std::string(kInnerEnv) + "=1"};
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), envp.data()) != 0)
            GTEST_SKIP() << "no unshare program";
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // 77: the namespace or the tmpfs could not be had here.
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no private mount namespace with a tmpfs on this machine";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the run in the namespace failed (its output above)";
    }
}

TEST_F(ExportFullDiskInner, OnATinyTmpfs)
{
    if (!std::getenv(kInnerEnv))
        GTEST_SKIP() << "run by ExportFullDisk in a mount namespace of its own";

    const fs::path mnt = m_dir / "tiny";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512k") != 0) {
        std::fprintf(stderr, "mount: %s\n", std::strerror(errno));
        std::fflush(nullptr);
        std::_Exit(77);
    }
    // The download list in format 1 first, then as the (larger) XML description: the
    // second file needs more room than the first one frees.
    int nListFormat = 1;
    CVaskoraDoc::SCommandDialogs dialogs;
    dialogs.downloadListFormat = [&nListFormat](const std::array<bool, 5>&, int& nFormat) {
        nFormat = nListFormat;
        return true;
    };
    CVaskoraDoc::SetCommandDialogs(dialogs);

    struct SExport
    {
        const char* what;
        int nType;           // the device of the project
        const char* file;    // the file written
        std::function<void(CVaskoraDoc&)> run;
    };
    const SExport exports[] = {
        {"XML description", TYPE_FY35, "device.xml", [](CVaskoraDoc& doc) { doc.OnExportXml(); }},
        {"download list", TYPE_FY35, "list.csv", [](CVaskoraDoc& doc) { doc.OnExportDownloadList(); }},
        {"linearisation table", TYPE_FY35, "lin.csv", [](CVaskoraDoc& doc) { doc.OnExportLinearisation(); }},
        {"coupler map", TYPE_SN40_C2, "map.csv",
         [](CVaskoraDoc& doc) {
             for (int i = 1; i <= 3; ++i)
                 ASSERT_TRUE(doc.m_pParamSet->SetValue("ConF_Modl_HWTp", 40.0f, i));
             ASSERT_TRUE(doc.m_pParamSet->SetValue("ConF_Cplr_MCnt", 3.0f));
             doc.OnExportCouplerMap();
         }},
    };
    for (const SExport& e : exports) {
        SCOPED_TRACE(e.what);
        CVaskoraDoc* pDoc = NewProject(Device(e.nType));
        ASSERT_NE(pDoc, nullptr) << (m_prompts.m_texts.empty() ? std::string("-") : m_prompts.m_texts.back());
        ASSERT_NE(pDoc->m_pParamSet, nullptr);
        const fs::path folder = mnt / e.what;
        fs::create_directories(folder);
        const fs::path target = folder / e.file;
        m_prompts.m_strSavePath = target.string();
        m_prompts.m_ids.clear();
        e.run(*pDoc);
        ASSERT_TRUE(m_prompts.m_ids.empty()) << "the first export, with room, told " << m_prompts.m_ids.front();
        const std::string old = ReadFile(target);
        ASSERT_FALSE(old.empty()) << "the first export wrote nothing";
        const std::vector<std::string> names = Names(folder);
        ASSERT_TRUE(FillUp(mnt));
        m_prompts.m_ids.clear();
        nListFormat = -1;
        e.run(*pDoc);
        nListFormat = 1;
        EXPECT_NE(std::find(m_prompts.m_ids.begin(), m_prompts.m_ids.end(), kFileNotCreated), m_prompts.m_ids.end())
            << "a failed export was not reported";
        EXPECT_EQ(ReadFile(target), old) << "the old file was changed";
        EXPECT_EQ(Names(folder), names) << "a temporary file was left";
        fs::remove(mnt / "filler");
    }
    CVaskoraDoc::SetCommandDialogs({});
    ::umount(mnt.c_str());
}

} // namespace
