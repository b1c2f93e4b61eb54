// An Npx project on the simulation's port 0 in the program's main window (offscreen): the
// project's simulation runs its eight channels, the Online command writes the project into
// it and the engine's passes show each channel's X and W in the channel's trend window.
#include "app/enginesetup.h"
#include "comm/onlinecyclenpx.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "online/trendframe.h"
#include "online/vytrend.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"

#include <QApplication>
#include <QPushButton>

#include <cstdlib>
#include <functional>

using namespace mainframetest;
using namespace projecttest;

namespace {

class SimOnlineNpxGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        InstallSimulations();
        g_options.m_bBuiltInPlant = true;
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = PORT_SIMULATION;
        // The interface dialog keeps port 0 and writes the project into the device.
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
            ++m_nInterfaceDialogs;
            g_InterfaceSettings.m_nPort = PORT_SIMULATION;
            doc.m_nConnectDirection = 0;
            return true;
        });
    }
    // Offline again through the command, the wait window confirmed.
    void GoOffline(CVaskoraDoc& doc)
    {
        ASSERT_TRUE(GoOfflineByCommand());
        EXPECT_FALSE(doc.m_bOnline);
    }

    int m_nInterfaceDialogs = 0;
};

TEST_F(SimOnlineNpxGui, NpxProjectOnPortZeroGoesOnlineAndShowsEachChannel)
{
    auto* pDoc =
        dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(TYPE_NPX))));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    auto* pSim = dynamic_cast<CSimulation*>(pDoc->m_pSimulation);
    ASSERT_NE(pSim, nullptr) << "the project simulates its device";
    ASSERT_EQ(pSim->GetChannelCount(), 8);
    // The project's setpoints of channels 3 and 6; the others keep their default.
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("PArA_Chan_SP1.3", 200.0f));
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("PArA_Chan_SP1.6", 150.0f));
    const float defaultW = static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_Chan_SP1.1"));
    pSim->SetTurbo(1);

    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    EXPECT_EQ(m_nInterfaceDialogs, 1);
    auto* pEngine = dynamic_cast<COnlineCycleNpx*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return pSim->IsOnlineAttached(); }, kOnlineDeadline));

    // The engine's image: the setpoints the project wrote, the process values rising.
    float w[8] = {}, x[8] = {};
    const bool shown = WaitUntil([&] {
        {
            const auto lock = pEngine->LockData();
            for (int i = 0; i < 8; ++i) {
                w[i] = pEngine->GetImage()->m_channels[i].m_head.m_fWeff;
                x[i] = pEngine->GetImage()->m_channels[i].m_head.m_fXeff;
            }
        }
        return w[2] == 200.0f && w[5] == 150.0f && x[2] > 60.0f && x[5] > 60.0f;
    }, kOnlineDeadline);
    EXPECT_TRUE(shown) << "W3 " << w[2] << " X3 " << x[2] << " W6 " << w[5] << " X6 " << x[5];
    EXPECT_FLOAT_EQ(w[0], defaultW);
    EXPECT_LT(x[0], 60.0f) << "channel 1 stays at its own setpoint";

    // Channel 3's trend window shows the recorder the simulation feeds every cycle (on
    // port 0 the engine records nothing of its own).
    const unsigned nCommand = CVaskoraDoc::ID_WINDOW_TREND_FIRST_CHANNEL + 2;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(nCommand));
    auto* pTrend = dynamic_cast<CTrendFrame*>(pDoc->m_pTrendFrame[2]);
    ASSERT_NE(pTrend, nullptr);
    CTrendRecorder* pRecorder = pSim->GetTrendRecorder(2);
    ASSERT_EQ(pTrend->m_pRecorder, pRecorder);
    EXPECT_EQ(pRecorder->m_strSection, "Trend.Sim.Npx2.3");
    // The simulation records every 50 ms cycle: the ring moves on.
    auto ring = [&] {
        long long n = -1;
        if (VyTrendBlock* b = pRecorder->Lock())
            n = static_cast<long long>(b->ringIndex);
        pRecorder->Unlock();
        return n;
    };
    const long long before = ring();
    ASSERT_TRUE(WaitUntil([&] { return ring() != before; }, kOnlineDeadline)) << "ring " << ring();
    ASSERT_NE(pRecorder->Lock(), nullptr);
    EXPECT_EQ(pRecorder->GetAnalogValue(0, 0, false), 200.0f) << "W of channel 3";
    EXPECT_GT(pRecorder->GetAnalogValue(1, 0, false), 60.0f) << "X of channel 3";
    pRecorder->Unlock();
    pTrend->resize(900, 500);
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR")) {
        WaitUntil([] { return false; }, 300ms);
        pTrend->grab().save(QString::fromUtf8(dir) + "/simonline_npx.png");
    }

    GoOffline(*pDoc);
    EXPECT_TRUE(WaitUntil([&] { return !pSim->IsOnlineAttached(); }, kOnlineDeadline));
    pDoc->OnCloseDocument();
    QApplication::processEvents();
}

} // namespace
