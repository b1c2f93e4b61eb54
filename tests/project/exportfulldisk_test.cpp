// The document's exports on a full file system: a tmpfs of half a megabyte in a private
// mount namespace (the test runs itself again under "unshare -rm"), filled up after each
// export's first file was written. The next export of each must say it failed, keep the
// old file byte for byte and leave no temporary file beside it. Covered: the XML
// description (whose message names the file and the cause), the download list, the
// linearisation table and the coupler's data map.
#include <QDialog>

#include "appcore/locstring.h"
#include "common/savefaults.h"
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
constexpr unsigned kFileNotWritten = 63470; // the file %s could not be created or written: %s
constexpr unsigned kXmlNotWritten = 63390;

// The exports, run in the namespace by the test below: the program's main window and its
// device-library server belong to that process alone.
class ExportFullDiskInner : public MainWindowTest
{
};

TEST(ExportFullDisk, ExportsKeepTheOldFileSayTheyFailedAndLeaveNoTemporary)
{
    EXPECT_TRUE(savefaults::RunAloneInMountNamespace("ExportFullDiskInner.OnATinyTmpfs", kInnerEnv));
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
        const std::vector<std::string> names = savefaults::NamesBesideFiller(folder);
        ASSERT_TRUE(savefaults::FillUp(mnt));
        m_prompts.m_ids.clear();
        m_prompts.m_texts.clear();
        nListFormat = -1;
        e.run(*pDoc);
        nListFormat = 1;
        if (e.file == std::string("device.xml")) {
            CLocString said;
            said.FormatRes(kXmlNotWritten, target.string(), std::strerror(ENOSPC));
            EXPECT_NE(std::find(m_prompts.m_texts.begin(), m_prompts.m_texts.end(), said), m_prompts.m_texts.end())
                << "the failed XML export does not name the file and the cause: "
                << (m_prompts.m_texts.empty() ? std::string("-") : m_prompts.m_texts.back());
        } else {
            CLocString said;
            said.FormatRes(kFileNotWritten, target.string(), std::strerror(ENOSPC));
            EXPECT_NE(std::find(m_prompts.m_texts.begin(), m_prompts.m_texts.end(), said), m_prompts.m_texts.end())
                << "the failed export does not name the file and the cause: "
                << (m_prompts.m_texts.empty() ? std::string("-") : m_prompts.m_texts.back());
        }
        EXPECT_EQ(ReadFile(target), old) << "the old file was changed";
        EXPECT_EQ(savefaults::NamesBesideFiller(folder), names) << "a temporary file was left";
        fs::remove(mnt / "filler");
    }
    CVaskoraDoc::SetCommandDialogs({});
    ::umount(mnt.c_str());
}

} // namespace
