// The family operation views in the program's main window, online on the emulator over
// Modbus TCP: the Sinta line's values, the Jornik correction with its mode and command
// writes, the coupler's module sections and an output write, the Hlm rows and the rows of
// the function-block controllers' description tree on a type-41 set and on a type-40 set
// made from a PLC export (behind its device password); each from the
// program's menus (the Online command opens the operation window) and read back from the
// emulator's request log.
#include "app/enginesetup.h"
#include "comm/onlinecyclefb.h"
#include "common/importfixtures.h"
#include "common/plctool.h"
#include "devmodel/passwordprotect.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "online/onlineframe.h"
#include "online/operationviewjornik.h"
#include "online/operationviewqv108flex.h"
#include "online/operationviewsinta.h"
#include "online/operationviewsintasystem.h"
#include "project/devicecomparedlg.h"
#include "project/fbimport.h"
#include "project/onlineengine.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace mainframetest;
using namespace projecttest;
using VQ = COperationViewQvx1;

namespace {

// Grid column of the rows' values: the checks read it and the edits write it. Column 0 carries the
// row's name.
constexpr int kCol = 2;

// Saves a picture of the widget only when the environment variable names a directory, so an
// ordinary run writes nothing. The result of the save is not checked: a picture that cannot be
// written does not fail the test.
void SaveShot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Shared steps of these tests: start an emulated unit, preset its values, open a project of its
// type, go online by the menu command and fetch the view from the operation window. Each test then
// compares the grid with the unit and goes offline again.
class FamilyViewsOnline : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        // Takes the place of the interface dialog, which would otherwise wait for a user. The
        // function runs only when the online command asks for the interface, so UseEmulator finds
        // the emulator that the test started after SetUp.
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
            UseEmulator();
            doc.m_nConnectDirection = 1; // the device into the project
            return true;
        });
        // Of the three connection windows only the operation window is to open; View() and the
        // tests take their view from it.
        g_options.m_bVisibleConnectionOperation = true;
        g_options.m_bVisibleConnectionDiagnostic = false;
        g_options.m_bVisibleConnectionTrend = false;
        m_pFrame->resize(1200, 900);
    }
    // A new project of the type online on an emulated unit of it.
    CVaskoraDoc* OnlineAs(const char* unit, int type, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot leave a function that returns a
        // value. After a failed start the function therefore goes on, and the failure is already
        // recorded with the emulator's error text.
        EXPECT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        return OnlineOn(type, values);
    }
    // A new project of the type online on the emulator's unit 1, given the values first.
    CVaskoraDoc* OnlineOn(int type, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // The values are set before the connection is made, so the first read already meets them.
        // The emulator must be running by now; this function does not start it, which lets the
        // coupler test start a whole system first.
        for (const auto& [key, value] : values)
            m_emulator.Ok("set 1 " + key + " " + value);
        // Has to stand before the online command: the compare dialog is modal and appears inside
        // that flow, where nothing else could press its Yes button. It stays in force until the
        // function returns.
        testutil::AnswerModal<CDeviceCompareDlg> adapt(
            [](CDeviceCompareDlg& dlg) { dlg.GetItem<QPushButton>(IDYES)->click(); }, testutil::EAnswer::Each);
        CVaskoraDoc* pDoc = NewProject(Device(type));
        if (!pDoc)
            return nullptr;
        EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
        // The connection comes up while events are processed, so the loop runs them on every try.
        // The result of the wait is dropped on purpose of the next check, which looks at the flag
        // itself and adds the progress log to a failure.
        WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDoc->m_bOnline != 0;
            },
            kOnlineDeadline);
        EXPECT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
        return pDoc;
    }
    // Gives the operation window's view as class V, or null when no such window is open or its
    // view is of another class. A test's null check thus also proves which view the program chose
    // for the device type.
    template <class V> static V* View(CVaskoraDoc& doc)
    {
        auto* pFrame = dynamic_cast<COperationFrame*>(doc.m_pOperationFrame);
        return pFrame ? dynamic_cast<V*>(pFrame->m_pView.data()) : nullptr;
    }
    // Waits until the cell holds exactly this text, or gives false at the deadline. The comparison
    // is by characters, so it checks the number of decimals too: "12.5" would not pass for
    // "12.50".
    bool Shows(COperationView& view, int row, const std::string& text)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return view.m_grid.GetTextMatrix(row, kCol) == text;
            },
            kOnlineDeadline);
    }
    // Request log lines of unit 1 over TCP, narrowed by the given texts. The blank after the unit
    // number keeps a unit such as 10 from being taken for unit 1.
    std::vector<std::string> Lines(const std::string& a, const std::string& b = {})
    {
        return m_emulator.LogLines({"tcp unit 1 ", a, b});
    }
    // Waits for at least n matching lines. Lines logged earlier count as well, so clear the log
    // before the action whose requests are awaited.
    bool AwaitLogged(const std::string& a, size_t n = 1)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return Lines(a).size() >= n;
            },
            kOnlineDeadline);
    }
};

// ---- Sinta line ----------------------------------------------------------------------------

TEST_F(FamilyViewsOnline, TheWd45ShowsItsEffectiveValueWithoutMinimumAndCorrection)
{
    CVaskoraDoc* pDoc = OnlineAs("1:WD45:type=23", TYPE_WD45, {{"Signal_Func_Xeff", "12.5"}});
    ASSERT_NE(pDoc, nullptr);
    auto* pView = View<COperationViewSinta>(*pDoc);
    ASSERT_NE(pView, nullptr) << "the Sinta line's own view";
    // FindCaptionRow gives 0 for a caption without a row, so 0 here means that the view leaves the
    // row out.
    EXPECT_EQ(pView->FindCaptionRow(VQ::IDS_MINIMUM), 0);
    EXPECT_EQ(pView->FindCaptionRow(VQ::IDS_CORR1), 0);
    pDoc->m_pOperationFrame->resize(420, 600);
    EXPECT_TRUE(Shows(*pView, pView->FindCaptionRow(VQ::IDS_EFFECTIVE), "12.50"))
        << pView->m_grid.GetTextMatrix(pView->FindCaptionRow(VQ::IDS_EFFECTIVE), kCol) << " "
        << pView->FindCaptionRow(VQ::IDS_EFFECTIVE);
    SaveShot(*pDoc->m_pOperationFrame, "operation_wd45_online");
    ASSERT_TRUE(GoOfflineByCommand());
}

TEST_F(FamilyViewsOnline, TheQ45ShowsItsControllerAndWritesItsSetpoint)
{
    CVaskoraDoc* pDoc = OnlineAs("1:Q45:type=24", TYPE_QV45, {{"Signal_Cntr_Xeff", "300"}});
    ASSERT_NE(pDoc, nullptr);
    auto* pView = View<COperationViewSinta>(*pDoc);
    ASSERT_NE(pView, nullptr);
    pDoc->m_pOperationFrame->resize(420, 700);
    EXPECT_TRUE(Shows(*pView, pView->FindCaptionRow(VQ::IDS_PROCESS_VALUE), "300.0"))
        << pView->m_grid.GetTextMatrix(pView->FindCaptionRow(VQ::IDS_PROCESS_VALUE), kCol);
    const int sp = pView->FindCaptionRow(VQ::IDS_SETPOINT);
    // SetTextMatrix only puts the text into the cell; the OnCellEdit call after it plays the end
    // of the user's edit and starts the write. The comma is a typed decimal separator: "45,5" must
    // arrive in the unit as 45.5.
    m_emulator.Ok("log clear");
    pView->m_grid.SetTextMatrix(sp, kCol, "45,5");
    pView->OnCellEdit(sp, kCol, GCT_TEXT);
    // Asks the emulator, not the grid: the cell would show the typed text even if nothing had been
    // sent.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 Signal_SEtP_SetpInterface") == "45.5";
        },
        kOnlineDeadline));
    SaveShot(*pDoc->m_pOperationFrame, "operation_q45_online");
    ASSERT_TRUE(GoOfflineByCommand());
}


TEST_F(FamilyViewsOnline, TheLp45CalibrationReachesTheDeviceAndTheProjectWhichAsksToBeSaved)
{
    CVaskoraDoc* pDoc = OnlineAs("1:LP45:type=48", TYPE_LP45, {{"Signal_Func_Xeff", "2.5"}});
    ASSERT_NE(pDoc, nullptr);
    auto* pView = View<COperationViewSinta>(*pDoc);
    ASSERT_NE(pView, nullptr);
    // The view must work on the document's own set, not on a copy; the checks of the project's
    // values and of the modified flag further down rest on this.
    ASSERT_EQ(pView->m_pProjectSet, pDoc->m_pParamSet);
    pDoc->m_pOperationFrame->resize(420, 700);
    ASSERT_TRUE(Shows(*pView, pView->FindCaptionRow(VQ::IDS_EFFECTIVE), "2.5")) << "one decimal (ConF_othr_dP 1)";
    // Clears what creating the project and going online may have left, so that a set flag at the
    // end can come only from the correction.
    pDoc->SetModifiedFlag(false);
    {
        // The display data is shared with the engine, so it is changed under the engine's lock.
        // The inner block gives the lock back right after the one assignment, before the
        // correction is called.
        const auto lock = pView->m_pOnline->LockData();
        pView->m_pOnline->GetImageQvx1()->m_display.m_bTwoPoint[0] = 1;
    }
    // A zero point other than 0 is needed first: if it were 0 already, the wait below would
    // succeed at once without proving any write.
    m_emulator.Ok("set 1 PArA_Func_Zero 3");
    // Index 0 is the first input, so the point lands in the InP1 entries: 4 in InL and 5 in OuL,
    // in the device as well as in the project. The zero point is written after them, which is why
    // the wait is on it and the reads that follow need no wait of their own.
    pView->TakeCorrectionPoint1(0, 4.0f, 5.0f);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 PArA_Func_Zero") == "0";
        },
        kOnlineDeadline))
        << "the zero point reset after the point";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InL"), "4");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_OuL"), "5");
    EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_InP1_InL")), 4.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(pDoc->m_pParamSet->GetValue("PArA_InP1_OuL")), 5.0f);
    EXPECT_TRUE(pDoc->IsModified()) << "a close asks to keep the new scaling";
    SaveShot(*pDoc->m_pOperationFrame, "operation_lp45_online");
    ASSERT_TRUE(GoOfflineByCommand());
}

// ---- Jornik modules ------------------------------------------------------------------------

TEST_F(FamilyViewsOnline, TheJornikResetWritesBetweenTheModeAndTheCommandRegister)
{
    // Inputs 2 and 4 are switched off in the unit before the connection, so the view should list
    // just 1 and 3 and have correction groups for these two.
    CVaskoraDoc* pDoc = OnlineAs("1:SNM:type=1040", TYPE_UJ40,
                                 {{"ConF_Modl_Enab2", "0"},
                                  {"ConF_Modl_Enab4", "0"},
                                  {"ConF_Modl_MwKorr1", "2"},
                                  {"Signal_InP_Xerg1", "4.25"}});
    ASSERT_NE(pDoc, nullptr);
    auto* pView = View<COperationViewJornik>(*pDoc);
    ASSERT_NE(pView, nullptr) << "the Jornik view";
    EXPECT_EQ(pView->GetInputs(), (std::vector<int>{1, 3}));
    const int group = pView->FindGroupRow("XKorr1");
    ASSERT_NE(group, 0);
    EXPECT_NE(pView->FindGroupRow("XKorr3"), 0);
    // The group is opened first, as its rows are used next. Row offsets count from the group's
    // row; the reset is the seventh row below it.
    pView->m_grid.SetIsCollapsed(group, 0);
    pDoc->m_pOperationFrame->resize(420, 700);
    // The engine sets the two-point flag: the reset takes edits.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->m_grid.IsCellEditable(group + 7, kCol);
        },
        kOnlineDeadline));
    SaveShot(*pDoc->m_pOperationFrame, "operation_jornik_online");
    const CParamSet& set = *pView->m_pShownSet;
    // The register numbers come from the layout of the set the view shows, so the test follows the
    // device type's layout instead of repeating fixed addresses.
    const unsigned mode = set.m_Device.m_wLayout[LW_MODE_REGISTER];
    const unsigned command = set.m_Device.m_wLayout[LW_COMMAND_REGISTER];
    m_emulator.Ok("log clear");
    pView->m_grid.SetCellCheck(group + 7, kCol, true);
    pView->OnCellEdit(group + 7, kCol, GCT_CHECK);
    // Waiting for the command register is enough for the whole sequence: as it is written last,
    // the mode and the limits are in the log by then.
    ASSERT_TRUE(AwaitLogged("reg " + std::to_string(command) + " ")) << "the command register last";
    std::vector<std::string> writes;
    // Function code 6 writes a single register and 16 writes several. This list holds all of the
    // first kind and then all of the second, so it serves only for the count, not for the order.
    for (const std::string& line : Lines("fc 6"))
        writes.push_back(line);
    for (const std::string& line : Lines("fc 16"))
        writes.push_back(line);
    ASSERT_EQ(writes.size(), 6u) << "mode, four limits, command";
    // Takes all requests in the order of the log and drops the reads between them. What remains
    // are the six writes as they were sent: the mode register must be the first and the command
    // register the last.
    const auto all = Lines("fc ");
    std::vector<std::string> order;
    for (const std::string& line : all)
        if (line.find("fc 6") != std::string::npos || line.find("fc 16") != std::string::npos)
            order.push_back(line);
    ASSERT_EQ(order.size(), 6u);
    EXPECT_NE(order.front().find("reg " + std::to_string(mode) + " "), std::string::npos) << order.front();
    EXPECT_NE(order.back().find("reg " + std::to_string(command) + " "), std::string::npos) << order.back();
    ASSERT_TRUE(GoOfflineByCommand());
}

// ---- Sinta couplers ------------------------------------------------------------------------

// The coupler's entry of value j of slot n in one of its value areas: each slot owns 16
// values of each area, and the entries are numbered through the area ((n - 1) * 16 + j).
std::string SlotEntry(const char* area, int slot, int j)
{
    // Slot and value both count from 1. Value 3 of slot 2 is (2 - 1) * 16 + 3 = 19, so
    // "Signal_Cplr_Word" becomes "Signal_Cplr_Word19". A value above 16 would fall into the next
    // slot's range.
    return area + std::to_string((slot - 1) * 16 + j);
}

// The code the coupler's table keeps for a module type (its order code through the
// coupler's server).
int TableCode(int moduleType)
{
    // Uses a set of its own of the coupler's type, so no project or connection is needed. A result
    // of 0 means that the set could not be opened or loaded; the caller therefore insists on a
    // code above 0.
    CParamSet set;
    set.m_Device = Device(TYPE_SN40_C2);
    if (!set.Open(nullptr) || !set.LoadEntries())
        return 0;
    return set.SendOrderCode(Device(moduleType).m_strHwCode);
}

TEST_F(FamilyViewsOnline, TheCouplerShowsItsModulesAndWritesAnOutput)
{
    // A Sinta system: the coupler with a UJ40, a UJ36 and a UJ20 behind it (units 2 to 4),
    // their codes in the coupler's table. The count, the address words and the status
    // words come from the modules behind the coupler.
    const std::vector<int> modules{TYPE_UJ40, TYPE_UJ36, TYPE_UJ20};
    std::string system = "1:" + std::to_string(TYPE_SN40_C2) + ":";
    std::vector<std::pair<std::string, std::string>> values;
    // Builds the system text and the table codes together, so both keep the same module order.
    // Only the first module goes without a leading comma, and the table entries count from 1 where
    // k counts from 0.
    for (size_t k = 0; k < modules.size(); ++k) {
        system += (k ? "," : "") + std::to_string(modules[k]);
        const int code = TableCode(modules[k]);
        ASSERT_GT(code, 0) << modules[k];
        values.emplace_back("ConF_Modl_HWTp." + std::to_string(k + 1), std::to_string(code));
    }
    ASSERT_TRUE(m_emulator.Start({"--sinta", system, "--tcp"})) << m_emulator.Error();
    // Addresses the module by its unit number: module 2 is unit 3, because the coupler itself is
    // unit 1. State 10 is 1010 in binary and error bits 3 are 0011, which the view shows together
    // as "1010 0011".
    m_emulator.Ok("modulestate 3 10 3"); // module 2: state 10, error bits 3
    // Two areas and two slots are used, so that a mistake in the numbering shows up: these are
    // Signal_Cplr_Word19 and Signal_Cplr_Flt3.
    values.emplace_back(SlotEntry("Signal_Cplr_Word", 2, 3), "-12");
    values.emplace_back(SlotEntry("Signal_Cplr_Flt", 1, 3), "-4.5");
    CVaskoraDoc* pDoc = OnlineOn(TYPE_SN40_C2, values);
    ASSERT_NE(pDoc, nullptr);
    // The test never sets this count; 3 can only come from the three modules the emulator was
    // started with.
    EXPECT_EQ(pDoc->m_pParamSet->GetValue("ConF_Cplr_MCnt"), 3.0) << "the count of the modules behind the coupler";
    auto* pView = View<COperationViewSintaSystem>(*pDoc);
    ASSERT_NE(pView, nullptr) << "the coupler's view";
    ASSERT_EQ(pView->GetModuleRows().size(), 3u);
    // GetModuleRows counts from 0, so [1] is module 2. Below a module's row, the status is at
    // offset 1, the third input at offset 4, and the output edited later at offset 6.
    const int g = pView->GetModuleRows()[1];
    pDoc->m_pOperationFrame->resize(420, 700);
    EXPECT_TRUE(Shows(*pView, g + 1, "1010 0011")) << "module 2's status";
    EXPECT_TRUE(Shows(*pView, g + 4, "-12")) << "its third input";
    EXPECT_TRUE(Shows(*pView, pView->GetModuleRows()[0] + 4, "-4.50")) << "module 1's third input";
    SaveShot(*pDoc->m_pOperationFrame, "operation_coupler_online");
    m_emulator.Ok("log clear");
    pView->m_grid.SetTextMatrix(g + 6, kCol, "7");
    pView->OnCellEdit(g + 6, kCol, GCT_TEXT);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            // Output 2 of slot 2 is entry (2 - 1) * 16 + 2 = 18.
            return m_emulator.Ok("get 1 " + SlotEntry("Signal_Cplr_Out", 2, 2)) == "7";
        },
        kOnlineDeadline))
        << "the first output address of slot 2 + 1";
    // The neighbour, entry 17, must still be 0: the edit may change only its own output and not
    // the rest of the slot.
    EXPECT_EQ(m_emulator.Ok("get 1 " + SlotEntry("Signal_Cplr_Out", 2, 1)), "0");
    ASSERT_TRUE(GoOfflineByCommand());
}

// ---- Hlm ---------------------------------------------------------------------------------

TEST_F(FamilyViewsOnline, TheHlmViewHasItsRowsWithoutTheLoopAlarm)
{
    CVaskoraDoc* pDoc = OnlineAs("1:HLM:type=36", TYPE_HLM4,
                                 {{"Signal_Cntr_Xeff", "321.5"},
                                  {"Signal_Cntr_Weff", "300"},
                                  {"Signal_INP1_Xkorr", "12.25"},
                                  {"Signal_INP2_Xkorr", "7.5"},
                                  {"Signal_Cntr_Y", "42.5"},
                                  {"Signal_LOGI_Remote2", "1"}});
    ASSERT_NE(pDoc, nullptr);
    auto* pView = View<COperationViewHlm>(*pDoc);
    ASSERT_NE(pView, nullptr) << "the Hlm view";
    EXPECT_EQ(pView->FindCaptionRow(VQ::IDS_LPAL), 0);
    EXPECT_LT(pView->FindCaptionRow(VQ::IDS_LIMIT3), pView->FindCaptionRow(VQ::IDS_ALARM_RESET));
    EXPECT_NE(pView->FindCaptionRow(VQ::IDS_CORR1), 0);
    pDoc->m_pOperationFrame->resize(420, 700);
    // The engine's passes bring the controller's values into the overview's rows (in the
    // decimals the rows' kinds give).
    auto showsNumber = [&](int row, double value) {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                const std::string text = pView->m_grid.GetTextMatrix(row, kCol);
                char* end = nullptr;
                const double shown = std::strtod(text.c_str(), &end);
                return end != text.c_str() && std::abs(shown - value) < 1e-6;
            },
            kOnlineDeadline);
    };
    const std::pair<unsigned, double> shown[] = {{VQ::IDS_PROCESS_VALUE, 321.5},
                                                 {VQ::IDS_SETPOINT_EFFECTIVE, 300.0},
                                                 {VQ::IDS_INPUT1, 12.25},
                                                 {VQ::IDS_INPUT2, 7.5},
                                                 {VQ::IDS_OUTPUT, 42.5}};
    for (const auto& [caption, value] : shown) {
        const int row = pView->FindCaptionRow(caption);
        EXPECT_TRUE(showsNumber(row, value)) << caption << ": " << pView->m_grid.GetTextMatrix(row, kCol);
    }
    // Signal_LOGI_Remote2 was preset to 1 and no value was given for the external setpoint, so one
    // box must be checked and the other not.
    EXPECT_TRUE(pView->m_grid.GetCellCheck(pView->FindCaptionRow(VQ::IDS_SETPOINT2), kCol)) << "setpoint 2 on";
    EXPECT_FALSE(pView->m_grid.GetCellCheck(pView->FindCaptionRow(VQ::IDS_SETPOINT_EXT), kCol));
    // A value read later reaches the row with the next passes.
    m_emulator.Ok("set 1 Signal_Cntr_Xeff 333.5");
    EXPECT_TRUE(showsNumber(pView->FindCaptionRow(VQ::IDS_PROCESS_VALUE), 333.5));
    // The interface setpoint typed into its row reaches the unit.
    const int sp = pView->FindCaptionRow(VQ::IDS_SETPOINT);
    pView->m_grid.SetTextMatrix(sp, kCol, "45,5");
    pView->OnCellEdit(sp, kCol, GCT_TEXT);
    EXPECT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 Signal_SEtP_SetpInterface") == "45.5";
        },
        kOnlineDeadline));
    SaveShot(*pDoc->m_pOperationFrame, "operation_hlm_online");
    ASSERT_TRUE(GoOfflineByCommand());
}

// ---- function-block controllers -------------------------------------------------------------

TEST_F(FamilyViewsOnline, TheDescriptionTreeRowsShowTheBlocksSignalsOfATypeFortyOne)
{
    CVaskoraDoc* pDoc = OnlineAs("1:Q108:type=41", TYPE_QV108F, {{"sig_PID1_X", "21.5"}});
    ASSERT_NE(pDoc, nullptr);
    // Only the base class is asked for here, since the window's own view merely lends its engine
    // and its two sets to the view made below.
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    auto* pBase = dynamic_cast<COperationView*>(pFrame->m_pView.data());
    ASSERT_NE(pBase, nullptr);
    ASSERT_NE(pBase->m_pOnline->GetImageFb(), nullptr) << "the function-block engine";
    // The tree's rows on the same engine and set.
    COperationViewQv108Flex view;
    view.resize(420, 900);
    view.show();
    // The second view shares the engine and sets of the window's view and makes no connection of
    // its own. Attach gives the view its data; AttachView then makes the view known to the engine,
    // whose passes fill the rows.
    view.Attach(pBase->m_pOnline, pBase->m_pShownSet, pBase->m_pProjectSet);
    pBase->m_pOnline->AttachView(&view);
    // Finds a row by its entry's full name. The grid's row is the index plus 1, so 0 is free to
    // mean not found. Rows without an entry, such as groups, are passed over before the name is
    // read.
    auto rowOf = [&](const char* name) {
        for (size_t i = 0; i < view.GetRows().size(); ++i)
            if (view.GetRows()[i].pEntry && view.GetRows()[i].pEntry->m_strEntryName == name)
                return static_cast<int>(i) + 1;
        return 0;
    };
    const int row = rowOf("sig_PID1_X");
    ASSERT_NE(row, 0);
    EXPECT_TRUE(Shows(view, row, "21.5"));
    // Each signal in the slot the engine reads it into: the ramp's first float is not
    // read, and the signals behind it keep their own values.
    EXPECT_TRUE(Shows(view, rowOf("sig_Rmp2_Out"), "20"));
    // The test presets only sig_PID1_X; the values expected here are the ones the emulated type-41
    // unit brings along. As they differ from each other, a signal read from a neighbour's slot
    // would show.
    EXPECT_TRUE(Shows(view, rowOf("sig_Rmp2_Rest"), "0"));
    EXPECT_TRUE(Shows(view, rowOf("sig_EA3_AI1"), "100.5"));
    EXPECT_TRUE(Shows(view, rowOf("sig_EA3_DI001"), "1"));
    // The rows carry the entries' names; the signal category adds no group.
    EXPECT_EQ(view.m_grid.GetTextMatrix(row, 0), "X");
    // Rows that are not groups pass at once; a group fails if its text contains the word CATEGORY.
    for (const auto& r : view.GetRows())
        EXPECT_TRUE(r.type != flexrows::SRow::GROUP || r.strText.find("CATEGORY") == std::string::npos) << r.strText;
    SaveShot(view, "operation_qv108flex_online");
    // The engine holds the address of this local view, so the view is taken off before the
    // connection closes and before it goes out of scope.
    pBase->m_pOnline->DetachView(&view);
    ASSERT_TRUE(GoOfflineByCommand());
}

// A type-40 project made from a PLC export (through our PLC tool) goes online from the menu
// on an emulated unit built from the same file, with the project's stored device password;
// the operation window's Qv108Flex view shows the rows of the file's blocks and their
// signals, and no block the file does not have.
TEST_F(FamilyViewsOnline, TheDescriptionTreeRowsShowTheImportedBlocksOfATypeForty)
{
    // Two blocks, numbered 1 and 3, are enough: the numbers return in the entry names (PID1, EA3),
    // and the gap shows that only blocks from the file get rows. The parts of the dotted path
    // become the groups of the tree.
    importfixtures::SFbFile file;
    file.strIdent.clear();
    file.blocks = {{1, 7, "Ofen.Regelung.PID_1"}, {3, 20, "Ofen.EA.EA_3"}};
    file.values = {{"PArA_PID1_SP", "275.5"}};
    const std::string pro = Path("plant.pro");
    {
        // The inner block closes the stream, so the file is complete on disk before the emulator
        // and the import read it. Binary mode keeps line ends from being changed.
        std::ofstream out(pro, std::ios::binary);
        out << importfixtures::MakeFbFile(file);
    }
    RegisterFunctionBlockImporters();
    // The importer is registered for the whole class, not for one set. The destructor removes it
    // on every way out, a failed ASSERT included, so that later tests in the same process do not
    // inherit it.
    struct SUnregister
    {
        ~SUnregister() { CParamSet::SetFunctionBlockImporter(nullptr); }
    } unregister;
    CTestPlcTool tool(Path("tool"));
    ASSERT_TRUE(tool.Ok());
    // The unit is built from the same file the project is imported from, so both sides have the
    // same blocks. It is started directly and not through OnlineAs, because the project needs its
    // import and its password before going online.
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q108:type=40,code=4711,engineering=" + pro, "--tcp"}))
        << m_emulator.Error();
    m_emulator.Ok("set 1 sig_PID1_X 251.25");
    m_emulator.Ok("set 1 sig_EA3_AI1 12.5");
    // The prompts' answers must be set before NewProject, which asks for the export file while it
    // creates the project.
    m_prompts.m_strOpenPath = pro;
    m_prompts.m_nAnswer = CCorePrompts::kIdYes; // the stored password: send it
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV108));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_QV108);
    ASSERT_EQ(pDoc->m_pParamSet->m_nFunctionCount, 2) << "the file's blocks";
    // The password is stored in its padded form and has to be in the set before the online
    // command, which uses it to open the unit.
    pDoc->m_pParamSet->m_strDevicePassword = CPasswordProtect::Pad("4711");
    {
        // The same steps as in OnlineOn, repeated because that function creates its project and
        // goes online in one go. The block ends the automatic answer as soon as the connection
        // stands.
        testutil::AnswerModal<CDeviceCompareDlg> adapt(
            [](CDeviceCompareDlg& dlg) { dlg.GetItem<QPushButton>(IDYES)->click(); }, testutil::EAnswer::Each);
        EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
        WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDoc->m_bOnline != 0;
            },
            kOnlineDeadline);
    }
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    // Exactly one line: the stored password is accepted at the first login, and the access is not
    // asked for again.
    EXPECT_EQ(m_emulator.LogLines({"access granted"}).size(), 1u) << "the stored password opened the unit";
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr) << "the operation window opened with the connection";
    auto* pBase = dynamic_cast<COperationView*>(pFrame->m_pView.data());
    ASSERT_NE(pBase, nullptr);
    ASSERT_NE(dynamic_cast<COnlineCycleFb*>(pBase->m_pOnline), nullptr) << "the function-block engine";
    COperationViewQv108Flex view;
    view.resize(420, 900);
    view.show();
    view.Attach(pBase->m_pOnline, pBase->m_pShownSet, pBase->m_pProjectSet);
    pBase->m_pOnline->AttachView(&view);
    auto rowOf = [&](const char* name) {
        for (size_t i = 0; i < view.GetRows().size(); ++i)
            if (view.GetRows()[i].pEntry && view.GetRows()[i].pEntry->m_strEntryName == name)
                return static_cast<int>(i) + 1;
        return 0;
    };
    const int x = rowOf("sig_PID1_X");
    const int ai = rowOf("sig_EA3_AI1");
    ASSERT_NE(x, 0);
    ASSERT_NE(ai, 0);
    // Both rows were found, so this compares real positions: the tree keeps the order of the block
    // numbers.
    EXPECT_LT(x, ai) << "block 1 before block 3";
    EXPECT_EQ(rowOf("sig_Rmp2_Out"), 0) << "type 41's ramp block is not in this file";
    // Collects the texts of the group rows. "Regelung" is the middle part of the first block's
    // path and occurs in no entry name, so finding it shows that the path from the file reached
    // the tree.
    std::vector<std::string> groups;
    for (const auto& r : view.GetRows())
        if (r.type == flexrows::SRow::GROUP)
            groups.push_back(r.strText);
    EXPECT_NE(std::find(groups.begin(), groups.end(), "Regelung"), groups.end()) << "the file's hierarchy";
    EXPECT_TRUE(Shows(view, x, "251.25")) << view.m_grid.GetTextMatrix(x, kCol);
    EXPECT_TRUE(Shows(view, ai, "12.5")) << view.m_grid.GetTextMatrix(ai, kCol);
    SaveShot(view, "operation_qv108flex_type40_online");
    pBase->m_pOnline->DetachView(&view);
    ASSERT_TRUE(GoOfflineByCommand());
    // Searched after going offline, so that the log covers the whole connection from login to
    // close.
    EXPECT_EQ(m_progress.GetLog().find("4711"), std::string::npos) << "the code in no log";
}

} // namespace
