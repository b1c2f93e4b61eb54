// The way a user reaches the profile editor: a new Hlm project in the program's main
// window, the Window menu's program command, the editor frame with a new profile saved
// to a file, and the frame closing again (offscreen, with a screenshot).
#include "app/mainframe.h"
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "program/profile.h"
#include "program/profileframe.h"
#include "program/loggeruploadsetup.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/doctemplate.h"
#include "ui/menutemplate.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace projecttest;

namespace {

// The menu bar's entries of a command, with the top-level popup each sits in.
std::vector<std::pair<QString, QAction*>> MenuEntries(QMenuBar* pBar, unsigned nId)
{
    std::vector<std::pair<QString, QAction*>> found;
    std::function<void(const QString&, QMenu*)> walk = [&](const QString& top, QMenu* pMenu) {
        emit pMenu->aboutToShow();
        for (QAction* a : pMenu->actions()) {
            if (a->menu())
                walk(top, a->menu());
            else if (!a->isSeparator() && a->data().toUInt() == nId)
                found.emplace_back(top, a);
        }
    };
    for (QAction* pTop : pBar->actions())
        if (pTop->menu())
            walk(QString(pTop->text()).remove(QLatin1Char('&')), pTop->menu());
    return found;
}

void Pump()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

class ProfilePath : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1200, 800);
    }
};

} // namespace

TEST_F(ProfilePath, HlmProjectOpensTheProfileEditorFromTheWindowMenu)
{
    const CDeviceType newDevice = Device(TYPE_HLM4);
    ASSERT_TRUE(newDevice.m_bIsHlm);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(newDevice)));
    ASSERT_NE(pDoc, nullptr);
    Pump();
    EXPECT_EQ(pDoc->m_pProfileFrame, nullptr);
    m_pFrame->UpdateCmdUI();

    // The command sits in the Window menu the user sees with the project, enabled.
    const auto entries = MenuEntries(m_pFrame->menuBar(), CVaskoraDoc::ID_WINDOW_PROGRAM);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "Window");
    EXPECT_EQ(entries[0].second->text(), "P&rogram");
    ASSERT_TRUE(entries[0].second->isEnabled());
    EXPECT_FALSE(entries[0].second->isChecked());
    entries[0].second->trigger();
    Pump();

    auto* pFrame = dynamic_cast<CProfileFrame*>(pDoc->m_pProfileFrame);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pDoc->m_pProgFrame, nullptr);
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(pFrame->GetProfile(), nullptr);
    m_pFrame->UpdateCmdUI();
    QAction* pProgram = m_pFrame->GetCommandAction(CVaskoraDoc::ID_WINDOW_PROGRAM);
    ASSERT_NE(pProgram, nullptr);
    EXPECT_TRUE(pProgram->isChecked());
    // The editor's own Window menu offers the command again, checked.
    const auto merged = MenuEntries(m_pFrame->menuBar(), CVaskoraDoc::ID_WINDOW_PROGRAM);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].first, "Window");
    EXPECT_TRUE(merged[0].second->isEnabled());
    EXPECT_TRUE(merged[0].second->isChecked());

    // With the editor active its merged menus are shown: New is there and enabled; without
    // a profile the download stays disabled, the upload and the directory are offered.
    const auto news = MenuEntries(m_pFrame->menuBar(), CProfileFrame::ID_PROFILE_NEW);
    ASSERT_EQ(news.size(), 1u);
    ASSERT_TRUE(news[0].second->isEnabled());
    for (unsigned id : {33057u, 33058u, 33059u}) {
        const auto device = MenuEntries(m_pFrame->menuBar(), id);
        ASSERT_EQ(device.size(), 1u) << id;
        EXPECT_EQ(device[0].second->isEnabled(), id != 33058u) << id;
    }
    news[0].second->trigger();
    Pump();
    ASSERT_NE(pFrame->GetProfile(), nullptr);
    pFrame->GetProfile()->m_bModified = true;
    m_pFrame->UpdateCmdUI();

    const QString dir = QStringLiteral(VASKORA_TEST_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(m_pFrame->grab().toImage().save(dir + "/profile_from_menu.png"));

    // Save from the menu asks for a name and writes the file into the chosen folder.
    const auto saves = MenuEntries(m_pFrame->menuBar(), CProfileFrame::ID_PROFILE_SAVE);
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_TRUE(saves[0].second->isEnabled());
    m_prompts.m_strSavePath = Path("LINE1.pfl");
    saves[0].second->trigger();
    Pump();
    EXPECT_EQ(m_prompts.m_strProposed, "Profile1");
    ASSERT_TRUE(fs::exists(m_dir / "LINE1.pfl"));
    EXPECT_FALSE(pFrame->GetProfile()->m_bModified);
    CProfile reread;
    ASSERT_TRUE(reread.Load(Path("LINE1.pfl")));
    EXPECT_STREQ(reread.m_szName, pFrame->GetProfile()->m_szName);

    // The program command again brings the same frame back; closing it asks nothing and
    // leaves the document's reference cleared and the project open.
    QPointer<CProfileFrame> guard(pFrame);
    pProgram->trigger();
    Pump();
    EXPECT_EQ(pDoc->m_pProfileFrame, pFrame);
    const size_t asked = m_prompts.m_texts.size();
    pFrame->close();
    Pump();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(m_prompts.m_texts.size(), asked);
    m_pFrame->UpdateCmdUI();
    EXPECT_FALSE(pProgram->isChecked());
    EXPECT_TRUE(pProgram->isEnabled());
    EXPECT_EQ(m_pTemplate->GetDocuments().size(), 1u);
}

// The data-logger upload sits in the project's menu for an Hlm device while it is offline;
// it asks for the CSV file first (beside the project), and a cancelled choice ends it.
TEST_F(ProfilePath, LoggerUploadIsOfferedForAnHlmProject)
{
    InstallLoggerUpload();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(TYPE_HLM4))));
    ASSERT_NE(pDoc, nullptr);
    Pump();
    // The project's own command (the Hlm parameter window's Extras menu offers it).
    auto enabled = [pDoc] {
        CCmdUI ui(CVaskoraDoc::ID_UPLOAD_DATA_LOGGER);
        DoCmdUpdate(*pDoc, ui);
        return ui.m_bEnabled;
    };
    EXPECT_TRUE(enabled());
    m_prompts.m_strSavePath.clear();
    pDoc->OnCmdMsg(CVaskoraDoc::ID_UPLOAD_DATA_LOGGER, ECmdCode::Command, nullptr);
    Pump();
    EXPECT_EQ(m_prompts.m_strSaveExt, ".csv");
    EXPECT_EQ(fs::path(m_prompts.m_strProposed).extension(), ".csv");
    // Without the application's registration the command is not offered.
    CVaskoraDoc::SetLoggerUploadRunner(nullptr);
    EXPECT_FALSE(enabled());
}

// Both language libraries offer the program command in the Window popup of the project
// menu and of every Window submenu the child frames merge in.
TEST(ProfilePathMenus, ProgramCommandIsInEveryWindowMenuOfBothLanguages)
{
    for (const char* library : {"Hullan2E.so", "Hullan2G.so"}) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / library));
        ASSERT_TRUE(GetResourceModule()) << library;
        for (unsigned nMenu : {349u, 387u}) {
            CMenuTemplate menu;
            ASSERT_TRUE(menu.Load(nMenu)) << library << " " << nMenu;
            int windowPopups = 0;
            for (const CMenuItem& popup : menu.m_items) {
                const bool bWindow = std::any_of(popup.m_items.begin(), popup.m_items.end(),
                                                 [](const CMenuItem& i) { return i.m_nId == 57650; }); // Cascade
                if (!bWindow)
                    continue;
                ++windowPopups;
                EXPECT_TRUE(std::any_of(popup.m_items.begin(), popup.m_items.end(),
                                        [](const CMenuItem& i) { return i.m_nId == CVaskoraDoc::ID_WINDOW_PROGRAM; }))
                    << library << " " << nMenu << " " << popup.m_strText;
            }
            EXPECT_GT(windowPopups, 0) << library << " " << nMenu;
        }
    }
    SetResourceModule(nullptr);
}
