// The CSV logging commands and Apply Trend Settings of an online project in the program's
// main window (offscreen), against the emulator: which logger a command switches, the
// header and columns its file gets from the device type, the check marks, when the
// commands are offered, and the trend settings reaching the device's other recorders.
#include "app/enginesetup.h"
#include "comm/onlinecycle.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "online/trendframe.h"
#include "online/trendrecorder.h"
#include "online/vytrend.h"
#include "project/devicecomparedlg.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <fstream>
#include <string>
#include <vector>

using namespace mainframetest;
using namespace projecttest;

namespace {

constexpr unsigned kLogDevice = 32928;
constexpr unsigned kLogChannel1 = 32929;
constexpr unsigned kApplyTrend = 32986;

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int Fields(const std::string& line)
{
    int n = 1;
    for (char c : line)
        n += c == ';';
    return n;
}

class LoggerCommands : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        CTrendFrame::RegisterAsSettingsCopier();
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
            UseEmulator();
            doc.m_nConnectDirection = 1;
            return true;
        });
        g_options.m_bVisibleConnectionOperation = false;
        g_options.m_bVisibleConnectionDiagnostic = false;
        g_options.m_bVisibleConnectionTrend = false;
    }
    void TearDown() override
    {
        CVaskoraDoc::SetTrendSettingsCopier(nullptr);
        MainFrameTest::TearDown();
    }
    // A new project of the type online on an emulated unit of the same type.
    CVaskoraDoc* OnlineAs(const char* unit, int type)
    {
        EXPECT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        m_emulator.Ok("set 1 Signal_Cntr_Weff 450");
        // Where the unit's options differ from the new project's, the project takes them
        // over, as the person would answer.
        testutil::AnswerModal<CDeviceCompareDlg> adapt(
            [](CDeviceCompareDlg& dlg) { dlg.GetItem<QPushButton>(IDYES)->click(); }, testutil::EAnswer::Each);
        CVaskoraDoc* pDoc = NewProject(Device(type));
        if (!pDoc)
            return nullptr;
        EXPECT_FALSE(IsEnabled(kLogDevice)) << "offline nothing is logged";
        EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
        WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDoc->m_bOnline != 0;
            },
            kOnlineDeadline);
        EXPECT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
        return pDoc;
    }
    // Enabled as the command's update says now (an item the window's menu lacks gets its
    // action at the first look, the update at the next).
    bool IsEnabled(unsigned nId)
    {
        Action(nId);
        return MainFrameTest::IsEnabled(nId);
    }
    bool IsChecked(unsigned nId)
    {
        Action(nId);
        QAction* pAction = Action(nId);
        return pAction && pAction->isCheckable() && pAction->isChecked();
    }
    // Switches the log on into a file of the test and waits for a line of values.
    std::vector<std::string> StartLog(unsigned nId, const char* name)
    {
        const std::string path = Path(name);
        m_prompts.m_strSavePath = path;
        EXPECT_TRUE(m_pFrame->ExecuteCommand(nId));
        EXPECT_EQ(m_prompts.m_strSaveExt, ".csv");
        std::vector<std::string> lines;
        WaitUntil(
            [&] {
                QApplication::processEvents();
                lines = Lines(path);
                return lines.size() >= 2;
            },
            kOnlineDeadline);
        return lines;
    }
    static void ExpectHeader(const std::vector<std::string>& lines, const std::string& header, int nValues)
    {
        ASSERT_GE(lines.size(), 2u);
        // The date, then the header of the device type.
        ASSERT_EQ(lines[0].size(), 10 + header.size()) << lines[0];
        EXPECT_EQ(lines[0].substr(10), header);
        EXPECT_EQ(lines[0][2], '.');
        EXPECT_EQ(Fields(lines[1]), 1 + nValues) << lines[1];
        EXPECT_EQ(lines[1][2], ':') << "the time of the pass first: " << lines[1];
    }
};

// A Q90S logs its controller with the three limit states in logger 0; the command is
// checked while the log is open and the second use closes it.
TEST_F(LoggerCommands, AQ90SLogsItsControllerAndLimitsWhileChecked)
{
    CVaskoraDoc* pDoc = OnlineAs("1:Q90S:type=2", TYPE_QV90);
    ASSERT_TRUE(pDoc && pDoc->m_bOnline);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_TRUE(IsEnabled(kLogDevice));
    EXPECT_FALSE(IsChecked(kLogDevice));

    const std::vector<std::string> lines = StartLog(kLogDevice, "q90s.csv");
    ExpectHeader(lines, ";Weff;Xeff;Ypid;Fail;Coff;Man;Lim1;Lim2;Lim3", 3 + 6);
    // Once a pass has read the device, its line begins with the effective setpoint.
    EXPECT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            for (const std::string& line : Lines(Path("q90s.csv")))
                if (line.size() > 12 && line[2] == ':' && line.compare(8, 4, ";450") == 0)
                    return true;
            return false;
        },
        kOnlineDeadline));
    EXPECT_TRUE(pEngine->GetCsvLogger(0)->IsActive());
    EXPECT_TRUE(IsChecked(kLogDevice));

    // On the simulation's port the command is not offered.
    const int nPort = g_InterfaceSettings.m_nPort;
    g_InterfaceSettings.m_nPort = 0;
    EXPECT_FALSE(IsEnabled(kLogDevice));
    g_InterfaceSettings.m_nPort = nPort;

    EXPECT_TRUE(m_pFrame->ExecuteCommand(kLogDevice));
    EXPECT_FALSE(pEngine->GetCsvLogger(0)->IsActive());
    EXPECT_FALSE(IsChecked(kLogDevice));
    ASSERT_TRUE(GoOfflineByCommand());
    EXPECT_FALSE(IsEnabled(kLogDevice));
}

// An FY35 (type 42) has columns of its own: five values and one limit, in logger 0
// whichever command switched it.
TEST_F(LoggerCommands, AnFy35LogsItsOwnColumns)
{
    CVaskoraDoc* pDoc = OnlineAs("1:FY35:type=42", TYPE_FY35);
    ASSERT_TRUE(pDoc && pDoc->m_bOnline);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    const std::vector<std::string> lines = StartLog(kLogDevice, "fy35.csv");
    ExpectHeader(lines, ";Xeff;Min;Max;Out;Inp1;Lim1", 5 + 1);
    EXPECT_TRUE(pEngine->GetCsvLogger(0)->IsActive());
    EXPECT_TRUE(IsChecked(kLogDevice));
    EXPECT_TRUE(m_pFrame->ExecuteCommand(kLogDevice));
    EXPECT_FALSE(pEngine->GetCsvLogger(0)->IsActive());
    ASSERT_TRUE(GoOfflineByCommand());
}

// A multi-channel device logs each channel in its own logger: Channel 2 (32930) is
// logger 1 with the controller's six columns, and only its item is checked.
TEST_F(LoggerCommands, AMultiChannelDeviceLogsEachChannelApart)
{
    CVaskoraDoc* pDoc = OnlineAs("1:NPX:type=5", TYPE_NPX);
    ASSERT_TRUE(pDoc && pDoc->m_bOnline);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    const std::vector<std::string> lines = StartLog(kLogChannel1 + 1, "npx2.csv");
    ExpectHeader(lines, ";Weff;Xeff;Ypid;Fail;Coff;Man", 3 + 3);
    EXPECT_TRUE(pEngine->GetCsvLogger(1)->IsActive());
    EXPECT_FALSE(pEngine->GetCsvLogger(0)->IsActive());
    EXPECT_TRUE(IsChecked(kLogChannel1 + 1));
    EXPECT_FALSE(IsChecked(kLogChannel1));
    EXPECT_FALSE(IsChecked(kLogChannel1 + 2));
    // Going offline closes the logs.
    ASSERT_TRUE(GoOfflineByCommand());
    EXPECT_FALSE(pEngine->GetCsvLogger(1)->IsActive());
}

// Apply Trend Settings on a multi-channel device: the first recorder asking (by channel)
// is the source; with apply-to-all every channel's engine recorder takes its channel
// configuration and its cycle, a later request stays for the next command.
TEST_F(LoggerCommands, ApplyTrendSettingsReachesEveryChannelFromTheFirstRequest)
{
    CVaskoraDoc* pDoc = OnlineAs("1:NPX:type=5", TYPE_NPX);
    ASSERT_TRUE(pDoc && pDoc->m_bOnline);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    const int nChannels = pDoc->m_pParamSet->m_iChannel;
    ASSERT_EQ(nChannels, 8);
    auto color = [&](int ch) {
        CTrendRecorder::CScopedLock lock(*pEngine->GetTrendRecorder(ch));
        return lock.Block() ? static_cast<int64_t>(lock.Block()->analog[0].color) : -1;
    };
    for (int ch = 0; ch < nChannels; ++ch)
        ASSERT_NE(color(ch), -1) << "the channel's recorder has its block " << ch;
    CTrendRecorder& source = *pEngine->GetTrendRecorder(2);
    CTrendRecorder& later = *pEngine->GetTrendRecorder(5);
    {
        CTrendRecorder::CScopedLock lock(source);
        lock.Block()->analog[0].color = 0x00C0FFEE;
    }
    const unsigned cycle = source.m_nCycle == 1000 ? 2000 : 1000;
    ASSERT_TRUE(source.SetCycle(cycle));
    source.m_bApplyToAll = 1;
    source.m_bApplyPending = 1;
    later.m_bApplyPending = 1;
    later.m_bApplyToAll = 0;
    const unsigned beyond = pEngine->GetTrendRecorder(nChannels)->m_nCycle;

    ASSERT_TRUE(m_pFrame->ExecuteCommand(kApplyTrend));
    EXPECT_EQ(source.m_bApplyPending, 0);
    EXPECT_EQ(later.m_bApplyPending, 1) << "the later request waits";
    for (int ch = 0; ch < nChannels; ++ch) {
        EXPECT_EQ(color(ch), 0x00C0FFEE) << ch;
        EXPECT_EQ(pEngine->GetTrendRecorder(ch)->m_nCycle, cycle) << ch;
    }
    EXPECT_EQ(pEngine->GetTrendRecorder(nChannels)->m_nCycle, beyond) << "beyond the device's channels";
    ASSERT_TRUE(GoOfflineByCommand());
}

} // namespace
