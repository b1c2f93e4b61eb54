// Live trend windows of an online project in the program's main window (offscreen),
// against the emulator: the channel's window shows the engine's recorder and follows its
// samples and status; offline closes it and the commands are disabled again.
#include "app/enginesetup.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/onlinecycle.h"
#include "comm/onlinecyclefb.h"
#include "comm/onlinecyclehlm.h"
#include "comm/onlinecycleqvx1.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "online/trendframe.h"
#include "online/trendgrafview.h"
#include "online/trendtextview.h"
#include "online/trendtime.h"
#include "online/vytrend.h"
#include "ui/commstatusbar.h"

#include <QApplication>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

using namespace mainframetest;
using namespace projecttest;

namespace {

class LiveTrendGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc&, CVaskoraDoc::EInterfaceMode) {
            UseEmulator();
            return true;
        });
    }
    static int StoredSamples(CTrendRecorder& recorder)
    {
        int n = -1;
        if (VyTrendBlock* b = recorder.Lock())
            n = b->stored;
        recorder.Unlock();
        return n;
    }
};

TEST_F(LiveTrendGui, TheChannelWindowShowsTheEngineRecorderLiveUntilOffline)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    auto* pDoc =
        dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(TYPE_QV90))));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    const unsigned nSingle = CVaskoraDoc::ID_WINDOW_TREND;
    ASSERT_FALSE(pDoc->m_pParamSet->m_Device.m_bIsMultiChannel);
    // The controller's live values: setpoint, process value, output.
    m_emulator.Ok("set 1 Signal_Cntr_Weff 450");
    m_emulator.Ok("set 1 Signal_Cntr_Xeff 300");
    m_emulator.Ok("set 1 Signal_Cntr_Y 40");

    // Offline there is nothing to show: the command is disabled and opens nothing.
    EXPECT_FALSE(IsEnabled(nSingle));
    m_pFrame->ExecuteCommand(nSingle);
    EXPECT_EQ(pDoc->m_pTrendFrame[0], nullptr);

    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_TRUE(IsEnabled(nSingle));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(nSingle));
    auto* pTrend = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[0]);
    ASSERT_NE(pTrend, nullptr);
    CTrendRecorder* pRecorder = pEngine->GetTrendRecorder(0);
    EXPECT_EQ(pTrend->m_pRecorder, pRecorder);
    EXPECT_EQ(pRecorder->m_pOwner, pTrend->GetTargetId());
    ASSERT_TRUE(pTrend->m_pGrafView);
    EXPECT_EQ(pTrend->m_pGrafView->m_pRecorder, pRecorder);
    // The single trend of a one-channel device keeps the recorder's own section.
    EXPECT_EQ(pTrend->m_nRecorderIndex, -1);
    EXPECT_EQ(pTrend->m_strSection, pRecorder->m_strSection);
    EXPECT_TRUE(pTrend->m_bLiveSettings);
    EXPECT_EQ(pTrend->m_strCycleList, pRecorder->m_strCycleList);
    EXPECT_EQ(pTrend->m_nDeviceType, TYPE_QV90);
    pTrend->resize(900, 500);

    // Passes record samples; the frame hears about each one and about the line state.
    const int before = StoredSamples(*pRecorder);
    ASSERT_TRUE(WaitUntil([&] { return StoredSamples(*pRecorder) >= before + 3; }, kOnlineDeadline))
        << "stored " << StoredSamples(*pRecorder);
    ASSERT_TRUE(WaitUntil([&] { return pTrend->m_pStatusBar->GetBackColor().isValid(); }, kOnlineDeadline));
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        pTrend->grab().save(QString::fromUtf8(dir) + "/livetrend.png");
    // The samples are drawn: the setpoint's colour appears inside the analog plot.
    CTrendGrafView& graf = *pTrend->m_pGrafView;
    // The channels carry the names of what the engine records, in the user's language:
    // the panel's rows, the scale's caption and the digital rows.
    {
        const VyTrendBlock* b = pRecorder->Lock();
        ASSERT_NE(b, nullptr);
        const std::vector<std::string> analog = {LoadResString(COnlineCycleQvx1::kNameSetpoint),
                                                 LoadResString(COnlineCycleQvx1::kNameProcessValue),
                                                 LoadResString(COnlineCycleQvx1::kNameOutput)};
        const std::string digital[] = {LoadResString(COnlineCycleQvx1::kNameSensorFailure),
                                       LoadResString(COnlineCycleQvx1::kNameControllerOff),
                                       LoadResString(COnlineCycleQvx1::kNameManual)};
        EXPECT_EQ(analog[0], "Setpoint W");
        for (size_t i = 0; i < analog.size(); ++i)
            EXPECT_EQ(std::string(b->analog[i].name), analog[i]) << i;
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(std::string(b->digital[j].name), digital[j]) << j;
            EXPECT_EQ(b->digital[j].visible, 1);
        }
        CLocString bit;
        bit.FormatRes(COnlineCycleQvx1::kNameStatusBit, 7);
        EXPECT_EQ(std::string(b->digital[6].name), bit);
        EXPECT_EQ(bit, "Status bit 7");
        pRecorder->Unlock();
        ASSERT_NE(pTrend->m_pTextView, nullptr);
        std::vector<std::string> rows;
        for (const QString& name : pTrend->m_pTextView->m_shownNames)
            rows.push_back(name.toStdString());
        EXPECT_EQ(rows, analog);
    }
    // The time axis, drawn when the window opened before the recording had its start,
    // shows the clock time of each grid line since the first sample, as the panel does.
    {
        const VyTrendBlock* b = pRecorder->Lock();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->AbsTime, 1);
        ASSERT_NE(b->start, 0);
        ASSERT_GE(graf.m_timeLabels.size(), 2u);
        std::set<std::string> texts;
        for (const auto& label : graf.m_timeLabels) {
            std::string date, time;
            FormatTrendTime(&date, &time, 0, b->start + static_cast<long long>(std::floor(label.t)), 0, false);
            EXPECT_EQ(label.date + " " + label.time, date + " " + time) << "t " << label.t;
            EXPECT_TRUE(texts.insert(label.time).second) << label.time << " twice";
        }
        pRecorder->Unlock();
    }
    const QImage image = graf.grab().toImage();
    const QRgb setpoint = ColorRefToQColor(pRecorder->m_crAnalog[0]).rgb();
    int plotted = 0;
    for (int y = graf.m_rcAnalog.top + 1; y < graf.m_rcAnalog.bottom - 1; ++y)
        for (int x = graf.m_rcAnalog.left + 1; x < graf.m_rcAnalog.right - 1; ++x)
            plotted += image.pixel(x, y) == setpoint ? 1 : 0;
    EXPECT_GT(plotted, 0);

    // The command again activates the same window instead of a second one.
    const auto mode = g_options.m_bWindowToolbar;
    g_options.m_bWindowToolbar = 1;
    EXPECT_TRUE(m_pFrame->ExecuteCommand(nSingle));
    g_options.m_bWindowToolbar = mode;
    EXPECT_EQ(pDoc->m_pTrendFrame[0], pTrend);

    // Offline closes the online windows; the recorder notifies nobody any more and keeps
    // its samples in the engine.
    ASSERT_TRUE(GoOfflineByCommand());
    ASSERT_FALSE(pDoc->m_bOnline);
    ASSERT_TRUE(WaitUntil([&] { return pDoc->m_pTrendFrame[0] == nullptr; }, kOnlineDeadline));
    EXPECT_EQ(pRecorder->m_pOwner, 0u);
    EXPECT_GT(StoredSamples(*pRecorder), before);
    EXPECT_FALSE(IsEnabled(nSingle));
}

// The multi-channel families: the channel's command opens the window of that channel's
// recorder, which the family engine set up and feeds from its passes.
TEST_F(LiveTrendGui, MultiChannelFamiliesShowTheRecorderOfTheChannel)
{
    const struct
    {
        int type;
        const char* unit;
        const char* xeff; // the channel's process value signal
        int channel;      // 0-based
        const char* section;
    } cases[] = {{TYPE_NPX, "1:NPX:type=5", "Signal_ohnE_S18.1", 2, "Trend.Dev.Npx2.3"},
                 {TYPE_MRX, "1:MRX:type=21", "Signal_Visual_Xeff.12", 11, "Trend.Dev.Mrx.12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // The unit as the project's descriptor: its operating version and order code.
        const CDeviceType d = Device(c.type);
        const std::string unit =
            std::string(c.unit) + ",version=" + std::to_string(d.m_nOpVersion) + ",order=" + d.m_strHwCode;
        ASSERT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        auto* pDoc =
            dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(c.type))));
        ASSERT_NE(pDoc, nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(pDoc->m_pParamSet->m_Device.m_bIsMultiChannel);
        m_emulator.Ok(std::string("set 1 ") + c.xeff + " 345");
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
        ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
        auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
        ASSERT_NE(pEngine, nullptr);
        const unsigned nCommand = CVaskoraDoc::ID_WINDOW_TREND_FIRST_CHANNEL + static_cast<unsigned>(c.channel);
        EXPECT_TRUE(IsEnabled(nCommand));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(nCommand));
        auto* pTrend = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[c.channel]);
        ASSERT_NE(pTrend, nullptr);
        CTrendRecorder* pRecorder = pEngine->GetTrendRecorder(c.channel);
        EXPECT_EQ(pTrend->m_pRecorder, pRecorder);
        EXPECT_EQ(pRecorder->m_strSection, c.section);
        EXPECT_EQ(pTrend->m_nDeviceType, c.type);
        const int before = StoredSamples(*pRecorder);
        ASSERT_TRUE(WaitUntil([&] { return StoredSamples(*pRecorder) >= before + 2; }, kOnlineDeadline))
            << "stored " << StoredSamples(*pRecorder);
        {
            const auto lock = pEngine->LockData();
            EXPECT_EQ(pRecorder->m_fAnalog[1], 345.0f) << "the channel's process value is recorded";
        }
        pTrend->resize(900, 500);
        if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
            pTrend->grab().save(QString::fromUtf8(dir) + "/livetrend_" + QString::number(c.type) + ".png");

        ASSERT_TRUE(GoOfflineByCommand());
        ASSERT_FALSE(pDoc->m_bOnline);
        ASSERT_TRUE(WaitUntil([&] { return pDoc->m_pTrendFrame[c.channel] == nullptr; }, kOnlineDeadline));
        pDoc->OnCloseDocument();
        QApplication::processEvents();
        m_emulator.Stop();
    }
}

// The function-block and Hlm families from the program's menus: a new Qv108F project
// (type 41) goes online from the device menu and its engine fills the image with the
// signals of its blocks; a new Hlm project (type 36) has an engine, but the family has no
// online operation, so the menu keeps the command disabled.
TEST_F(LiveTrendGui, AQv108FProjectGoesOnlineFromTheMenuAndAnHlmProjectCannot)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q108:type=41", "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 PArA_PID1_Xp 35.5");
    m_emulator.Ok("set 1 sig_PID1_W 310");
    m_emulator.Ok("set 1 sig_Rmp2_State 4");
    const CDeviceType newDevice = Device(TYPE_QV108F);
    ASSERT_EQ(newDevice.m_nOpVersion, 1) << "the version-less support is installed";
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(newDevice)));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV108F);
    auto* pFb = dynamic_cast<COnlineCycleFb*>(pDoc->m_pOnline);
    ASSERT_NE(pFb, nullptr);
    ASSERT_TRUE(IsEnabled(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_PID1_Xp")), 35.5f);
    ASSERT_TRUE(WaitUntil([&] {
        bool read = false;
        {
            const auto lock = pFb->LockData();
            read = pFb->GetImage()->m_fFloats[1] == 310.0f && pFb->Words()[2] == 4;
        }
        return read;
    }, kOnlineDeadline)) << "the setpoint signal of block 1 and the state word of block 2 in the image";
    // Offline through the menu, once the wait dialog has seen the worker end.
    ASSERT_TRUE(GoOfflineByCommand());
    EXPECT_FALSE(pDoc->m_bOnline);
    EXPECT_FALSE(pFb->IsWorkerAlive());
    pDoc->OnCloseDocument();
    QApplication::processEvents();
    m_emulator.Stop();

    const CDeviceType hlmDevice = Device(TYPE_HLM4);
    ASSERT_NE(hlmDevice.m_nOpVersion, 0);
    pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(hlmDevice)));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    EXPECT_NE(dynamic_cast<COnlineCycleHlm*>(pDoc->m_pOnline), nullptr);
    EXPECT_FALSE(pDoc->m_pParamSet->m_Device.m_bOnlineSupported);
    EXPECT_FALSE(IsEnabled(CVaskoraDoc::ID_DEVICE_ONLINE));
    pDoc->OnCloseDocument();
    QApplication::processEvents();
}

} // namespace
