// The editions from one source. The application title alone selects the edition: for
// every edition title and for one other text, the edition flags, the frame and template
// ids, the help file and the device types the device selection offers against the
// shipped device support. Then the program of this build, started with the title it was
// built with (VASKORA_EDITION_TITLE): the families File > New offers, and in the standard
// edition an Hlm project whose Window > Program opens the profile editor. scripts/test
// runs these tests in the default (Tavu) build and again in the standard edition's build.
#include "app/branddlg.h"
#include "app/logolayout.h"
#include "app/mainframe.h"
#include "app/vaskoraapp.h"
#include "app/welcomedlg.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "common/answermodal.h"
#include "common/optionsguard.h"
#include "common/programpump.h"
#include "common/waituntil.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/modeltable.h"
#include "paramui/lumowizard.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "program/profile.h"
#include "program/profileframe.h"
#include "program/programport.h"
#include "program/programportdlg.h"
#include "project/deviceselectdlg.h"
#include "project/deviceselectgrid.h"
#include "project/projecttest.h"
#include "project/runtimefactory.h"
#include "project/vaskoradoc.h"
#include "sim/simfactory.h"
#include "ui/doctemplate.h"
#include "ui/menutemplate.h"
#include "ui/progressdlg.h"
#include "ui/vsflexgridx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testutil::CModalSteps;

void ProcessEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The types the type row of a device selection offers.
std::set<int> OfferedTypes(CDeviceSelectGrid& grid)
{
    std::set<int> offered;
    CGridCellInfo* pCell = grid.GetCellRecord(grid.GetTypeRow(), 1);
    if (pCell)
        for (const auto& [code, text] : pCell->GetListItems())
            offered.insert(static_cast<int>(code));
    return offered;
}

// One row of the editions' table. The flag is the edition's own flag of COptions (none
// for the standard edition).
struct SEdition
{
    const char* title;
    bool COptions::* pFlag;
    bool bSpecial, bStandard, bHelp;
    unsigned nFrame, nTemplate; // with support for device type 40 installed, as shipped
    const char* helpStem;
    size_t nSplashItems; // texts and pauses of the splash screen
    // The types served by the version lists the edition probes (device-support
    // discovery), modules of the Sinta line left out: the device selection offers modules
    // only inside a coupler.
    std::set<int> probed;
};

const std::set<int> kStandardProbed = {
    53, 0,  6,  7,  8,  12, 1,  38, 35, 39, 11, 2,  25, 3,  26, 10, 18, 28, 29, 47,   52,   4,    36,
    45, 51, 46, 37, 20, 24, 23, 22, 42, 43, 48, 50, 5,  21, 32, 30, 31, 44, 13, 14,   19,   27,   1001,
    1000, 1003, 1004, 100, 9, 17, 16};

const SEdition kEditions[] = {
    {"Ardomat", &COptions::m_bEditionArdomat, true, false, true, 129, 344, "Vaskhen", 6, {5, 27}},
    {"HALVEX202Config", &COptions::m_bEditionHalvex, true, false, false, 133, 347, "Vaskhen", 6, {10}},
    {"HALVEX202Edit", &COptions::m_bEditionHalvexEdit, true, false, false, 134, 347, "Vaskhen", 6, {10}},
    {"Vaskora Expert QV40-108", &COptions::m_bEditionExpert, true, false, true, 128, 341, "Vaskhen", 3, {53, 8}},
    {"TAVU Vadavoziduzi", &COptions::m_bEditionTavu, true, false, true, 137, 349, "Qelhen", 3, {42, 43, 2, 25, 3, 26}},
    {"Brisa", &COptions::m_bEditionBrisa, true, false, true, 136, 343, "Brishen", 2, {24, 48, 1001, 1000, 1003, 1004}},
    {"Coriel", &COptions::m_bEditionCoriel, true, false, true, 138, 342, "Corihen", 3, {21, 32, 30, 31}},
    {"VKM-400",
     &COptions::m_bEditionVkm400,
     true,
     true,
     true,
     139,
     423,
     "Vaskhen",
     6,
     {0, 6, 7, 2, 25, 3, 26, 18, 28, 29, 20, 22}},
    {"TX38/10", &COptions::m_bEditionTx38, true, false, false, 429, 430, "Vaskhen", 9, {50}},
    {"Vaskora Pardell", &COptions::m_bEditionPardell, true, false, false, 128, 341, "Vaskhen", 4, {36, 45, 46, 51}},
    // Any other text: the standard edition.
    {"Vaskora", nullptr, false, true, true, 128, 341, "Vaskhen", 6, kStandardProbed},
    // Titles are compared ignoring case.
    {"tavu vadavoziduzi", &COptions::m_bEditionTavu, true, false, true, 137, 349, "Qelhen", 3, {42, 43, 2, 25, 3, 26}},
};

bool COptions::* const kEditionFlags[] = {
    &COptions::m_bEditionArdomat, &COptions::m_bEditionHalvex, &COptions::m_bEditionHalvexEdit,
    &COptions::m_bEditionExpert,  &COptions::m_bEditionTavu,   &COptions::m_bEditionBrisa,
    &COptions::m_bEditionCoriel,  &COptions::m_bEditionVkm400, &COptions::m_bEditionTx38,
    &COptions::m_bEditionPardell,
};

class EditionTable : public projecttest::ProjectTest
{
protected:
    void TearDown() override
    {
        CDeviceType::SetSupportVersionLookup(nullptr);
        ProjectTest::TearDown();
        ProjectTest::SetUpTestSuite(); // the options guard has put back the options
    }
};

// Every edition title of the table, and one other text, against the shipped support: the
// flags, the resources of the frame and the document template, the help file, and the
// device types File > New offers with every device switch on.
TEST_F(EditionTable, EachTitleGivesItsFlagsResourcesHelpFileAndDeviceTypes)
{
    // The families shipped in the program folder: the standard edition probes them all.
    std::set<int> shipped;
    g_options = COptions();
    g_options.SetEdition("Vaskora");
    CDeviceType::SetSupportVersionLookup(nullptr);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    for (const int type : modeltable::SelectionTypes())
        if (CDeviceType::FindSupportVersion(type, 0) != 0)
            shipped.insert(type);
    for (const int type : {TYPE_QV90, TYPE_QV90P, TYPE_FY35, TYPE_NPX, TYPE_MRX, TYPE_HLM4, TYPE_QV108F})
        ASSERT_TRUE(shipped.count(type)) << "type " << type << " is shipped";

    for (const SEdition& e : kEditions) {
        SCOPED_TRACE(e.title);
        g_options = COptions();
        g_options.SetEdition(e.title);
        for (bool COptions::* pFlag : kEditionFlags) {
            // HALVEX202Edit sets the Halvex flag besides its own.
            const bool bHalvexToo = e.pFlag == &COptions::m_bEditionHalvexEdit && pFlag == &COptions::m_bEditionHalvex;
            EXPECT_EQ(g_options.*pFlag, pFlag == e.pFlag || bHalvexToo);
        }
        EXPECT_EQ(g_options.m_bSpecialEdition, e.bSpecial);
        EXPECT_EQ(g_options.m_bStandardEdition, e.bStandard);
        EXPECT_EQ(g_options.m_bHelpAvailable, e.bHelp);
        EXPECT_EQ(g_options.m_bProgramOnly, e.pFlag == &COptions::m_bEditionHalvexEdit);

        // The edition's discovery over the shipped program folder.
        CDeviceType::SetSupportVersionLookup(nullptr);
        g_options.m_devSwitches.fill(true);
        g_options.m_strTemplateDir = m_dir.string() + "/"; // no stored PLC file
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        ASSERT_TRUE(g_options.m_bQv108Supported) << "the version-less QV108 support is shipped";
        const SEditionResources res = EditionResources();
        EXPECT_EQ(res.m_nFrameId, e.nFrame);
        EXPECT_EQ(res.m_nTemplateId, e.nTemplate);

        // The main frame's menu and the project document's strings: every edition's
        // resources are in the language library, and a project file is a ".vkt" in
        // every edition.
        CMenuTemplate frameMenu, documentMenu;
        EXPECT_TRUE(frameMenu.Load(res.m_nFrameId)) << "menu " << res.m_nFrameId;
        EXPECT_TRUE(documentMenu.Load(res.m_nTemplateId)) << "menu " << res.m_nTemplateId;
        const CMultiDocTemplate documentTemplate(res.m_nTemplateId, nullptr, nullptr, nullptr);
        EXPECT_EQ(documentTemplate.GetDocString(4), ".vkt");
        EXPECT_EQ(documentTemplate.GetDocString(3), "Project files (*.vkt)");

        // The splash screen's layout of the edition; the standard edition adds the
        // registered sign to the title it shows.
        g_options.m_strAppTitle = e.title;
        const CLogoLayout splash = CLogoLayout::ForEdition(g_options, "2.0 SR1");
        EXPECT_EQ(splash.Items().size(), e.nSplashItems);
        EXPECT_EQ(g_options.m_strAppTitle, e.pFlag ? std::string(e.title) : std::string(e.title) + " \xC2\xAE");

        // The help file of the edition in English (the help is built under every
        // edition's name).
        CLanguage language;
        ASSERT_TRUE(language.SetHelpFile(1));
        EXPECT_EQ(fs::path(language.GetHelpFile()).filename().string(), std::string(e.helpStem) + "E.hlp");

        // The device selection: the shipped families that the edition probes and its
        // catalogue lists, and the Qv108F, whose version-less support counts in every
        // edition. The Qv98 and the Qv108 need a stored PLC file to start from, and
        // there is none; the Irv models ship a simulation alone, have no device switch and
        // never open in a project.
        std::set<int> expected;
        std::set<int> catalogue;
        for (const int type : modeltable::SelectionTypes())
            catalogue.insert(type);
        for (const int type : e.probed)
            if (catalogue.count(type) && shipped.count(type) && type != TYPE_QV98 && type != TYPE_QV108 &&
                !IsIrvType(type))
                expected.insert(type);
        if (catalogue.count(TYPE_QV108F))
            expected.insert(TYPE_QV108F);
        CDeviceSelectDlg dlg;
        dlg.m_device = projecttest::Device(*e.probed.begin());
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(OfferedTypes(*dlg.m_grid), expected);
    }
}

// A title that only begins or ends like an edition name is the standard edition.
TEST_F(EditionTable, OnlyTheWholeTitleNamesAnEdition)
{
    for (const char* title : {"TAVU", "TAVU Vadavoziduzi 2", " Brisa", "Coriel ", "VKM-400x", "TX38"}) {
        g_options = COptions();
        g_options.SetEdition(title);
        EXPECT_FALSE(g_options.m_bSpecialEdition) << title;
        EXPECT_TRUE(g_options.m_bStandardEdition) << title;
    }
}

// The program of this build, started in the test process with its own title.
class EditionProgram : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options;
    CProgramPump m_pump;
    void SetUp() override
    {
        g_options = COptions();
        g_appState = CAppState();
        m_title = AppTitle();
        COptions probe;
        probe.SetEdition(m_title);
        m_bStandard = probe.m_bStandardEdition && !probe.m_bSpecialEdition;
        m_bTavu = probe.m_bEditionTavu;
    }
    void TearDown() override
    {
        m_pApp.reset();
        g_options = COptions();
        g_appState = CAppState();
    }
    CVaskoraApp& App()
    {
        if (!m_pApp)
            m_pApp = std::make_unique<CVaskoraApp>();
        return *m_pApp;
    }
    // StartAndChooseFileNew with the device type nType chosen.
    void StartAndChooseType(int nType)
    {
        StartAndChooseFileNew([nType](CDeviceSelectDlg& dlg) {
            CDeviceSelectGrid& grid = *dlg.m_grid;
            const int row = grid.GetTypeRow();
            grid.SetListSelection(row, 1, static_cast<uint32_t>(nType), false);
            grid.OnCellChanged(row, 1);
            ASSERT_EQ(dlg.m_device.m_nType, nType);
            dlg.accept();
        });
    }
    // A first start: the brand dialog with every brand ticked, the welcome dialog
    // cancelled; then File > New from the menu, with `select` answering the device
    // selection.
    void StartAndChooseFileNew(const std::function<void(CDeviceSelectDlg&)>& select)
    {
        g_options.InitForStartup(m_title);
        auto& reg = CRegistry::Instance();
        reg.DeleteProfileValue("Startup", "WelcomeSelect");
        reg.WriteProfileInt("Options", "Startup", 0);
        reg.WriteProfileString("Options", "LastFile", "");
        {
            CModalSteps script({
                [](QWidget* pModal) {
                    auto* pBrands = dynamic_cast<CBrandDlg*>(pModal);
                    ASSERT_NE(pBrands, nullptr) << pModal->metaObject()->className();
                    for (const int id : {IDC_BRAND_JVK, IDC_BRAND_VUDA, IDC_BRAND_TAVU})
                        pBrands->GetItem<QCheckBox>(id)->setChecked(true);
                    pBrands->accept();
                },
                [](QWidget* pModal) {
                    auto* pWelcome = dynamic_cast<CWelcomeDlg*>(pModal);
                    ASSERT_NE(pWelcome, nullptr) << pModal->metaObject()->className();
                    pWelcome->reject();
                },
            });
            ASSERT_TRUE(App().InitInstance({"/language=english"}));
            ASSERT_EQ(script.Handled(), 2u);
        }
        ProcessEvents();
        ASSERT_EQ(App().GetMainFrame()->windowTitle().toStdString(), m_title);
        QAction* pNew = MenuAction("File", ID_FILE_NEW);
        ASSERT_NE(pNew, nullptr);
        CModalSteps script({[&](QWidget* pModal) {
            auto* pSelect = dynamic_cast<CDeviceSelectDlg*>(pModal);
            ASSERT_NE(pSelect, nullptr) << pModal->metaObject()->className();
            QApplication::processEvents();
            select(*pSelect);
        }});
        pNew->trigger();
        ProcessEvents();
        ASSERT_EQ(script.Handled(), 1u);
    }
    // The item of the main menu bar's popup `popup` (its text without "&") with the
    // command id, after the popup was prepared for showing.
    QAction* MenuAction(const QString& popup, unsigned nId)
    {
        CMainFrame* pFrame = App().GetMainFrame();
        pFrame->UpdateCmdUI();
        for (QAction* pTop : pFrame->menuBar()->actions()) {
            if (!pTop->menu() || pTop->text().remove('&') != popup)
                continue;
            emit pTop->menu()->aboutToShow();
            for (QAction* pAction : pTop->menu()->actions())
                if (pAction->data().toUInt() == nId)
                    return pAction;
        }
        return nullptr;
    }
    std::string m_title;
    bool m_bStandard = false, m_bTavu = false;
    std::unique_ptr<CVaskoraApp> m_pApp;
};

// File > New offers the families of the build's edition: the standard edition the Npx,
// Mrx and Hlm families among the whole catalogue, the Tavu edition only its own lines.
TEST_F(EditionProgram, FileNewOffersTheFamiliesOfTheBuildsEdition)
{
    std::set<int> offered;
    StartAndChooseFileNew([&](CDeviceSelectDlg& dlg) {
        offered = OfferedTypes(*dlg.m_grid);
        dlg.reject();
    });
    if (m_bStandard) {
        for (const int type : {TYPE_NPX, TYPE_MRX, TYPE_HLM4, TYPE_QV90, TYPE_FY35})
            EXPECT_TRUE(offered.count(type)) << "type " << type << " in the edition titled " << m_title;
    } else if (m_bTavu) {
        EXPECT_EQ(offered, (std::set<int>{TYPE_QV90, TYPE_QV90P, TYPE_FY35}));
    } else {
        GTEST_SKIP() << "this build's edition (" << m_title << ") has no File New check of its own";
    }
    for (const int type : {TYPE_NPX, TYPE_MRX, TYPE_HLM4})
        EXPECT_EQ(offered.count(type) != 0, m_bStandard) << "type " << type;
}

// In the standard edition a new Hlm project opens the profile editor from Window >
// Program.
TEST_F(EditionProgram, StandardEditionHlmProjectOpensTheProfileEditorFromTheWindowMenu)
{
    if (!m_bStandard)
        GTEST_SKIP() << "Hlm projects belong to the standard edition; this build is titled " << m_title;
    StartAndChooseType(TYPE_HLM4);
    ProcessEvents();
    CMultiDocTemplate* pTemplate = App().GetDocTemplates().front();
    ASSERT_EQ(pTemplate->GetDocuments().size(), 1u);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(pTemplate->GetDocuments().front());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pProfileFrame, nullptr);

    QAction* pProgram = MenuAction("Window", CVaskoraDoc::ID_WINDOW_PROGRAM);
    ASSERT_NE(pProgram, nullptr) << "Window > Program";
    EXPECT_EQ(pProgram->text(), QStringLiteral("P&rogram"));
    ASSERT_TRUE(pProgram->isEnabled());
    pProgram->trigger();
    ProcessEvents();
    ASSERT_NE(pDoc->m_pProfileFrame, nullptr);
    EXPECT_NE(dynamic_cast<CProfileFrame*>(pDoc->m_pProfileFrame), nullptr);
    EXPECT_TRUE(pDoc->m_pProfileFrame->isVisible());
    EXPECT_EQ(pDoc->m_pProgFrame, nullptr);
}

// In the standard edition the simulation of a new Hlm project takes profiles: the profile
// editor writes one to port "Simulation" (the simulated device behind the relay at address
// 98), the window ends with the complete text, and the device's directory then lists the
// profile in its slot.
TEST_F(EditionProgram, StandardEditionWritesAProfileIntoTheHlmSimulation)
{
    if (!m_bStandard)
        GTEST_SKIP() << "Hlm projects belong to the standard edition; this build is titled " << m_title;
    // The relay's terminals in a folder of this run's own.
    const fs::path relay = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "relay";
    fs::create_directories(relay);
    fs::permissions(relay, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("VASKORA_RELAY_DIR", relay.c_str(), 1);
    // The device slots get their simulations, as the program's start gives them.
    InstallSimulations();
    // The program port reports in the second progress window, as in the program.
    platform::SetProgressSink(1, &g_progressDlg2);
    struct SUninstall
    {
        ~SUninstall()
        {
            g_progressDlg2.Close();
            platform::SetProgressSink(1, nullptr);
            CRuntimeFactory::SetSimulationFactory(nullptr);
            ::unsetenv("VASKORA_RELAY_DIR");
        }
    } uninstall;
    StartAndChooseType(TYPE_HLM4);
    ProcessEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(App().GetDocTemplates().front()->GetDocuments().front());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(testutil::WaitUntil([&] { return fs::is_symlink(relay / "98"); })) << "the simulation's terminal";
    // The program port's front record names port "Simulation".
    CModbusPortSettings port;
    port.m_nPort = PORT_SIMULATION;
    port.Save("Settings\\ModbusRTU\\Front");
    CRegistry::Instance().WriteProfileInt("Settings\\ModbusRTU", "Front", 1);
    QAction* pProgram = MenuAction("Window", CVaskoraDoc::ID_WINDOW_PROGRAM);
    ASSERT_NE(pProgram, nullptr);
    pProgram->trigger();
    ProcessEvents();
    auto* pFrame = dynamic_cast<CProfileFrame*>(pDoc->m_pProfileFrame);
    ASSERT_NE(pFrame, nullptr);
    pFrame->OnCmdMsg(CProfileFrame::ID_PROFILE_NEW, ECmdCode::Command, nullptr);
    ASSERT_NE(pFrame->GetProfile(), nullptr);
    pFrame->GetProfile()->SetName("Edition");

    const auto portDialog = [](QWidget* pModal) {
        auto* pDialog = dynamic_cast<CModbusPortDlg*>(pModal);
        ASSERT_NE(pDialog, nullptr) << pModal->metaObject()->className();
        EXPECT_EQ(pDialog->m_pCurrent->m_nPort, PORT_SIMULATION);
        pDialog->GetItem<QPushButton>(IDOK)->click();
    };
    {
        CModalSteps script({portDialog, [](QWidget* pModal) {
                                auto* pDirectory = dynamic_cast<CProgramDirectoryDlg*>(pModal);
                                ASSERT_NE(pDirectory, nullptr) << pModal->metaObject()->className();
                                pDirectory->m_grid->SelectRow(3, false);
                                QApplication::processEvents();
                                pDirectory->GetItem<QPushButton>(IDOK)->click();
                            }});
        pFrame->OnCmdMsg(CProfileFrame::ID_PROFILE_DOWNLOAD, ECmdCode::Command, nullptr);
        ASSERT_EQ(script.Handled(), 2u) << g_progressDlg2.GetLogText();
    }
    ASSERT_TRUE(g_progressDlg2.IsOpen()) << "the window stays with the outcome: " << g_progressDlg2.GetLastMessage();
    EXPECT_EQ(std::string(g_progressDlg2.m_strInfo), LoadResString(62240)) << g_progressDlg2.GetLogText();
    const std::string log = g_progressDlg2.GetLogText();
    ASSERT_NE(log.find(LoadResString(62240)), std::string::npos) << log;
    EXPECT_EQ(log.find(LoadResString(62240)), log.rfind(LoadResString(62240))) << "said once: " << log;
    g_progressDlg2.Close();

    std::string listed;
    {
        CModalSteps script({portDialog, [&listed](QWidget* pModal) {
                                auto* pDirectory = dynamic_cast<CProgramDirectoryDlg*>(pModal);
                                ASSERT_NE(pDirectory, nullptr) << pModal->metaObject()->className();
                                listed = pDirectory->m_grid->GetTextMatrix(3, 1);
                                pDirectory->reject();
                            }});
        pFrame->OnCmdMsg(CProfileFrame::ID_PROFILE_DIRECTORY, ECmdCode::Command, nullptr);
        ASSERT_EQ(script.Handled(), 2u);
    }
    EXPECT_EQ(listed, "Edition");
    pFrame->GetProfile()->m_bModified = false;
}

// In the standard edition File > New of a modular (type 21) project, chosen in the device
// selection, opens the Lumo system wizard in place of the parameter window.
TEST_F(EditionProgram, StandardEditionModularProjectOpensTheLumoWizard)
{
    if (!m_bStandard)
        GTEST_SKIP() << "the modular family belongs to the standard edition; this build is titled " << m_title;
    StartAndChooseType(TYPE_MRX);
    ProcessEvents();
    CMultiDocTemplate* pTemplate = App().GetDocTemplates().front();
    ASSERT_EQ(pTemplate->GetDocuments().size(), 1u);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(pTemplate->GetDocuments().front());
    ASSERT_NE(pDoc, nullptr);
    auto* pWizard = dynamic_cast<CLumoWizardFrame*>(pDoc->m_pLumoWizardFrame);
    ASSERT_NE(pWizard, nullptr) << "the new modular project opens the wizard";
    EXPECT_TRUE(pWizard->isVisible());
    EXPECT_EQ(pDoc->m_pParameterFrame, nullptr);
    ASSERT_NE(pWizard->m_pWizardView, nullptr);
    EXPECT_EQ(pWizard->m_pWizardView->GetCurrentTab(), 0);
    // Extras > Lumo Wizard is on, with its check mark.
    QAction* pCommand = MenuAction("Extras", CVaskoraDoc::ID_WINDOW_LUMO_WIZARD);
    ASSERT_NE(pCommand, nullptr);
    EXPECT_TRUE(pCommand->isEnabled());
    EXPECT_TRUE(pCommand->isChecked());
}

} // namespace
