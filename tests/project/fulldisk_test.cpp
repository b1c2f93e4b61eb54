// Writers on a full file system: a tmpfs of half a megabyte in a private mount namespace
// (the test runs itself again under "unshare -rm"), filled up after each writer's first
// file was written. The next write of each must fail and say so, keep the old file as it
// was and leave no temporary file behind. Covered: the batch log, the project file and
// the settings file.
#include "common/savefaults.h"
#include "devmodel/paramset.h"
#include "platform/appendfile.h"
#include "platform/registry.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "projecttest.h"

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

constexpr const char* kInnerEnv = "VASKORA_FULLDISK_INNER";

class FullDisk : public ProjectTest
{
};

TEST_F(FullDisk, WritersKeepTheOldFileSayItFailedAndLeaveNoTemporary)
{
    if (!std::getenv(kInnerEnv)) {
        // This test again, alone, in a mount namespace of its own.
        EXPECT_TRUE(
            savefaults::RunAloneInMountNamespace("FullDisk.WritersKeepTheOldFileSayItFailedAndLeaveNoTemporary", kInnerEnv));
        return;
    }

    const fs::path mnt = m_dir / "tiny";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512k") != 0) {
        std::fprintf(stderr, "mount: %s\n", std::strerror(errno));
        std::fflush(nullptr);
        std::_Exit(77);
    }
    struct SWriter
    {
        const char* what;
        fs::path folder;
        std::function<bool(const fs::path& folder, int nRound)> write; // true: written
        std::function<std::string(const fs::path& folder)> target;     // the file it writes
        std::function<void()> checkReported;                           // the failure was told
    };
    CProjectCore project;
    {
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_QV90)));
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
    }
    const SWriter writers[] = {
        {"batch log", mnt / "batch",
         [](const fs::path& folder, int nRound) {
             std::string error;
             // The second round is larger than the page the first one left room in.
             const std::string lines =
                 "Batch job line " + std::to_string(nRound) + "\r\n" + std::string(nRound == 1 ? 2000 : 20000, '#');
             const bool ok = platform::AppendToFile(folder / "VaskBatch.prt", lines, &error);
             EXPECT_EQ(ok, error.empty());
             if (!ok) {
                 EXPECT_EQ(error, std::strerror(ENOSPC));
             }
             return ok;
         },
         [](const fs::path& folder) { return ReadFile(folder / "VaskBatch.prt"); }, nullptr},
        {"project file", mnt / "project",
         [&](const fs::path& folder, int nRound) {
             project.m_pParamSet->m_strDescription = "round " + std::to_string(nRound) + std::string(3000, 'd');
             return project.SaveProject((folder / "p.vkt").string(), -1);
         },
         [](const fs::path& folder) { return ReadFile(folder / "p.vkt"); },
         [&] {
             // The box names the file and the system's cause.
             const std::string expected = "The project could not be saved as " + (mnt / "project" / "p.vkt").string() +
                                          ": " + std::strerror(ENOSPC) + ".";
             EXPECT_NE(std::find(m_prompts.m_texts.begin(), m_prompts.m_texts.end(), expected), m_prompts.m_texts.end())
                 << ::testing::PrintToString(m_prompts.m_texts);
         }},
        {"settings file", mnt / "settings",
         [](const fs::path& folder, int nRound) {
             CRegistry& reg = CRegistry::Instance();
             setenv("VASKORA_CONFIG_DIR", folder.c_str(), 1);
             reg.Reload();
             reg.WriteProfileString("FullDisk", "Round", std::to_string(nRound) + std::string(3000, 's'));
             return !reg.LastSaveFailed();
         },
         [](const fs::path& folder) { return ReadFile(folder / "registry.txt"); },
         [] {
             EXPECT_TRUE(CRegistry::Instance().LastSaveFailed());
             EXPECT_FALSE(CRegistry::Instance().GetLastSaveError().empty());
         }},
    };
    const char* configDir = std::getenv("VASKORA_CONFIG_DIR");
    const std::string savedConfig = configDir ? configDir : "";
    for (const SWriter& w : writers) {
        SCOPED_TRACE(w.what);
        fs::create_directories(w.folder);
        ASSERT_TRUE(w.write(w.folder, 1)) << "the first file is written while there is room";
        const std::string old = w.target(w.folder);
        ASSERT_FALSE(old.empty());
        const std::vector<std::string> names = savefaults::NamesBesideFiller(w.folder);
        ASSERT_TRUE(savefaults::FillUp(mnt));
        m_prompts.m_ids.clear();
        m_prompts.m_texts.clear();
        EXPECT_FALSE(w.write(w.folder, 2)) << "a write on a full disk reported as done";
        EXPECT_EQ(w.target(w.folder), old) << "the old file was changed";
        EXPECT_EQ(savefaults::NamesBesideFiller(w.folder), names) << "a temporary file was left";
        if (w.checkReported)
            w.checkReported();
        fs::remove(mnt / "filler");
    }
    {
        // A batch log that did not exist before is not left behind empty.
        SCOPED_TRACE("new batch log");
        const fs::path folder = mnt / "nolog";
        fs::create_directories(folder);
        ASSERT_TRUE(savefaults::FillUp(mnt));
        std::string error;
        EXPECT_FALSE(
            platform::AppendToFile(folder / "VaskBatch.prt", "Batch job line\r\n" + std::string(20000, '#'), &error));
        EXPECT_EQ(error, std::strerror(ENOSPC));
        EXPECT_FALSE(fs::exists(folder / "VaskBatch.prt")) << "an empty batch log was left";
        fs::remove(mnt / "filler");
    }
    if (!savedConfig.empty())
        setenv("VASKORA_CONFIG_DIR", savedConfig.c_str(), 1);
    CRegistry::Instance().Reload();
    ::umount(mnt.c_str());
}

} // namespace
