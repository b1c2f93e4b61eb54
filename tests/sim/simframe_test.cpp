// The simulation window in the program's main window (offscreen) on the real simulation
// server: the frame table, the window a new project opens, toolbar, title, help topics,
// the close that is cancelled, the drop of the simulation on every path that deletes it,
// and the compact controllers' and Sinta modules' views with their I/O panels.
#include "common/answermodal.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "common/optionsguard.h"
#include "common/waituntil.h"
#include "project/mainwindowtest.h"

#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/simprotocol.h"
#include "platform/beep.h"
#include "platform/clipboard.h"
#include "platform/dib.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "project/simulationswitches.h"
#include "sim/checkbutton.h"
#include "sim/dotmatrixdisplay.h"
#include "sim/faceplatekey.h"
#include "sim/familyfaceplate.h"
#include "sim/lcddisplay.h"
#include "sim/ledindicator.h"
#include "sim/numericedit.h"
#include "sim/plantmodel.h"
#include "sim/plantparamdlg.h"
#include "sim/segmentdisplay.h"
#include "sim/simfactory.h"
#include "sim/simfamilies.h"
#include "sim/simiodlg.h"
#include "sim/simiodlgmrx.h"
#include "sim/simplantsettingsdlg.h"
#include "sim/simulation.h"
#include "sim/simulationframe.h"
#include "sim/simulationviews.h"
#include "ui/combotoolbar.h"
#include "ui/commstatusbar.h"
#include "ui/datacombobox.h"
#include "ui/dialog.h"
#include "ui/dibimage.h"
#include "ui/dlgitem.h"
#include "ui/dlgtoolbarctrl.h"
#include "ui/propertygrid.h"
#include "ui/textentrydlg.h"
#include "ui/valueedit.h"
#include "ui/vsflexgridx.h"
#include <QPushButton>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sp = simproto;
using projecttest::Device;
using Merge = CSimulationFrame::SMerge;

// ---- the frame table ------------------------------------------------------------------------

struct SKindRow
{
    // The number handed to KindOf. One type may have several rows: 1002 stands in the table twice,
    // with the support switch on and off, because its first merge entry is expected to change from
    // 2 to 9 with it.
    int nType;
    bool bSupport; // COptions::m_bQv108Supported
    const char* pszName;
    const char* pszView;
    unsigned nIcon;
    // Compared as a whole vector, so the order and the number of the entries count as much as
    // their contents. The edition test further down relies on the same order when it reads
    // merges[0] and merges[5].
    std::vector<Merge> merges;
};

// Builds the six-entry list that the rows with a full menu share. Positions and menu ids are
// fixed, entries 3 and 4 have 0 as their third number, and the arguments fill entries 0, 1, 2 and
// 5. Usual(4, 4, 3, 1) gives {0, 383, 4}, {1, 385, 4}, {2, 380, 3}, {3, 382, 0}, {4, 387, 0}, {5,
// 384, 1}.
std::vector<Merge> Usual(int file, int device, int extras, int help)
{
    return {{0, 383, file}, {1, 385, device}, {2, 380, extras}, {3, 382, 0}, {4, 387, 0}, {5, 384, help}};
}

class SimulationFrameKind : public ::testing::TestWithParam<SKindRow>
{
protected:
    // A member and not a local, so that it is constructed before the test body writes to the
    // global g_options and destroyed only after the body has ended.
    testutil::COptionsGuard m_options;
};

TEST_P(SimulationFrameKind, GivesNameViewIconAndMerges)
{
    const SKindRow& row = GetParam();
    g_options.m_bQv108Supported = row.bSupport;
    // Both switches have to be set before KindOf is called, because its answer depends on them.
    // The rows hold for the expert switch being off; with it on, type 2 gets 14 in its first
    // entry, as the next test shows.
    g_options.m_bEditionExpert = false;
    const CSimulationFrame::SKind kind = CSimulationFrame::KindOf(row.nType);
    EXPECT_EQ(kind.strFrameName, row.pszName);
    EXPECT_EQ(kind.strViewClass, row.pszView);
    EXPECT_EQ(kind.nIcon, row.nIcon);
    EXPECT_EQ(kind.merges, row.merges);
}

// The rows for 41 and 9 list a single merge entry of their own instead of the usual six, and 41 is
// the one with an empty frame name. Type 100 shares its view class with type 27 but has its own
// frame name, icon and first entry, so the view class alone does not identify a row.
INSTANTIATE_TEST_SUITE_P(
    Types, SimulationFrameKind,
    ::testing::Values(SKindRow{41, true, "", "CSimulationViewQv108", 361, {{1, 386, 0}}},
                      SKindRow{1002, true, "SimulationQvx1", "CSimulationViewQvx1", 361, Usual(2, 1, 0, 0)},
                      SKindRow{1002, false, "SimulationQvx1", "CSimulationViewQvx1", 361, Usual(9, 1, 0, 0)},
                      SKindRow{5, false, "SimulationNpx", "CSimulationViewNpx", 362, Usual(11, 2, 1, 1)},
                      SKindRow{6, true, "SimulationQv41", "CSimulationViewQvx1", 361, Usual(2, 1, 0, 0)},
                      SKindRow{9, true, "SimulationIRV", "CSimulationViewIrv", 361, {{1, 386, 5}}},
                      SKindRow{10, true, "Simulation", "CSimulationViewQvx1", 361, Usual(4, 1, 0, 2)},
                      SKindRow{14, false, "SimulationQv816", "CSimulationViewQv800", 363, Usual(9, 3, 2, 0)},
                      SKindRow{27, true, "SimulationMrx", "CSimulationViewMrx", 362, Usual(4, 4, 3, 1)},
                      SKindRow{100, true, "SimulationSps", "CSimulationViewMrx", 366, Usual(2, 4, 3, 0)},
                      SKindRow{43, true, "SimulationSinta", "CSimulationViewSinta", 361, Usual(7, 1, 0, 0)},
                      SKindRow{42, false, "SimulationSinta", "CSimulationViewSinta", 361, Usual(9, 1, 0, 0)},
                      SKindRow{26, false, "SimulationQvx1", "CSimulationViewQvx1", 361, Usual(7, 1, 0, 0)},
                      SKindRow{45, true, "SimulationHLM", "CSimulationViewHLM", 361, Usual(4, 1, 0, 0)},
                      SKindRow{1003, true, "SimulationSintaSystem", "CSimulationViewSintaSystem", 361,
                               Usual(2, 1, 0, 0)}));

// The switches are added one after the other and stay on, so each expectation holds with the
// earlier ones still set: type 22 is asked with expert and Tx38, type 1000 with Brisa as well,
// type 36 with all four. Changing the order of the lines changes what is tested.
TEST(SimulationFrameEditions, ExpertBrisaTx38AndPardellChooseTheirSubmenus)
{
    testutil::COptionsGuard guard;
    g_options.m_bQv108Supported = false;
    g_options.m_bEditionExpert = true;
    EXPECT_EQ(CSimulationFrame::KindOf(2).merges[0], (Merge{0, 383, 14}));
    g_options.m_bEditionTx38 = true;
    EXPECT_EQ(CSimulationFrame::KindOf(22).merges[0], (Merge{0, 383, 6}));
    EXPECT_EQ(CSimulationFrame::KindOf(22).merges[5], (Merge{5, 384, 1}));
    g_options.m_bEditionBrisa = true;
    EXPECT_EQ(CSimulationFrame::KindOf(1000).merges[0], (Merge{0, 383, 6}));
    g_options.m_bEditionPardell = true;
    EXPECT_EQ(CSimulationFrame::KindOf(36).merges[5], (Merge{5, 384, 5}));
}

// ---- in the program -------------------------------------------------------------------------

// A simulation bound to a device description without a server (for the families without
// one): the frame and the views read its device, nothing runs.
class CDetachedSimulation : public CSimulation
{
public:
    // Keeps the caller's pointer, so the description must outlive the simulation, and a later
    // change to it is seen at once. One test below sets a flag on its local device after the frame
    // has opened and expects another help topic from the same frame.
    explicit CDetachedSimulation(const CDeviceType* pDevice) { m_pDevice = pDevice; }
};

// Base of the tests that work in the program's main window. The tests reach the simulation window
// through the document's m_pSimulationFrame and look it up again after steps that may have
// replaced it; help requests end up in m_helpTopics instead of opening anything.
class SimulationWindow : public projecttest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallSimulations();
        // These switches decide what a new project brings up. Without an info window the
        // simulation window is the project's last one, which the cancelled close needs, and the
        // built-in plant is what puts the disturbance button on the toolbar. A test that wants
        // something else changes them before it calls NewProject.
        g_options.m_bVisibleNewInfo = false;
        g_options.m_bVisibleNewSimulation = true;
        g_options.m_bBuiltInPlant = true;
        m_pFrame->resize(1200, 900);
        m_helpTopics.clear();
        // The handler captures this fixture, so it must not outlive it. It appends each topic
        // instead of keeping the last one, so comparing the whole list also catches a request that
        // came twice.
        SetDialogHelpHandler([this](unsigned nTopic) {
            m_helpTopics.push_back(nTopic);
            return true;
        });
    }
    void TearDown() override
    {
        // Taken away before the main window closes, so that nothing that happens during the
        // closing can call into the fixture through the captured pointer.
        SetDialogHelpHandler(nullptr);
        CloseMainWindow();
        MainWindowTest::TearDown();
    }
    // Null when the document has no simulation window and also when the window is of another
    // class, since dynamic_cast gives null for both.
    static CSimulationFrame* Frame(CVaskoraDoc& doc) { return dynamic_cast<CSimulationFrame*>(doc.m_pSimulationFrame); }
    // Null covers a missing frame as well as a view that is not a CSimulationViewQvx1, so a single
    // check in the test is enough before the view is used.
    static CSimulationViewQvx1* View(CVaskoraDoc& doc)
    {
        CSimulationFrame* pFrame = Frame(doc);
        return pFrame ? dynamic_cast<CSimulationViewQvx1*>(pFrame->GetView()) : nullptr;
    }
    // A frame made by class name for a simulation of the device, as the document makes it.
    CSimulationFrame* OpenFrameOn(CVaskoraDoc& doc, CSimulation* pSimulation, int nDeviceIndex)
    {
        // Simulation and index are filled in before CreateFrame, so that view, toolbar and name
        // are made for this device. The simulation stays the caller's: the tests pass a local
        // object and call DropSimulation and DestroyWindow before it goes out of scope.
        auto* pFrame = dynamic_cast<CSimulationFrame*>(CRuntimeClass::FromName("CSimulationFrame")->CreateObject());
        pFrame->m_pSimulation = pSimulation;
        pFrame->m_nDeviceIndex = nDeviceIndex;
        if (!pFrame->CreateFrame(&doc, 334))
            return nullptr;
        pFrame->ShowFrame(SW_SHOW);
        // Lets the events queued by showing the window run, so that callers see it laid out.
        QApplication::processEvents();
        return pFrame;
    }
    // The frame has let go of the simulation everywhere and its simulation commands are
    // disabled.
    void ExpectDropped(CVaskoraDoc& doc, CSimulationFrame* pFrame)
    {
        // The window itself survives the loss of its simulation: the document must still point to
        // the same frame. The null pointer is then checked at each level that keeps one, which is
        // the frame, the view and, for a compact view, the front inside it.
        ASSERT_EQ(Frame(doc), pFrame);
        EXPECT_EQ(pFrame->m_pSimulation, nullptr);
        EXPECT_EQ(pFrame->GetShownSimulation(), nullptr);
        CSimulationView* pView = pFrame->GetView();
        ASSERT_NE(pView, nullptr);
        EXPECT_EQ(pView->m_pSimulation, nullptr);
        if (auto* pQvx1 = dynamic_cast<CSimulationViewQvx1*>(pView); pQvx1 && pQvx1->GetFaceplate()) {
            EXPECT_EQ(pQvx1->GetFaceplate()->m_pSimulation, nullptr);
        }
        pView->OnTick(); // nothing is touched
        // The frame is activated first, so that the two command states asked next are taken with
        // this window in front and not with another one of the project.
        pFrame->MDIActivate();
        EXPECT_FALSE(IsEnabled(IDC_SIM_RUNNING));
        EXPECT_FALSE(IsEnabled(IDC_SIM_TURBO));
    }
    // Filled by the handler that SetUp installs, in the order of the requests, and emptied before
    // it is installed.
    std::vector<unsigned> m_helpTopics;
};

TEST_F(SimulationWindow, ANewQ90SProjectOpensItsCompactSimulationWindow)
{
    // Nothing here asks for the simulation window; it comes up with the project because SetUp has
    // switched m_bVisibleNewSimulation on.
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "SimulationQvx1");
    EXPECT_EQ(pFrame->GetWindowClassName(), CSimulationFrame::kClassName);
    EXPECT_EQ(pFrame->m_nIconId, 361u);
    EXPECT_EQ(pFrame->GetShownSimulation(), pDoc->m_pSimulation);
    CSimulationViewQvx1* pView = View(*pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->m_pSimulation, pFrame->m_pSimulation);
    ASSERT_NE(pView->GetFaceplate(), nullptr);
    ASSERT_NE(pView->GetIoDlg(), nullptr);
    // 273 is the template of the small panel; the one constructed with 6 in a later test has 274.
    // A wrong choice here would show fields the device does not have.
    EXPECT_EQ(pView->GetIoDlg()->GetTemplateId(), 273u);
    // The built-in plant's toolbar, with the disturbance button.
    ASSERT_NE(pFrame->GetToolBar(), nullptr);
    // Depends on m_bBuiltInPlant, which SetUp has set. The next test switches it off and expects
    // this button to be missing while the running button is still there.
    EXPECT_NE(pFrame->GetToolBar()->FindButton(32803), nullptr);
    EXPECT_NE(pFrame->GetToolBar()->FindButton(IDC_SIM_TURBO), nullptr);
    // Window > Simulation is checked and brings the same window back.
    QAction* pWindow = Action(CVaskoraDoc::ID_WINDOW_SIMULATION);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->isEnabled());
    EXPECT_TRUE(pWindow->isChecked());
    EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_SIMULATION));
    EXPECT_EQ(Frame(*pDoc), pFrame);
    // The title without a device index; the help topic of the compact family.
    EXPECT_EQ(pFrame->GetTitleFormat(), LoadResString(62892) + " - %s");
    EXPECT_TRUE(m_pFrame->ExecuteCommand(CSimulationFrame::ID_SIM_HELP));
    EXPECT_EQ(m_helpTopics, std::vector<unsigned>{1058});
    // The simulation's status text reaches the status bar.
    const std::string text = "00:01:02";
    // The message carries the address of the string and not its text, so the string has to stay
    // alive until SendMessage has returned.
    pFrame->SendMessage(WM_SIM_STATUS, 3, reinterpret_cast<intptr_t>(&text));
    EXPECT_TRUE(pFrame->GetStatusBar()->GetBackColor().isValid());
    dialogtest::SaveScreenshot(*pFrame, "simulation_q90s_frame");
}

TEST_F(SimulationWindow, WithoutTheOptionTheNewProjectOpensNoSimulationWindowAndThePlantLibraryToolbarHasNoDisturbance)
{
    // Both are set before the project is created. The first keeps the window from opening on its
    // own; the second is still off when the menu command opens the frame, and so it shapes the
    // toolbar.
    g_options.m_bVisibleNewSimulation = false;
    g_options.m_bBuiltInPlant = false;
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_pSimulationFrame, nullptr);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_SIMULATION));
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(pFrame->GetToolBar(), nullptr);
    EXPECT_EQ(pFrame->GetToolBar()->FindButton(32803), nullptr);
    EXPECT_NE(pFrame->GetToolBar()->FindButton(IDC_SIM_RUNNING), nullptr);
    // The disturbance command stays enabled without the built-in plant models.
    pFrame->MDIActivate();
    QApplication::processEvents();
    // The command is asked directly through a CCmdUI because both its enabled state and its check
    // state are wanted. Enabled with check 0 is expected although the toolbar has no button for
    // it.
    CCmdUI ui(CSimulationFrame::ID_SIM_DISTURBANCE);
    DoCmdUpdate(*m_pFrame, ui);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 0);
}

TEST_F(SimulationWindow, ACancelledCloseKeepsTheSimulationAndItsCommands)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    CSimulation* pSimulation = pFrame->m_pSimulation;
    ASSERT_NE(pSimulation, nullptr);
    // The project's last window: closing it asks to close the project, and No keeps it.
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    // The answer was set beforehand because the question comes up inside this call. A frame that
    // let go of its simulation before the answer is known would fail the pointer comparisons that
    // follow.
    pFrame->close();
    QApplication::processEvents();
    ASSERT_EQ(Frame(*pDoc), pFrame);
    EXPECT_EQ(pFrame->m_pSimulation, pSimulation);
    EXPECT_EQ(pFrame->GetView()->m_pSimulation, pSimulation);
    pFrame->MDIActivate();
    EXPECT_TRUE(IsEnabled(IDC_SIM_RUNNING));
    // Hidden and shown again by Window > Simulation: still the same simulation.
    pFrame->ShowFrame(SW_HIDE);
    // The frame is hidden and not closed, so the command has to find the existing window and show
    // it. A newly made one would give another frame pointer below.
    ASSERT_TRUE(pDoc->OnCmdMsg(CVaskoraDoc::ID_WINDOW_SIMULATION, ECmdCode::Command, nullptr));
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(Frame(*pDoc), pFrame);
    EXPECT_EQ(pFrame->m_pSimulation, pSimulation);
    EXPECT_TRUE(IsEnabled(IDC_SIM_RUNNING));
}

TEST_F(SimulationWindow, ADeviceIndexAboveZeroJoinsTheTitle)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    // Written into the open frame, since the title is put together from the index at the moment of
    // OnUpdateFrameTitle. With 3 the text of resource 62884 for 3 comes between the window's name
    // and the " - %s"; with the 0 of a first device it is left out, as the first window test
    // expects.
    pFrame->m_nDeviceIndex = 3;
    pFrame->OnUpdateFrameTitle(true);
    CLocString index;
    index.FormatRes(62884, 3);
    EXPECT_EQ(pFrame->GetTitleFormat(), LoadResString(62892) + std::string(index) + " - %s");
}

// ---- the drop of the simulation -------------------------------------------------------------

TEST_F(SimulationWindow, ASlotParkedLeavesTheFrameWithoutSimulation)
{
    g_options.m_bVisibleNewInfo = true; // a second window holds the project
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    // A second device becomes current and the simulation window shows its simulation.
    auto pSecond = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(pSecond->Create(Device(TYPE_QV90P)));
    const int second = pDoc->AppendDevice(std::move(pSecond));
    pDoc->SetCurrentDevice(second);
    CSimulationFrame* pFirst = Frame(*pDoc);
    ASSERT_NE(pFirst, nullptr);
    // The open window belongs to the first device's simulation and changing the current device
    // does not rebind it here. It is destroyed and opened again by command, so that the new frame
    // takes the simulation of the device that is current now.
    pFirst->DestroyWindow();
    QApplication::processEvents();
    ASSERT_EQ(m_pTemplate->GetDocuments().size(), 1u);
    ASSERT_EQ(pDoc->m_pSimulationFrame, nullptr);
    ASSERT_TRUE(pDoc->OnCmdMsg(CVaskoraDoc::ID_WINDOW_SIMULATION, ECmdCode::Command, nullptr));
    QApplication::processEvents();
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(pFrame->m_pSimulation, nullptr);
    // The slot hands out the control interface and the frame holds the class. The explicit cast
    // turns the frame's pointer into the interface before comparing, so that both sides are
    // addresses of the same base.
    ASSERT_EQ(static_cast<ISimulationControl*>(pFrame->m_pSimulation), pDoc->GetDevice(second)->GetSimulation());
    // The first device is current again (slot 0 always stays open); the second one's
    // slot is parked.
    pDoc->SetCurrentDevice(0);
    EXPECT_EQ(pDoc->GetDevice(second)->SetOpen(false), CProjectDevice::kOpen);
    ExpectDropped(*pDoc, pFrame);
}

TEST_F(SimulationWindow, ASlotRecreatedForAnotherTypeLeavesTheFrameWithoutSimulation)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(pFrame->m_pSimulation, nullptr);
    // A read finds another type: the slot is built anew and becomes current again.
    ASSERT_TRUE(pDoc->GetDevice(0)->Recreate(Device(TYPE_QV90P)));
    pDoc->SetCurrentDevice(0);
    // Slot 0 is current again after the rebuild, but the open frame is not bound to what replaced
    // its simulation. Its pointers must be null and not merely changed.
    ExpectDropped(*pDoc, pFrame);
}

TEST_F(SimulationWindow, ADeletedDeviceLeavesTheFrameWithoutSimulation)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(pFrame->m_pSimulation, nullptr);
    // A second device, so that the project keeps one.
    auto pSlot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(pSlot->Create(Device(TYPE_QV90P)));
    pDoc->AppendDevice(std::move(pSlot));
    // Removes the slot whose simulation the frame shows. The second slot, appended just before,
    // keeps the project from being left without a device.
    pDoc->DeleteDevice(0);
    ExpectDropped(*pDoc, pFrame);
}

TEST_F(SimulationWindow, AnotherSlotsSimulationGoingLeavesTheFrameAlone)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    CSimulation* pShown = pFrame->m_pSimulation;
    ASSERT_NE(pShown, nullptr);
    auto pSlot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(pSlot->Create(Device(TYPE_QV90P)));
    const int second = pDoc->AppendDevice(std::move(pSlot));
    // Makes sure that the second slot has a simulation of its own. Without one, deleting the slot
    // could not show that the frame tells its own simulation from another.
    ASSERT_NE(pDoc->GetDevice(second)->GetSimulation(), nullptr);
    pDoc->DeleteDevice(second);
    EXPECT_EQ(pFrame->m_pSimulation, pShown);
}

TEST_F(SimulationWindow, ClosingTheProjectDestroysTheFrame)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    // A QPointer becomes null when the object is deleted, so it can still be asked after the
    // project has closed, which a plain pointer could not.
    QPointer<CSimulationFrame> pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
    QApplication::processEvents();
    // Two outcomes are accepted: the frame is already deleted, or the object still exists but has
    // no window and no simulation any more. The null test stands first so that the arrow is not
    // used on a deleted frame.
    EXPECT_TRUE(pFrame.isNull() || (!pFrame->IsWindow() && pFrame->m_pSimulation == nullptr));
}

// ---- frames on simulations without a server -------------------------------------------------

TEST_F(SimulationWindow, AQv108FrameHasNoToolbarKeepsTheBaseNameAndMergesOnlyTheSimulationMenu)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CDeviceType device = Device(TYPE_QV108F);
    // The flag is set by hand on the local description and before the frame opens, because the
    // frame is built according to what it finds there.
    device.m_bIsQv108 = 1;
    CDetachedSimulation simulation(&device);
    CSimulationFrame* pFrame = OpenFrameOn(*pDoc, &simulation, 0);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetToolBar(), nullptr);
    // In the frame table the row with the Qv108 view has an empty frame name. An empty name leaves
    // the one the base class gave, so "ChildFrame" is expected here.
    EXPECT_EQ(pFrame->GetFrameName(), "ChildFrame");
    ASSERT_NE(pFrame->GetStatusBar(), nullptr);
    // The simulation is a local of this test. The frame lets go of it first and is destroyed next,
    // so no pointer to it remains when the local ends.
    pFrame->DropSimulation();
    pFrame->DestroyWindow();
}

TEST_F(SimulationWindow, AnUnknownTypeGetsTheCompactViewAndTheModularFamilyItsHelpTopic)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CDeviceType device = Device(TYPE_QV90);
    // Only the type number is replaced; the other fields stay those of a Q90S. What follows
    // therefore shows the treatment of a number without a family of its own.
    device.m_nType = 1002;
    CDetachedSimulation simulation(&device);
    CSimulationFrame* pFrame = OpenFrameOn(*pDoc, &simulation, 2);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "SimulationQvx1");
    EXPECT_NE(dynamic_cast<CSimulationViewQvx1*>(pFrame->GetView()), nullptr);
    EXPECT_EQ(pFrame->GetHelpTopic(), 1058u);
    // The help topic is worked out from the device at each call and not stored when the frame
    // opens, so setting the flag on the live description is enough to get 1059 instead of 1058.
    device.m_bIsOrsolanModular = 1;
    EXPECT_EQ(pFrame->GetHelpTopic(), 1059u);
    // The plant command: the plant-model library's dialog, never for type 4.
    g_options.m_bBuiltInPlant = false;
    EXPECT_TRUE(pFrame->IsPlantCommandEnabled());
    // Nothing but the type changes between the two calls, so the command's state is tied to it:
    // enabled for 1002, disabled for 4.
    device.m_nType = 4;
    EXPECT_FALSE(pFrame->IsPlantCommandEnabled());
    // Back to the type the command was enabled for. The false after DropSimulation then comes from
    // the missing simulation and not from type 4.
    device.m_nType = 1002;
    pFrame->DropSimulation();
    EXPECT_FALSE(pFrame->IsPlantCommandEnabled());
    pFrame->DestroyWindow();
}

// ---- the compact controllers' view ----------------------------------------------------------

void PutFloat(uint8_t* p, size_t offset, float f)
{
    // Copies the four bytes instead of writing through a cast pointer, since an offset into a byte
    // image need not be aligned for a float. Offsets are counted in bytes, so value k of a float
    // table lies at its start plus 4 * k.
    std::memcpy(p + offset, &f, 4);
}

void PutWord(uint8_t* p, size_t offset, int16_t w)
{
    // A word is a signed 16-bit number and takes two bytes, so word k of a table lies at its start
    // plus 2 * k: digital input 3 is found at kInputDigital + 6.
    std::memcpy(p + offset, &w, 2);
}

int16_t GetWord(const uint8_t* p, size_t offset)
{
    int16_t w = 0;
    std::memcpy(&w, p + offset, 2);
    return w;
}

float GetFloat(const uint8_t* p, size_t offset)
{
    float f = 0;
    std::memcpy(&f, p + offset, 4);
    return f;
}

struct SBound
{
    const char* pszArray;
    size_t nSlot;
    int nId;
};

TEST_F(SimulationWindow, TheCompactPanelBindsEveryIdAndTheTextsInBothLanguages)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationViewQvx1* pView = View(*pDoc);
    ASSERT_NE(pView, nullptr);
    CSimIoDlgQvx1& d = *pView->GetIoDlg();
    // An unbound slot gives -1, so a missing field is reported as a wrong id in the comparison
    // instead of ending the run at a null pointer.
    auto id = [](QWidget* w) { return w ? GetDlgCtrlID(w) : -1; };
    // Ids follow on one another within a group of fields. For k = 2 the entry must be 1201 and its
    // label 1453; a field bound to the wrong slot shifts the number and is noticed.
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(id(d.m_aEntry[k]), 1199 + static_cast<int>(k));
        EXPECT_EQ(id(d.m_aEntryLabel[k]), 1451 + static_cast<int>(k));
    }
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(id(d.m_aDigitalIn[k]), 1215 + static_cast<int>(k));
        EXPECT_EQ(id(d.m_aOutput[k]), 1266 + static_cast<int>(k));
    }
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(id(d.m_aGroupLabel[k]), 1496 + static_cast<int>(k));
        EXPECT_EQ(id(d.m_aDigitalOut[k]), 1303 + static_cast<int>(k));
    }
    // The two readouts do not follow on one another: their ids lie five apart, 1343 and 1348, and
    // so do those of their labels, 1552 and 1557. That is why they are written out instead of
    // looped over.
    EXPECT_EQ(id(d.m_aReadout[0]), 1343);
    EXPECT_EQ(id(d.m_aReadout[1]), 1348);
    EXPECT_EQ(id(d.m_aReadoutLabel[0]), 1552);
    EXPECT_EQ(id(d.m_aReadoutLabel[1]), 1557);
    // The arrays have more slots than this panel has fields, and the rest stay null. Code that
    // walks over them has to test each pointer.
    EXPECT_EQ(d.m_aEntry[3], nullptr);
    EXPECT_EQ(d.m_aDigitalOut[6], nullptr);
    dialogtest::ExpectTextsInEveryLanguage(d);
    // Constructing the panel with 6 selects the larger template. It needs neither a project nor a
    // simulation here, since only its texts are looked at.
    CSimIoDlgQvx1 wide(6);
    ASSERT_TRUE(wide.CreateChild(nullptr));
    EXPECT_EQ(wide.GetTemplateId(), 274u);
    dialogtest::ExpectTextsInEveryLanguage(wide);
}

TEST_F(SimulationWindow, EnterAndEscapeKeepThePanelAndF1OpensItsTopic)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimIoDlgQvx1* pDlg = View(*pDoc)->GetIoDlg();
    ASSERT_NE(pDlg, nullptr);
    // In an ordinary dialog these two keys close the window. The panel is a fixed part of the
    // view, so it must still be visible after both.
    QTest::keyClick(pDlg, Qt::Key_Return);
    QTest::keyClick(pDlg, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(pDlg->isVisible());
    QTest::keyClick(pDlg, Qt::Key_F1);
    EXPECT_EQ(m_helpTopics, std::vector<unsigned>{1058});
}

TEST_F(SimulationWindow, TheCompactViewMovesEntriesDigitalInputsOutputsAndReadouts)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationViewQvx1* pView = View(*pDoc);
    ASSERT_NE(pView, nullptr);
    CSimulation* pSim = pView->m_pSimulation;
    ASSERT_NE(pSim, nullptr);
    // SetPause only makes the request; the simulation runs on independently until IsPaused(true)
    // reports that it stands. Without the wait the running device could overwrite the images
    // between the test's writes and its comparisons.
    pSim->SetPause(1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return pSim->IsPaused(true); }));
    CSimIoDlgQvx1& d = *pView->GetIoDlg();
    // Every compact controller starts with digital input 4 set.
    EXPECT_TRUE(d.m_aDigitalIn[3]->isChecked());

    // "12,5" typed into the first entry reaches input record 0 as 12.5; "f" a failure.
    d.m_aEntry[0]->m_nDelay = 1;
    // An entry holds typed text back until a timer has run out. The delay of 1 keeps that short,
    // and the timers being back at 0 is the sign below that both texts have been taken.
    d.m_aEntry[1]->m_nDelay = 1;
    d.m_aEntry[0]->setFocus();
    QTest::keyClicks(d.m_aEntry[0], "12,5");
    QTest::keyClicks(d.m_aEntry[1], "f");
    ASSERT_TRUE(testutil::WaitUntil([&] { return d.m_aEntry[0]->m_nTimer == 0 && d.m_aEntry[1]->m_nTimer == 0; }));
    d.m_aDigitalIn[0]->setChecked(true);
    // Held to the end of the test, so that the images stay still while they are filled and
    // compared. The mutex is recursive, so the view's methods can take it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(pSim->GetLock());
    pView->ReadInputs();
    const uint8_t* in = pSim->m_abyInputImage;
    // The comma counts as the decimal sign, so "12,5" arrives as 12.5. The three flag words must
    // all be 0: the text has no failure letter, no hash sign, and is not empty.
    EXPECT_FLOAT_EQ(GetFloat(in, 0), 12.5f);
    EXPECT_EQ(GetWord(in, sp::kRecordPrefixF), 0);
    EXPECT_EQ(GetWord(in, sp::kRecordPrefixHash), 0);
    EXPECT_EQ(GetWord(in, sp::kRecordEmpty), 0);
    // Record k begins at k * kInputRecordSize. The "f" of entry 1 shows in the second record as
    // its F flag, and the untouched entry 2 shows in the third as its empty flag.
    EXPECT_EQ(GetWord(in, sp::kInputRecordSize + sp::kRecordPrefixF), 1);
    EXPECT_EQ(GetWord(in, 2 * sp::kInputRecordSize + sp::kRecordEmpty), 1) << "an untouched entry is empty";
    // The digital inputs follow as words two bytes apart. Input 0 was just checked, input 1 was
    // not, and input 3 at + 6 is still set from the start.
    EXPECT_EQ(GetWord(in, sp::kInputDigital), 1);
    EXPECT_EQ(GetWord(in, sp::kInputDigital + 2), 0);
    EXPECT_EQ(GetWord(in, sp::kInputDigital + 6), 1);

    // Readouts from 640 and 644 with three decimals; outputs with two.
    PutFloat(pSim->m_abyInputImage, sp::kInputPlantValue, 21.23456f);
    PutFloat(pSim->m_abyInputImage, sp::kInputPlantOutput2, 7.5f);
    pView->UpdateReadouts();
    // The third decimal is rounded and not cut off: 21.23456 becomes 21.235. 7.5 is filled up to
    // 7.500, so the width of the readout does not depend on the value.
    EXPECT_EQ(d.m_aReadout[0]->text().toStdString(), "21.235");
    EXPECT_EQ(d.m_aReadout[1]->text().toStdString(), "7.500");
    PutFloat(pSim->m_abyStatusImage, sp::kStatusAnalogOut + 4, 55.555f);
    PutWord(pSim->m_abyStatusImage, sp::kStatusDigitalOut + 10, 1);
    pView->UpdateIndicators();
    // The float nearest to 55.555 lies slightly above it, so two decimals give 55.56. The value
    // was written at + 4, which makes it output 1, and the word at + 10 belongs to digital output
    // 5.
    EXPECT_EQ(d.m_aOutput[1]->text().toStdString(), "55.56");
    EXPECT_EQ(d.m_aDigitalOut[5]->GetCheck(), 1);
    EXPECT_EQ(d.m_aDigitalOut[4]->GetCheck(), 0);
}

TEST_F(SimulationWindow, PanelWordsShowAndHideTheFields)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationViewQvx1* pView = View(*pDoc);
    ASSERT_NE(pView, nullptr);
    CSimulation* pSim = pView->m_pSimulation;
    pSim->SetPause(1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return pSim->IsPaused(true); }));
    CSimIoDlgQvx1& d = *pView->GetIoDlg();
    std::lock_guard<std::recursive_mutex> lock(pSim->GetLock());
    uint8_t* p = pSim->m_abyPanelImage;
    // With the whole image at zero first, each field that is visible afterwards owes it to one of
    // the four words set below, and not to something the device had reported before.
    std::memset(p, 0, CSimulation::kPanelImageSize);
    PutWord(p, sp::kPanelAnalogIn + 2, 1);    // entry 1
    PutWord(p, sp::kPanelDigitalIn + 4, 1);   // digital input 2
    PutWord(p, sp::kPanelAnalogOut + 6, 1);   // output 3 and its group
    PutWord(p, sp::kPanelDigitalOut + 10, 1); // digital output 5 and group label 5
    // Group labels are shared: label 3 appears because of output 3, label 5 because of digital
    // output 5, and label 4 stays hidden as neither of its two words is set.
    pView->ShowPanelElements();
    EXPECT_TRUE(d.m_aEntry[0]->isHidden());
    EXPECT_TRUE(d.m_aEntryLabel[0]->isHidden());
    EXPECT_FALSE(d.m_aEntry[1]->isHidden());
    EXPECT_FALSE(d.m_aEntryLabel[1]->isHidden());
    EXPECT_TRUE(d.m_aDigitalIn[0]->isHidden());
    EXPECT_FALSE(d.m_aDigitalIn[2]->isHidden());
    EXPECT_FALSE(d.m_aDigitalIn[3]->isHidden()) << "the fourth input is no panel element of a Q90S";
    EXPECT_TRUE(d.m_aOutput[0]->isHidden());
    EXPECT_FALSE(d.m_aOutput[3]->isHidden());
    EXPECT_FALSE(d.m_aGroupLabel[3]->isHidden());
    EXPECT_TRUE(d.m_aGroupLabel[0]->isHidden());
    EXPECT_FALSE(d.m_aDigitalOut[5]->isHidden());
    EXPECT_FALSE(d.m_aGroupLabel[5]->isHidden());
    EXPECT_TRUE(d.m_aGroupLabel[4]->isHidden());
}

TEST_F(SimulationWindow, AShrunkCompactViewKeepsBothPanelsAtTheMarginAndScrolls)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    CSimulationViewQvx1* pView = View(*pDoc);
    ASSERT_NE(pView, nullptr);
    QWidget* pDlg = pView->GetIoDlg();
    QWidget* pFace = pView->GetFaceplate();
    ASSERT_NE(pFace, nullptr);
    pFrame->resize(1100, 800);
    QApplication::processEvents();
    // Centred: the same space on both sides.
    const QRect client = pView->GetClientRect();
    // The space to the right is what remains of the client width behind the front's right edge.
    // One pixel of difference is allowed, because an odd remainder cannot be halved evenly.
    const int left = pDlg->x(), right = client.width() - (pFace->x() + pFace->width());
    EXPECT_NEAR(left, right, 1);
    EXPECT_EQ(pFace->x(), pDlg->x() + pDlg->width() + CSimulationViewQvx1::kGap);
    EXPECT_EQ(pFace->y(), pDlg->y());
    dialogtest::SaveScreenshot(*pFrame, "simulation_q90s_wide");
    pFrame->resize(200, 150);
    QApplication::processEvents();
    // Scrolling moves the children, so the view is brought to the origin before their positions
    // are compared with the margin.
    pView->ScrollToPosition(QPoint(0, 0));
    EXPECT_EQ(pDlg->pos(), QPoint(CSimulationViewQvx1::kMargin, CSimulationViewQvx1::kMargin));
    EXPECT_EQ(pFace->y(), CSimulationViewQvx1::kMargin);
    // The size to scroll over comes from the panels alone: both widths plus 30, and the taller
    // height plus 10. The shrunk window has no part in it.
    EXPECT_EQ(pView->GetTotalSize(),
              QSize(pDlg->width() + pFace->width() + 30, std::max(pDlg->height(), pFace->height()) + 10));
    // One visible bar of the view is enough; whether the horizontal, the vertical or both appear
    // is left open.
    bool bBars = false;
    for (QScrollBar* pBar : pView->findChildren<QScrollBar*>())
        bBars = bBars || pBar->isVisible();
    EXPECT_TRUE(bBars);
    dialogtest::SaveScreenshot(*pFrame, "simulation_q90s_shrunk");
}

// ---- the Sinta modules' view ----------------------------------------------------------------

TEST_F(SimulationWindow, Fy35ShowsTheSintaPanelWithFreqAndWithoutTheProcessValue)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_FY35));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "SimulationSinta");
    auto* pView = dynamic_cast<CSimulationViewSinta*>(pFrame->GetView());
    ASSERT_NE(pView, nullptr);
    CSimIoDlgQvx1* pDlg = pView->GetIoDlg();
    ASSERT_NE(pDlg, nullptr);
    EXPECT_NE(dynamic_cast<CSimIoDlgSinta*>(pDlg), nullptr);
    // The Sinta panel uses the same template as the compact controllers. The label "Freq" and the
    // hidden fields checked below are therefore the work of the derived class and not of the
    // template.
    EXPECT_EQ(pDlg->GetTemplateId(), 273u);
    EXPECT_EQ(pDlg->m_aEntryLabel[2]->text().toStdString(), "Freq");
    EXPECT_TRUE(pDlg->m_aReadout[0]->isHidden());
    EXPECT_TRUE(pDlg->m_aReadoutLabel[0]->isHidden());
    EXPECT_FALSE(pDlg->m_aReadout[1]->isHidden());
    EXPECT_TRUE(pDlg->m_aDigitalIn[3]->isHidden());
    // Only the first digital input goes to the device; output 3 shows float 8 only.
    CSimulation* pSim = pView->m_pSimulation;
    ASSERT_NE(pSim, nullptr);
    pSim->SetPause(1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return pSim->IsPaused(true); }));
    std::lock_guard<std::recursive_mutex> lock(pSim->GetLock());
    pDlg->m_aDigitalIn[0]->setChecked(true);
    pDlg->m_aDigitalIn[1]->setChecked(true);
    // Cleared although input 1 is checked on the panel. If ReadInputs passed that check on, the
    // word would turn to 1; the 0 found below shows that it is left out.
    PutWord(pSim->m_abyInputImage, sp::kInputDigital + 2, 0);
    pView->ReadInputs();
    EXPECT_EQ(GetWord(pSim->m_abyInputImage, sp::kInputDigital), 1);
    EXPECT_EQ(GetWord(pSim->m_abyInputImage, sp::kInputDigital + 2), 0);
    PutFloat(pSim->m_abyStatusImage, sp::kStatusAnalogOut, 11.0f);
    PutFloat(pSim->m_abyStatusImage, sp::kStatusAnalogOut + 8, 33.0f);
    // A marker that no update would write. The image holds 11.0 for output 0, so a refreshed field
    // would read "11.00"; the unchanged "-" shows that this view leaves the field alone, while
    // output 2 takes its 33.0 from byte 8.
    pDlg->m_aOutput[0]->SetText("-");
    pView->UpdateIndicators();
    EXPECT_EQ(pDlg->m_aOutput[2]->text().toStdString(), "33.00");
    EXPECT_EQ(pDlg->m_aOutput[0]->text().toStdString(), "-");
    dialogtest::SaveScreenshot(*pFrame, "simulation_fy35");
}

// ---- the built-in plant's settings and disturbance dialogs -----------------------------------

class PlantSettings : public SimulationWindow
{
protected:
    void SetUp() override
    {
        // Cleared before the project fixture starts, because a starting simulation loads the last
        // confirmed scheme. One left over from another test would change the values taken for
        // defaults here.
        ClearSchemes();
        SimulationWindow::SetUp();
    }
    void TearDown() override
    {
        // The dialog goes first: it points to the simulation's plant models and lock, and its
        // parent is the main window. All of these go away in the base TearDown.
        m_pDlg.reset();
        SimulationWindow::TearDown();
        // Cleared once more after the window has closed, so that schemes stored by this test do
        // not reach the next one.
        ClearSchemes();
    }
    static void ClearSchemes()
    {
        // Plant and disturbance schemes are kept in two sections of their own, so both trees have
        // to be removed.
        CRegistry& reg = CRegistry::Instance();
        for (const char* section : {CSimPlantSchemes::kPlantSection, CSimPlantSchemes::kDisturbSection})
            reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey(section));
    }
    static std::string Stored(const std::string& key, const std::string& name)
    {
        return CRegistry::Instance().GetProfileString(key, name, "<none>");
    }
    // A new project of the device whose simulation has started on the built-in plant.
    CSimulation* Start(int nType)
    {
        // Fills m_pDoc and m_pSim, on which Plant, Open and the row helpers depend, so it has to
        // be called before them. A second call moves both to the new project. A null result means
        // that the project, the simulation or the first plant model did not come up.
        m_pDoc = NewProject(Device(nType));
        if (!m_pDoc)
            return nullptr;
        m_pSim = dynamic_cast<CSimulation*>(m_pDoc->m_pSimulation);
        if (!m_pSim)
            return nullptr;
        // The plant models come into being some time after the project has opened, so the first
        // one is polled. The lock is taken inside the condition and given back after each try, so
        // that the simulation can get on with creating them.
        const bool created = testutil::WaitUntil([this] {
            std::lock_guard lock(m_pSim->GetLock());
            return m_pSim->m_aPlant[0].IsCreated();
        });
        return created ? m_pSim : nullptr;
    }
    // Channels count from 1, as in the dialog, and the array from 0: Plant(3) is m_aPlant[2]. The
    // argument must be at least 1, since 0 would turn into a huge index.
    CPlantModel& Plant(int nChannel) { return m_pSim->m_aPlant[static_cast<size_t>(nChannel - 1)]; }
    // The dialog in the mode on the simulation, shown as the frame shows it.
    CSimPlantSettingsDlg* Open(bool bDisturbance)
    {
        m_pDlg = std::make_unique<CSimPlantSettingsDlg>(m_pFrame);
        // Mode, models, channel count and lock have to be set before Create, which builds the rows
        // from them. The dialog gets the simulation's own array and not a copy, so its edits can
        // be read back through Plant().
        m_pDlg->m_bDisturbance = bDisturbance;
        m_pDlg->m_pPlant = m_pSim->m_aPlant.data();
        m_pDlg->m_nChannels = m_pSim->GetChannelCount();
        m_pDlg->m_pLock = &m_pSim->GetLock();
        if (!m_pDlg->Create())
            return nullptr;
        m_pDlg->show();
        // The cell editors used later need a window that is really on the screen; if it does not
        // appear, the null result ends the test.
        if (!QTest::qWaitForWindowExposed(m_pDlg.get()))
            return nullptr;
        return m_pDlg.get();
    }
    // The row bound to the variable (-1: none).
    int Row(const void* pVariable)
    {
        // The grid keeps the address of the edited variable as cell data, and the row is found by
        // it. Row numbers would not do, because another model type brings other rows. Row 0 is the
        // header and group rows hold no variable, so both are passed over.
        CPropertyGrid& g = *m_pDlg->GetGrid();
        for (int r = 1; r < g.GetRows(); ++r)
            if (g.GetRowKind(r) != CPropertyGrid::ROW_GROUP &&
                g.GetCellData(r, CPropertyGrid::COL_VALUE) == reinterpret_cast<uintptr_t>(pVariable))
                return r;
        return -1;
    }
    // The heating gain of a channel of type 1 as the scheme stores it.
    std::string StoredHeatGain(const std::string& scheme, int nChannel)
    {
        const std::string key = "Settings\\SimPlant\\" + scheme + "\\Channel.0" + std::to_string(nChannel) +
                                "\\Values\\" + Plant(nChannel).GetHeatText();
        return Stored(key, m_pDlg->GetGrid()->GetTextMatrix(GainRow(nChannel), 0));
    }
    int TypeRow(int nChannel) { return Row(&Plant(nChannel).GetParam().nModelType); }
    // Which parameter has a row depends on the model type: the tests use this one with type 1 and
    // the lag gain with type 2. The row has to be asked for after the type is chosen, not kept
    // from before.
    int GainRow(int nChannel) { return Row(&Plant(nChannel).GetParam().aTutg[0].dGain); }
    int LagGainRow(int nChannel) { return Row(&Plant(nChannel).GetParam().aLag[0].dGain); }
    int ActiveRow(int nChannel) { return Row(&Plant(nChannel).GetDisturb().nActive); }
    // What the user types into a value cell, committed as the editor closes.
    void Type(int nRow, const char* text)
    {
        CPropertyGrid& g = *m_pDlg->GetGrid();
        ASSERT_TRUE(g.EditCell(nRow, CPropertyGrid::COL_VALUE));
        auto* pEditor = qobject_cast<QLineEdit*>(g.GetEditor());
        ASSERT_NE(pEditor, nullptr);
        // The editor opens with the old value in it; selecting it makes the typed text replace
        // that value instead of joining it.
        pEditor->selectAll();
        QTest::keyClicks(pEditor, text);
        g.CommitEdit();
        QApplication::processEvents();
    }
    // The user picks the list entry with the id.
    void Choose(int nRow, uint32_t nId)
    {
        CPropertyGrid& g = *m_pDlg->GetGrid();
        ASSERT_TRUE(g.EditCell(nRow, CPropertyGrid::COL_VALUE));
        auto* pCombo = qobject_cast<QComboBox*>(g.GetEditor());
        ASSERT_NE(pCombo, nullptr);
        // Looks for the id stored with the entry and not for its position, so the order of the
        // list does not matter. An id that is not offered gives -1 and ends the helper.
        const int i = pCombo->findData(nId);
        ASSERT_GE(i, 0) << nId;
        // Setting the index from code does not emit activated, which Qt sends only when a user
        // chooses. It is emitted by hand so that the grid takes the choice over.
        pCombo->setCurrentIndex(i);
        emit pCombo->activated(i);
        QApplication::processEvents();
    }
    std::vector<std::string> GroupTexts()
    {
        // Collects the texts from top to bottom, so that tests can compare the order of the groups
        // as well.
        CPropertyGrid& g = *m_pDlg->GetGrid();
        std::vector<std::string> texts;
        for (int r = 1; r < g.GetRows(); ++r)
            if (g.GetRowKind(r) == CPropertyGrid::ROW_GROUP)
                texts.push_back(g.GetTextMatrix(r, 0));
        return texts;
    }
    bool ButtonEnabled(unsigned nId)
    {
        // A button that does not exist counts as disabled. True therefore also proves that the
        // button is there, while false leaves that open.
        QAction* pAction = m_pDlg->GetToolBar()->GetButton(nId);
        return pAction && pAction->isEnabled();
    }

    // The plant and the disturbance settings of a single-channel and a multi-channel
    // device: no group, name or value is cut.
    void ExpectNoSettingIsCut()
    {
        // The two types differ in their grids: the first has one channel and no channel groups,
        // the second has eight. Both modes are opened for each, so four grids are measured in all.
        for (const int type : {TYPE_QV90, TYPE_NPX}) {
            SCOPED_TRACE(type);
            ASSERT_NE(Start(type), nullptr);
            for (const bool bDisturbance : {false, true}) {
                SCOPED_TRACE(bDisturbance ? "disturbance" : "plant");
                CSimPlantSettingsDlg* pDlg = Open(bDisturbance);
                ASSERT_NE(pDlg, nullptr);
                // More than the header and a single row must be there. Otherwise an empty grid
                // would pass as one without cut cells.
                EXPECT_GT(pDlg->GetGrid()->GetRows(), 2);
                EXPECT_EQ(testutil::CutCells(*pDlg->GetGrid()), std::vector<std::string>());
            }
        }
    }

    // Set by Start and null until then. The document and the simulation belong to the program, so
    // these are only references to them.
    CVaskoraDoc* m_pDoc = nullptr;
    CSimulation* m_pSim = nullptr;
    // Owned here. Each Open replaces the dialog before it, and TearDown removes the last one while
    // the main window still exists.
    std::unique_ptr<CSimPlantSettingsDlg> m_pDlg;
};

class PlantSettingsEnglish : public PlantSettings
{
protected:
    // Set in the constructor, so that the language is in place before any SetUp has run.
    PlantSettingsEnglish() { m_cLanguage = 'E'; }
};

class PlantSettingsGerman : public PlantSettings
{
protected:
    PlantSettingsGerman() { m_cLanguage = 'G'; }
};

TEST_F(PlantSettingsEnglish, NoGroupNameOrValueIsCut)
{
    ExpectNoSettingIsCut();
}

TEST_F(PlantSettingsGerman, NoGroupNameOrValueIsCut)
{
    ExpectNoSettingIsCut();
}

TEST_F(PlantSettings, OneChannelHasNoChannelRowsAndNoCopy)
{
    ASSERT_NE(Start(TYPE_QV90), nullptr);
    ASSERT_EQ(m_pSim->GetChannelCount(), 1);
    CSimPlantSettingsDlg* pDlg = Open(false);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->windowTitle().toStdString(), LoadResString(CSimPlantSettingsDlg::IDS_TITLE_PLANT));
    EXPECT_EQ(pDlg->m_strWindowName, "SimPlantSettings");
    EXPECT_EQ(pDlg->m_strSection, "Settings\\SimPlant");
    EXPECT_EQ(pDlg->m_nIconId, 318u);
    EXPECT_EQ(pDlg->GetHelpTopic(), 1060u);
    // rfind with position 0 matches only at the start of the text, so this asks whether a group
    // begins with the channel word. With one channel none may, and the heating and cooling groups
    // are all that is left.
    for (const std::string& text : GroupTexts())
        EXPECT_EQ(text.rfind("Kanal", 0), std::string::npos) << text;
    EXPECT_EQ(GroupTexts(), (std::vector<std::string>{Plant(1).GetHeatText(), Plant(1).GetCoolText()}));
    const int type = TypeRow(1);
    EXPECT_EQ(pDlg->GetRowModel(type), &Plant(1));
    ASSERT_GT(type, 0);
    EXPECT_EQ(pDlg->GetGrid()->GetListSelection(type, 1), 1u);
    // Copying needs a second channel and deleting needs a scheme of the user's to be selected.
    // Neither is the case here, while saving is possible from the start.
    EXPECT_FALSE(ButtonEnabled(CSimPlantSettingsDlg::ID_COPY_CHANNELS));
    EXPECT_FALSE(ButtonEnabled(CSimPlantSettingsDlg::ID_DELETE_SCHEME));
    EXPECT_TRUE(ButtonEnabled(CSimPlantSettingsDlg::ID_SAVE_SCHEME));
    // Nothing confirmed yet: "(Standard)" is the scheme last confirmed.
    EXPECT_EQ(pDlg->GetCombo()->currentIndex(), CSimPlantSettingsDlg::kEntryStandard);
    // The resource holds all column titles in one text, separated by '|'. The part before the
    // first separator is the title of column 0.
    const std::string header = LoadResString(CSimPlantSettingsDlg::IDS_HEADER);
    EXPECT_EQ(pDlg->GetGrid()->GetTextMatrix(0, 0), header.substr(0, header.find('|')));
    dialogtest::SaveScreenshot(*pDlg, "sim_plant_settings_q90s");
    dialogtest::ExpectTextsInEveryLanguage(*pDlg);
}

TEST_F(PlantSettings, AnEditClearsTheSchemeAndOkStoresItAsPreviousAndAppliesIt)
{
    ASSERT_NE(Start(TYPE_QV90), nullptr);
    CSimPlantSettingsDlg* pDlg = Open(false);
    ASSERT_NE(pDlg, nullptr);
    const int gain = GainRow(1);
    ASSERT_GT(gain, 0);
    // The typed comma is read as the decimal sign, giving 2.5. The edited parameters take the
    // value at once, while the set that the running model has applied stays at 1.0 until the
    // dialog is accepted.
    Type(gain, "2,5");
    EXPECT_DOUBLE_EQ(Plant(1).GetParam().aTutg[0].dGain, 2.5);
    EXPECT_EQ(pDlg->GetCombo()->currentIndex(), -1) << "edited values are no scheme's";
    {
        // The applied set belongs to the running model and is read under its lock. The block ends
        // before accept(), so the lock is not held while the dialog applies the values.
        std::lock_guard lock(m_pSim->GetLock());
        EXPECT_DOUBLE_EQ(Plant(1).GetState().Applied().aTutg[0].dGain, 1.0) << "the running model waits for OK";
    }
    pDlg->accept();
    EXPECT_EQ(pDlg->GetResult(), IDOK);
    EXPECT_EQ(Stored(CSimPlantSchemes::kPlantSection, "LastSheme"), "(Previous)");
    // Typed with a comma but stored with a point, so a stored scheme does not depend on how the
    // user writes numbers.
    EXPECT_EQ(StoredHeatGain("(Previous)", 1), "2.5");
    {
        std::lock_guard lock(m_pSim->GetLock());
        EXPECT_DOUBLE_EQ(Plant(1).GetState().Applied().aTutg[0].dGain, 2.5);
    }
    // The next start of a simulation loads "(Previous)".
    CSimPlantSchemes schemes(CPlantModel::kPlantList);
    CPlantModel fresh;
    fresh.LoadTextLibrary(g_language.GetIndex()); // the texts name the stored values
    fresh.Create();
    // A model that has nothing to do with the running simulation reads the scheme back.
    // GetLastScheme yields what OK has just stored, and channel 1 gets its 2.5 again, so writing
    // and reading agree on key and names.
    ASSERT_TRUE(schemes.Load(schemes.GetLastScheme(), 1, fresh));
    EXPECT_DOUBLE_EQ(fresh.GetParam().aTutg[0].dGain, 2.5);
}

TEST_F(PlantSettings, StandardResetsEveryChannelToModelTypeOneAndTheDisturbanceDefaults)
{
    ASSERT_NE(Start(TYPE_NPX), nullptr);
    ASSERT_EQ(m_pSim->GetChannelCount(), 8);
    CSimPlantSettingsDlg* pDlg = Open(false);
    ASSERT_NE(pDlg, nullptr);
    const std::vector<std::string> groups = GroupTexts();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front(), "Kanal 1");
    // Counts only the groups that start with the channel word, one for each of the eight channels;
    // the groups belonging to the models lie between them and do not match.
    EXPECT_EQ(std::count_if(groups.begin(), groups.end(), [](const std::string& t) { return t.rfind("Kanal ", 0) == 0; }),
              8);
    // Two channels away from the first one and from each other, so that a reset that stops early
    // or touches only one channel is noticed.
    for (int channel : {2, 7}) {
        Choose(TypeRow(channel), 3);
        EXPECT_EQ(Plant(channel).GetParam().nModelType, 3) << channel;
    }
    dialogtest::SaveScreenshot(*pDlg, "sim_plant_settings_npx");
    CDataComboBox& combo = *pDlg->GetCombo();
    // Changing the index from code does not tell the dialog about it, so its handler is called
    // directly in the next line.
    combo.setCurrentIndex(CSimPlantSettingsDlg::kEntryStandard);
    pDlg->OnSchemeChanged();
    for (int channel = 1; channel <= 8; ++channel) {
        EXPECT_EQ(Plant(channel).GetParam().nModelType, 1) << channel;
        EXPECT_EQ(pDlg->GetGrid()->GetListSelection(TypeRow(channel), 1), 1u) << channel;
    }
    // Not only the type goes back but the values with it: the second parameter set of channel 7,
    // which was on type 3 a moment ago, has its 600 here.
    EXPECT_DOUBLE_EQ(Plant(7).GetParam().aTutg[1].dTg, 600.0);
    pDlg->reject();

    // Disturbance mode: an active disturbance goes back to off.
    CSimPlantSettingsDlg* pDisturb = Open(true);
    ASSERT_NE(pDisturb, nullptr);
    EXPECT_EQ(pDisturb->windowTitle().toStdString(), LoadResString(CSimPlantSettingsDlg::IDS_TITLE_DISTURBANCE));
    EXPECT_EQ(pDisturb->m_strSection, "Settings\\SimPlantDisturb");
    EXPECT_EQ(pDisturb->GetHelpTopic(), 1070u);
    const int active = ActiveRow(3);
    ASSERT_GT(active, 0);
    // Set in the model and not through the cell. The grid does not know of it until ShowAllValues
    // has read the variables again.
    Plant(3).GetDisturb().nActive = 1;
    pDisturb->ShowAllValues();
    EXPECT_TRUE(pDisturb->GetGrid()->GetCellCheck(active, 1));
    pDisturb->GetCombo()->setCurrentIndex(CSimPlantSettingsDlg::kEntryStandard);
    pDisturb->OnSchemeChanged();
    EXPECT_EQ(Plant(3).GetDisturb().nActive, 0);
    // The row is looked up again because choosing a scheme may have rebuilt the grid since the
    // first lookup.
    EXPECT_FALSE(pDisturb->GetGrid()->GetCellCheck(ActiveRow(3), 1));
    dialogtest::SaveScreenshot(*pDisturb, "sim_disturbance_settings_npx");
    pDisturb->reject();
}

TEST_F(PlantSettings, ChannelOneIsCopiedToTwoAndThreeOfAnNpx)
{
    ASSERT_NE(Start(TYPE_NPX), nullptr);
    CSimPlantSettingsDlg* pDlg = Open(false);
    ASSERT_NE(pDlg, nullptr);
    // The main window's idle updates leave the dialog's buttons to the dialog.
    QTest::qWait(600);
    ASSERT_TRUE(ButtonEnabled(CSimPlantSettingsDlg::ID_COPY_CHANNELS));
    ASSERT_TRUE(ButtonEnabled(CSimPlantSettingsDlg::ID_SAVE_SCHEME));
    // Channel 1 becomes a lag chain with a gain of its own.
    Choose(TypeRow(1), 2);
    ASSERT_EQ(Plant(1).GetParam().nModelType, 2);
    Type(LagGainRow(1), "7");
    ASSERT_DOUBLE_EQ(Plant(1).GetParam().aLag[0].dGain, 7.0);

    bool bChecked = false;
    // The handler must be in place before the button is triggered: the copy dialog is modal, so
    // trigger() does not return until the handler has closed it with OK.
    testutil::AnswerModal<CCopyPlantChannelsDlg> answer([&](CCopyPlantChannelsDlg& copy) {
        // The source offers every channel; the targets every channel but the source.
        EXPECT_EQ(copy.GetSourceCombo()->count(), 8);
        EXPECT_EQ(copy.GetSourceCombo()->GetSelData(), 1);
        CLocString first;
        first.FormatRes(CCopyPlantChannelsDlg::IDS_CHANNEL, 1);
        EXPECT_EQ(copy.GetSourceCombo()->currentText().toStdString(), std::string(first));
        QListWidget& list = *copy.GetTargetList();
        EXPECT_EQ(list.count(), 7);
        // Each item carries its channel number as data. With the source left out the list begins
        // with channel 2, so item i stands for channel i + 2 while channel 1 is the source.
        EXPECT_EQ(list.item(0)->data(Qt::UserRole).toInt(), 2);
        EXPECT_FALSE(copy.GetOkButton()->isEnabled()) << "no target yet";
        list.item(1)->setSelected(true); // channel 3
        list.item(0)->setSelected(true); // channel 2
        EXPECT_TRUE(copy.GetOkButton()->isEnabled());
        dialogtest::SaveScreenshot(copy, "sim_copy_plant_channels");
        dialogtest::ExpectTextsInEveryLanguage(copy);
        // Shows after the dialog has closed that the handler went through all of its steps.
        bChecked = true;
        copy.GetOkButton()->click();
    });
    pDlg->GetToolBar()->GetButton(CSimPlantSettingsDlg::ID_COPY_CHANNELS)->trigger();
    ASSERT_TRUE(answer.Fired());
    EXPECT_TRUE(bChecked);
    for (int channel : {2, 3}) {
        EXPECT_EQ(Plant(channel).GetParam().nModelType, 2) << channel;
        EXPECT_DOUBLE_EQ(Plant(channel).GetParam().aLag[0].dGain, 7.0) << channel;
        // The lag gain has a row of its own only with the matching model type. Finding it for
        // channels 2 and 3 means that the type was copied and the grid rebuilt, not just a number
        // moved.
        ASSERT_GT(LagGainRow(channel), 0);
        EXPECT_EQ(pDlg->GetRowModel(LagGainRow(channel)), &Plant(channel));
        EXPECT_EQ(pDlg->GetGrid()->GetTextMatrix(LagGainRow(channel), 1), "7.000") << channel;
    }
    EXPECT_EQ(Plant(4).GetParam().nModelType, 1) << "a channel not chosen keeps its settings";
    EXPECT_EQ(pDlg->GetCombo()->currentIndex(), -1);
    pDlg->reject();
}

TEST_F(PlantSettings, TheCopyDialogOffersEveryChannelButTheSourceAndReturnsTheTargetsInOrder)
{
    CCopyPlantChannelsDlg copy(m_pFrame);
    copy.m_nChannels = 4;
    copy.m_nSource = 9; // no such channel: the first
    ASSERT_TRUE(copy.Create());
    EXPECT_EQ(copy.GetSourceCombo()->GetSelData(), 1);
    // Index 2 is channel 3. The signal sent in the next line makes the dialog refill its targets
    // without the new source, which leaves 1, 2 and 4.
    copy.GetSourceCombo()->setCurrentIndex(2);
    emit copy.GetSourceCombo()->activated(2);
    QListWidget& list = *copy.GetTargetList();
    std::vector<int> offered;
    for (int i = 0; i < list.count(); ++i)
        offered.push_back(list.item(i)->data(Qt::UserRole).toInt());
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 4}));
    // Selected from the bottom up, channel 4 before channel 1. The result must still come back in
    // ascending order as {1, 4}.
    list.item(2)->setSelected(true);
    list.item(0)->setSelected(true);
    copy.accept();
    EXPECT_EQ(copy.GetResult(), IDOK);
    EXPECT_EQ(copy.m_nSource, 3);
    EXPECT_EQ(copy.m_aTargets, (std::vector<int>{1, 4}));
}

TEST_F(PlantSettings, CancelTakesTheEditsBackFromTheRunningModels)
{
    ASSERT_NE(Start(TYPE_NPX), nullptr);
    CSimPlantSettingsDlg* pDlg = Open(false);
    ASSERT_NE(pDlg, nullptr);
    Type(GainRow(4), "3");
    Choose(TypeRow(5), 2);
    ASSERT_DOUBLE_EQ(Plant(4).GetParam().aTutg[0].dGain, 3.0);
    // Edits go into the models' parameters while the dialog is open, so Cancel has to write the
    // old ones back: gain 3 of channel 4 returns to 1 and type 2 of channel 5 to type 1.
    pDlg->reject();
    EXPECT_EQ(pDlg->GetResult(), IDCANCEL);
    EXPECT_DOUBLE_EQ(Plant(4).GetParam().aTutg[0].dGain, 1.0);
    EXPECT_EQ(Plant(5).GetParam().nModelType, 1);
    {
        std::lock_guard lock(m_pSim->GetLock());
        EXPECT_EQ(Plant(5).GetState().Applied().nModelType, 1);
    }
    // Cancel must leave no trace in the registry either: no last scheme is recorded and the
    // "(Previous)" key is not created.
    EXPECT_EQ(Stored(CSimPlantSchemes::kPlantSection, "LastSheme"), "<none>");
    EXPECT_FALSE(CRegistry::Instance().KeyExists(
        HKey::CurrentUser, CRegistry::Instance().GetProfileKey("Settings\\SimPlant\\(Previous)")));
}

TEST_F(PlantSettings, SchemesAreSavedUnderSafeNamesSelectedAndDeleted)
{
    ASSERT_NE(Start(TYPE_NPX), nullptr);
    CSimPlantSettingsDlg* pDlg = Open(false);
    ASSERT_NE(pDlg, nullptr);
    Type(GainRow(2), "4");
    // The opening bracket, the point and the backslash each turn into an underscore, which gives
    // "_a_b_c". Names in brackets are the dialog's own, such as "(Previous)", and a backslash
    // would separate two keys in a registry path.
    ASSERT_TRUE(pDlg->SaveScheme("(a.b\\c"));
    CDataComboBox& combo = *pDlg->GetCombo();
    EXPECT_EQ(combo.currentText().toStdString(), "_a_b_c");
    EXPECT_EQ(StoredHeatGain("_a_b_c", 2), "4");
    EXPECT_TRUE(ButtonEnabled(CSimPlantSettingsDlg::ID_DELETE_SCHEME));
    // The same name again asks first; No keeps the stored values.
    Type(GainRow(2), "5");
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    // With No the call returns false and the stored 4 stays, while the model keeps the 5 just
    // typed. Choosing the scheme afterwards loads 4 over it, which is what the next gain
    // comparison sees.
    EXPECT_FALSE(pDlg->SaveScheme("_a_b_c"));
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("_a_b_c"), std::string::npos);
    EXPECT_EQ(StoredHeatGain("_a_b_c", 2), "4");
    // Choosing it loads its values.
    combo.setCurrentIndex(combo.findText("_a_b_c"));
    pDlg->OnSchemeChanged();
    EXPECT_DOUBLE_EQ(Plant(2).GetParam().aTutg[0].dGain, 4.0);
    // The save button proposes the selected scheme's name; what is typed is stored.
    std::string proposed;
    testutil::AnswerModal<CTextEntryDlg> name([&](CTextEntryDlg& entry) {
        auto* pEdit = entry.GetItem<QLineEdit>(IDC_TEXT_ENTRY_EDIT);
        proposed = pEdit->text().toStdString();
        // The blanks around the name are dropped and the point becomes an underscore, so the
        // scheme is stored as "Kiln_2".
        pEdit->setText(" Kiln.2 ");
        entry.accept();
    });
    ASSERT_TRUE(ButtonEnabled(CSimPlantSettingsDlg::ID_SAVE_SCHEME));
    pDlg->GetToolBar()->GetButton(CSimPlantSettingsDlg::ID_SAVE_SCHEME)->trigger();
    ASSERT_TRUE(name.Fired());
    EXPECT_EQ(proposed, "_a_b_c");
    EXPECT_EQ(combo.currentText().toStdString(), "Kiln_2");
    EXPECT_EQ(StoredHeatGain("Kiln_2", 2), "4");
    // Saving has made "Kiln_2" the selected scheme, and the delete button works on the selection.
    // The other one is therefore chosen again first.
    combo.setCurrentIndex(combo.findText("_a_b_c"));
    pDlg->OnSchemeChanged();
    // Delete after the question.
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    pDlg->GetToolBar()->GetButton(CSimPlantSettingsDlg::ID_DELETE_SCHEME)->trigger();
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{CSimPlantSettingsDlg::IDS_ASK_DELETE});
    EXPECT_EQ(combo.findText("_a_b_c"), -1);
    EXPECT_FALSE(CRegistry::Instance().KeyExists(HKey::CurrentUser,
                                                 CRegistry::Instance().GetProfileKey("Settings\\SimPlant\\_a_b_c")));
    // After a deletion the selection falls back to the "(Previous)" entry. That one is not the
    // user's to delete, so the button goes off again.
    EXPECT_EQ(combo.currentIndex(), CSimPlantSettingsDlg::kEntryPrevious);
    EXPECT_FALSE(ButtonEnabled(CSimPlantSettingsDlg::ID_DELETE_SCHEME));
    pDlg->reject();
}

// The read-only rows show what the worker writes: the dialog reads them under the lock.
TEST_F(PlantSettings, TheRefreshTimerReadsTheRunningValuesUnderTheSimulationsLock)
{
    ASSERT_NE(Start(TYPE_QV90), nullptr);
    Plant(1).GetParam().nModelType = 9; // the pulse model shows its time left
    Plant(1).Validate(CPlantModel::kPlantList);
    CSimPlantSettingsDlg* pDlg = Open(true);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_TRUE(pDlg->GetRefreshTimer().isActive());
    EXPECT_EQ(pDlg->GetRefreshTimer().interval(), 500);
    CPropertyGrid& g = *pDlg->GetGrid();
    int shown = -1;
    // Looks for a number that cannot be edited, which is how the remaining time is shown. If there
    // are several such rows the last one is taken; any of them would serve the test.
    for (int r = 1; r < g.GetRows(); ++r)
        if (g.GetRowKind(r) == CPropertyGrid::ROW_DOUBLE && !g.IsCellEditable(r, 1))
            shown = r;
    ASSERT_GT(shown, 0);
    // The cell data is the address of the double that the row displays, so the test can write to
    // it the way the simulation's own thread does.
    auto* pValue = reinterpret_cast<double*>(g.GetCellData(shown, 1));
    ASSERT_NE(pValue, nullptr);
    const std::string before = g.GetTextMatrix(shown, 1);
    // A writer holds the lock while it changes the value; the refresh waits for it.
    std::atomic<bool> locked{false};
    // The thread takes the lock, reports it, sleeps for 200 ms and only then writes 42. The long
    // gap between taking the lock and writing is what makes a refresh without the lock show the
    // old value.
    std::thread writer([&] {
        std::lock_guard lock(m_pSim->GetLock());
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        *pValue = 42.0;
    });
    // Waits until the other thread really owns the lock. Otherwise the refresh could come first
    // and show the old value although it locks correctly.
    while (!locked)
        std::this_thread::yield();
    // Called while the writer holds the lock, so it has to wait for up to 200 ms and then reads
    // 42. The dialog knows the lock through m_pLock, which Open has set.
    pDlg->ShowAllValues();
    writer.join();
    const std::string after = g.GetTextMatrix(shown, 1);
    EXPECT_NE(after, before);
    // Only the beginning is compared, which leaves the number of decimals to the grid.
    EXPECT_EQ(after.substr(0, 3), "42.") << after;
    pDlg->reject();
}

TEST_F(PlantSettings, TheFrameOpensBothDialogsFromItsCommandsAndChecksAnActiveDisturbance)
{
    ASSERT_NE(Start(TYPE_QV90), nullptr);
    CSimulationFrame* pFrame = Frame(*m_pDoc);
    ASSERT_NE(pFrame, nullptr);
    pFrame->MDIActivate();
    ASSERT_TRUE(IsEnabled(CSimulationFrame::ID_SIM_PLANT));
    ASSERT_TRUE(IsEnabled(CSimulationFrame::ID_SIM_DISTURBANCE));
    EXPECT_FALSE(Action(CSimulationFrame::ID_SIM_DISTURBANCE)->isChecked());
    ASSERT_NE(pFrame->GetToolBar()->FindButton(CSimulationFrame::ID_SIM_DISTURBANCE), nullptr);

    // Disturbances: switched on in its dialog, the command shows the check mark.
    std::vector<bool> modes;
    // With EAnswer::Each the handler serves every settings dialog opened while this object lives,
    // because the test opens one for each mode. The modes vector records which came and in what
    // order.
    testutil::AnswerModal<CSimPlantSettingsDlg> answer(
        [&](CSimPlantSettingsDlg& dlg) {
            modes.push_back(dlg.m_bDisturbance);
            EXPECT_EQ(dlg.m_nChannels, 1);
            EXPECT_EQ(dlg.m_pPlant, m_pSim->m_aPlant.data());
            // The value as the grid's cell takes it.
            auto edit = [&dlg](const void* pVariable, const char* text) {
                CPropertyGrid& g = *dlg.GetGrid();
                for (int r = 1; r < g.GetRows(); ++r)
                    if (g.GetCellData(r, 1) == reinterpret_cast<uintptr_t>(pVariable)) {
                        // A check row takes a state and no text, so the two kinds are set
                        // differently. Setting a cell from code is not an edit for the dialog,
                        // hence the call of OnValueChanged after it.
                        if (g.GetRowKind(r) == CPropertyGrid::ROW_CHECK)
                            g.SetCellCheck(r, 1, true);
                        else
                            g.SetCellText(r, 1, text);
                        dlg.OnValueChanged(r);
                    }
            };
            if (dlg.m_bDisturbance) {
                edit(&dlg.m_pPlant[0].GetDisturb().nActive, "");
                edit(&dlg.m_pPlant[0].GetDisturb().dAmplitude, "5");
            } else {
                edit(&dlg.m_pPlant[0].GetParam().aTutg[0].dGain, "2");
            }
            dlg.accept();
        },
        testutil::EAnswer::Each);
    EXPECT_TRUE(m_pFrame->ExecuteCommand(CSimulationFrame::ID_SIM_DISTURBANCE));
    // The check mark on the action is brought up to date by the program's event processing, so the
    // frame is activated and events are run before it is read.
    pFrame->MDIActivate();
    QApplication::processEvents();
    EXPECT_TRUE(IsEnabled(CSimulationFrame::ID_SIM_DISTURBANCE));
    EXPECT_TRUE(Action(CSimulationFrame::ID_SIM_DISTURBANCE)->isChecked());
    EXPECT_EQ(Stored(CSimPlantSchemes::kDisturbSection, "LastSheme"), "(Previous)");
    // The plant command opens the plant settings; OK applies them.
    EXPECT_TRUE(m_pFrame->ExecuteCommand(CSimulationFrame::ID_SIM_PLANT));
    // The disturbance command came first and the plant command second. The same list is compared
    // again at the end, to show that the last command has opened no further dialog.
    EXPECT_EQ(modes, (std::vector<bool>{true, false}));
    {
        std::lock_guard lock(m_pSim->GetLock());
        EXPECT_DOUBLE_EQ(Plant(1).GetState().Applied().aTutg[0].dGain, 2.0);
    }
    // Without its simulation the plant command is off; the disturbance command is always
    // enabled, and with no plant models to edit it opens nothing.
    pFrame->DropSimulation();
    pFrame->MDIActivate();
    QApplication::processEvents();
    EXPECT_TRUE(IsEnabled(CSimulationFrame::ID_SIM_DISTURBANCE));
    EXPECT_FALSE(IsEnabled(CSimulationFrame::ID_SIM_PLANT));
    EXPECT_FALSE(Action(CSimulationFrame::ID_SIM_DISTURBANCE)->isChecked());
    EXPECT_TRUE(m_pFrame->ExecuteCommand(CSimulationFrame::ID_SIM_DISTURBANCE));
    EXPECT_EQ(modes, (std::vector<bool>{true, false}));
}

// ---- the journey of a new Q90S project through menus and keys --------------------------------

// A value of the simulated device, read through its server's call channel.
float SimValue(CSimulation& sim, const CParamSet& set, const char* pszKey)
{
    // The two calls belong together: SelectEntry chooses the entry and ReadValue then reads
    // whichever is chosen. Lock and channel are held over both, so that no other caller can choose
    // another entry in between.
    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
    auto ex = sim.GetLink().Lock();
    EXPECT_EQ(ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(set.GetEntryId(pszKey))), 0) << pszKey;
    EXPECT_EQ(ex.Call(ECallFn::ReadValue, 0), 0) << pszKey;
    // The word at byte 0 tells the kind of the value and the value starts at byte 2. Kind 2 is a
    // 16-bit number; otherwise the four bytes are the bits of a float, which memcpy moves over
    // without converting them.
    if (ex.GetI16(0) == 2)
        return ex.GetI16(2);
    const int32_t bits = ex.GetI32(2);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double Shown(const CSegmentDisplay* pDisplay)
{
    return pDisplay ? pDisplay->m_strText.trimmed().toDouble() : -1e9;
}

class SimulationJourney : public SimulationWindow
{
protected:
    // A screenshot once the views have had a few ticks to show the images.
    static void Screenshot(QWidget& window, const char* pszName)
    {
        // The condition never comes true, so this is a plain wait of 350 ms that keeps the event
        // loop, and with it the views' ticks, going.
        testutil::WaitUntil([] { return false; }, std::chrono::milliseconds(350));
        dialogtest::SaveScreenshot(window, pszName);
    }
    // Lets the simulated device run `cycles` more cycles, the program's events dispatched.
    // (Simulated time: however slowly they come, only cycles that stop fail the wait.)
    static bool RunCycles(CSimulation& sim, unsigned cycles)
    {
        // Read anew at each check. The aim is the count at the time of the call plus `cycles`, so
        // it does not matter how long the device has been running already.
        auto count = [&] { return static_cast<long long>(sim.GetCycleCount()); };
        return testutil::WaitForCount(count, count() + cycles);
    }
    // The process value as readout 0 of the I/O panel shows it stays within `band` of `sp`
    // for ten simulated minutes, reached within a simulated hour.
    void ExpectSettles(CSimulation& sim, CSimIoDlgQvx1& dlg, double sp, double band)
    {
        // A cycle is a tenth of a simulated second: 600 make a minute, 6000 ten minutes and 36000
        // an hour.
        const unsigned hour = 36000, tenMinutes = 6000;
        const unsigned start = sim.GetCycleCount();
        ASSERT_TRUE(RunCycles(sim, hour)) << "cycles " << sim.GetCycleCount() - start;
        // The limits start far outside any reading and the wrong way round, so the first sample
        // sets both of them.
        double lo = 1e9, hi = -1e9;
        int samples = 0;
        // The condition also does the sampling: each check widens the range by the current readout
        // and ends the wait at start + 42000 cycles. The second function supplies the count as a
        // sign of progress, so a slow machine does not fail as long as the device moves on.
        ASSERT_TRUE(testutil::WaitWhileMoving(
            [&] {
                const double x = dlg.m_aReadout[0]->text().toDouble();
                lo = std::min(lo, x);
                hi = std::max(hi, x);
                ++samples;
                return sim.GetCycleCount() >= start + hour + tenMinutes;
            },
            [&] { return static_cast<long long>(sim.GetCycleCount()); }));
        // Without a fair number of readings the range would say little, or nothing at all if none
        // had been taken.
        EXPECT_GT(samples, 5);
        EXPECT_GE(lo, sp - band) << "readout 0 below the setpoint";
        EXPECT_LE(hi, sp + band) << "readout 0 above the setpoint";
    }
    // A front key held for `ms` of the program's time with the mouse on it.
    void HoldWithTheMouse(CFaceplateKey& key, const std::function<bool()>& until)
    {
        // The key stays down until the condition holds or a minute has passed. The wait is an
        // EXPECT and not an ASSERT, so the release is reached even after a failure and the key
        // does not stay pressed for the following steps.
        QTest::mousePress(&key, Qt::LeftButton, {}, key.rect().center());
        EXPECT_TRUE(key.IsPressed());
        EXPECT_TRUE(testutil::WaitUntil(until, std::chrono::seconds(60)));
        QTest::mouseRelease(&key, Qt::LeftButton, {}, key.rect().center());
        EXPECT_FALSE(key.IsPressed());
    }
};

// File New in the Tavu edition with the Q90S chosen opens the project's simulation window
// (so does Window > Simulation): the compact front and the I/O panel. Up held with the
// mouse on the key raises display B and SP1 in the simulated device; in turbo display A
// follows and readout 0 settles within 1 of SP1 within a simulated hour; the up arrow key
// held on the front raises them again; A/H puts the controller into manual and back; gain
// 2 of the built-in plant lowers the settled output; stopping the device blanks the
// outputs. A screenshot of every step.
TEST_F(SimulationJourney, ANewQ90SProjectRegulatesOperatesAndStops)
{
    testutil::COptionsGuard options;
    g_options.m_bEditionTavu = true; // the program's own edition in this build
    g_options.m_devSwitches.fill(true);
    CDeviceType chosen = Device(TYPE_QV90);
    chosen.SaveDefaults();
    // Together with the defaults saved in the line before, this makes the device dialog of File
    // New start with the Q90S chosen. The handler below therefore only has to accept it.
    CRegistry::Instance().WriteProfileInt("Startup", "DeviceType", TYPE_QV90);
    {
        // Kept in a block of its own, so that it is gone before further dialogs open later in the
        // test; it would answer any QDialog.
        testutil::AnswerModal<QDialog> ok([](QDialog& dlg) { dlg.accept(); });
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_NEW));
        EXPECT_TRUE(ok.Fired()) << "the device selection";
    }
    QApplication::processEvents();
    const auto& docs = m_pTemplate->GetDocuments();
    ASSERT_EQ(docs.size(), 1u);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(docs.front());
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV90);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "SimulationQvx1");
    CSimulationViewQvx1* pView = View(*pDoc);
    ASSERT_NE(pView, nullptr);
    auto* pFace = dynamic_cast<CFaceplateQvx1*>(pView->GetFaceplate());
    ASSERT_NE(pFace, nullptr);
    ASSERT_NE(pView->GetIoDlg(), nullptr);
    CSimIoDlgQvx1& io = *pView->GetIoDlg();
    CSimulation& sim = *pView->m_pSimulation;
    const CParamSet& set = *pDoc->m_pParamSet;
    CSegmentDisplay* pA = pFace->GetSegmentDisplay(0);
    CSegmentDisplay* pB = pFace->GetSegmentDisplay(1);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    pFrame->resize(1000, 700);
    // Gives the device and the view some cycles to fill the displays before the first picture and
    // the first comparisons.
    ASSERT_TRUE(RunCycles(sim, 10));
    Screenshot(*pFrame, "journey_q90s_1_new_project");

    // Window > Simulation: checked, it brings the window to the front, also once hidden.
    QAction* pWindow = Action(CVaskoraDoc::ID_WINDOW_SIMULATION);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->isEnabled());
    EXPECT_TRUE(pWindow->isChecked());
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_SIMULATION));
    EXPECT_EQ(Frame(*pDoc), pFrame);
    pFrame->ShowFrame(SW_HIDE);
    ASSERT_TRUE(pDoc->OnCmdMsg(CVaskoraDoc::ID_WINDOW_SIMULATION, ECmdCode::Command, nullptr));
    QApplication::processEvents();
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(Frame(*pDoc), pFrame);
    pFrame->MDIActivate();

    // Up held with the mouse: display B and SP1 rise together (real time, step by step
    // and faster the longer it is held).
    const float sp0 = SimValue(sim, set, "PArA_SetP_SP1");
    EXPECT_NEAR(Shown(pB), sp0, 0.05);
    CFaceplateKey* pUp = pFace->GetKey(103);
    ASSERT_NE(pUp, nullptr);
    HoldWithTheMouse(*pUp, [&] { return Shown(pB) >= sp0 + 60; });
    // The wait ended on what display B showed while the key was still acting. After the release
    // the device gets three cycles to finish, and only then is the setpoint read from it.
    ASSERT_TRUE(RunCycles(sim, 3));
    const float sp1 = SimValue(sim, set, "PArA_SetP_SP1");
    EXPECT_GE(sp1, sp0 + 60);
    // The display follows at the view's next tick, so it is waited for and not compared at once.
    ASSERT_TRUE(testutil::WaitUntil([&] { return std::abs(Shown(pB) - sp1) < 0.05; }));
    const double a0 = Shown(pA);
    Screenshot(*pFrame, "journey_q90s_2_up_held");

    // Turbo from the simulation's toolbar: display A moves toward B, readout 0 settles.
    ASSERT_TRUE(IsEnabled(IDC_SIM_TURBO));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(IDC_SIM_TURBO));
    EXPECT_TRUE(sim.IsTurbo());
    ASSERT_TRUE(RunCycles(sim, 600)); // a simulated minute
    // Compares distances from the setpoint instead of values, so the test holds whatever display A
    // showed before turbo was switched on.
    EXPECT_LT(std::abs(Shown(pA) - sp1), std::abs(a0 - sp1)) << "display A toward B";
    Screenshot(*pFrame, "journey_q90s_3_turbo");
    ExpectSettles(sim, io, sp1, 1.0);
    EXPECT_NEAR(Shown(pA), sp1, 1.0);
    // Kept for later: the same output is read again with the plant's gain doubled and compared
    // with this one.
    const float y1 = SimValue(sim, set, "Signal_Cntr_Y");
    EXPECT_GT(y1, 0.0f);
    Screenshot(*pFrame, "journey_q90s_4_settled");

    // The up arrow key held on the front (real time again).
    ASSERT_TRUE(m_pFrame->ExecuteCommand(IDC_SIM_TURBO));
    EXPECT_FALSE(sim.IsTurbo());
    pFace->setFocus();
    QTest::keyPress(pFace, Qt::Key_Up);
    // The arrow key works through the same key object as the mouse, so the front also shows it
    // pressed while it is held.
    EXPECT_TRUE(pUp->IsPressed());
    EXPECT_TRUE(testutil::WaitUntil([&] { return SimValue(sim, set, "PArA_SetP_SP1") >= sp1 + 0.5f; }));
    QTest::keyRelease(pFace, Qt::Key_Up);
    EXPECT_FALSE(pUp->IsPressed());
    ASSERT_TRUE(RunCycles(sim, 3));
    const float sp2 = SimValue(sim, set, "PArA_SetP_SP1");
    EXPECT_GT(sp2, sp1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return std::abs(Shown(pB) - sp2) < 0.05; }));
    Screenshot(*pFrame, "journey_q90s_5_up_arrow");

    // A/H: manual, display B shows the held output; A/H again: automatic.
    CFaceplateKey* pAh = pFace->GetKey(106);
    ASSERT_NE(pAh, nullptr);
    // The status comes back as a float, so it is turned into an integer before bit 3 (value 8) is
    // tested. That bit is set while the controller is in manual.
    auto manual = [&] { return (static_cast<int>(SimValue(sim, set, "Signal_Cntr_CntrStatus")) & 8) != 0; };
    HoldWithTheMouse(*pAh, manual);
    ASSERT_TRUE(testutil::WaitUntil([&] { return pB->m_strText.startsWith('H'); })) << pB->m_strText.toStdString();
    Screenshot(*pFrame, "journey_q90s_6_manual");
    // The same key switches back, so it is held until the bit has gone; a second change on the
    // same press would be noticed in the display right after.
    HoldWithTheMouse(*pAh, [&] { return !manual(); });
    ASSERT_TRUE(testutil::WaitUntil([&] { return !pB->m_strText.startsWith('H'); }));

    // Gain 2 for the built-in plant, typed into its settings dialog from the plant command:
    // the loop settles again with about half the output.
    {
        testutil::AnswerModal<CSimPlantSettingsDlg> gain([](CSimPlantSettingsDlg& dlg) {
            CPropertyGrid& g = *dlg.GetGrid();
            // The gain is found by the address of its variable, in the same way as in the plant
            // settings tests; this fixture does not have their helpers.
            const auto pGain = reinterpret_cast<uintptr_t>(&dlg.m_pPlant[0].GetParam().aTutg[0].dGain);
            for (int r = 1; r < g.GetRows(); ++r)
                if (g.GetRowKind(r) != CPropertyGrid::ROW_GROUP && g.GetCellData(r, CPropertyGrid::COL_VALUE) == pGain) {
                    g.SetCellText(r, CPropertyGrid::COL_VALUE, "2");
                    dlg.OnValueChanged(r);
                }
            dlg.accept();
        });
        pFrame->MDIActivate();
        QApplication::processEvents();
        ASSERT_TRUE(IsEnabled(CSimulationFrame::ID_SIM_PLANT));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CSimulationFrame::ID_SIM_PLANT));
        ASSERT_TRUE(gain.Fired());
        std::lock_guard lock(sim.GetLock());
        ASSERT_DOUBLE_EQ(sim.m_aPlant[0].GetState().Applied().aTutg[0].dGain, 2.0);
    }
    ASSERT_TRUE(m_pFrame->ExecuteCommand(IDC_SIM_TURBO));
    ExpectSettles(sim, io, sp2, 1.0);
    const float y2 = SimValue(sim, set, "Signal_Cntr_Y");
    // A plant with twice the gain needs about half the output for nearly the same temperature, so
    // 0.5 * y1 is expected. The range from a quarter to three quarters leaves room for the second
    // setpoint being somewhat higher than the first.
    EXPECT_LT(y2, 0.75f * y1) << "settled output with gain 1: " << y1;
    EXPECT_GT(y2, 0.25f * y1);
    Screenshot(*pFrame, "journey_q90s_7_gain_2");

    // Stopping the device (toolbar) blanks its outputs: no LED, no digital output.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(IDC_SIM_TURBO));
    ASSERT_TRUE(IsEnabled(IDC_SIM_RUNNING));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(IDC_SIM_RUNNING));
    EXPECT_FALSE(sim.IsCounting());
    // The controller's output goes to 0 in the first stopped cycle; the status image stays
    // empty while the device stands.
    EXPECT_TRUE(testutil::WaitUntil([&] { return SimValue(sim, set, "Signal_Cntr_Y") == 0.0f; }));
    {
        std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
        // The range runs from the analog outputs up to the first display and excludes the display
        // itself, so nothing is said here about the displays' contents.
        EXPECT_TRUE(std::all_of(std::begin(sim.m_abyStatusImage) + sp::kStatusAnalogOut,
                                std::begin(sim.m_abyStatusImage) + sp::kStatusDisplay1, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_TRUE(testutil::WaitUntil(
        [&] {
            bool off = true;
            // A missing LED counts as a failure, since this front must have all four. Null digital
            // outputs are skipped, because the panel's array has more slots than fields.
            for (size_t i = 0; i < 4; ++i)
                off = off && pFace->GetLed(i) && pFace->GetLed(i)->GetState() == 0;
            for (CCheckButton* p : io.m_aDigitalOut)
                off = off && (!p || p->GetCheck() == 0);
            return off;
        }));
    Screenshot(*pFrame, "journey_q90s_8_stopped");
}

// ---- the families' firmware seen through their views -----------------------------------------

// An Hlm project's front shows the firmware's dot picture; the numeric keypad types a
// setpoint that Enter gives the device; copying the display yields the same dots, black
// on RGB 153, 153, 0, also while the firmware's limit LED (word 384) turns the display red.
TEST_F(SimulationJourney, AnHlmDisplayComesFromItsFirmwareAndIsCopiedBlackOnOlive)
{
    // Stands in for the clipboard so that the copied data can be read here. The shared pointer
    // keeps it alive for the test, and the setting is taken back at the end.
    auto clipboard = std::make_shared<platform::CMemoryClipboard>();
    platform::SetClipboard(clipboard);
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_HLM4));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    auto* pView = dynamic_cast<CSimulationViewHLM*>(pFrame->GetView());
    ASSERT_NE(pView, nullptr);
    auto* pFace = dynamic_cast<CFamilyFaceplate*>(pView->GetFaceplate());
    ASSERT_NE(pFace, nullptr);
    CSimulation& sim = *pView->m_pSimulation;
    const CParamSet& set = *pDoc->m_pParamSet;
    ASSERT_TRUE(RunCycles(sim, 5));

    // 1, 5, 0, Enter on the numeric keypad (each held for a few cycles).
    pFace->setFocus();
    // Qt::Key_Enter with the keypad modifier is the Enter of the keypad, not Return. The cycles
    // after each release separate one press from the next, so the three digits arrive as 150.
    for (Qt::Key key : {Qt::Key_1, Qt::Key_5, Qt::Key_0, Qt::Key_Enter}) {
        QTest::keyPress(pFace, key, Qt::KeypadModifier);
        ASSERT_TRUE(RunCycles(sim, 3));
        QTest::keyRelease(pFace, key, Qt::KeypadModifier);
        ASSERT_TRUE(RunCycles(sim, 3));
    }
    EXPECT_FLOAT_EQ(SimValue(sim, set, "PArA_SetP_SP1"), 150.0f);

    // A limit far below the process value: limit 1 on, word 384 set.
    ASSERT_EQ(sim.WriteFloat(static_cast<uint32_t>(set.GetEntryId("PArA_Alrm_AL1")), -150.0f), 0);
    // Takes the lock for a single read and gives it back, so that it is free while WaitUntil lets
    // the device and the view go on.
    auto word384 = [&] {
        std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
        return GetWord(sim.m_abyStatusImage, sp::kStatusLed);
    };
    ASSERT_TRUE(testutil::WaitUntil([&] { return word384() != 0; }));
    QApplication::processEvents();
    Screenshot(*pFrame, "simulation_hlm_firmware");
    // Paused before the copy, so that the picture in the clipboard and the status image it is
    // compared with come from the same cycle.
    sim.SetPause(1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return sim.IsPaused(true); }));
    ASSERT_TRUE(pView->CopyDisplay());
    const auto bytes = clipboard->GetData("CF_DIB");
    ASSERT_TRUE(bytes.has_value());
    const HDIB hDib =
        DibCreate(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    const QImage picture = DibToBitmap(hDib, nullptr);
    DibFree(hDib);
    ASSERT_EQ(picture.size(), QSize(160, 80));
    int black = 0;
    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
    ASSERT_NE(GetWord(sim.m_abyStatusImage, sp::kStatusLed), 0);
    for (int r = 0; r < 80; ++r)
        for (int c = 0; c < 160; ++c) {
            // A row takes 20 bytes and the leftmost dot is the highest bit. Dot r = 2, c = 10 lies
            // in byte 2 * 20 + 1 = 41 after the start, and the shift of 7 - 2 = 5 brings it down
            // to bit 0.
            const bool set = sim.m_abyStatusImage[sp::kStatusDisplay2 + 20 * r + c / 8] >> (7 - c % 8) & 1;
            // An ASSERT ends the test at the first wrong dot. An EXPECT could report up to 12800
            // of them.
            ASSERT_EQ(picture.pixel(c, r), set ? qRgb(0, 0, 0) : qRgb(153, 153, 0)) << r << ", " << c;
            black += set;
        }
    // An empty picture would match an empty status image dot by dot. The count makes sure that
    // something was drawn.
    EXPECT_GT(black, 100) << "the firmware's figures";
    platform::SetClipboard(nullptr);
}

// An FY45 project (type 22) at each version: the Sinta front shows the value typed into the
// first entry on display A and keeps display B dark; with the limit on output 1, a value
// above the high limit lights output 1's LED and the high limit's, one below the low limit
// output 1's and the low limit's, and the I/O panel ticks digital output 0; back between
// the limits everything goes dark. A screenshot of each limit.
class Fy45Journey : public SimulationJourney, public ::testing::WithParamInterface<int>
{
};

TEST_P(Fy45Journey, TheIndicatorShowsTheTypedValueAndLightsTheLampOfEachLimit)
{
    const int version = GetParam();
    CDeviceType device = Device(TYPE_FY45);
    device.m_nOpVersion = version;
    // The version was changed by hand, so the flags that depend on it are worked out again before
    // the project is created from this description.
    device.UpdateFamilyFlags();
    CVaskoraDoc* pDoc = NewProject(device);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nOpVersion, version);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "SimulationSinta");
    auto* pView = dynamic_cast<CSimulationViewSinta*>(pFrame->GetView());
    ASSERT_NE(pView, nullptr);
    auto* pFace = dynamic_cast<CFamilyFaceplate*>(pView->GetFaceplate());
    ASSERT_NE(pFace, nullptr);
    CSimIoDlgQvx1& io = *pView->GetIoDlg();
    CSimulation& sim = *pView->m_pSimulation;
    const CParamSet& set = *pDoc->m_pParamSet;
    CSegmentDisplay* pA = pFace->GetSegmentDisplay(0);
    CSegmentDisplay* pB = pFace->GetSegmentDisplay(1);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    ASSERT_GE(pFace->GetLedCount(), 3u);
    pFrame->resize(900, 600);
    ASSERT_TRUE(RunCycles(sim, 3));

    // The panel offers the one entry and digital output 0 (output 1).
    EXPECT_FALSE(io.m_aEntry[0]->isHidden());
    EXPECT_TRUE(io.m_aEntry[1]->isHidden());
    EXPECT_FALSE(io.m_aDigitalOut[0]->isHidden());
    EXPECT_TRUE(io.m_aDigitalOut[1]->isHidden());

    // Output 1 carries the limit: low 100, high 300, hysteresis 5.
    ASSERT_EQ(sim.WriteWord(static_cast<uint32_t>(set.GetEntryId("ConF_Lim_Fcn1")), 1), 0);
    // A write returns 0 when it has succeeded. The entries are found by name through the project's
    // parameter set, so no fixed numbers are needed.
    ASSERT_EQ(sim.WriteFloat(static_cast<uint32_t>(set.GetEntryId("PArA_Lim_L")), 100.0f), 0);
    ASSERT_EQ(sim.WriteFloat(static_cast<uint32_t>(set.GetEntryId("PArA_Lim_H")), 300.0f), 0);
    ASSERT_EQ(sim.WriteFloat(static_cast<uint32_t>(set.GetEntryId("PArA_Lim_HYS")), 5.0f), 0);

    io.m_aEntry[0]->m_nDelay = 1;
    // With limits of 100 and 300 and a hysteresis of 5, 350 is too high (status 2) and 50 too low
    // (status 1). The values in between, 200 and 120, lie further inside the limits than the
    // hysteresis, so it cannot hold the previous status.
    const struct
    {
        const char* typed;
        int status; // the limit status the simulated device reports
        const char* screenshot;
    } steps[] = {{"250", 0, nullptr},
                 {"350", 2, "simulation_fy45_high_limit"},
                 {"200", 0, nullptr},
                 {"50", 1, "simulation_fy45_low_limit"},
                 {"120", 0, nullptr}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        io.m_aEntry[0]->setFocus();
        // Each step types over the value of the one before it; without the selection "350" would
        // be added to "250".
        io.m_aEntry[0]->selectAll();
        QTest::keyClicks(io.m_aEntry[0], step.typed);
        const double typed = std::atof(step.typed);
        ASSERT_TRUE(testutil::WaitUntil([&] { return Shown(pA) == typed; }))
            << "display A shows " << pA->m_strText.toStdString();
        ASSERT_TRUE(testutil::WaitUntil(
            [&] {
                // LED 0 and digital output 0 go on with either limit, LED 1 only with the low one,
                // LED 2 only with the high one. At "350" the LEDs must read 1, 0, 1, at "50" 1, 1,
                // 0, and in both cases the output is ticked.
                return pFace->GetLed(0)->GetState() == (step.status != 0 ? 1 : 0) &&
                       pFace->GetLed(1)->GetState() == (step.status == 1 ? 1 : 0) &&
                       pFace->GetLed(2)->GetState() == (step.status == 2 ? 1 : 0) &&
                       io.m_aDigitalOut[0]->GetCheck() == (step.status != 0 ? 1 : 0);
            }))
            << "LEDs " << pFace->GetLed(0)->GetState() << pFace->GetLed(1)->GetState()
            << pFace->GetLed(2)->GetState() << ", output " << io.m_aDigitalOut[0]->GetCheck();
        EXPECT_EQ(SimValue(sim, set, "Signal_Lim_LimStatus"), static_cast<float>(step.status));
        EXPECT_FLOAT_EQ(SimValue(sim, set, "Signal_Func_Xeff"), static_cast<float>(typed));
        EXPECT_EQ(pB->m_strText.trimmed().toStdString(), "") << "display B stays dark";
        // Both versions go through the same steps; taking the pictures for version 2 only keeps
        // the two runs from writing the same files.
        if (step.screenshot && version == 2)
            Screenshot(*pFrame, step.screenshot);
        // Compares the two pointers and not the texts. `step` refers to an element of the array,
        // so this is true in the first round only.
        if (step.typed == steps[0].typed) {
            // The lowest and highest value start again from the first typed value (the
            // plant's start value came before it).
            ASSERT_EQ(sim.WriteWord(static_cast<uint32_t>(set.GetEntryId("Signal_LOGI_ResL")), 1), 0);
            ASSERT_EQ(sim.WriteWord(static_cast<uint32_t>(set.GetEntryId("Signal_LOGI_ResH")), 1), 0);
            ASSERT_TRUE(RunCycles(sim, 3));
            EXPECT_FLOAT_EQ(SimValue(sim, set, "Signal_Func_Xmin"), 250.0f);
            EXPECT_FLOAT_EQ(SimValue(sim, set, "Signal_Func_Xmax"), 250.0f);
        }
    }
    // Counted from the reset at 250, the values 350, 200, 50 and 120 have followed, which leaves
    // 50 as the lowest and 350 as the highest.
    EXPECT_FLOAT_EQ(SimValue(sim, set, "Signal_Func_Xmin"), 50.0f);
    EXPECT_FLOAT_EQ(SimValue(sim, set, "Signal_Func_Xmax"), 350.0f);
}

INSTANTIATE_TEST_SUITE_P(Versions, Fy45Journey, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); });

// The Qv800's firmware offers eight entries and four digital inputs (type 13) and the
// sixteen entries of the type 14: the views show them, and the type 13 its output window.
TEST_F(SimulationJourney, The800sFirmwareShowsThreeWindowsForType13AndSixteenEntriesForType14)
{
    for (const int nType : {TYPE_QV800, TYPE_QV816}) {
        SCOPED_TRACE(nType);
        CVaskoraDoc* pDoc = NewProject(Device(nType));
        ASSERT_NE(pDoc, nullptr);
        CSimulationFrame* pFrame = Frame(*pDoc);
        ASSERT_NE(pFrame, nullptr);
        auto* pView = dynamic_cast<CSimulationViewQv800*>(pFrame->GetView());
        ASSERT_NE(pView, nullptr);
        CSimulation& sim = *pView->m_pSimulation;
        EXPECT_EQ(sim.GetChannelCount(), nType == TYPE_QV800 ? 8 : 16);
        // Null slots and hidden fields do not count. The parameter is generic, so the same
        // function serves the arrays of entries, digital inputs, outputs and readouts.
        auto shownEntries = [](const auto& entries) {
            return std::count_if(entries.begin(), entries.end(), [](QWidget* p) { return p && !p->isHidden(); });
        };
        if (nType == TYPE_QV800) {
            ASSERT_NE(pView->m_pIoDlg, nullptr);
            ASSERT_NE(pView->m_pIoDlgOut, nullptr);
            // The view has either the pair of panel and output window or the panel with sixteen
            // entries. The pointers it does not use are null, so code for both types has to test
            // them.
            EXPECT_EQ(pView->m_pIoDlg16, nullptr);
            // Which fields are visible follows from what the firmware reports, and that comes only
            // after the window has opened, hence the wait.
            ASSERT_TRUE(testutil::WaitUntil([&] { return shownEntries(pView->m_pIoDlg->m_aEntry) == 8; }));
            EXPECT_EQ(shownEntries(pView->m_pIoDlg->m_aDigitalIn), 4);
            EXPECT_TRUE(pView->m_pIoDlgOut->isVisible());
            EXPECT_EQ(shownEntries(pView->m_pIoDlgOut->m_aDigitalOut), 16);
            // The firmware heats the channels toward its setpoint: LED 0 of the front.
            ASSERT_TRUE(testutil::WaitUntil(
                [&] {
                    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
                    return GetWord(sim.m_abyStatusImage, sp::kStatusLed) != 0;
                }));
            Screenshot(*pFrame, "simulation_qv800_firmware");
        } else {
            ASSERT_NE(pView->m_pIoDlg16, nullptr);
            EXPECT_EQ(pView->m_pIoDlg, nullptr);
            EXPECT_EQ(pView->m_pIoDlgOut, nullptr);
            ASSERT_TRUE(testutil::WaitUntil([&] { return shownEntries(pView->m_pIoDlg16->m_aEntry) == 16; }));
            EXPECT_EQ(shownEntries(pView->m_pIoDlg16->m_aReadout), 16);
            Screenshot(*pFrame, "simulation_qv816_firmware");
        }
        // Closed inside the loop, so that the second type starts without the first one's project.
        ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_FILE_CLOSE));
        QApplication::processEvents();
    }
}

// The modular family's grid from its firmware: a module set in a slot and a channel's
// input on it appear in the grid with the signal's name; the other modules stay hidden.
TEST_F(SimulationJourney, TheModularGridShowsTheModulesAndSignalsOfItsFirmware)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_MRX));
    ASSERT_NE(pDoc, nullptr);
    CSimulationFrame* pFrame = Frame(*pDoc);
    ASSERT_NE(pFrame, nullptr);
    auto* pView = dynamic_cast<CSimulationViewMrx*>(pFrame->GetView());
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pView->m_pIoDlg, nullptr);
    CSimulation& sim = *pView->m_pSimulation;
    const CParamSet& set = *pDoc->m_pParamSet;
    // The ASSERT inside leaves only this function and not the test, but the failure is recorded
    // together with the key that caused it.
    auto write = [&](const char* key, int16_t v) {
        ASSERT_EQ(sim.WriteWord(static_cast<uint32_t>(set.GetEntryId(key)), v), 0) << key;
    };
    write("ConF_othr_IntMasterMod1", 2); // module 2: eight analog inputs
    write("ConF_InP_InputModul.3", 2);
    write("ConF_InP_InputIndex.3", 5);
    write("ConF_Out1_OutputModul.1", 1);
    write("ConF_Out1_OutputIndex.1", 2);
    write("ConF_Out1_SignalSrc.1", 1);
    write("ConF_Out1_ZoneSrc.1", 3);
    CVSFlexGridX& g = *pView->m_pIoDlg->GetGrid();
    // The grid has two head rows, so channel n stands in row n + 1, and module m, counting the
    // base unit as 1, has its inputs in column 2m - 1 and its outputs in column 2m. Input 5 on
    // module 2 is therefore cell (6, 3), and output 2 of the base unit is cell (3, 2).
    ASSERT_TRUE(testutil::WaitUntil([&] { return pView->m_pIoDlg->ToolTip(6, 3) == "X3"; }));
    EXPECT_FALSE(g.GetColHidden(3)) << "module 2's inputs";
    EXPECT_TRUE(g.GetColHidden(4)) << "module 2 has no outputs";
    EXPECT_TRUE(g.GetColHidden(5)) << "an empty slot";
    EXPECT_FALSE(g.GetColHidden(2)) << "the base unit's outputs";
    EXPECT_EQ(pView->m_pIoDlg->ToolTip(3, 2), "Out1");
    EXPECT_EQ(g.GetCellBackColor(6, 3), RGBColor(255, 255, 255)) << "the input's cell";
    // Channel 3 heats toward its setpoint: its output is on in the grid.
    EXPECT_TRUE(testutil::WaitUntil([&] { return g.GetCellCheck(3, 2); }));
    Screenshot(*pFrame, "simulation_mrx_firmware");
}

// ---- the other families on simulations without a server -------------------------------------

namespace more {

class FamilyView : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The dialogs take their templates and texts
    // from this module, so it has to be set before any view is made.
    static void SetUpTestSuite()
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        CDeviceType::DetectDeviceSupport();
    }
    static void TearDownTestSuite() { SetResourceModule(nullptr); }
    void SetUp() override { g_options.m_devSwitches.fill(true); }
    // The family view of the class for a device of the type, on a simulation without a
    // server, in a window of the size.
    template <class V> V* Make(int nType, QSize size = QSize(1200, 800))
    {
        // Device and simulation are members because the view goes on pointing to them after this
        // function. A second call within a test replaces both, so a view from an earlier call must
        // not be used any more.
        m_device = Device(nType);
        m_device.ResolveSupportFiles();
        m_pSim = std::make_unique<CDetachedSimulation>(&m_device);
        auto* pView = new V(&m_window);
        pView->resize(size);
        m_window.resize(size);
        pView->CreatePanels(m_pSim.get());
        return pView;
    }
    testutil::COptionsGuard m_options;
    CDeviceType m_device;
    std::unique_ptr<CSimulation> m_pSim;
    // Declared last, so it is destroyed first, and with it the views that are its children. They
    // are gone before the simulation and the device they point to.
    QWidget m_window;
};

TEST_F(FamilyView, An800OfTypeThirteenShowsThreeWindowsInARow)
{
    auto* pView = Make<CSimulationViewQv800>(TYPE_QV800);
    ASSERT_NE(pView->m_pIoDlg, nullptr);
    ASSERT_NE(pView->m_pIoDlgOut, nullptr);
    ASSERT_NE(pView->m_pFaceplate, nullptr);
    EXPECT_EQ(pView->m_pIoDlg16, nullptr);
    // The three windows stand in the order panel, front, output window, each 10 pixels behind the
    // right edge of the one before it.
    EXPECT_EQ(pView->m_pFaceplate->x(), pView->m_pIoDlg->x() + pView->m_pIoDlg->width() + 10);
    EXPECT_EQ(pView->m_pIoDlgOut->x(), pView->m_pFaceplate->x() + pView->m_pFaceplate->width() + 10);
    EXPECT_EQ(pView->m_pIoDlgOut->y(), pView->m_pIoDlg->y());
    EXPECT_EQ(pView->m_pIoDlg->m_aDigitalIn[3] != nullptr, true);
    dialogtest::ExpectTextsInEveryLanguage(*pView->m_pIoDlg);
    dialogtest::ExpectTextsInEveryLanguage(*pView->m_pIoDlgOut);
    dialogtest::SaveScreenshot(m_window, "simulation_qv800_type13");
}

TEST_F(FamilyView, An800OfTypeFourteenShowsSixteenEntriesAndNoOutputWindow)
{
    auto* pView = Make<CSimulationViewQv800>(TYPE_QV816);
    ASSERT_NE(pView->m_pIoDlg16, nullptr);
    EXPECT_EQ(pView->m_pIoDlg, nullptr);
    EXPECT_EQ(pView->m_pIoDlgOut, nullptr);
    const auto& entries = pView->m_pIoDlg16->m_aEntry;
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](auto* p) { return p != nullptr; }), 16);
    // The ids run on through the whole array: from 1199 for entry 0 to 1199 + 15 = 1214 here, and
    // from 1343 to 1343 + 15 = 1358 for the readouts.
    EXPECT_EQ(GetDlgCtrlID(entries[15]), 1214);
    EXPECT_EQ(GetDlgCtrlID(pView->m_pIoDlg16->m_aReadout[15]), 1358);
    dialogtest::ExpectTextsInEveryLanguage(*pView->m_pIoDlg16);
}

TEST_F(FamilyView, AStopped800ZeroesLedsDigitalAndAnalogOutputsAtOnce)
{
    auto* pView = Make<CSimulationViewQv800>(TYPE_QV800);
    // Without a server nothing else writes to this image, so the test fills it as a device would
    // and needs no lock.
    uint8_t* s = m_pSim->m_abyStatusImage;
    PutWord(s, sp::kStatusLed + 4, 1);
    PutWord(s, sp::kStatusDigitalOut + 2, 1);
    PutFloat(s, sp::kStatusAnalogOut + 4, 12.0f);
    PutWord(s, sp::kStatusDisplay1, 0x3131);
    m_pSim->SetCounting(0); // the device stopped
    pView->UpdateIndicators();
    // The view clears the status image itself and not just its fields, so whoever reads the image
    // afterwards finds the outputs off as well. The display words are excepted.
    EXPECT_EQ(GetWord(s, sp::kStatusLed + 4), 0);
    EXPECT_EQ(GetWord(s, sp::kStatusDigitalOut + 2), 0);
    EXPECT_EQ(GetFloat(s, sp::kStatusAnalogOut + 4), 0.0f);
    EXPECT_EQ(GetWord(s, sp::kStatusDisplay1), 0x3131) << "the displays stay";
    EXPECT_EQ(pView->m_pIoDlgOut->m_aDigitalOut[1]->GetCheck(), 0);
}

TEST_F(FamilyView, AStoppedNpxTurnsItsLedsOffAtOnceAndTheCompactViewKeepsThem)
{
    auto* pNpx = Make<CSimulationViewNpx>(TYPE_NPX);
    m_pSim->SetCounting(0); // the device stopped
    ASSERT_NE(pNpx->m_pIoDlg, nullptr);
    ASSERT_NE(pNpx->m_pIoDlg2, nullptr);
    ASSERT_NE(pNpx->m_pFaceplate, nullptr);
    uint8_t* s = m_pSim->m_abyStatusImage;
    PutWord(s, sp::kStatusLed, 1);
    PutWord(s, sp::kStatusDigitalOut + 14, 1);
    pNpx->UpdateIndicators();
    EXPECT_EQ(GetWord(s, sp::kStatusLed), 0);
    EXPECT_EQ(GetWord(s, sp::kStatusDigitalOut + 14), 1) << "the Npx keeps its outputs";
    EXPECT_EQ(pNpx->m_pIoDlg2->m_aDigitalOut[7]->GetCheck(), 1);
    // Laid out in a row: analog panel, front, outputs.
    EXPECT_EQ(pNpx->m_pFaceplate->x(), pNpx->m_pIoDlg->x() + pNpx->m_pIoDlg->width() + 10);
    EXPECT_EQ(pNpx->m_pIoDlg2->x(), pNpx->m_pFaceplate->x() + pNpx->m_pFaceplate->width() + 10);
    dialogtest::ExpectTextsInEveryLanguage(*pNpx->m_pIoDlg);
    dialogtest::ExpectTextsInEveryLanguage(*pNpx->m_pIoDlg2);
    dialogtest::SaveScreenshot(m_window, "simulation_npx");

    auto* pCompact = Make<CSimulationViewQvx1>(TYPE_QV90);
    m_pSim->SetCounting(0);
    // The second Make has replaced the simulation, so the pointer must be fetched again; the old
    // one leads into the image of an object that no longer exists.
    s = m_pSim->m_abyStatusImage;
    PutWord(s, sp::kStatusLed, 1);
    pCompact->UpdateIndicators();
    EXPECT_EQ(GetWord(s, sp::kStatusLed), 1);
}

TEST_F(FamilyView, TheNpxPanelMapsEightChannels)
{
    auto* pView = Make<CSimulationViewNpx>(TYPE_NPX);
    CSimIoDlgNpx2& a = *pView->m_pIoDlg;
    uint8_t* p = m_pSim->m_abyPanelImage;
    // Word 7 of the analog inputs governs entry 7 and its readout together. Its neighbour 6 was
    // not set and stays hidden, so an index that is off by one is noticed.
    PutWord(p, 2 * 7, 1);
    PutWord(p, sp::kPanelDigitalOut + 2 * 3, 1);
    pView->ShowPanelElements();
    EXPECT_FALSE(a.m_aEntry[7]->isHidden());
    EXPECT_FALSE(a.m_aReadout[7]->isHidden());
    EXPECT_TRUE(a.m_aEntry[6]->isHidden());
    EXPECT_FALSE(pView->m_pIoDlg2->m_aDigitalOut[3]->isHidden());
    EXPECT_TRUE(pView->m_pIoDlg2->m_aGroupLabel[2]->isHidden());
    // The plant values are floats, four bytes apart, so channel 7 lies at + 28. The readout has
    // three decimals, like the compact panel's.
    PutFloat(m_pSim->m_abyInputImage, sp::kInputPlantValue + 4 * 7, 99.5f);
    pView->UpdateReadouts();
    EXPECT_EQ(a.m_aReadout[7]->text().toStdString(), "99.500");
}

TEST_F(FamilyView, TheHlmDisplayIsCopiedAsA160By80DibOfBlackAndOliveDots)
{
    auto clipboard = std::make_shared<platform::CMemoryClipboard>();
    platform::SetClipboard(clipboard);
    auto* pView = Make<CSimulationViewHLM>(TYPE_HLM4);
    ASSERT_NE(pView->m_pIoDlg, nullptr);
    dialogtest::ExpectTextsInEveryLanguage(*pView->m_pIoDlg);
    uint8_t* s = m_pSim->m_abyStatusImage;
    // The leftmost dot is the highest bit of its byte and a row has 20 bytes. The first and the
    // last dot of the picture are set; the last lies in byte 544 + 1580 + 19 = 2143, where 1 is
    // the rightmost dot.
    s[544] = 0x80;                 // row 0, column 0
    s[544 + 20 * 79 + 19] = 1;     // row 79, column 159
    PutWord(s, sp::kStatusLed, 1); // the red display colour is not copied
    ASSERT_TRUE(pView->CopyDisplay());
    const auto bytes = clipboard->GetData("CF_DIB");
    ASSERT_TRUE(bytes.has_value());
    const HDIB hDib =
        DibCreate(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    const QImage picture = DibToBitmap(hDib, nullptr);
    DibFree(hDib);
    ASSERT_EQ(picture.size(), QSize(160, 80));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(159, 79), qRgb(0, 0, 0));
    // The direct neighbours of the two dots must be background. A picture shifted by one dot or
    // with the bits of a byte reversed fails here.
    EXPECT_EQ(picture.pixel(1, 0), qRgb(153, 153, 0));
    EXPECT_EQ(picture.pixel(158, 79), qRgb(153, 153, 0));
    platform::SetClipboard(nullptr);
}

TEST_F(FamilyView, TheIrvHornBeepsEveryTickAndItsOutputSevenIsNeverShown)
{
    int beeps = 0;
    // Counts the beeps instead of sounding them. The hook refers to a local variable, so it is
    // removed before the test ends.
    platform::SetBeepHook([&beeps] { ++beeps; });
    auto* pView = Make<CSimulationViewIrv>(TYPE_IRV3);
    ASSERT_NE(pView->m_pIoDlg, nullptr);
    EXPECT_TRUE(pView->m_pIoDlg->m_aGroupLabel[2]->text().isEmpty());
    EXPECT_TRUE(pView->m_pIoDlg->m_aGroupLabel[3]->text().isEmpty());
    EXPECT_FALSE(pView->m_pIoDlg->m_aGroupLabel[1]->text().isEmpty());
    dialogtest::ExpectTextsInEveryLanguage(*pView->m_pIoDlg);
    uint8_t* s = m_pSim->m_abyStatusImage;
    PutWord(s, sp::kStatusDigitalOut + 14, 1);
    // Two updates with the word still set must give two beeps: the horn goes by the state at each
    // tick and not by the change from 0 to 1.
    pView->UpdateIndicators();
    pView->UpdateIndicators();
    EXPECT_EQ(beeps, 2);
    PutWord(s, sp::kStatusDigitalOut + 14, 0);
    pView->UpdateIndicators();
    EXPECT_EQ(beeps, 2);
    for (size_t k = 0; k < 12; ++k)
        PutWord(m_pSim->m_abyPanelImage, sp::kPanelDigitalOut + 2 * k, 1);
    // All twelve words ask for their output to be shown and number 7 stays hidden all the same,
    // together with its label, while its neighbour 8 appears.
    pView->ShowPanelElements();
    EXPECT_TRUE(pView->m_pIoDlg->m_aDigitalOut[7]->isHidden());
    EXPECT_TRUE(pView->m_pIoDlg->m_aOutputLabel[7]->isHidden());
    EXPECT_FALSE(pView->m_pIoDlg->m_aDigitalOut[8]->isHidden());
    EXPECT_FALSE(pView->m_pIoDlg->m_aOutputLabel[8]->isHidden());
    platform::SetBeepHook(nullptr);
}

// ---- the Irv models on their simulation server ---------------------------------------------

// The id of an entry of the simulated device, by its name (the server's enumeration).
int32_t SimEntryId(CSimulation& sim, const std::string& name)
{
    // The server remembers where the enumeration stands between two calls. Lock and channel are
    // therefore held for the whole loop, so that nobody else can start it again.
    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
    auto ex = sim.GetLink().Lock();
    ex.Call(ECallFn::StartEnumeration, 0);
    // NextEntry answers 0 as long as there is another entry; its id is at byte 0 of the answer and
    // its name from byte 4 on.
    while (ex.Call(ECallFn::NextEntry, 0) == 0)
        if (ex.GetText(4) == name)
            return ex.GetI32(0);
    // Records the failure and returns -1 without ending the test; calls with that id then report
    // failures of their own.
    ADD_FAILURE() << "no entry " << name;
    return -1;
}

float SimFloat(CSimulation& sim, int32_t id)
{
    // The same pair of calls as in SimValue, but by id and without looking at the kind of the
    // value. It must therefore be used for float entries only.
    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
    auto ex = sim.GetLink().Lock();
    EXPECT_EQ(ex.Call(ECallFn::SelectEntry, id), 0);
    EXPECT_EQ(ex.Call(ECallFn::ReadValue, 0), 0);
    const int32_t bits = ex.GetI32(2);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// An Irv device has no parameter set and no project: its view runs on a simulation
// attached to the Irv simulation server alone.
class IrvView : public FamilyView
{
protected:
    CSimulationViewIrv* Attached(int nType)
    {
        m_device = Device(nType);
        m_device.ResolveSupportFiles();
        EXPECT_EQ(m_device.m_nOpVersion, 1) << "the Irv simulation is installed";
        auto pSim = std::make_unique<CSimulationIrv>();
        // Without its server there is nothing to show: the failure is recorded with the server's
        // name, and the null result makes the test's first ASSERT stop it.
        if (!pSim->Attach(&m_device)) {
            ADD_FAILURE() << "no Irv simulation server " << m_device.m_strSimServer;
            return nullptr;
        }
        // Handed to the fixture before the view is made, so that TearDown can shut it down even if
        // a later step fails.
        m_pSim = std::move(pSim);
        auto* pView = new CSimulationViewIrv(&m_window);
        pView->resize(1000, 600);
        m_window.resize(1000, 600);
        m_pView = pView;
        EXPECT_TRUE(pView->CreatePanels(m_pSim.get()));
        m_window.show();
        pView->OnInitialUpdate(); // the view's tick
        return pView;
    }
    // Becomes null by itself when the window deletes the view, so TearDown can ask it without
    // knowing what happened before.
    QPointer<CSimulationViewIrv> m_pView;
    bool RunCycles(unsigned cycles)
    {
        auto count = [this] { return static_cast<long long>(m_pSim->GetCycleCount()); };
        return testutil::WaitForCount(count, count() + cycles);
    }
    void TearDown() override
    {
        // The order matters: the view lets go of the simulation before it is shut down, since the
        // view's tick could reach it otherwise. Both pointers are tested because Attached may have
        // given up before setting them.
        m_window.hide();
        if (m_pView)
            m_pView->DropSimulation();
        if (m_pSim)
            m_pSim->Shutdown();
    }
};

// Type 9: display A the process value (the plant's), B the setpoint, the LCD line the
// output, the degrees-Celsius mark; the I/O panel offers the one entry, SP2's digital input
// and the firmware's outputs; the Up key held raises the setpoint in the simulated device;
// a limit below the process value lights its bar LED, ticks its outputs and sounds the horn
// (digital output 7, never shown) on every tick.
TEST_F(IrvView, TypeNineShowsItsFirmwaresDisplaysLedsAndSoundsTheHornOnTheLimit)
{
    int beeps = 0;
    platform::SetBeepHook([&beeps] { ++beeps; });
    CSimulationViewIrv* pView = Attached(TYPE_IRV1);
    ASSERT_NE(pView, nullptr);
    CSimulation& sim = *m_pSim;
    auto* pFace = pView->GetFaceplate();
    CSimIoDlgIrv* pDlg = pView->GetIoDlg();
    ASSERT_NE(pFace, nullptr);
    ASSERT_NE(pDlg, nullptr);
    CSegmentDisplay* pA = pFace->GetSegmentDisplay(0);
    CSegmentDisplay* pB = pFace->GetSegmentDisplay(1);
    CLcdDisplay* pLcd = pFace->GetLcdDisplay(2);
    ASSERT_TRUE(pA && pB && pLcd);
    // Without a parameter set the names cannot be looked up in a project. The server is searched
    // once for each entry and the ids are then used throughout the test.
    const int32_t sp1 = SimEntryId(sim, "PArA_SetP_SP1");
    const int32_t al1 = SimEntryId(sim, "PArA_Alrm_AL1");
    ASSERT_EQ(sim.WriteFloat(static_cast<uint32_t>(sp1), 200.0f), 0);
    sim.SetTurbo(1);
    ASSERT_TRUE(RunCycles(600)); // a simulated minute
    // The view shows what its next tick reads: the setpoint at once, the warmed plant and
    // the output once a tick has come after those cycles (a busy machine may hold it back).
    EXPECT_TRUE(testutil::WaitUntil([&] {
        return std::abs(Shown(pB) - 200.0) < 0.05 && Shown(pA) > 0.0 &&
               QByteArray(pLcd->m_szText).mid(2).toDouble() > 0.0;
    }));
    EXPECT_GT(Shown(pA), 0.0) << "the plant warms up";
    EXPECT_LT(Shown(pA), 200.0);
    EXPECT_EQ(QByteArray(pLcd->m_szText).left(2), "Y ") << pLcd->m_szText;
    EXPECT_GT(QByteArray(pLcd->m_szText).mid(2).toDouble(), 0.0) << "heating";
    // The LEDs from word 392: degrees Celsius, degrees Fahrenheit, the bars, the row.
    ASSERT_EQ(pFace->GetLedCount(), 11u);
    EXPECT_EQ(pFace->GetLed(0)->GetState(), 1) << "degrees Celsius";
    EXPECT_EQ(pFace->GetLed(1)->GetState(), 0);
    EXPECT_EQ(pFace->GetLed(4)->GetState(), 0) << "limit 1 not reached";

    // The panel: one entry, SP2's input, outputs 0, 1, 4 and 5, digital outputs 0 to 6.
    EXPECT_FALSE(pDlg->m_aEntry[0]->isHidden());
    EXPECT_TRUE(pDlg->m_aEntry[1]->isHidden());
    EXPECT_FALSE(pDlg->m_aDigitalIn[0]->isHidden());
    EXPECT_TRUE(pDlg->m_aDigitalIn[1]->isHidden());
    for (size_t k : {0u, 1u, 4u, 5u})
        EXPECT_FALSE(pDlg->m_aOutput[k]->isHidden()) << k;
    // Outputs 0 to 6 must be visible and 7 to 11 hidden. Each of the twelve slots has a field, so
    // no null test is needed.
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(pDlg->m_aDigitalOut[k]->isHidden(), k >= 7) << k;
    EXPECT_NEAR(pDlg->m_aOutput[5]->text().toDouble(), 200.0, 0.01) << "W on output 5";
    dialogtest::SaveScreenshot(m_window, "simulation_irv9_firmware");

    // Up held on the front: SP1 rises in the simulated device and on display B.
    sim.SetTurbo(0);
    pFace->setFocus();
    QTest::keyPress(pFace, Qt::Key_Up);
    ASSERT_TRUE(testutil::WaitUntil([&] { return SimFloat(sim, sp1) >= 201.0f; }));
    QTest::keyRelease(pFace, Qt::Key_Up);
    ASSERT_TRUE(RunCycles(3));
    const float raised = SimFloat(sim, sp1);
    EXPECT_GE(raised, 201.0f);
    ASSERT_TRUE(testutil::WaitUntil([&] { return std::abs(Shown(pB) - raised) < 0.05; }));

    // Limit 1 far below the process value: its bar LED, digital output 2, and the horn.
    EXPECT_EQ(beeps, 0);
    ASSERT_EQ(sim.WriteFloat(static_cast<uint32_t>(al1), -150.0f), 0);
    ASSERT_TRUE(testutil::WaitUntil([&] { return pFace->GetLed(4)->GetState() == 1; }));
    EXPECT_TRUE(testutil::WaitUntil([&] { return pDlg->m_aDigitalOut[2]->GetCheck() == 1; }));
    // How many beeps came while the LED and the output were waited for depends on the ticks.
    // Counting starts afresh here, and three more show that the horn goes on as long as the limit
    // stands.
    const int before = beeps;
    ASSERT_TRUE(testutil::WaitUntil([&] { return beeps >= before + 3; }))
        << "the horn sounds on every tick";
    EXPECT_TRUE(pDlg->m_aDigitalOut[7]->isHidden());
    dialogtest::SaveScreenshot(m_window, "simulation_irv9_limit");
    // The view goes on ticking until TearDown and the limit is still active. The hook must be gone
    // before the counter it refers to ends with this function.
    platform::SetBeepHook(nullptr);
}

// Type 17: the firmware's dot picture of 128 x 64 at status byte 512 on the front's dot
// display; copied, it lies at the top left of the 160 x 80 picture as the device shows it.
TEST_F(IrvView, TypeSeventeenShowsTheDotPictureAndCopiesItAsItIs)
{
    auto clipboard = std::make_shared<platform::CMemoryClipboard>();
    platform::SetClipboard(clipboard);
    CSimulationViewIrv* pView = Attached(TYPE_IRV2);
    ASSERT_NE(pView, nullptr);
    CSimulation& sim = *m_pSim;
    auto* pFace = pView->GetFaceplate();
    ASSERT_NE(pFace, nullptr);
    CDotMatrixDisplay* pDots = pFace->GetDotDisplay(0);
    ASSERT_NE(pDots, nullptr);
    // 128 by 64 dots at eight to a byte make 1024 bytes.
    ASSERT_EQ(pDots->GetBits().size(), 1024u);
    ASSERT_TRUE(RunCycles(5));
    // Adds up the set bits of all bytes, which is the number of dark dots wherever they are.
    auto setDots = [](const std::vector<uint8_t>& bits) {
        int n = 0;
        for (uint8_t b : bits)
            n += std::popcount(b);
        return n;
    };
    ASSERT_TRUE(testutil::WaitUntil([&] { return setDots(pDots->GetBits()) > 40; }))
        << "the firmware's figures";
    dialogtest::SaveScreenshot(m_window, "simulation_irv17_firmware");

    // The device has to stand still, or the status image could already hold another picture than
    // the one just copied.
    sim.SetPause(1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return sim.IsPaused(true); }));
    ASSERT_TRUE(pView->CopyDisplay());
    const auto bytes = clipboard->GetData("CF_DIB");
    ASSERT_TRUE(bytes.has_value());
    const HDIB hDib =
        DibCreate(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    const QImage picture = DibToBitmap(hDib, nullptr);
    DibFree(hDib);
    ASSERT_EQ(picture.size(), QSize(160, 80));
    std::lock_guard<std::recursive_mutex> lock(sim.GetLock());
    int black = 0;
    for (int r = 0; r < 80; ++r)
        for (int c = 0; c < 160; ++c) {
            // This picture has 16 bytes to a row: dot r = 1, c = 9 lies in byte 512 + 16 + 1 =
            // 529, bit 6. The two range tests stand first, so nothing behind the picture is read
            // and the rest of the 160 x 80 area counts as background.
            const bool set = r < 64 && c < 128 && (sim.m_abyStatusImage[512 + 16 * r + c / 8] >> (7 - c % 8) & 1);
            // The background is RGB 240, 250, 250 here and not the olive of the Hlm display, so
            // the colour belongs to the model and not to the copying.
            ASSERT_EQ(picture.pixel(c, r), set ? qRgb(0, 0, 0) : qRgb(240, 250, 250)) << r << ", " << c;
            black += set;
        }
    EXPECT_GT(black, 40);
    platform::SetClipboard(nullptr);
}

TEST_F(FamilyView, TheSintaSystemFrontIsCentred)
{
    auto* pView = Make<CSimulationViewSintaSystem>(TYPE_SN40_C2, QSize(900, 700));
    QWidget* pFace = pView->GetFaceplate();
    ASSERT_NE(pFace, nullptr);
    const QRect client = pView->GetClientRect();
    // The space on the left is the front's x, the space on the right what remains behind it. They
    // may differ by one pixel when the remainder is odd.
    EXPECT_NEAR(pFace->x(), client.width() - pFace->x() - pFace->width(), 1);
    EXPECT_EQ(pView->GetTotalSize(), pFace->size() + QSize(10, 10));
}

// A panel image of a modular system: the base module with two analog inputs and one
// digital output, module 2 with three digital inputs, module 1 with nothing.
void ModularPanel(uint8_t* p)
{
    // Everything is cleared first, so modules and table entries that are not mentioned below count
    // as empty.
    std::memset(p, 0, CSimulation::kPanelImageSize);
    // Here a word is the number of channels a module has, one word for each module: + 0 is the
    // base module and + 4 module 2. The module in between keeps its 0.
    PutWord(p, sp::kPanelAnalogIn + 0, 2);
    PutWord(p, sp::kPanelDigitalOut + 0, 1);
    PutWord(p, sp::kPanelDigitalIn + 4, 3);
    // A table entry takes two bytes, the module and then the channel, both counted from 1 with the
    // base module as 1. The module headed "2" in the grid is therefore 3 in these calls.
    auto entry = [p](size_t table, int e, int m, int c) {
        p[table + 2 * static_cast<size_t>(e)] = static_cast<uint8_t>(m);
        p[table + 2 * static_cast<size_t>(e) + 1] = static_cast<uint8_t>(c);
    };
    // Each name has 32 bytes, and strcpy writes the closing zero as well, so a text may have 31
    // characters at most.
    auto name = [p](size_t names, int e, const char* text) {
        std::strcpy(reinterpret_cast<char*>(p + names + 32 * static_cast<size_t>(e)), text);
    };
    entry(CSimIoDlgMrx::kAnalogInTable, 0, 1, 1);
    name(CSimIoDlgMrx::kAnalogInNames, 0, "Zone 1 temperature");
    entry(CSimIoDlgMrx::kAnalogInTable, 1, 1, 2);
    entry(CSimIoDlgMrx::kDigitalInTable, 0, 3, 1);
    name(CSimIoDlgMrx::kDigitalInNames, 0, "Door");
    // A second entry for the same module and channel as the one before. The grid has a single cell
    // for both, so its tooltip must list the two names, "Door; Lid".
    entry(CSimIoDlgMrx::kDigitalInTable, 1, 3, 1);
    name(CSimIoDlgMrx::kDigitalInNames, 1, "Lid");
    entry(CSimIoDlgMrx::kDigitalOutTable, 0, 1, 1);
    name(CSimIoDlgMrx::kDigitalOutNames, 0, "Heater");
}

TEST_F(FamilyView, TheModuleGridHidesEmptyModulesAndMarksTheSignals)
{
    auto* pView = Make<CSimulationViewMrx>(TYPE_MRX);
    ASSERT_NE(pView->m_pIoDlg, nullptr);
    ASSERT_NE(pView->m_pFaceplate, nullptr);
    ModularPanel(m_pSim->m_abyPanelImage);
    pView->ShowPanelElements();
    CVSFlexGridX& g = *pView->m_pIoDlg->GetGrid();
    // Two head rows and sixteen channels make 18 rows, which is why row 17 is headed "16". The 43
    // columns are the channel numbers and 21 pairs of inputs and outputs.
    EXPECT_EQ(g.GetRows(), 18);
    EXPECT_EQ(g.GetCols(), 43);
    EXPECT_EQ(g.GetTextMatrix(0, 1), LoadResString(62251));
    EXPECT_EQ(g.GetTextMatrix(0, 3), "1");
    EXPECT_EQ(g.GetTextMatrix(1, 2), "Out");
    EXPECT_EQ(g.GetTextMatrix(17, 0), "16");
    EXPECT_FALSE(g.GetColHidden(1));
    EXPECT_FALSE(g.GetColHidden(2));
    EXPECT_TRUE(g.GetColHidden(3)) << "module 1 has no inputs";
    EXPECT_TRUE(g.GetColHidden(4)) << "nor outputs";
    EXPECT_FALSE(g.GetColHidden(5));
    EXPECT_TRUE(g.GetColHidden(6));
    // White marks a used analog input, and the darker grey a channel the module does not have,
    // such as the third of two inputs. Of the three digital inputs of module 2, the first has a
    // signal and is yellow, the second has none and gets the lighter grey.
    EXPECT_EQ(g.GetCellBackColor(2, 1), RGBColor(255, 255, 255));
    EXPECT_EQ(g.GetCellBackColor(4, 1), RGBColor(192, 192, 192)) << "channel 3 of two inputs";
    EXPECT_EQ(g.GetCellBackColor(3, 2), RGBColor(192, 192, 192));
    EXPECT_EQ(g.GetCellBackColor(2, 5), RGBColor(255, 255, 192));
    EXPECT_EQ(g.GetCellBackColor(3, 5), RGBColor(224, 224, 224));
    // Digital signals are cells with a check box and analog ones hold text, so the kind of a cell
    // follows from the count words of its module.
    EXPECT_EQ(g.GetCellType(2, 5), GCT_CHECK);
    EXPECT_EQ(g.GetCellType(2, 1), GCT_TEXT);
    EXPECT_EQ(g.GetCellType(2, 2), GCT_CHECK);
    EXPECT_EQ(pView->m_pIoDlg->ToolTip(2, 1), "Zone 1 temperature");
    EXPECT_EQ(pView->m_pIoDlg->ToolTip(2, 5), "Door; Lid");
    EXPECT_EQ(pView->m_pIoDlg->ToolTip(2, 2), "Heater");
    // Output 2 exists neither in the table nor in the module, and row 0 is a head. Both must give
    // an empty text and not the name of a neighbour.
    EXPECT_EQ(pView->m_pIoDlg->ToolTip(3, 2), "");
    EXPECT_EQ(pView->m_pIoDlg->ToolTip(0, 1), "");
    dialogtest::SaveScreenshot(m_window, "simulation_mrx");
}

// Every module with inputs and outputs, a wide plant value: the module grid shows its
// heads, channel numbers and readouts whole, in English and in German.
TEST_F(FamilyView, TheModuleGridCutsNoTextInEitherLanguage)
{
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(letter);
        // The language module is exchanged before the view is made, because the panel takes its
        // texts while it is being created.
        SetResourceModule(dialogtest::LoadLanguage(letter));
        auto* pView = Make<CSimulationViewMrx>(TYPE_MRX);
        ASSERT_NE(pView->m_pIoDlg, nullptr);
        uint8_t* p = m_pSim->m_abyPanelImage;
        ModularPanel(p);
        // Four analog inputs and outputs in each module keep all the columns on display, so the
        // measurement below covers the whole width of the heads.
        for (size_t a = 0; a < CSimIoDlgMrx::kModules; ++a) {
            PutWord(p, sp::kPanelAnalogIn + 2 * a, 4);
            PutWord(p, sp::kPanelAnalogOut + 2 * a, 4);
        }
        pView->ShowPanelElements();
        uint8_t* in = m_pSim->m_abyInputImage;
        PutFloat(in, sp::kInputPlantValue, -1999.75f);
        CSimIoDlgMrx& d = *pView->m_pIoDlg;
        d.ShowReadouts(in);
        m_window.show();
        QApplication::processEvents();
        CVSFlexGridX& g = *d.GetGrid();
        // An empty cell cannot be cut. This makes sure that the wide value has really arrived
        // before the cells are measured.
        EXPECT_FALSE(g.GetTextMatrix(2, 1).empty()) << "the readout";
        EXPECT_EQ(testutil::CutCells(g), std::vector<std::string>());
        m_window.hide();
        // Deleted before the next round, in which Make replaces the simulation this view points
        // to.
        delete pView;
    }
    // The module is set for the whole suite, so the English one is put back for the tests that
    // follow.
    SetResourceModule(dialogtest::LoadLanguage('E'));
}

TEST_F(FamilyView, AnAnalogInputCellClickedTwiceShowsThePlantValueAgainAndTypedTextReachesItsRecord)
{
    auto* pView = Make<CSimulationViewMrx>(TYPE_MRX);
    ModularPanel(m_pSim->m_abyPanelImage);
    pView->ShowPanelElements();
    CSimIoDlgMrx& d = *pView->m_pIoDlg;
    CVSFlexGridX& g = *d.GetGrid();
    uint8_t* in = m_pSim->m_abyInputImage;
    PutFloat(in, sp::kInputPlantValue, 25.5f);
    d.ShowReadouts(in);
    EXPECT_EQ(g.GetTextMatrix(2, 1), "25.50") << "four places wide: the third decimal drops";
    d.ReadInputs(in);
    EXPECT_EQ(GetWord(in, sp::kRecordEmpty), 1) << "the plant's value counts";

    // A click switches the cell between the plant's value and one of the user's. It becomes
    // editable now, and the second click further down takes that back.
    d.OnCellClick(2, 1);
    EXPECT_EQ(g.GetCellData(2, 1), CSimIoDlgMrx::kUserValue);
    EXPECT_TRUE(g.IsCellEditable(2, 1));
    // The surrounding blanks do not matter, the hash sign sets its own flag word, and the record
    // receives 7, the number up to the comma.
    g.SetTextMatrix(2, 1, " #7,5 ");
    d.ReadInputs(in);
    EXPECT_FLOAT_EQ(GetFloat(in, 0), 7.0f);
    EXPECT_EQ(GetWord(in, sp::kRecordPrefixHash), 1);
    EXPECT_EQ(GetWord(in, sp::kRecordPrefixF), 0);
    EXPECT_EQ(GetWord(in, sp::kRecordEmpty), 0);
    PutFloat(in, sp::kInputPlantValue, 30.0f);
    d.ShowReadouts(in);
    EXPECT_EQ(g.GetTextMatrix(2, 1), " #7,5 ") << "the user's text stays";
    // The capital letter marks a failure as well; the value is then 0, and the flag of the text
    // before has to be taken back.
    g.SetTextMatrix(2, 1, "F");
    d.ReadInputs(in);
    EXPECT_EQ(GetWord(in, sp::kRecordPrefixF), 1);
    EXPECT_FLOAT_EQ(GetFloat(in, 0), 0.0f);

    // Back to the plant's value: the user's text is dropped, the next ShowReadouts writes the
    // current 30.00, and the record is marked empty again so that the plant counts.
    d.OnCellClick(2, 1);
    EXPECT_EQ(g.GetCellData(2, 1), CSimIoDlgMrx::kPlantValue);
    EXPECT_FALSE(g.IsCellEditable(2, 1));
    d.ShowReadouts(in);
    EXPECT_EQ(g.GetTextMatrix(2, 1), "30.00");
    d.ReadInputs(in);
    EXPECT_EQ(GetWord(in, sp::kRecordEmpty), 1);

    // A digital input's check and a digital output's state.
    g.SetCellCheck(2, 5, true);
    // The cell lies in the column of module 2, yet its state arrives in word 0: the image follows
    // the order of the signal table, and entry 0 of the digital inputs names this cell.
    d.ReadInputs(in);
    EXPECT_EQ(GetWord(in, sp::kInputDigital), 1);
    PutWord(m_pSim->m_abyStatusImage, sp::kStatusDigitalOut, 1);
    d.ShowOutputs(m_pSim->m_abyStatusImage);
    EXPECT_TRUE(g.GetCellCheck(2, 2));
}

// ---- the plant parameter dialog ------------------------------------------------------------

class PlantParamDialog : public FamilyView
{
protected:
    void SetUp() override
    {
        // The base comes first. After it the questions are redirected to m_prompts, and the
        // schemes and the name of the current one are removed, so that each dialog starts without
        // anything stored.
        FamilyView::SetUp();
        SetCorePrompts(&m_prompts);
        ClearSchemes();
        CRegistry::Instance().DeleteProfileValue(CPlantSchemeStore::kCurrentSection, CPlantSchemeStore::kCurrentEntry);
        m_device = Device(TYPE_QV90);
        m_pSim = std::make_unique<CDetachedSimulation>(&m_device);
    }
    void TearDown() override
    {
        ClearSchemes();
        // The recorder is a member of this fixture, so the program must not keep a pointer to it
        // beyond the test.
        SetCorePrompts(nullptr);
    }
    static void ClearSchemes()
    {
        // The names are collected as a list of their own before the loop starts, so deleting
        // values does not disturb the enumeration.
        CRegistry& reg = CRegistry::Instance();
        for (const std::string& name :
             reg.EnumValues(HKey::CurrentUser, reg.GetProfileKey(CPlantSchemeStore::kSection)))
            reg.DeleteProfileValue(CPlantSchemeStore::kSection, name);
    }
    static std::string Stored(const std::string& name)
    {
        return CRegistry::Instance().GetProfileString(CPlantSchemeStore::kSection, name, "<none>");
    }
    projecttest::CRecordingPrompts m_prompts;
};

TEST_F(PlantParamDialog, TuIsHeldToATenthOfTgAndTgToTenTimesTu)
{
    CPlantParamDlg dlg(m_pSim.get(), "");
    ASSERT_TRUE(dlg.Create());
    CPlantSchemeStore& s = dlg.GetStore();
    // The partner value is set in the store so that the limit is known: with Tg at 40, the 5 typed
    // for Tu is brought down to 4. Row 2 is the first channel; columns 1 to 3 belong to heating
    // and 4 to 6 to cooling.
    s.m_afHeatTg[0] = 40.0f;
    dlg.EditCell(2, 2, "5");
    EXPECT_FLOAT_EQ(s.m_afHeatTu[0], 4.0f);
    // The other direction: with Tu at 4, Tg has to be at least 40, so the typed 30 is raised. The
    // value being edited gives way and the partner stays.
    s.m_afCoolTu[0] = 4.0f;
    dlg.EditCell(2, 6, "30");
    EXPECT_FLOAT_EQ(s.m_afCoolTg[0], 40.0f);
    // Gains are held between 0.005 and 9999: 0.001 is raised to the lower limit and 12345 brought
    // down to the upper one.
    dlg.EditCell(2, 1, "0,001");
    EXPECT_FLOAT_EQ(s.m_afHeatGain[0], 0.005f);
    dlg.EditCell(2, 4, "12345");
    EXPECT_FLOAT_EQ(s.m_afCoolGain[0], 9999.0f);
    // An edit makes the values "(Previous)"; one channel hides the channel column.
    EXPECT_EQ(dlg.GetCombo()->GetSelData(), CPlantParamDlg::kDataPrevious);
    EXPECT_TRUE(dlg.GetGrid()->GetColHidden(0));
    // The grid shows the limited value and not the 5 that was typed.
    EXPECT_EQ(dlg.GetGrid()->GetTextMatrix(2, 2), "4.000");
    dialogtest::ExpectTextsInEveryLanguage(dlg);
}

// A simulation of so many channels.
class CChannelsSimulation : public CDetachedSimulation
{
public:
    CChannelsSimulation(const CDeviceType* pDevice, int nChannels) : CDetachedSimulation(pDevice)
    {
        // Written directly, since there is no server here to report a number of channels.
        m_nChannels = nChannels;
    }
};

// A single-channel and a multi-channel simulation, the widest values the cells take: every
// title and value stands whole, in English and in German.
TEST_F(PlantParamDialog, NoTitleOrValueIsCutInEitherLanguage)
{
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(letter);
        SetResourceModule(dialogtest::LoadLanguage(letter));
        for (const int channels : {1, 8}) {
            SCOPED_TRACE(channels);
            CChannelsSimulation sim(&m_device, channels);
            CPlantParamDlg dlg(&sim, "/tmp/plant.vkp");
            ASSERT_TRUE(dlg.Create());
            dlg.show();
            QApplication::processEvents();
            CVSFlexGridX& g = *dlg.GetGrid();
            // The channel column is there only when there is more than one channel to tell apart.
            EXPECT_EQ(g.GetColHidden(0), channels == 1);
            // The first two rows are heads. 99999 lies above the upper limit of the gains, so
            // their cells end up with the largest value they can hold.
            for (int r = 2; r < g.GetRows(); ++r)
                for (int c = 1; c <= 6; ++c)
                    dlg.EditCell(r, c, "99999");
            QApplication::processEvents();
            EXPECT_EQ(testutil::CutCells(g), std::vector<std::string>());
        }
    }
    SetResourceModule(dialogtest::LoadLanguage('E'));
}

TEST_F(PlantParamDialog, TheProjectSchemeIsOfferedOnlyForAProjectWithAFile)
{
    // An empty path stands for a project that has not been saved. findText answers -1 for an entry
    // that is not in the list.
    CPlantParamDlg without(m_pSim.get(), "");
    ASSERT_TRUE(without.Create());
    EXPECT_EQ(without.GetCombo()->findText(QString::fromStdString(LoadResString(CPlantParamDlg::IDS_PROJECT))), -1);
    CPlantParamDlg with(m_pSim.get(), "/tmp/plant.vkp");
    ASSERT_TRUE(with.Create());
    // The project's entry is expected in the third place; the index counts from 0.
    EXPECT_EQ(with.GetCombo()->findText(QString::fromStdString(LoadResString(CPlantParamDlg::IDS_PROJECT))), 2);
}

TEST_F(PlantParamDialog, DeletingASchemeRemovesItsChannelValuesToNinetyNine)
{
    CRegistry& reg = CRegistry::Instance();
    // The first channel is stored under the plain name and the others with a point and their
    // number. A value lists gain, Tu and Tg for heating and then the same for cooling, so
    // "2;10;200;..." gives a heating gain of 2.
    for (const char* name : {"Oven", "Oven.2", "Oven.57", "Oven.99", "Kiln"})
        reg.WriteProfileString(CPlantSchemeStore::kSection, name, "2;10;200;2;10;200");
    CPlantParamDlg dlg(m_pSim.get(), "");
    ASSERT_TRUE(dlg.Create());
    CDataComboBox& combo = *dlg.GetCombo();
    const int oven = combo.findText("Oven");
    ASSERT_GE(oven, 0);
    combo.setCurrentIndex(oven);
    dlg.OnSchemeChanged();
    EXPECT_TRUE(dlg.GetDeleteButton()->isEnabled());
    EXPECT_FLOAT_EQ(dlg.GetStore().m_afHeatGain[0], 2.0f);
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    // The simulation has one channel, yet the values of channels 2, 57 and 99 must go too.
    // Otherwise they would come back with a new scheme of the same name. "Kiln" shows that only
    // names of this scheme are touched.
    dlg.OnDelete();
    for (const char* name : {"Oven", "Oven.2", "Oven.57", "Oven.99"})
        EXPECT_EQ(Stored(name), "<none>") << name;
    EXPECT_NE(Stored("Kiln"), "<none>");
    EXPECT_EQ(combo.findText("Oven"), -1);
    EXPECT_EQ(combo.GetSelData(), CPlantParamDlg::kDataPrevious);
    EXPECT_FALSE(dlg.GetDeleteButton()->isEnabled());
}

TEST_F(PlantParamDialog, ANewSchemeTakesUnderscoresForPointsAndBackslashesAndStoresTheValuesUnderItsOwnName)
{
    CRegistry& reg = CRegistry::Instance();
    reg.WriteProfileString(CPlantSchemeStore::kSection, "Oven", "2;10;200;2;10;200");
    CPlantParamDlg dlg(m_pSim.get(), "");
    ASSERT_TRUE(dlg.Create());
    CDataComboBox& combo = *dlg.GetCombo();
    combo.setCurrentIndex(combo.findText("Oven"));
    dlg.OnSchemeChanged();
    dlg.GetStore().m_afHeatGain[0] = 3.0f; // values shown while "Oven" is selected
    // The bracket and the point become underscores, giving "_a_b". A point separates a scheme's
    // name from the channel number in the stored names, so it cannot be part of the name itself.
    ASSERT_TRUE(dlg.AddScheme("(a.b"));
    EXPECT_EQ(combo.currentText().toStdString(), "_a_b");
    EXPECT_EQ(Stored("Oven"), "2;10;200;2;10;200") << "the scheme chosen before is left alone";
    // Only the first of the six numbers is compared: the 3 set in the store, written with six
    // decimals. It shows that the new scheme got the values on display and not the stored ones of
    // "Oven".
    EXPECT_EQ(Stored("_a_b").substr(0, 9), "3.000000;");
    EXPECT_EQ(CPlantParamDlg::SchemeName("left\\right"), "left_right");
    ASSERT_TRUE(dlg.AddScheme("x\\y"));
    EXPECT_NE(Stored("x_y"), "<none>");
    EXPECT_EQ(CPlantParamDlg::UserSchemes(), (std::vector<std::string>{"Oven", "_a_b", "x_y"}));
}

TEST_F(PlantParamDialog, OkStoresTheSchemeAndItsNameCancelLeavesTheAdapters)
{
    // The adapter belongs to the simulation and outlives both dialogs, so it shows what each of
    // them has left behind.
    CPlantModelAdapter& adapter = *m_pSim->GetPlantAdapter(0);
    const float gain = adapter.m_afPara[CPlantModelAdapter::kHeatGain];
    {
        CPlantParamDlg dlg(m_pSim.get(), "");
        ASSERT_TRUE(dlg.Create());
        dlg.EditCell(2, 1, "7");
        // The edit has changed only the dialog's own store. Leaving with Cancel must therefore
        // keep the adapter at the gain read before.
        dlg.reject();
        EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    }
    EXPECT_FLOAT_EQ(adapter.m_afPara[CPlantModelAdapter::kHeatGain], gain);
    {
        CPlantParamDlg dlg(m_pSim.get(), "");
        ASSERT_TRUE(dlg.Create());
        dlg.EditCell(2, 1, "7");
        // Adding the scheme also selects it, so OK records "Dryer" as the current one in addition
        // to handing the values to the adapter.
        ASSERT_TRUE(dlg.AddScheme("Dryer"));
        dlg.accept();
        EXPECT_EQ(dlg.GetResult(), IDOK);
    }
    EXPECT_FLOAT_EQ(adapter.m_afPara[CPlantModelAdapter::kHeatGain], 7.0f);
    EXPECT_EQ(
        CRegistry::Instance().GetProfileString(CPlantSchemeStore::kCurrentSection, CPlantSchemeStore::kCurrentEntry),
        "Dryer");
    // The first number is the edited heating gain; the other five are the ones the dialog opened
    // with, in the order Tu and Tg for heating, then gain, Tu and Tg for cooling.
    EXPECT_EQ(Stored("Dryer"), "7.000000;12.000000;600.000000;1.000000;12.000000;600.000000");
}

} // namespace more

} // namespace
