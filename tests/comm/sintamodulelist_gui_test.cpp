// The module list of a Sinta coupler read from the emulator's Sinta system over Modbus
// TCP, shown in the module grid, the module selection dialog and the device information
// dialog (offscreen): state texts, what can be chosen, the flags OK sets, an empty list,
// and each way a read fails without keeping records.
#include "appcore/locstring.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "project/deviceinfodlg.h"
#include "project/projectdevice.h"
#include "project/sintamodulegrid.h"
#include "project/sintamodulelist.h"
#include "project/vaskoradoc.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include <string>

using namespace mainframetest;

namespace {

// Runs module list reads against an emulated Sinta coupler and checks what the grid and the two
// dialogs make of the records. StartSystem brings up the emulator and a coupler project and hands
// its device to the shared list; a test may then set faults or module states, and calls
// ReadFromDevice. The grid and dialogs take plain pointers to that list and to the project's
// parameter set, which must be set before they are filled or opened. German runs reuse the same
// helpers through a derived fixture that changes only the language.
class SintaModuleListGui : public MainFrameTest
{
protected:
    // A coupler project over the emulator's system with these module types.
    bool StartSystem(const std::string& modules)
    {
        // The system text holds the coupler's address, its type and the module types. An empty
        // module part gives a coupler with no modules.
        if (!m_emulator.Start({"--sinta", "1:1000:" + modules, "--tcp"}))
            return false;
        m_pDoc = NewProject(projecttest::Device(TYPE_SN40_C2));
        if (!m_pDoc)
            return false;
        // Opening the coupler's slot loads its family's interface settings, so the emulator's
        // connection has to be set after the project is made.
        UseEmulator();
        m_list.m_pDevice = m_pDoc->GetDevice(0);
        return m_list.m_pDevice != nullptr;
    }
    static std::string Res(unsigned id)
    {
        CLocString s;
        s.LoadRes(id);
        return s;
    }
    // The low 16 bits of an entry's id are its Modbus register, the form the emulator's fault
    // command takes. A missing entry gives 0.
    uint32_t Register(const char* name, int index = 0)
    {
        CParamEntry* e = m_pDoc->m_pParamSet->FindEntry(name, index);
        return e ? static_cast<uint32_t>(e->m_nId) & 0xFFFF : 0;
    }

    CVaskoraDoc* m_pDoc = nullptr;
    CSintaModuleList m_list;
};

} // namespace

TEST_F(SintaModuleListGui, ThreeModulesShowTheirTypesAddressesAndStates)
{
    ASSERT_TRUE(StartSystem("1040,1020,1041")) << m_emulator.Error();
    // Module k is the unit at the coupler's address + k.
    ASSERT_EQ(m_emulator.Ok("modulestate 3 0 5"), "");
    // The arguments are unit, state and error word. Unit 4 is module 3, put in state 7 without
    // errors; the line before left module 2 in state 0 with error word 5. Both must come before
    // the read, as the records hold the states found then.
    ASSERT_EQ(m_emulator.Ok("modulestate 4 7 0"), "");
    ASSERT_EQ(m_list.ReadFromDevice(), 0) << m_progress.GetLog();
    ASSERT_EQ(m_list.m_arrModules.size(), 3u);
    CParamSet& set = *m_pDoc->m_pParamSet;
    // A module's hardware code is its type less 1000, so the UJ41, type 1041, is expected as 41.
    const int types[3] = {TYPE_UJ40, TYPE_UJ20, TYPE_UJ41};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        const SSintaModuleRecord& rec = m_list.m_arrModules[static_cast<size_t>(k)];
        // Record 0 has bus address 1 and answers as unit 2, because the coupler itself is unit 1.
        EXPECT_EQ(rec.wBusAddress, k + 1);
        // The coupler's code is the server's for the module's own order code.
        EXPECT_EQ(static_cast<int>(rec.wHwType), set.SendOrderCode(projecttest::Device(types[k]).m_strHwCode));
    }
    CSintaModuleGrid grid;
    grid.m_pModuleList = &m_list;
    grid.m_pParamSet = &set;
    grid.Setup(0, nullptr);
    grid.Fill();
    // Row 0 is the header, so record k stands in row k + 1.
    ASSERT_EQ(grid.GetRows(), 4);
    EXPECT_EQ(grid.GetTextMatrix(1, 0), "1");
    EXPECT_EQ(grid.GetTextMatrix(3, 2), "3");
    EXPECT_EQ(grid.GetTextMatrix(1, 3), Res(63017));
    // Error word 5 has bits 0 and 2 set: the lead text 63041 is followed by one text for each of
    // the two bits, with nothing between them.
    EXPECT_EQ(grid.GetTextMatrix(2, 3), Res(63041) + Res(63037) + Res(63039));
    CLocString seven;
    // State 7 is shown by its number, put into the text 63020.
    ASSERT_TRUE(seven.FormatRes(63020, 7));
    EXPECT_EQ(grid.GetTextMatrix(3, 3), seven);
    // The type text: the server's order code, with the module's type name in front.
    const std::string text = grid.GetTextMatrix(3, 1);
    CDeviceType uj41 = projecttest::Device(TYPE_UJ41);
    uj41.UpdateTexts(false);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(uj41.m_strDisplayTexts[0] + ": SN40", 0), 0u) << text;
    EXPECT_EQ(text, SintaModuleTypeText(set, m_list.m_arrModules[2].wHwType, false));
}

TEST_F(SintaModuleListGui, OnlyModulesInStateZeroCanBeChosenAndOkFlagsExactlyThose)
{
    ASSERT_TRUE(StartSystem("1040,1020,1041")) << m_emulator.Error();
    ASSERT_EQ(m_emulator.Ok("modulestate 3 2 0"), "");
    ASSERT_EQ(m_list.ReadFromDevice(), 0) << m_progress.GetLog();
    // Stale marks on each record show that OK also clears the modules not chosen, instead of only
    // setting the chosen one.
    for (auto& rec : m_list.m_arrModules)
        rec.dwSelected = 1; // left over from before
    CSintaModuleSelectDlg dlg;
    dlg.m_pModuleList = &m_list;
    dlg.m_pParamSet = m_pDoc->m_pParamSet;
    ASSERT_TRUE(dlg.Create());
    auto* ok = dlg.GetItem<QPushButton>(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled()) << "nothing chosen";
    // Grid rows count from 1 below the header, so row 2 is record 1, the module put in state 2.
    dlg.m_grid->SelectRow(2, false);
    EXPECT_FALSE(dlg.m_grid->IsRowSelected(2)) << "a module in state 2 deselects at once";
    EXPECT_FALSE(ok->isEnabled());
    dlg.m_grid->SelectRow(3, false);
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(m_list.m_arrModules[0].dwSelected, 0u);
    EXPECT_EQ(m_list.m_arrModules[1].dwSelected, 0u);
    EXPECT_EQ(m_list.m_arrModules[2].dwSelected, 1u);
}

TEST_F(SintaModuleListGui, NoModulesGiveAnEmptyListAnEmptyInfoGridAndNoOk)
{
    ASSERT_TRUE(StartSystem("")) << m_emulator.Error();
    ASSERT_EQ(m_list.ReadFromDevice(), 0) << m_progress.GetLog();
    EXPECT_TRUE(m_list.m_arrModules.empty());
    CSintaModuleSelectDlg select;
    select.m_pModuleList = &m_list;
    select.m_pParamSet = m_pDoc->m_pParamSet;
    ASSERT_TRUE(select.Create());
    // Only the header row is left.
    EXPECT_EQ(select.m_grid->GetRows(), 1);
    EXPECT_FALSE(select.GetItem<QPushButton>(IDOK)->isEnabled());
    CDeviceInfoDlg info;
    info.m_device = m_pDoc->m_pParamSet->m_Device;
    info.m_pParamSet = m_pDoc->m_pParamSet;
    info.m_pModuleList = &m_list;
    // DoModal blocks until the dialog ends, so the accept is queued beforehand and runs once the
    // dialog's event loop starts.
    QTimer::singleShot(0, &info, [&info] { info.accept(); });
    info.DoModal();
    // The template with the module grid is used whenever a list is given, even an empty one.
    EXPECT_EQ(info.GetTemplateId(), static_cast<unsigned>(IDD_DEVICE_INFO_MODULES));
    ASSERT_NE(info.m_moduleGrid, nullptr);
    EXPECT_EQ(info.m_moduleGrid->GetRows(), 1);
}

// Each fault of a read: a count no coupler has, a silent address block, a silent status
// block, a set without a module's address entry. The read fails and keeps no record.
TEST_F(SintaModuleListGui, AFailedReadKeepsNoRecords)
{
    ASSERT_TRUE(StartSystem("1040,1020,1041")) << m_emulator.Error();
    const uint32_t count = Register("ConF_Cplr_MCnt"), address2 = Register("ConF_Modl_MAdr", 2);
    // With 0 the silence would be set on the wrong register and the case would prove nothing about
    // module 2.
    ASSERT_NE(address2, 0u);
    // A fault names the unit, the function code (3 reads registers), the register, how often it
    // strikes and what happens. A count of 63 is more than a coupler holds, and the word 65535 is
    // -1 as a signed 16-bit count. Register 1 starts the status words.
    const struct
    {
        std::string fault; // emulator fault, or "" for the missing entry
        bool logged; // a driver's error goes to the log
    } cases[] = {{"fault 1 3 " + std::to_string(count) + " always word 63", false},
                 {"fault 1 3 " + std::to_string(count) + " always word 65535", false},
                 {"fault 1 3 " + std::to_string(address2) + " always silence", true},
                 {"fault 1 3 1 always silence", true},
                 {"", false}};
    // The missing entry has to stay the last case: erasing it changes the parameter set for good,
    // while "clear" only takes back emulator faults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.empty() ? std::string("missing entry") : c.fault);
        m_emulator.Ok("clear");
        // The name map's keys are in lower case with the index after a dot, which is why the
        // erased key differs from the name given to Register.
        if (!c.fault.empty())
            ASSERT_EQ(m_emulator.Ok(c.fault), "");
        else
            m_pDoc->m_pParamSet->m_mapByName.erase("conf_modl_madr.2");
        // Emptied so that a line found later can only come from this read.
        m_progress.SetLogText("");
        // Five old records make the check for an empty list mean something: the failing read
        // itself must drop them.
        m_list.m_arrModules.assign(5, SSintaModuleRecord());
        EXPECT_EQ(m_list.ReadFromDevice(), -1);
        EXPECT_TRUE(m_list.m_arrModules.empty());
        if (c.logged) {
            EXPECT_FALSE(m_progress.GetLog().empty());
        }
    }
}

namespace {

// Screenshots of the selection dialog and the information dialog with three modules, one
// of them in error and one starting up.
void ShootDialogs(CVaskoraDoc& doc, CSintaModuleList& list, const std::string& suffix)
{
    CSintaModuleSelectDlg select;
    select.m_pModuleList = &list;
    select.m_pParamSet = doc.m_pParamSet;
    // A failed ASSERT leaves only this helper, not the calling test, and needs a function that
    // returns void.
    ASSERT_TRUE(select.Create());
    // Module 1 is in state 0, so its row stays selected in the picture.
    select.m_grid->SelectRow(1, false);
    select.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(select, QString::fromStdString("sinta_module_select" + suffix)));
    // With the variable set, a second copy goes to that directory.
    if (const char* dir = std::getenv("VASKORA_SHOT_DIR"))
        select.grab().save(QString::fromUtf8(dir) + "/sinta_module_select" + QString::fromStdString(suffix) + ".png");
    select.hide();
    CDeviceInfoDlg info;
    info.m_device = doc.m_pParamSet->m_Device;
    info.m_pParamSet = doc.m_pParamSet;
    info.m_pModuleList = &list;
    QTimer::singleShot(0, &info, [&info, suffix] {
        QApplication::processEvents();
        EXPECT_TRUE(dialogtest::SaveScreenshot(info, QString::fromStdString("device_info_modules" + suffix)));
        if (const char* dir = std::getenv("VASKORA_SHOT_DIR"))
            info.grab().save(QString::fromUtf8(dir) + "/device_info_modules" + QString::fromStdString(suffix) +
                             ".png");
        // Ends DoModal; without it the test would hang here.
        info.accept();
    });
    info.DoModal();
}

class SintaModuleListGuiGerman : public SintaModuleListGui
{
protected:
    // Set in the constructor, which the test framework runs before SetUp.
    SintaModuleListGuiGerman() { m_cLanguage = 'G'; }
};

// Six modules, each in another state (ready, every error bit, states 1, 2, 3 and 7): the
// module grid, the selection dialog's and the information dialog's grids show every type
// and state text whole.
void ExpectNoModuleTextIsCut(CVaskoraDoc& doc, CSintaModuleList& list, CEmulatorProcess& emulator)
{
    // Units 3 to 7 are modules 2 to 6; module 1 keeps its ready state. Error word 15 sets bits 0
    // to 3, which gives the longest error text.
    const char* states[] = {"modulestate 3 0 15", "modulestate 4 1 0", "modulestate 5 2 0", "modulestate 6 3 0",
                            "modulestate 7 7 0"};
    for (const char* state : states)
        ASSERT_EQ(emulator.Ok(state), "") << state;
    ASSERT_EQ(list.ReadFromDevice(), 0);
    ASSERT_EQ(list.m_arrModules.size(), 6u);
    CSintaModuleGrid grid;
    grid.m_pModuleList = &list;
    grid.m_pParamSet = doc.m_pParamSet;
    grid.Setup(0, nullptr);
    grid.Fill();
    grid.resize(600, 300);
    grid.show();
    QApplication::processEvents();
    // Comparing with an empty vector makes a failure print the cells that are cut.
    EXPECT_EQ(testutil::CutCells(grid), std::vector<std::string>()) << "module grid";
    CSintaModuleSelectDlg dlg;
    dlg.m_pModuleList = &list;
    dlg.m_pParamSet = doc.m_pParamSet;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QApplication::processEvents();
    // The header and six modules; an empty grid would pass the check for cut texts without testing
    // anything.
    ASSERT_EQ(dlg.m_grid->GetRows(), 7);
    EXPECT_EQ(testutil::CutCells(*dlg.m_grid), std::vector<std::string>()) << "selection dialog";
    dlg.hide();
    CDeviceInfoDlg info;
    info.m_device = doc.m_pParamSet->m_Device;
    info.m_pParamSet = doc.m_pParamSet;
    info.m_pModuleList = &list;
    // Shows that the check inside the timer really ran, since a dialog without its grid would
    // otherwise pass unnoticed.
    bool bChecked = false;
    QTimer::singleShot(0, &info, [&] {
        QApplication::processEvents();
        if (info.m_moduleGrid) {
            bChecked = true;
            EXPECT_EQ(testutil::CutCells(*info.m_moduleGrid), std::vector<std::string>()) << "information dialog";
        }
        info.accept();
    });
    info.DoModal();
    EXPECT_TRUE(bChecked) << "the information dialog has its module grid";
}

} // namespace

TEST_F(SintaModuleListGui, NoTypeOrStateTextIsCut)
{
    // Six module types, one for each state that the helper sets up.
    ASSERT_TRUE(StartSystem("1040,1020,1041,1022,1025,1026")) << m_emulator.Error();
    ExpectNoModuleTextIsCut(*m_pDoc, m_list, m_emulator);
}

TEST_F(SintaModuleListGuiGerman, NoTypeOrStateTextIsCut)
{
    ASSERT_TRUE(StartSystem("1040,1020,1041,1022,1025,1026")) << m_emulator.Error();
    ExpectNoModuleTextIsCut(*m_pDoc, m_list, m_emulator);
}

TEST_F(SintaModuleListGui, ScreenshotsOfTheDialogs)
{
    ASSERT_TRUE(StartSystem("1040,1020,1041")) << m_emulator.Error();
    m_emulator.Ok("modulestate 3 0 5");
    m_emulator.Ok("modulestate 4 1 0");
    ASSERT_EQ(m_list.ReadFromDevice(), 0) << m_progress.GetLog();
    // The empty suffix and the German test's "_G" keep the two tests from overwriting each other's
    // pictures.
    ShootDialogs(*m_pDoc, m_list, "");
}

TEST_F(SintaModuleListGuiGerman, ScreenshotsOfTheDialogs)
{
    ASSERT_TRUE(StartSystem("1040,1020,1041")) << m_emulator.Error();
    m_emulator.Ok("modulestate 3 0 5");
    m_emulator.Ok("modulestate 4 1 0");
    ASSERT_EQ(m_list.ReadFromDevice(), 0) << m_progress.GetLog();
    ShootDialogs(*m_pDoc, m_list, "_G");
}
