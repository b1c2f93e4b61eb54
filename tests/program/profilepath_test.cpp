// The way a user reaches the profile editor: a new Hlm project in the program's main
// window, the Window menu's program command, the editor frame with a new profile saved
// to a file, and the frame closing again (offscreen, with a screenshot).
#include "common/testpaths.h"
#include "app/mainframe.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "program/profile.h"
#include "program/profileframe.h"
#include "program/profilegridview.h"
#include "program/profilesegmgrid.h"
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
#include <QLineEdit>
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

    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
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

// A profile edited in the editor (a segment inserted, a target typed and still in its
// cell) marks the editor's title and is asked about before the project goes, by File
// Close and by File New alike: Cancel keeps the project, the editor and the edit; No
// lets all of it go.
TEST_F(ProfilePath, AModifiedProfileIsAskedAboutBeforeTheProjectCloses)
{
    struct
    {
        const char* name;
        std::function<void()> close;
    } const ways[] = {
        {"File Close", [this] { m_pFrame->ExecuteCommand(ID_FILE_CLOSE); }},
        {"File New", [this] { m_pApp->CanCloseProject(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto* pDoc = NewProject(Device(TYPE_HLM4));
        ASSERT_NE(pDoc, nullptr);
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PROGRAM));
        Pump();
        QPointer<CProfileFrame> pFrame(dynamic_cast<CProfileFrame*>(pDoc->m_pProfileFrame));
        ASSERT_FALSE(pFrame.isNull());
        pFrame->OnCmdMsg(CProfileFrame::ID_PROFILE_NEW, ECmdCode::Command, nullptr);
        ASSERT_NE(pFrame->GetProfile(), nullptr);
        const std::string clean = pFrame->windowTitle().toStdString();
        EXPECT_EQ(clean.find(CProfileFrame::kModifiedMark), std::string::npos) << clean;

        // A segment inserted: the title carries the mark.
        CProfileGridView& grids = *pFrame->GetGridView();
        grids.SetViewMode(2);
        CProfileSegmGrid& segm = grids.m_wndSegmGrid;
        segm.setCurrentCell(2, 1);
        grids.OnCmdMsg(CProfileGridView::kCmdInsertSegment, ECmdCode::Command, nullptr);
        ASSERT_EQ(pFrame->GetProfile()->GetSegmentCount(), 2);
        EXPECT_TRUE(pFrame->GetProfile()->m_bModified);
        EXPECT_EQ(pFrame->windowTitle().toStdString(), clean + CProfileFrame::kModifiedMark);
        // A target typed into its cell, the editor still open.
        CProfileSegment* pFirst = pFrame->GetProfile()->GetSegment(0);
        int targetRow = -1;
        for (int r = 1; r <= segm.GetItemRows().GetCount(); ++r)
            if (segm.GetItemRows().GetItem(r)->pValue == &pFirst->m_fTarget)
                targetRow = r;
        ASSERT_GT(targetRow, 0);
        ASSERT_TRUE(segm.EditCell(targetRow, 1));
        auto* pEditor = qobject_cast<QLineEdit*>(segm.GetEditor());
        if (!pEditor && segm.GetEditor())
            pEditor = segm.GetEditor()->findChild<QLineEdit*>();
        ASSERT_NE(pEditor, nullptr);
        pEditor->setText("240");

        // Cancel: the project, the editor and the profile stay, the typed value in it.
        m_prompts.m_texts.clear();
        m_prompts.m_nAnswer = CCorePrompts::kIdCancel;
        way.close();
        Pump();
        CLocString question;
        question.FormatRes(CProfileFrame::kAskSave, pFrame->GetProfile() ? pFrame->GetProfile()->m_strPath : "");
        ASSERT_EQ(m_prompts.m_texts.size(), 1u);
        EXPECT_EQ(m_prompts.m_texts[0], std::string(question));
        ASSERT_TRUE(CDocument::IsAlive(pDoc));
        ASSERT_FALSE(pFrame.isNull());
        EXPECT_TRUE(pFrame->IsWindow());
        ASSERT_EQ(pFrame->GetProfile()->GetSegmentCount(), 2);
        EXPECT_FLOAT_EQ(pFrame->GetProfile()->GetSegment(0)->m_fTarget, 240.0f);
        EXPECT_TRUE(pFrame->GetProfile()->m_bModified);
        EXPECT_EQ(m_pTemplate->GetDocuments().size(), 1u);

        // No: asked once more, then everything goes.
        m_prompts.m_texts.clear();
        m_prompts.m_nAnswer = CCorePrompts::kIdNo;
        way.close();
        Pump();
        EXPECT_EQ(m_prompts.m_texts.size(), 1u);
        EXPECT_FALSE(CDocument::IsAlive(pDoc));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pFrame.isNull());
        EXPECT_TRUE(m_pTemplate->GetDocuments().empty());
    }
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
