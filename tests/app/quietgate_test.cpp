// In quiet mode no modal window opens: every message box, file choice and dialog that a
// batch path can reach answers at once with its batch answer, its text in the message log
// (the batch log) and on stderr. A watcher closes any modal window that does open, so a
// fault fails the test instead of hanging it; the first row proves that it sees one.
#include "appcore/appstate.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"
#include "project/devicecomparedlg.h"
#include "project/projectids.h"
#include "ui/accesscodedlg.h"
#include "ui/guiprompts.h"
#include "ui/quietgate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

// Closes every modal window that shows and remembers its class.
class CModalWatcher
{
public:
    CModalWatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* pModal = QApplication::activeModalWidget()) {
                m_seen.push_back(pModal->metaObject()->className());
                pModal->close();
            }
        });
        m_timer.start(10);
    }
    std::vector<std::string> m_seen;

private:
    QTimer m_timer;
};

class QuietGate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        quietgate::Reset();
        quietgate::SetDebugStop(false);
        g_appState.m_messageLog.clear();
    }
    void TearDown() override
    {
        g_appState.m_bQuiet = false;
        g_appState.m_messageLog.clear();
        quietgate::SetDebugStop(true);
        quietgate::Reset();
        SetResourceModule(nullptr);
    }
};

TEST_F(QuietGate, PromptsAndDialogsOfTheBatchPathsOpenNoWindowWhenQuiet)
{
    CGuiPrompts prompts;
    struct SCase
    {
        const char* what;
        std::function<int()> ask;
        int nBatchAnswer;
        std::string logged; // a part of the logged text
    };
    const std::string notSupported = LoadResString(IDP_DEVICE_NOT_SUPPORTED);
    const std::string changeType = LoadResString(IDP_CHANGE_DEVICE_TYPE);
    const SCase cases[] = {
        {"information", [&] { return prompts.AskMessage(IDP_DEVICE_NOT_SUPPORTED, CCorePrompts::kOk); },
         CCorePrompts::kIdOk, notSupported},
        {"question", [&] { return prompts.AskMessage(IDP_CHANGE_DEVICE_TYPE, CCorePrompts::kYesNo); },
         CCorePrompts::kIdYes, changeType},
        {"question, No the default",
         [&] { return prompts.AskMessage(IDP_CHANGE_DEVICE_TYPE, CCorePrompts::kYesNo | CCorePrompts::kDefButton2); },
         CCorePrompts::kIdNo, changeType},
        {"formatted text", [&] { return prompts.AskText("stored password: use it?", CCorePrompts::kYesNoCancel); },
         CCorePrompts::kIdYes, "stored password"},
        {"open-file choice",
         [&] {
             std::string path;
             return prompts.ChooseOpenFile("All|*.*|", ".vkt", "/tmp/jobs", path) ? 1 : 0;
         },
         0, "/tmp/jobs"},
        {"save-file choice",
         [&] {
             std::string path;
             return prompts.ChooseSaveFile("All|*.*|", ".vkt", "/tmp/p.vkt", path) ? 1 : 0;
         },
         0, "/tmp/p.vkt"},
        {"device compare dialog",
         [] {
             CDeviceCompareDlg dlg;
             dlg.m_strMessage = LoadResString(IDP_DEVICE_NOT_SUPPORTED);
             dlg.m_bQuestion = false;
             return dlg.DoModal();
         },
         IDCANCEL, "not shown"},
        {"access-code dialog",
         [] {
             CAccessCodeDlg dlg;
             dlg.m_nMode = CAccessCodeDlg::kModeNumeric;
             return dlg.DoModal();
         },
         IDCANCEL, "not shown"},
    };
    // Not quiet, the watcher sees the box (and closes it): the check below can fail.
    {
        CModalWatcher watcher;
        g_appState.m_bQuiet = false;
        prompts.AskMessage(IDP_DEVICE_NOT_SUPPORTED, CCorePrompts::kOk);
        ASSERT_EQ(watcher.m_seen.size(), 1u);
        EXPECT_EQ(quietgate::RefusedCount(), 0);
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CModalWatcher watcher;
        g_appState.m_bQuiet = true;
        const int nRefused = quietgate::RefusedCount();
        const size_t nLogged = g_appState.m_messageLog.size();
        EXPECT_EQ(c.ask(), c.nBatchAnswer);
        EXPECT_TRUE(watcher.m_seen.empty()) << "a modal window opened: " << watcher.m_seen.front();
        ASSERT_EQ(quietgate::RefusedCount(), nRefused + 1);
        EXPECT_NE(quietgate::RefusedTexts().back().find(c.logged), std::string::npos)
            << quietgate::RefusedTexts().back();
        ASSERT_EQ(g_appState.m_messageLog.size(), nLogged + 1) << "the batch log gets the text";
        EXPECT_EQ(g_appState.m_messageLog.back(), quietgate::RefusedTexts().back());
    }
}

} // namespace
