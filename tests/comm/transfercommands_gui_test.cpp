// The transfer commands of the project in the program's main window (offscreen), against
// the emulator, with the interface dialog accepted by the test: the compare dialog for
// another device type, the command repeated from the main window after the type change,
// the batch write that refuses another type, an option difference adapted in place, the
// device information after an identification, and going online in the direction the
// connect-mode interface dialog chose.
#include "app/enginesetup.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "comm/deviceconnectionmodbus.h"
#include "common/dialogtexts.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "paramui/categoryview.h"
#include "paramui/parameterframe.h"
#include "platform/registry.h"
#include "project/devicecomparedlg.h"
#include "project/deviceinfodlg.h"
#include "project/projectids.h"
#include "steppedengine.h"
#include "ui/progressdlg.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

using namespace mainframetest;
using namespace projecttest;

namespace {

class TransferCommandsGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc&, CVaskoraDoc::EInterfaceMode) {
            ++m_nInterfaceDialogs;
            UseEmulator();
            return true;
        });
    }
    // Answers every compare dialog that comes up with the button, noting its message.
    void AnswerCompareDialogs(int button)
    {
        m_pCompareAnswer = std::make_unique<testutil::AnswerModal<CDeviceCompareDlg>>(
            [this, button](CDeviceCompareDlg& dlg) {
                m_compareMessages.push_back(dlg.GetItem<QLabel>(IDC_DEVICE_COMPARE_MESSAGE)->text().toStdString());
                dlg.GetItem<QPushButton>(button)->click();
            },
            testutil::EAnswer::Each);
    }
    static std::string Res(unsigned id)
    {
        CLocString s;
        s.LoadRes(id);
        return s;
    }

    int m_nInterfaceDialogs = 0;
    std::vector<std::string> m_compareMessages;
    std::unique_ptr<testutil::AnswerModal<CDeviceCompareDlg>> m_pCompareAnswer;
};

TEST_F(TransferCommandsGui, AnotherTypeIsShownAndYesRepeatsTheWriteWithTheNewType)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90D));
    ASSERT_NE(pDoc, nullptr);
    m_pFrame->UpdateCmdUI();
    EXPECT_TRUE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_WRITE)->isEnabled());
    EXPECT_TRUE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_CHANGE_TYPE)->isEnabled());
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    AnswerCompareDialogs(IDYES);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
    ASSERT_EQ(m_compareMessages.size(), 1u);
    EXPECT_EQ(m_compareMessages[0], Res(IDP_ADAPT_PROJECT));
    // The repeated command comes from the main window once this one has ended.
    WaitUntil([&] { return !m_emulator.LogLines({"count 1 reset"}).empty(); });
    EXPECT_EQ(m_nInterfaceDialogs, 2);
    EXPECT_EQ(m_compareMessages.size(), 1u) << "the repeat finds the types equal";
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV90);
    EXPECT_FALSE(m_emulator.LogLines({"count 1 reset"}).empty()) << m_progress.GetLog();
    EXPECT_NE(m_progress.GetLog().find(Res(62240)), std::string::npos) << m_progress.GetLog();
}

TEST_F(TransferCommandsGui, ABatchWriteToAnotherTypeLogsTheDeviceAndFails)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90D));
    ASSERT_NE(pDoc, nullptr);
    UseEmulator();
    g_appState.m_bBatchMode = true;
    AnswerCompareDialogs(IDYES);
    EXPECT_EQ(pDoc->WriteToDevice(false), -1);
    EXPECT_TRUE(m_compareMessages.empty());
    EXPECT_EQ(m_nInterfaceDialogs, 0);
    CLocString line;
    ASSERT_TRUE(line.FormatResList(IDS_BATCH_WRONG_DEVICE,
                                   {pDoc->m_devIdent.m_strDisplayTexts[0], pDoc->m_devIdent.m_nOpVersion}));
    EXPECT_NE(m_progress.GetLog().find(line), std::string::npos) << m_progress.GetLog();
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV90D);
}

// A batch write refused by a unit of the project's type and version: the line names the
// device, which is the project's own type, and then what differs, each with the
// device's and the project's value.
TEST_F(TransferCommandsGui, ABatchWriteRefusedForOtherOptionsNamesWhatDiffers)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2,order=QV9000100110000", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    const CDeviceType project = pDoc->m_pParamSet->m_Device;
    UseEmulator();
    g_appState.m_bBatchMode = true;
    EXPECT_EQ(pDoc->WriteToDevice(false), -1);
    g_appState.m_bBatchMode = false;
    const CDeviceType& device = pDoc->m_devIdent;
    ASSERT_EQ(device.m_nType, project.m_nType);
    CLocString line;
    ASSERT_TRUE(line.FormatResList(IDS_BATCH_WRONG_DEVICE, {device.m_strDisplayTexts[0], device.m_nOpVersion}));
    auto item = [](unsigned label, const std::string& onDevice, const std::string& inProject) {
        CLocString text;
        EXPECT_TRUE(text.FormatResList(IDS_DIFFERENCE_ITEM, {Res(label), onDevice, inProject}));
        return std::string(text);
    };
    // The order code, the supply (position 7) and the software option (position 11).
    ASSERT_EQ(device.m_strHwCode, "QV90-001-00110-000");
    ASSERT_NE(device.m_nPower, project.m_nPower);
    ASSERT_NE(device.m_nSwOption, project.m_nSwOption);
    const std::string log = m_progress.GetLog();
    const size_t at = log.find(line + " ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string refused = log.substr(at, log.find('\n', at) - at);
    CLocString differences;
    ASSERT_TRUE(differences.FormatResList(IDS_DEVICE_DIFFERENCES, {std::string("|")}));
    const std::string lead = differences.substr(0, differences.find('|'));
    EXPECT_NE(refused.find(line + " " + lead + item(62359, device.m_strHwCode, project.m_strHwCode) + "; "),
              std::string::npos)
        << refused;
    for (unsigned label : {62435u, 62451u})
        EXPECT_NE(refused.find("; " + Res(label) + ": "), std::string::npos) << refused;
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty()) << "nothing was written";
}

TEST_F(TransferCommandsGui, AnOptionDifferenceAnsweredYesIsAdaptedAndWritten)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2,order=QV90-000-01000-000", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 66.5f);
    AnswerCompareDialogs(IDYES);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
    ASSERT_EQ(m_compareMessages.size(), 1u);
    EXPECT_EQ(m_compareMessages[0], Res(IDP_ADAPT_PROJECT));
    EXPECT_EQ(pDoc->m_pParamSet->m_Device, pDoc->m_devIdent);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "66.5");
}

} // namespace

namespace {

// The progress window as the person sees it: its two status lines are noted whenever the
// transfer switches the bar or moves it.
class CWatchedProgress : public CProgressDlg
{
public:
    bool SetBarActive(bool bActive) override
    {
        Note();
        return CProgressDlg::SetBarActive(bActive);
    }
    void SetPos(int nPos) override
    {
        Note();
        CProgressDlg::SetPos(nPos);
    }
    void Close() override
    {
        NoteWindow();
        CProgressDlg::Close();
    }
    // The caption and the bar as the window shows them at its end.
    void NoteWindow()
    {
        QDialog* pWnd = GetWindow();
        if (!pWnd)
            return;
        m_strCaptionShown = pWnd->windowTitle().toStdString();
        if (auto* pBar = dynamic_cast<QProgressBar*>(GetDlgItem(pWnd, IDC_PROGRESS_BAR)))
            m_bBarFull = pBar->maximum() > pBar->minimum() && pBar->value() == pBar->maximum();
        if (auto* pTitle = dynamic_cast<QLabel*>(GetDlgItem(pWnd, IDC_PROGRESS_TITLE)))
            m_strTitleShown = pTitle->text().toStdString();
        if (auto* pInfo = dynamic_cast<QLabel*>(GetDlgItem(pWnd, IDC_PROGRESS_INFO)))
            m_strInfoShown = pInfo->text().toStdString();
    }
    std::string m_strCaptionShown, m_strTitleShown, m_strInfoShown;
    bool m_bBarFull = false;
    void Note()
    {
        QDialog* pWnd = GetWindow();
        if (!pWnd)
            return;
        auto text = [pWnd](int nId) {
            auto* pLabel = dynamic_cast<QLabel*>(GetDlgItem(pWnd, nId));
            return pLabel ? pLabel->text().toStdString() : std::string("(none)");
        };
        m_shown.emplace_back(text(IDC_PROGRESS_TITLE), text(IDC_PROGRESS_INFO));
    }
    std::vector<std::pair<std::string, std::string>> m_shown;
};

// Each transfer shows its own status lines from its first moment: nothing left from the
// open of the project before it, while the device is identified and while the values
// travel.
TEST_F(TransferCommandsGui, EachTransferShowsItsOwnStatusLines)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    const std::string path = Path("status.vkt");
    {
        CVaskoraDoc* pNew = NewProject(Device(TYPE_QV90));
        ASSERT_NE(pNew, nullptr);
        ASSERT_TRUE(pNew->OnSaveDocument(path));
        pNew->OnCloseDocument();
        QApplication::processEvents();
    }
    CWatchedProgress progress;
    platform::SetProgressSink(0, &progress);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(path.c_str()));
    QApplication::processEvents();
    ASSERT_NE(pDoc, nullptr);
    const std::string opened = Res(IDS_PROGRESS_LOADING);
    ASSERT_EQ(std::string(progress.m_strInfo), opened) << "the open leaves its text behind";
    progress.Close();

    struct Case
    {
        unsigned nCommand;
        unsigned nTitle;
    };
    for (const Case& c : {Case{CProjectCore::ID_DEVICE_WRITE, IDS_WRITING_DEVICE},
                          Case{CProjectCore::ID_DEVICE_READ, IDS_READING_DEVICE}}) {
        SCOPED_TRACE(c.nCommand);
        progress.m_shown.clear();
        ASSERT_TRUE(m_pFrame->ExecuteCommand(c.nCommand));
        progress.Note(); // the window stays open with its log
        ASSERT_GE(progress.m_shown.size(), 3u);
        for (const auto& [title, info] : progress.m_shown) {
            EXPECT_EQ(title, Res(c.nTitle));
            EXPECT_NE(info, opened);
        }
        // "Please wait." while the values travel; the window left open at the end says how
        // the transfer ended.
        EXPECT_EQ(progress.m_shown[progress.m_shown.size() - 2].second, Res(IDS_PLEASE_WAIT));
        EXPECT_EQ(progress.m_shown.back().second, Res(IDS_TRANSFER_COMPLETE));
        progress.Close();
    }
    platform::SetProgressSink(0, &m_progress);
}

// Mended: every transfer window was captioned with the program's name, a finished
// transfer left the bar empty, and the project's own progress window showed the title
// line of the transfer before it. Each command captions the window with its own name,
// a finished transfer shows the bar full, and the project's window no line of another.
// Mended too: a finished transfer still said "Please wait." above its full bar: its info
// line says "The transfer is complete."; one that failed names there the last line of
// its log (what went wrong).
TEST_F(TransferCommandsGui, EachCommandCaptionsItsWindowAndAFinishedOneShowsTheBarFull)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    const std::string path = Path("caption.vkt");
    {
        CVaskoraDoc* pNew = NewProject(Device(TYPE_QV90));
        ASSERT_NE(pNew, nullptr);
        ASSERT_TRUE(pNew->OnSaveDocument(path));
        pNew->OnCloseDocument();
        QApplication::processEvents();
    }
    CWatchedProgress progress;
    platform::SetProgressSink(0, &progress);
    CDeviceInfoDlg::RegisterAsDeviceInfo();
    testutil::AnswerModal<CDeviceInfoDlg> info([](CDeviceInfoDlg& dlg) { dlg.GetItem<QPushButton>(IDOK)->click(); },
                                               testutil::EAnswer::Each);
    auto commandName = [](unsigned nCommand) {
        const std::string prompt = Res(nCommand);
        return prompt.substr(prompt.find('\n') + 1);
    };
    for (unsigned nCommand :
         {CProjectCore::ID_DEVICE_WRITE, CProjectCore::ID_DEVICE_READ, CProjectCore::ID_DEVICE_IDENTIFY}) {
        SCOPED_TRACE(nCommand);
        progress.m_strTitleShown = "(not shown)";
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(path.c_str()));
        QApplication::processEvents();
        ASSERT_NE(pDoc, nullptr);
        progress.Close();
        EXPECT_TRUE(progress.m_strTitleShown.empty())
            << "the open shows a line of another: " << progress.m_strTitleShown;
        progress.m_bBarFull = false;
        progress.m_strCaptionShown.clear();
        progress.m_strInfoShown.clear();
        ASSERT_TRUE(m_pFrame->ExecuteCommand(nCommand));
        progress.Close(); // the window stays open with its log, or closed itself
        ASSERT_FALSE(commandName(nCommand).empty());
        EXPECT_EQ(progress.m_strCaptionShown, commandName(nCommand));
        EXPECT_TRUE(progress.m_bBarFull) << m_progress.GetLog();
        EXPECT_EQ(progress.m_strInfoShown, Res(IDS_TRANSFER_COMPLETE));
        pDoc->SetModifiedFlag(false);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
    // With the device gone each ends with its log's last line, not "Please wait.".
    m_emulator.Stop();
    for (unsigned nCommand :
         {CProjectCore::ID_DEVICE_WRITE, CProjectCore::ID_DEVICE_READ, CProjectCore::ID_DEVICE_IDENTIFY}) {
        SCOPED_TRACE(nCommand);
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(path.c_str()));
        QApplication::processEvents();
        ASSERT_NE(pDoc, nullptr);
        progress.Close();
        progress.m_strInfoShown.clear();
        ASSERT_TRUE(m_pFrame->ExecuteCommand(nCommand));
        const std::string log = progress.GetLogText();
        progress.Close();
        EXPECT_EQ(progress.m_strCaptionShown, commandName(nCommand));
        ASSERT_FALSE(progress.m_strInfoShown.empty());
        EXPECT_NE(progress.m_strInfoShown, Res(IDS_PLEASE_WAIT));
        EXPECT_NE(progress.m_strInfoShown, Res(IDS_TRANSFER_COMPLETE));
        EXPECT_NE(log.find(progress.m_strInfoShown), std::string::npos) << progress.m_strInfoShown << " | " << log;
        pDoc->SetModifiedFlag(false);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
    CVaskoraDoc::SetDeviceInfoRunner(nullptr);
    platform::SetProgressSink(0, &m_progress);
}

TEST_F(TransferCommandsGui, IdentifyShowsTheUnitsIdentityInTheInformationDialog)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90D));
    ASSERT_NE(pDoc, nullptr);
    CDeviceInfoDlg::RegisterAsDeviceInfo();
    std::vector<std::string> cells;
    std::string title;
    int nShown = 0;
    {
        testutil::AnswerModal<CDeviceInfoDlg> info(
            [&](CDeviceInfoDlg& dlg) {
                ++nShown;
                title = dlg.windowTitle().toStdString();
                for (int r = 0; r < dlg.m_grid->GetRows(); ++r)
                    for (int c = 0; c < dlg.m_grid->GetCols(); ++c)
                        cells.push_back(dlg.m_grid->GetTextMatrix(r, c));
                EXPECT_EQ(dlg.m_grid->m_pCompareDevice, nullptr) << "the identified device alone";
                EXPECT_FALSE(dlg.m_grid->m_bEditable);
                dialogtest::ExpectTextsInEveryLanguage(dlg);
                EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "device_info_E"));
                dlg.GetItem<QPushButton>(IDOK)->click();
            },
            testutil::EAnswer::Each);
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_IDENTIFY));
    }
    CVaskoraDoc::SetDeviceInfoRunner(nullptr);

    EXPECT_EQ(m_nInterfaceDialogs, 1);
    ASSERT_EQ(nShown, 1) << m_progress.GetLog();
    EXPECT_FALSE(title.empty());
    // What the unit told about itself, not the project's device.
    const CDeviceType& ident = pDoc->m_devIdent;
    EXPECT_EQ(ident.m_nType, TYPE_QV90);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV90D) << "identify changes nothing in the project";
    ASSERT_FALSE(ident.m_strSerial.empty());
    ASSERT_FALSE(ident.m_strSwCode.empty());
    auto shown = [&](const std::string& text) { return std::find(cells.begin(), cells.end(), text) != cells.end(); };
    EXPECT_TRUE(shown(ident.m_strDisplayTexts[0])) << "the unit's type";
    EXPECT_FALSE(shown(Device(TYPE_QV90D).m_strDisplayTexts[0])) << "not the project's type";
    EXPECT_TRUE(shown(ident.m_strSerial));
    EXPECT_TRUE(shown(ident.m_strSwCode));
}

// A Sinta system from the main window: the write goes on with the modules the selection
// chose, each behind the coupler; identify reads the coupler's module list for the
// information dialog. The coupler emulated with a UJ40 and a UJ41 behind it.
class SintaSystemGui : public TransferCommandsGui
{
protected:
    void TearDown() override
    {
        CVaskoraDoc::SetModuleSelectRunner(nullptr);
        CVaskoraDoc::SetDeviceInfoRunner(nullptr);
        TransferCommandsGui::TearDown();
    }
    CVaskoraDoc* NewSystem()
    {
        if (!m_emulator.Start({"--sinta", "1:" + std::to_string(TYPE_SN40_C2) + ":" + std::to_string(TYPE_UJ40) + "," +
                                              std::to_string(TYPE_UJ41),
                               "--tcp"})) {
            ADD_FAILURE() << m_emulator.Error();
            return nullptr;
        }
        CVaskoraDoc* pDoc = NewProject(Device(TYPE_SN40_C2));
        if (!pDoc || !pDoc->m_pParamSet)
            return nullptr;
        CParamSet& coupler = *pDoc->m_pParamSet;
        int i = 0;
        for (int type : {TYPE_UJ40, TYPE_UJ41}) {
            const CDeviceType module = Device(type);
            ++i;
            EXPECT_TRUE(coupler.SetValue("ConF_Modl_HWTp", static_cast<float>(coupler.SendOrderCode(module.m_strHwCode)), i));
            EXPECT_TRUE(coupler.SetValue("ConF_Modl_Aend", static_cast<float>(module.m_nOpVersion), i));
            pDoc->AddDevice(module);
        }
        EXPECT_TRUE(coupler.SetValue("ConF_Cplr_MCnt", 2.0f));
        return pDoc;
    }
};

TEST_F(SintaSystemGui, TheWriteCommandWritesTheCouplerAndTheChosenModules)
{
    CVaskoraDoc* pDoc = NewSystem();
    ASSERT_NE(pDoc, nullptr);
    std::vector<SCouplerModule> offered;
    CVaskoraDoc::SetModuleSelectRunner([&](CVaskoraDoc&, std::vector<SCouplerModule>& modules) {
        offered = modules;
        modules[1].dwSelected = 1; // the UJ41 alone
        return true;
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
    ASSERT_EQ(offered.size(), 2u) << m_progress.GetLog();
    EXPECT_EQ(offered[0].wHwType, 40);
    EXPECT_EQ(offered[1].wHwType, 41);
    auto writesTo = [&](int unit) { return m_emulator.LogLines({"unit " + std::to_string(unit) + " fc 16 "}).size(); };
    EXPECT_GT(writesTo(1), 0u) << "the coupler";
    EXPECT_EQ(writesTo(2), 0u) << "the UJ40 was not chosen";
    EXPECT_GT(writesTo(3), 0u) << m_progress.GetLog();
    EXPECT_EQ(pDoc->m_nDevice, 0);
    EXPECT_NE(m_progress.GetLog().find("[2] "), std::string::npos) << m_progress.GetLog();
}

TEST_F(SintaSystemGui, IdentifyOfTheCouplerReadsItsModulesForTheInformation)
{
    CVaskoraDoc* pDoc = NewSystem();
    ASSERT_NE(pDoc, nullptr);
    m_emulator.Ok("modulestate 3 2 0");
    std::vector<SCouplerModule> shown;
    int nShown = 0;
    CVaskoraDoc::SetDeviceInfoRunner([&](CVaskoraDoc& doc, const CDeviceType& device) {
        ++nShown;
        EXPECT_EQ(device.m_nType, TYPE_SN40_C2);
        shown = doc.m_arrIdentModules;
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_IDENTIFY));
    ASSERT_EQ(nShown, 1) << m_progress.GetLog();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].wHwType, 40);
    EXPECT_EQ(shown[1].wState, 2);
    // An unreachable module list ends the command without the information.
    m_emulator.Ok("fault 1 3 1 always exception 2");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_IDENTIFY));
    EXPECT_EQ(nShown, 1) << m_progress.GetLog();
}

// Going online through the main window's command, with the connect-mode dialog answered
// by the test: Cancel, then OK with each direction.
class GoOnlineGui : public TransferCommandsGui
{
protected:
    void SetUp() override
    {
        TransferCommandsGui::SetUp();
        InstallOnlineEngines();
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode mode) {
            m_modes.push_back(mode);
            m_presets.push_back(doc.m_nConnectDirection);
            UseEmulator();
            if (m_nAnswerDirection < 0)
                return false;
            doc.m_nConnectDirection = m_nAnswerDirection;
            return true;
        });
    }
    void TearDown() override
    {
        CRuntimeFactory::SetEngineFactory(nullptr);
        TransferCommandsGui::TearDown();
    }
    static int StoredDirection() { return CRegistry::Instance().GetProfileInt("Settings", "ConnectionSource", 1); }

    enginetest::CStepClock m_clock; // the engine's, where a test sets it
    int m_nAnswerDirection = -1; // -1 cancels
    std::vector<CVaskoraDoc::EInterfaceMode> m_modes;
    std::vector<int> m_presets;
};

TEST_F(GoOnlineGui, CancelStaysOfflineAndTheChosenDirectionWritesOrReads)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CRegistry::Instance().WriteProfileInt("Settings", "ConnectionSource", 0);
    m_emulator.Ok("set 1 PArA_SetP_SP1 321.5");
    pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 44.5f);
    m_pFrame->UpdateCmdUI();
    ASSERT_TRUE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isEnabled());

    // Cancel: nothing travels, the project stays offline and the choice is kept.
    m_nAnswerDirection = -1;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    ASSERT_EQ(m_modes.size(), 1u);
    EXPECT_EQ(m_modes[0], CVaskoraDoc::EInterfaceMode::Connect);
    EXPECT_EQ(m_presets[0], 0) << "the dialog starts with the stored direction";
    EXPECT_EQ(pDoc->m_bOnline, 0);
    EXPECT_TRUE(m_emulator.LogLines({"device memory read"}).empty());
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "321.5");
    EXPECT_EQ(StoredDirection(), 0);

    // OK with "read" although "write" was stored: the device is read into the project;
    // the trend window opens when the options ask for it.
    const bool bTrendOption = g_options.m_bVisibleConnectionTrend;
    g_options.m_bVisibleConnectionTrend = true;
    EXPECT_EQ(pDoc->m_pTrendFrame[0], nullptr);
    m_nAnswerDirection = 1;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    g_options.m_bVisibleConnectionTrend = bTrendOption;
    EXPECT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pTrendFrame[0])) << "the trend window of the device";
    EXPECT_EQ(m_presets.back(), 0);
    EXPECT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
    EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_SetP_SP1")), 321.5f);
    EXPECT_EQ(StoredDirection(), 1) << "the choice is remembered";
    m_pFrame->UpdateCmdUI();
    EXPECT_TRUE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isChecked());
    pDoc->GoOffline();
    EXPECT_EQ(pDoc->m_bOnline, 0);

    // OK with "write": the project's value reaches the device.
    pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 55.5f);
    m_nAnswerDirection = 0;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    EXPECT_EQ(m_presets.back(), 1);
    EXPECT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "55.5");
    EXPECT_EQ(StoredDirection(), 0);
    pDoc->GoOffline();
}

// A Sinta coupler project goes online from the main window's command: its parameters come
// from the coupler's registers, the command shows its check mark while the coupler engine
// polls the modules, and the command again (the wait dialog answered) takes it offline.
TEST_F(GoOnlineGui, ACouplerProjectGoesOnlineAndOfflineFromTheMainWindow)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SNK:type=1000", "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 ConF_Cplr_MCnt 2");
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_SN40_C2));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet->GetValue("ConF_Cplr_MCnt"), 2);
    // A new coupler project opens the system wizard; the coupler's parameters in their
    // window come by the window command.
    m_pFrame->resize(1100, 700);
    QApplication::processEvents();
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pSintaWizardFrame));
    EXPECT_EQ(pDoc->m_nDevice, 0);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    QApplication::processEvents();
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pParameterFrame));
    m_pFrame->UpdateCmdUI();
    ASSERT_TRUE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isEnabled());

    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    pEngine->SetTickSource(&m_clock);
    m_nAnswerDirection = 1;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    ASSERT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
    EXPECT_EQ(m_modes.back(), CVaskoraDoc::EInterfaceMode::Connect);
    EXPECT_EQ(pDoc->m_pParamSet->GetValue("ConF_Cplr_MCnt"), 2) << "read from the coupler";
    EXPECT_TRUE(m_emulator.LogLines({"device memory"}).empty());
    CLocString complete;
    complete.LoadRes(62240);
    EXPECT_NE(m_progress.GetLog().find(complete), std::string::npos) << m_progress.GetLog();
    m_pFrame->UpdateCmdUI();
    EXPECT_TRUE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isChecked());
    const bool polled =
        enginetest::RunPassesUntil(m_clock, [&] { return !m_emulator.LogLines({"fc 3 reg 1 count 2 ok"}).empty(); });
    EXPECT_TRUE(polled) << "the coupler engine polls the module status words";
    // The system's configuration shows the count read from the coupler.
    if (auto* pFrame = dynamic_cast<CParameterFrame*>(pDoc->m_pParameterFrame)) {
        QTreeWidget* tree = pFrame->m_pCategoryView->GetTree();
        QTreeWidgetItem* item = tree->topLevelItem(0);
        while (item && item->childCount() > 0)
            item = item->child(item->childCount() - 1);
        ASSERT_NE(item, nullptr);
        tree->setCurrentItem(item);
        QApplication::processEvents();
    }
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        m_pFrame->grab().save(QString::fromUtf8(dir) + "/coupler_online.png");

    ASSERT_TRUE(GoOfflineByCommand());
    EXPECT_EQ(pDoc->m_bOnline, 0);
    m_pFrame->UpdateCmdUI();
    EXPECT_FALSE(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isChecked());
    m_emulator.Ok("log clear");
    // Passes let run on the engine's clock after offline run nowhere.
    EXPECT_TRUE(enginetest::NoPassAfterOffline(m_clock));
    EXPECT_TRUE(m_emulator.LogLines({"fc 3"}).empty()) << "no polling after going offline";
}

// The types without online operation keep the Online command disabled in a project of
// their own: the Hlm devices, the soft controller and the Sinta modules that have no
// online part; beside them types that go online, whose command is enabled. The modules
// 1044 and 1045 are shipped in the Brisa edition only (1042: the test above). The Qv98 has
// no new project of its own (its projects come from a function-block file).
TEST_F(GoOnlineGui, TheTypesWithoutOnlineOperationKeepTheOnlineCommandDisabled)
{
    const struct
    {
        int type;
        bool bBrisa; // the edition that ships the type
        bool bEnabled;
    } cases[] = {{TYPE_HLM4, false, false},    {TYPE_KLD96, false, false},
                 {TYPE_HLM6, false, false},    {TYPE_HLMP, false, false},  {TYPE_HLMV, false, false},
                 {TYPE_MRX_SPS, false, false}, {TYPE_UJ20, false, false},  {TYPE_UJ22, false, false},
                 {TYPE_UJ25, false, false},    {TYPE_UJ26, false, false},  {TYPE_UJ30, false, false},
                 {TYPE_UJ31, false, false},    {TYPE_UJ35, false, false},  {TYPE_UJ36, false, false},
                 {TYPE_UJ43, false, false},    {TYPE_UJ44, true, false},   {TYPE_UJ45, true, false},
                 {TYPE_QV800, false, true},    {TYPE_MRX, false, true},    {TYPE_QV108F, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        g_options.m_bEditionBrisa = c.bBrisa;
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        const CDeviceType d = Device(c.type);
        ASSERT_NE(d.m_nOpVersion, 0) << "installed";
        CVaskoraDoc* pDoc = NewProject(d);
        ASSERT_NE(pDoc, nullptr);
        ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, c.type);
        m_pFrame->UpdateCmdUI();
        EXPECT_EQ(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isEnabled(), c.bEnabled);
        EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_bOnlineSupported != 0, c.bEnabled);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
    g_options.m_bEditionBrisa = false;
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
}

// A Sinta module as a project of its own: only the UJ40 from operating version 2 on goes
// online; the Online command of the other module projects stays disabled.
TEST_F(GoOnlineGui, OnlyTheInputModuleFromVersionTwoOffersTheOnlineCommand)
{
    const struct
    {
        int type, version;
        bool bBrisa; // the edition that ships the type
        bool bEnabled;
    } cases[] = {{TYPE_UJ40, 2, false, true}, {TYPE_UJ40, 1, false, false}, {TYPE_UJ42, 2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " version " + std::to_string(c.version));
        g_options.m_bEditionBrisa = c.bBrisa;
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        CDeviceType d = Device(c.type);
        d.m_nOpVersion = c.version;
        d.UpdateFamilyFlags();
        ASSERT_EQ(CDeviceType::FindSupportVersion(c.type, c.version), c.version) << "installed";
        CVaskoraDoc* pDoc = NewProject(d);
        ASSERT_NE(pDoc, nullptr);
        ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nOpVersion, c.version);
        m_pFrame->UpdateCmdUI();
        EXPECT_EQ(m_pFrame->GetCommandAction(CProjectCore::ID_DEVICE_ONLINE)->isEnabled(), c.bEnabled);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
    g_options.m_bEditionBrisa = false;
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
}

// Going online by reading replaces the project's values with the device's: after a change
// of SP1 on the device the project is modified and its close asks to save; a read that
// finds the project's own values and a write leave the project unmodified.
TEST_F(GoOnlineGui, GoingOnlineByReadingAChangedDeviceMarksTheProjectModified)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 44.5f);
    struct Step
    {
        const char* what;
        const char* deviceSp1; // set on the device before going online; null: nothing
        int direction;
        bool modified;
    };
    const Step steps[] = {
        {"write", nullptr, 0, false},
        {"read of the device that holds the project's values", nullptr, 1, false},
        {"read after SP1 changed on the device", "321.5", 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.deviceSp1)
            m_emulator.Ok(std::string("set 1 PArA_SetP_SP1 ") + step.deviceSp1);
        pDoc->SetModifiedFlag(false);
        m_nAnswerDirection = step.direction;
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
        ASSERT_EQ(pDoc->m_bOnline, 1) << m_progress.GetLog();
        EXPECT_EQ(pDoc->IsModified(), step.modified);
        pDoc->GoOffline();
    }
    EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_SetP_SP1")), 321.5f);

    ASSERT_NO_FATAL_FAILURE(CloseAnsweringNo(*pDoc));
    WaitUntil([&] { return m_pTemplate->GetDocuments().empty(); });
    EXPECT_TRUE(m_pTemplate->GetDocuments().empty()) << "No closes the project unsaved";
}

} // namespace

namespace {

// A QV 90p project written to a unit of another order code: the compare dialog's device
// column shows the unit's order code as read; No ends the transfer in the progress window
// with its status text and a log line naming the device, and the OK button to close it.
TEST_F(TransferCommandsGui, ACompareAnsweredNoShowsTheUnitAndEndsTheTransferWithItsText)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90P:type=3,order=QV9P00000210000", "--tcp"})) << m_emulator.Error();
    CDeviceType project = Device(TYPE_QV90P);
    project.m_strHwCode = "QV9P-000-00110-000";
    project.SetFromOrderCode(true);
    project.UpdateFamilyFlags();
    project.UpdateTexts(false);
    CVaskoraDoc* pDoc = NewProject(project);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_strHwCode, "QV9P-000-00110-000");
    std::string shownProject, shownDevice;
    int nShown = 0;
    testutil::AnswerModal<CDeviceCompareDlg> answer(
        [&](CDeviceCompareDlg& dlg) {
            ++nShown;
            const int row = dlg.m_grid->GetOrderCodeRow();
            shownProject = dlg.m_grid->GetTextMatrix(row, 1);
            shownDevice = dlg.m_grid->GetTextMatrix(row, 2);
            dlg.GetItem<QPushButton>(IDNO)->click();
        },
        testutil::EAnswer::Each);
    CWatchedProgress progress;
    platform::SetProgressSink(0, &progress);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_WRITE));
    progress.Note();
    platform::SetProgressSink(0, &m_progress);
    ASSERT_EQ(nShown, 1);
    EXPECT_EQ(shownProject, "QV9P-000-00110-000");
    EXPECT_EQ(shownDevice, "QV9P-000-00210-000") << "the unit's code as read";
    EXPECT_EQ(pDoc->m_devIdent.m_strHwCode, "QV9P-000-00210-000");
    CLocString line;
    ASSERT_TRUE(line.FormatResList(IDS_BATCH_WRONG_DEVICE,
                                   {pDoc->m_devIdent.m_strDisplayTexts[0], pDoc->m_devIdent.m_nOpVersion}));
    ASSERT_FALSE(progress.m_shown.empty());
    EXPECT_EQ(progress.m_shown.back().second, std::string(line)) << "not left at Please wait";
    EXPECT_NE(progress.GetLogText().find(line), std::string::npos) << progress.GetLogText();
    auto* pOk = progress.GetWindow() ? dynamic_cast<QPushButton*>(GetDlgItem(progress.GetWindow(), IDOK)) : nullptr;
    ASSERT_NE(pOk, nullptr);
    EXPECT_TRUE(pOk->isEnabled());
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty()) << "nothing was written";
    progress.Close();
}

} // namespace

namespace {

// The unit's order code as the emulator keeps it (raw, without separators), from its
// control channel.
std::string UnitOrderCode(CEmulatorProcess& emulator)
{
    for (const std::string& line : emulator.Control("units")) {
        const size_t at = line.find(" order ");
        if (line.rfind("unit 1 ", 0) == 0 && at != std::string::npos) {
            const size_t from = at + 7;
            return line.substr(from, line.find(' ', from) - from);
        }
    }
    return {};
}

// One decoding of a device's identity for everything that shows or uses it. For the
// shipped types and the order codes a unit of each reports (software option, supply,
// interface): a project read from the unit, saved and opened again, holds the unit's
// identity and is written back to it without a question; the information after Identify
// and the compare dialog's device column show the unit's own code; a write refused for
// a project of another software option names that difference in its log line.
TEST_F(TransferCommandsGui, AProjectReadFromAUnitIsWrittenBackWithoutAQuestion)
{
    struct SRow
    {
        const char* stem;
        int type;
        const char* order; // the unit's raw order code; empty: the emulator's own
    } const rows[] = {
        {"Q90P", TYPE_QV90P, ""},                           // standard software ('0')
        {"Q90P", TYPE_QV90P, "QV9P00100210000"},            // supply 1, 16 programs
        {"Q90P", TYPE_QV90P, "QV9P00020S10000"},            // Profibus, software 'S'
        {"Q90S", TYPE_QV90, ""},                            //
        {"Q90S", TYPE_QV90, "QV9000100110000"},             // supply 1, software option 1
        {"Q90S", TYPE_QV90, "QV9000010200000"},             // RS-485, software option 2
        {"FY35", TYPE_FY35, ""},                            //
        {"FY35", TYPE_FY35, "FY3500123000000"},             // supply 1, system bus, software 3
    };
    CDeviceInfoDlg::RegisterAsDeviceInfo();
    for (const SRow& row : rows) {
        SCOPED_TRACE(std::string(row.stem) + " " + row.order);
        const CDeviceType fresh = Device(row.type);
        std::string unit = "1:" + std::string(row.stem) + ":type=" + std::to_string(row.type) +
                           ",version=" + std::to_string(fresh.m_nOpVersion);
        if (*row.order)
            unit += std::string(",order=") + row.order;
        ASSERT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        std::string code;
        CDeviceType::FormatRawOrderCode(code, UnitOrderCode(m_emulator));
        ASSERT_FALSE(code.empty());

        // Read into a new project of the type (a project of other options asks first).
        const std::string path = Path((std::string(row.stem) + ".vkt").c_str());
        {
            CVaskoraDoc* pNew = NewProject(fresh);
            ASSERT_NE(pNew, nullptr);
            UseEmulator();
            AnswerCompareDialogs(IDYES);
            ASSERT_EQ(pNew->ReadFromDevice(false), 0) << m_progress.GetLog();
            ASSERT_TRUE(pNew->OnSaveDocument(path));
            pNew->OnCloseDocument();
            QApplication::processEvents();
        }
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(path.c_str()));
        QApplication::processEvents();
        ASSERT_NE(pDoc, nullptr);
        ASSERT_NE(pDoc->m_pParamSet, nullptr);
        EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_strHwCode, code) << "the unit's identity, kept in the file";
        UseEmulator();

        // Written back: no question, done.
        m_compareMessages.clear();
        m_prompts.m_ids.clear();
        m_prompts.m_texts.clear();
        EXPECT_EQ(pDoc->WriteToDevice(false), 0) << m_progress.GetLog();
        EXPECT_TRUE(m_compareMessages.empty()) << m_compareMessages.front();
        EXPECT_TRUE(m_prompts.m_ids.empty() && m_prompts.m_texts.empty()) << "a question was asked";
        EXPECT_TRUE(pDoc->m_pParamSet->m_Device == pDoc->m_devIdent);

        // Identify shows the unit's code.
        std::string identified;
        {
            testutil::AnswerModal<CDeviceInfoDlg> info(
                [&](CDeviceInfoDlg& dlg) {
                    identified = dlg.m_grid->GetTextMatrix(dlg.m_grid->GetOrderCodeRow(), 1);
                    dlg.GetItem<QPushButton>(IDOK)->click();
                },
                testutil::EAnswer::Each);
            ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_IDENTIFY));
        }
        EXPECT_EQ(identified, code);

        // A project of another software option: the compare dialog shows the same code
        // for the unit, and No refuses the write with a line naming the difference.
        CDeviceType other = pDoc->m_pParamSet->m_Device;
        other.m_nSwOption = other.m_nSwOption == 2 ? 1 : 2;
        other.BuildOrderCode(true);
        other.UpdateFamilyFlags();
        other.UpdateTexts(false);
        pDoc->AdaptDeviceOptions(other);
        std::string comparedProject, comparedDevice;
        {
            testutil::AnswerModal<CDeviceCompareDlg> no(
                [&](CDeviceCompareDlg& dlg) {
                    const int r = dlg.m_grid->GetOrderCodeRow();
                    comparedProject = dlg.m_grid->GetTextMatrix(r, 1);
                    comparedDevice = dlg.m_grid->GetTextMatrix(r, 2);
                    dlg.GetItem<QPushButton>(IDNO)->click();
                },
                testutil::EAnswer::Each);
            m_pCompareAnswer.reset();
            m_progress.SetLogText({});
            EXPECT_EQ(pDoc->WriteToDevice(false), -1);
        }
        EXPECT_EQ(comparedDevice, code);
        EXPECT_EQ(comparedProject, other.m_strHwCode);
        const std::string log = m_progress.GetLog();
        EXPECT_NE(log.find(Res(IDS_BATCH_WRONG_DEVICE).substr(0, 10)), std::string::npos) << log;
        EXPECT_NE(log.find(Res(62451) + ": "), std::string::npos) << "the software option named\n" << log;

        pDoc->SetModifiedFlag(false);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
        m_emulator.Stop();
    }
    CVaskoraDoc::SetDeviceInfoRunner(nullptr);
}

} // namespace
