// Going online over ISO 1745 from the main window (offscreen) on a serial port with nothing
// behind it: while the driver waits for the device the progress window stays alive with its
// texts, names the port and address it waits for and offers its button as Cancel, which
// ends the wait at once; a wait that ends unanswered names the port and address in its
// failure, as the Modbus driver's does.
#include "app/enginesetup.h"
#include "appcore/locstring.h"
#include "comm/deviceconnectioniso1745.h"
#include "common/scopedenv.h"
#include "devmodel/devicetypes.h"
#include "mainframetest.h"
#include "ui/dlgitem.h"
#include "ui/progressdlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace mainframetest;
using namespace projecttest;

namespace {

class IsoOnlineGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        // A terminal whose other end nobody answers: the port exists, the device does not.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        const char* slave = ::ptsname(m_master);
        ASSERT_NE(slave, nullptr);
        m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP",
                                                 (std::to_string(kPort) + "=" + std::string(slave)).c_str());
        platform::SetProgressSink(0, &m_window);
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc&, CVaskoraDoc::EInterfaceMode) {
            CInterfaceSettings s;
            s.m_nPort = kPort;
            s.m_nAddress = kAddress;
            s.m_lBaudrate = 9600;
            s.m_lTimeout = m_nTimeoutMs;
            s.m_nRetries = 0;
            s.m_bFront = 0;
            g_InterfaceSettings = s;
            return true;
        });
    }
    void TearDown() override
    {
        m_window.Close();
        platform::SetProgressSink(0, &m_progress);
        CRuntimeFactory::SetEngineFactory(nullptr);
        MainFrameTest::TearDown();
        if (m_master >= 0)
            ::close(m_master);
    }
    std::string LogShown() const
    {
        QDialog* pWnd = m_window.GetWindow();
        auto* pLog = pWnd ? dynamic_cast<QPlainTextEdit*>(GetDlgItem(pWnd, IDC_PROGRESS_LOG)) : nullptr;
        return pLog ? pLog->toPlainText().toStdString() : std::string();
    }
    QPushButton* Button() const
    {
        QDialog* pWnd = m_window.GetWindow();
        return pWnd ? dynamic_cast<QPushButton*>(GetDlgItem(pWnd, IDC_PROGRESS_OK)) : nullptr;
    }
    // The access library's line for a wait of the device that ended without an answer.
    static std::string WaitEnded(const char* how)
    {
        char device[8];
        std::snprintf(device, sizeof device, "%03d", int{kAddress});
        return "device " + std::string(device) + ": " + how + "\n";
    }
    static std::string Where()
    {
        CLocString where;
        where.FormatRes(CDeviceConnectionIso1745::IDS_LINE_SERIAL, int{kPort}, int{kAddress});
        return where;
    }

    static constexpr int16_t kPort = 5;
    static constexpr int16_t kAddress = 7;
    int m_master = -1;
    int32_t m_nTimeoutMs = 100;
    std::unique_ptr<CScopedEnv> m_portMap;
    CProgressDlg m_window;
};

// Cancel while the window waits: the window showed what it waits for and where, the close
// of the line ended the waiting request (the access library says what ended each wait
// without an answer: the close, never the line's time-out), and the project stays offline.
TEST_F(IsoOnlineGui, TheWaitForASilentDeviceSaysWhereAndCancelEndsItAtOnce)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV800));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(IsEnabled(CProjectCore::ID_DEVICE_ONLINE));
    const std::string waits = Path("ostrel.log");
    CScopedEnv waitLog("VASKORA_OSTREL_LOG", waits.c_str());
    // Without Cancel each of the speed search's four probes would wait this long.
    m_nTimeoutMs = 15000;
    CLocString waiting;
    waiting.FormatRes(CDeviceConnectionIso1745::IDS_WAITING_FOR_DEVICE, Where());
    const std::string cancel = ResText(CDeviceConnectionIso1745::IDS_BUTTON_CANCEL);
    ASSERT_FALSE(cancel.empty());
    std::string title, info, button;
    bool bClicked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QPushButton* pButton = Button();
        if (bClicked || !pButton || LogShown().find(waiting) == std::string::npos)
            return;
        QDialog* pWnd = m_window.GetWindow();
        title = dynamic_cast<QLabel*>(GetDlgItem(pWnd, IDC_PROGRESS_TITLE))->text().toStdString();
        info = dynamic_cast<QLabel*>(GetDlgItem(pWnd, IDC_PROGRESS_INFO))->text().toStdString();
        button = pButton->isEnabled() ? pButton->text().toStdString() : std::string("(disabled)");
        bClicked = true;
        pButton->click();
    });
    watch.start();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    watch.stop();
    ASSERT_TRUE(bClicked) << "the window never said what it waits for: " << m_window.GetLastMessage();
    EXPECT_FALSE(title.empty()) << "the window has its heading while it waits";
    EXPECT_FALSE(info.empty());
    EXPECT_EQ(button, cancel);
    EXPECT_EQ(ReadFile(waits), WaitEnded("the wait ended by the close of the line"))
        << "the one request sent ends by the close, not by its time-out, and no probe follows it";
    EXPECT_EQ(pDoc->m_bOnline, 0);
    EXPECT_FALSE(m_window.IsOpen());
    EXPECT_TRUE(m_prompts.m_texts.empty()) << "no box after a cancel: " << m_prompts.m_texts.front();
}

// A device that never answers: the failure says the code, where the device was looked for
// and how long each request waited; the window stays with its log and an OK button.
TEST_F(IsoOnlineGui, AnUnansweredWaitNamesThePortAndAddressInItsFailure)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV800));
    ASSERT_NE(pDoc, nullptr);
    const std::string waits = Path("ostrel.log");
    CScopedEnv waitLog("VASKORA_OSTREL_LOG", waits.c_str());
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CProjectCore::ID_DEVICE_ONLINE));
    EXPECT_EQ(pDoc->m_bOnline, 0);
    // Each probe of the speed search waited out its time-out; no close cut one short.
    std::string probes;
    for (int k = 0; k < CDeviceConnectionIso1745::kSpeedProbes; ++k)
        probes += WaitEnded("no answer within the time-out");
    EXPECT_EQ(ReadFile(waits), probes);
    const std::string log = LogShown();
    CLocString error;
    error.FormatRes(CDeviceConnectionIso1745::IDS_ISO_DEVICE_ERROR, -7);
    CLocString within;
    within.FormatRes(CDeviceConnectionIso1745::IDS_NO_ANSWER_WITHIN, int{100});
    CLocString silent;
    silent.FormatRes(CDeviceConnectionIso1745::IDS_DEVICE_SILENT, Where(), std::string(within));
    EXPECT_NE(log.find(std::string(error) + " " + std::string(silent)), std::string::npos) << log;
    ASSERT_NE(Button(), nullptr) << "the window stays with its log";
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_NE(Button()->text().toStdString(), ResText(CDeviceConnectionIso1745::IDS_BUTTON_CANCEL));
}

} // namespace
