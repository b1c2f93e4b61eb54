// The Sinta system wizard of a new coupler project in the program's main window
// (offscreen), on the shipped support and the real device-library server: it opens with
// the coupler current, the module table inserts, deletes and moves modules in step with
// the project's devices (also for a table with gaps), its buttons follow the selection,
// the module parameter grid writes at once, and screenshots of both tabs.
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "devmodel/vyarchive.h"
#include "paramui/categoryview.h"
#include "paramui/sintasystemview.h"
#include "paramui/sintawizard.h"
#include "paramui/sintawizgrid.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "project/deviceselectdlg.h"
#include "project/mainwindowtest.h"
#include "project/projectdevice.h"
#include "project/sintamodulelist.h"
#include "project/vaskoradoc.h"
#include "ui/gridcellinfo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace projecttest;
using testutil::AnswerModal;

namespace {

constexpr const char* kAnalogNode = "SYS_ANALOG";

class SintaWizard : public MainWindowTest
{
protected:
    SintaWizard() { m_cLanguage = 'E'; }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1200, 800);
        platform::Clipboard()->Clear();
        m_pDoc = NewProject(Device(TYPE_SN40_C2));
        ASSERT_NE(m_pDoc, nullptr);
        m_pSet = m_pDoc->m_pParamSet;
        m_pWizard = dynamic_cast<CSintaWizardFrame*>(m_pDoc->m_pSintaWizardFrame);
        ASSERT_NE(m_pWizard, nullptr) << "a new coupler project opens the wizard";
        m_pView = m_pWizard->m_pWizardView;
        ASSERT_NE(m_pView, nullptr);
        m_pTable = m_pView->m_pTable;
        ASSERT_NE(m_pTable, nullptr);
    }
    void TearDown() override
    {
        platform::Clipboard()->Clear();
        CDeviceType::SetSupportVersionLookup(nullptr);
        MainWindowTest::TearDown();
    }
    int Value(const char* name, int index = 0) { return static_cast<int>(m_pSet->GetValue(name, index)); }
    // The value the server holds.
    int Raw(const char* name, int index = 0)
    {
        CParamEntry* e = m_pSet->FindEntry(name, index);
        CParamEntry::CRawValue raw;
        EXPECT_TRUE(e && e->ReadRaw(raw)) << name << "." << index;
        return raw.nNumber;
    }
    // The palette row of a type (0: not listed).
    int PaletteRow(int type)
    {
        for (int r = 1; r < m_pTable->m_grid.GetRows(); ++r)
            if (static_cast<int>(m_pTable->m_grid.GetCellData(r, 0)) == type)
                return r;
        return 0;
    }
    // Inserts a module of the type as a user does: palette row, insert button, the device
    // dialog confirmed (changed by `edit` first, when given).
    bool Insert(int type, std::function<void(CDeviceSelectDlg&)> edit = {})
    {
        m_pTable->ShowNode(kAnalogNode);
        const int r = PaletteRow(type);
        if (r == 0)
            return false;
        m_pTable->m_grid.clearSelection();
        m_pTable->m_grid.SelectRow(r, false);
        m_pTable->UpdateInsertButton();
        if (!m_pTable->IsButtonEnabled(CSintaSystemView::kCmdInsert))
            return false;
        AnswerModal<CDeviceSelectDlg> answer([&](CDeviceSelectDlg& dlg) {
            dlg.accept();
            if (edit)
                edit(dlg);
        });
        m_pTable->OnCmdMsg(CSintaSystemView::kCmdInsert, ECmdCode::Command, nullptr);
        return answer.Fired();
    }
    int ModuleRow(int slot) const { return m_pTable->m_nFirstModuleRow + slot; }
    std::string TypeText(int slot) { return m_pTable->m_gridSystem.GetTextMatrix(ModuleRow(slot), 1); }
    // The function-key cell of a slot's row lists what the slot's own entry walks to on the
    // server, in its order; gives the number of items.
    size_t ExpectFunctionKeyCellListsItsEntry(int slot)
    {
        CParamEntry* pKey = m_pSet->FindEntry("PArA_Modl_FKen", slot);
        EXPECT_NE(pKey, nullptr);
        if (!pKey)
            return 0;
        const auto items = pKey->EnumItems();
        EXPECT_GT(items.size(), 1u);
        const CGridCellInfo* pCell = m_pTable->m_gridSystem.GetCellRecord(ModuleRow(slot), 2);
        EXPECT_NE(pCell, nullptr);
        if (!pCell)
            return 0;
        const auto listed = pCell->GetListItems();
        EXPECT_EQ(listed.size(), items.size());
        for (size_t k = 0; k < items.size() && k < listed.size(); ++k) {
            EXPECT_EQ(listed[k].first, static_cast<uint32_t>(items[k].first));
            EXPECT_NE(listed[k].second.find(items[k].second), std::string::npos) << listed[k].second;
        }
        return items.size();
    }
    int DeviceType(int d)
    {
        CProjectDevice* p = m_pDoc->GetDevice(d);
        return p ? p->m_devType.m_nType : -1;
    }
    intptr_t SelectedDevice() { return m_pWizard->SendMessage(platform::WM_GET_SELECTED_DEVICE, 0, 0); }
    void Shot(const char* name)
    {
        m_pWizard->MDIActivate();
        QApplication::processEvents();
        const std::string shot = std::string(name) + (m_cLanguage == 'G' ? "_G" : "");
        EXPECT_TRUE(dialogtest::SaveScreenshot(*m_pFrame, QString::fromStdString(shot)));
        if (const char* dir = std::getenv("VASKORA_SHOT_DIR"))
            m_pFrame->grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(shot) + ".png");
    }

    CVaskoraDoc* m_pDoc = nullptr;
    CParamSet* m_pSet = nullptr;
    CSintaWizardFrame* m_pWizard = nullptr;
    CSintaWizardView* m_pView = nullptr;
    CSintaSystemView* m_pTable = nullptr;
};

// Five analog module types in slots 1 to 5, each with its own function key and version.
constexpr int kFive[5] = {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ40};

} // namespace

TEST_F(SintaWizard, OpensForANewCouplerProjectWithTheCouplerCurrentAndTwoTabs)
{
    EXPECT_EQ(m_pDoc->m_nDevice, 0);
    EXPECT_EQ(m_pView->GetCurrentTab(), 0);
    ASSERT_EQ(m_pView->m_pTabCtrl->count(), 2);
    EXPECT_EQ(m_pView->m_pTabCtrl->tabText(1).toStdString(), LoadResString(62565));
    for (int t : {1, 0, 0}) {
        m_pWizard->OnCmdMsg(CSintaWizardView::kTabCommand[t], ECmdCode::Command, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(m_pView->GetCurrentTab(), t);
        EXPECT_EQ(m_pView->m_pPageGrid != nullptr, t == 1);
        int checked = 0;
        for (unsigned id : CSintaWizardView::kTabCommand) {
            CCmdUI ui;
            ui.m_nID = id;
            m_pWizard->OnCmdMsg(id, ECmdCode::Update, &ui);
            checked += ui.m_nCheck == 1 ? 1 : 0;
        }
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(m_pView->CurrentHelp(), 1046u + static_cast<unsigned>(t));
    }
    // The coupler row: module 0 with the coupler's type text; it never selects.
    EXPECT_EQ(m_pTable->m_gridSystem.GetTextMatrix(ModuleRow(0), 0), "0");
    CDeviceType coupler = m_pSet->m_Device;
    coupler.UpdateTexts(false);
    EXPECT_FALSE(TypeText(0).empty());
    EXPECT_EQ(TypeText(0), coupler.m_strDisplayTexts[DT_TYPE]);
    m_pTable->m_gridSystem.SelectRow(ModuleRow(0), false);
    m_pTable->UpdateEditButtons();
    EXPECT_FALSE(m_pTable->m_gridSystem.IsRowSelected(ModuleRow(0)));
    // With the coupler row current and nothing selected the answer is the coupler.
    m_pTable->m_gridSystem.SetRow(ModuleRow(0));
    EXPECT_EQ(SelectedDevice(), 0);
}

TEST_F(SintaWizard, InsertWritesTheServersCodeSlotAndVersionAndAppendsADevice)
{
    // The device dialog comes up over the table, inside the screen.
    QRect frame, screen;
    ASSERT_TRUE(Insert(TYPE_UJ40, [&](CDeviceSelectDlg& dlg) {
        frame = dlg.frameGeometry();
        screen = dlg.screen()->availableGeometry();
    }));
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    ASSERT_EQ(m_pDoc->GetDeviceCount(), 2);
    const CDeviceType& module = m_pDoc->GetDevice(1)->m_devType;
    EXPECT_EQ(module.m_nType, TYPE_UJ40);
    const int h = m_pSet->SendOrderCode(module.m_strHwCode);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Raw("ConF_Modl_HWTp", 1), h);
    EXPECT_EQ(Raw("ConF_Modl_MAdr", 1), 1);
    EXPECT_EQ(Raw("ConF_Modl_Aend", 1), module.m_nOpVersion);
    EXPECT_EQ(Value("ConF_Cplr_MCnt"), 1);
    EXPECT_TRUE(m_pTable->m_gridSystem.IsRowSelected(ModuleRow(1))) << "the new module's row";
    EXPECT_FALSE(TypeText(1).empty());
    EXPECT_TRUE(m_pDoc->IsModified());

    // A code the server does not know inserts nothing and says so.
    m_prompts.m_ids.clear();
    ASSERT_TRUE(Insert(TYPE_UJ20, [](CDeviceSelectDlg& dlg) { dlg.m_device.m_strHwCode = "XX99-999-99999-999"; }));
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{CSintaSystemView::kMsgUnknownModule});
    EXPECT_EQ(m_pDoc->GetDeviceCount(), 2);
    EXPECT_EQ(Raw("ConF_Modl_HWTp", 2), 0);
    EXPECT_EQ(Value("ConF_Cplr_MCnt"), 1);
}

TEST_F(SintaWizard, APaletteTypeWithoutInstalledSupportIsNotOffered)
{
    m_pTable->ShowNode(kAnalogNode);
    ASSERT_NE(PaletteRow(TYPE_UJ40), 0);
    ASSERT_NE(PaletteRow(TYPE_UJ20), 0);
    CDeviceType::SetSupportVersionLookup([](int type, int version) {
        return type == TYPE_UJ40 ? 0 : (version == 0 ? 1 : version);
    });
    m_pTable->ShowNode(kAnalogNode);
    EXPECT_EQ(PaletteRow(TYPE_UJ40), 0);
    EXPECT_NE(PaletteRow(TYPE_UJ20), 0);
}

// The palette keeps at most one row selected, and only a row that offers a type: a title
// row and every further row drop out, and the insert button follows what stays.
TEST_F(SintaWizard, ThePaletteKeepsOneOfferingRowSelected)
{
    m_pTable->ShowNode(kAnalogNode);
    const int uj20 = PaletteRow(TYPE_UJ20), uj40 = PaletteRow(TYPE_UJ40);
    ASSERT_GT(uj20, 1);
    ASSERT_GT(uj40, uj20);
    ASSERT_EQ(m_pTable->m_grid.GetCellData(1, 0), 0u) << "row 1 is the node's title";
    const struct
    {
        const char* what;
        std::vector<int> picked;
        int kept;
    } cases[] = {
        {"the title row alone", {1}, 0},
        {"the title row and a type", {1, uj40}, uj40},
        {"two types", {uj20, uj40}, uj20},
        {"two types, the lower first", {uj40, uj20}, uj20},
    };
    CVSFlexGridX& g = m_pTable->m_grid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.clearSelection();
        for (int r : c.picked)
            g.SelectRow(r, true);
        m_pTable->UpdateInsertButton();
        for (int r = 0; r < g.GetRows(); ++r)
            EXPECT_EQ(g.IsRowSelected(r), c.kept != 0 && r == c.kept) << "row " << r;
        EXPECT_EQ(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdInsert), c.kept != 0);
    }
}

// Deleting modules 2 and 4 of five: 1, 3, 5 in slots 1 to 3 with their types, versions
// and function keys, slots 4 and 5 empty, the bus addresses on their slots, devices 2 and
// 4 gone.
TEST_F(SintaWizard, DeletingModulesTwoAndFourMovesTheOthersUpWithTheirDevices)
{
    for (int type : kFive)
        ASSERT_TRUE(Insert(type));
    ASSERT_EQ(m_pDoc->GetDeviceCount(), 6);
    std::vector<int> codes, texts;
    std::vector<std::string> shown;
    for (int s = 1; s <= 5; ++s) {
        m_pSet->SetValue("ConF_Modl_Aend", static_cast<float>(s % 2 + 1), s);
        m_pSet->SetValue("PArA_Modl_FKen", static_cast<float>(s % 5), s);
        codes.push_back(Raw("ConF_Modl_HWTp", s));
    }
    m_pTable->FillModuleRows();
    for (int s = 1; s <= 5; ++s)
        shown.push_back(TypeText(s));
    m_pTable->SelectSlots({2, 4});
    ASSERT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdDelete));
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdDelete, ECmdCode::Command, nullptr);
    EXPECT_EQ(m_pDoc->GetDeviceCount(), 6) << "No keeps every module";
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdDelete, ECmdCode::Command, nullptr);
    EXPECT_EQ(m_prompts.m_ids.back(), CSintaSystemView::kMsgDelete);
    const int kept[3] = {1, 3, 5};
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE("slot " + std::to_string(j));
        const int k = kept[j - 1];
        EXPECT_EQ(Raw("ConF_Modl_HWTp", j), codes[static_cast<size_t>(k - 1)]);
        EXPECT_EQ(Raw("ConF_Modl_Aend", j), k % 2 + 1);
        EXPECT_EQ(Raw("PArA_Modl_FKen", j), k % 5);
        EXPECT_EQ(TypeText(j), shown[static_cast<size_t>(k - 1)]);
        EXPECT_EQ(DeviceType(j), kFive[k - 1]);
    }
    for (int s : {4, 5}) {
        EXPECT_EQ(Raw("ConF_Modl_HWTp", s), 0);
        EXPECT_EQ(TypeText(s), "");
    }
    for (int s = 1; s <= 5; ++s)
        EXPECT_EQ(Raw("ConF_Modl_MAdr", s), s) << "the address stays with slot " << s;
    EXPECT_EQ(Value("ConF_Cplr_MCnt"), 3);
    EXPECT_EQ(m_pDoc->GetDeviceCount(), 4);
}

TEST_F(SintaWizard, ButtonsFollowTheSelectionTheClipboardAndTheOnlineState)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Insert(kFive[i]));
    struct SCase
    {
        std::vector<int> picked;
        bool up, down, save;
        intptr_t device;
    };
    const SCase cases[] = {{{1}, false, true, true, 1}, {{3}, true, false, true, 3}, {{2}, true, true, true, 2},
                           {{1, 2}, false, true, false, -1}, {{2, 3}, true, false, false, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE("picked " + std::to_string(c.picked.front()) + "+" + std::to_string(c.picked.size()));
        m_pTable->SelectSlots(c.picked);
        EXPECT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdDelete));
        EXPECT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdLoad));
        EXPECT_EQ(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdMoveUp), c.up);
        EXPECT_EQ(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdMoveDown), c.down);
        EXPECT_EQ(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdSave), c.save);
        EXPECT_EQ(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdCopy), c.save);
        EXPECT_EQ(SelectedDevice(), c.device);
    }
    // An empty slot never selects.
    m_pTable->SelectSlots({5});
    EXPECT_TRUE(m_pTable->SelectedSlots().empty());
    EXPECT_FALSE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdDelete));

    // Copying module 3 puts its engineering on the clipboard and marks its row; moving it
    // empties the clipboard again and paste goes off.
    m_pTable->SelectSlots({3});
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdCopy, ECmdCode::Command, nullptr);
    std::string date;
    ASSERT_TRUE(CVyArchive::PeekClipboard(CSintaSystemView::kFileType, &date));
    EXPECT_EQ(m_pTable->m_nCopiedModule, 3);
    EXPECT_FALSE(m_pTable->m_gridSystem.IsRowSelected(ModuleRow(3))) << "the copied row is deselected";
    EXPECT_EQ(m_pTable->m_gridSystem.GetCellBackColor(ModuleRow(3), 1), kSysColorBtnFace);
    m_pTable->SelectSlots({3});
    EXPECT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdPaste));
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdMoveUp, ECmdCode::Command, nullptr);
    EXPECT_FALSE(CVyArchive::PeekClipboard(CSintaSystemView::kFileType, nullptr));
    EXPECT_EQ(m_pTable->m_nCopiedModule, 0);
    EXPECT_FALSE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdPaste));
    EXPECT_EQ(DeviceType(2), kFive[2]) << "the device moved with its module";
    EXPECT_EQ(DeviceType(3), kFive[1]);

    // While online no row selects and every edit button is off.
    m_pDoc->m_bOnline = 1;
    m_pTable->SelectSlots({1, 2});
    EXPECT_TRUE(m_pTable->SelectedSlots().empty());
    for (unsigned id : {CSintaSystemView::kCmdDelete, CSintaSystemView::kCmdMoveUp, CSintaSystemView::kCmdMoveDown,
                        CSintaSystemView::kCmdSave, CSintaSystemView::kCmdCopy, CSintaSystemView::kCmdPaste,
                        CSintaSystemView::kCmdLoad})
        EXPECT_FALSE(m_pTable->IsButtonEnabled(id)) << id;
    m_pDoc->m_bOnline = 0;
}

// The row colours as the user sees them through copies and refills: a filled slot's
// function key on its own colour, the copied module's row on the button face, every other
// cell on the window colour; a slot emptied or filled again and a mark that moves or goes
// repaint exactly their cells.
TEST_F(SintaWizard, RowColoursFollowTheCopiedModuleAndTheFilledSlots)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Insert(kFive[i]));
    CVSFlexGridX& g = m_pTable->m_gridSystem;
    auto expectColours = [&](int marked, const std::vector<int>& filled) {
        for (int s = 0; s <= 6; ++s) {
            SCOPED_TRACE("slot " + std::to_string(s));
            const bool bFilled = std::find(filled.begin(), filled.end(), s) != filled.end();
            EXPECT_EQ(g.GetCellType(ModuleRow(s), 2) == GCT_LIST, bFilled) << "a function-key list";
            for (int c = 0; c < g.GetCols(); ++c) {
                const COLORREF want = c == 2 && bFilled ? CSintaSystemView::kModuleBack
                                      : s == marked     ? kSysColorBtnFace
                                                        : kSysColorWindow;
                EXPECT_EQ(g.GetCellBackColor(ModuleRow(s), c), want) << "column " << c;
            }
        }
    };
    struct SStep
    {
        const char* what;
        std::function<void()> act;
        int marked; // the copied module's slot, -1 for none
        std::vector<int> filled;
    };
    const int third = Value("ConF_Modl_HWTp", 3);
    auto copy = [&](int s) {
        m_pTable->SelectSlots({s});
        m_pTable->OnCmdMsg(CSintaSystemView::kCmdCopy, ECmdCode::Command, nullptr);
    };
    const SStep steps[] = {
        {"three modules", [&] { m_pTable->FillModuleRows(); }, -1, {1, 2, 3}},
        {"module 2 copied", [&] { copy(2); }, 2, {1, 2, 3}},
        {"slot 3 emptied and refilled", [&] {
             m_pSet->SetValue("ConF_Modl_HWTp", 0.0f, 3);
             m_pTable->FillModuleRows();
         }, 2, {1, 2}},
        {"module 1 copied", [&] { copy(1); }, 1, {1, 2}},
        {"slot 3 filled again", [&] {
             m_pSet->SetValue("ConF_Modl_HWTp", static_cast<float>(third), 3);
             m_pTable->FillModuleRows();
         }, 1, {1, 2, 3}},
        {"clipboard emptied", [&] {
             platform::Clipboard()->Clear();
             m_pTable->UpdateEditButtons();
         }, -1, {1, 2, 3}},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectColours(step.marked, step.filled);
    }
}

// A table read from a device keeps its gaps (the devices follow the filled slots in
// order): deleting, inserting and moving map slots to devices by that rule.
TEST_F(SintaWizard, ATableWithGapsMapsSlotsToTheFilledOnes)
{
    ASSERT_TRUE(Insert(TYPE_UJ20));
    ASSERT_TRUE(Insert(TYPE_UJ22));
    ASSERT_TRUE(Insert(TYPE_UJ25));
    // Slot 2 emptied as a device read would leave it: the module of slot 3 is device 2.
    m_pSet->SetValue("ConF_Modl_HWTp", 0.0f, 2);
    m_pDoc->RemoveDevice(2);
    m_pTable->FillModuleRows();
    EXPECT_EQ(m_pTable->DeviceOfSlot(3), 2);
    m_pTable->SelectSlots({3});
    EXPECT_EQ(SelectedDevice(), 2);
    // Insert fills slot 2 and puts its device between the two others.
    ASSERT_TRUE(Insert(TYPE_UJ40));
    ASSERT_EQ(m_pDoc->GetDeviceCount(), 4);
    EXPECT_EQ(DeviceType(1), TYPE_UJ20);
    EXPECT_EQ(DeviceType(2), TYPE_UJ40);
    EXPECT_EQ(DeviceType(3), TYPE_UJ25);
    // A gap again, then moving the last module up into it keeps the device order.
    m_pTable->SelectSlots({2});
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    m_pSet->SetValue("ConF_Modl_HWTp", 0.0f, 2);
    m_pDoc->RemoveDevice(2);
    m_pTable->FillModuleRows();
    m_pTable->SelectSlots({3});
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdMoveUp, ECmdCode::Command, nullptr);
    EXPECT_EQ(m_pTable->DeviceOfSlot(2), 2);
    EXPECT_EQ(DeviceType(2), TYPE_UJ25);
    // Deleting slot 2 of a table with module 1 and module 2 removes device 2 only.
    m_pTable->SelectSlots({2});
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdDelete, ECmdCode::Command, nullptr);
    ASSERT_EQ(m_pDoc->GetDeviceCount(), 2);
    EXPECT_EQ(DeviceType(1), TYPE_UJ20);
}

TEST_F(SintaWizard, TheModuleGridWritesAFunctionKeyAtOnceAndTabZeroShowsIt)
{
    // No modules: the title row alone.
    m_pView->SelectTab(1);
    auto* grid = dynamic_cast<CSintaModuleParaGrid*>(m_pView->m_pPageGrid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetRows(), 1);
    EXPECT_FALSE(grid->GetTextMatrix(0, 2).empty()) << "the function key's title";
    m_pView->SelectTab(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Insert(kFive[i]));
    m_pView->SelectTab(1);
    grid = dynamic_cast<CSintaModuleParaGrid*>(m_pView->m_pPageGrid);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRows(), 4);
    EXPECT_EQ(grid->GetTextMatrix(3, 1), TypeText(3));
    ASSERT_EQ(grid->GetCellType(3, 2), GCT_LIST);
    ASSERT_GT(grid->GetListCount(3, 2), 2);
    const int before = Raw("PArA_Modl_FKen", 3);
    const uint32_t chosen = before == 2 ? 3 : 2;
    grid->SetListSelection(3, 2, chosen, false);
    grid->OnCellEdited(3, 2, GCT_LIST);
    EXPECT_EQ(Raw("PArA_Modl_FKen", 3), static_cast<int>(chosen)) << "written at once";
    Shot("sinta_wizard_tab1");
    m_pWizard->OnCmdMsg(CSintaWizardView::kTabCommand[0], ECmdCode::Command, nullptr);
    EXPECT_EQ(m_pTable->m_gridSystem.GetListSelection(ModuleRow(3), 2), chosen) << "tab 0 refilled";
}

// The palette keeps module type numbers in its cells: moving the mouse over its rows
// (tooltips on) and asking the help topic of a palette row read no entry from them.
TEST_F(SintaWizard, HoveringAndHelpOnThePaletteReadNoEntry)
{
    g_options.m_bTooltipsParameter = true;
    m_pTable->m_bTooltips = true;
    m_pTable->ShowNode(kAnalogNode);
    const int typeRow = PaletteRow(TYPE_UJ20);
    ASSERT_NE(typeRow, 0);
    CVSFlexGridX& palette = m_pTable->m_grid;
    for (int r = 0; r < palette.GetRows(); ++r) {
        SCOPED_TRACE("palette row " + std::to_string(r));
        const QPoint at = palette.visualRect(palette.model()->index(r, 0)).center();
        QMouseEvent move(QEvent::MouseMove, at, palette.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(palette.viewport(), &move);
        EXPECT_EQ(m_pTable->RowEntry(r), nullptr);
        std::string tip = "unchanged";
        m_pTable->OnGridToolTip(r, 0, &tip);
        EXPECT_EQ(tip, "unchanged");
    }
    palette.SetRow(typeRow);
    EXPECT_EQ(m_pTable->ContextHelpTopic(), "item_" + std::string(kAnalogNode));
}

// A click on a palette type (as the mouse gives it) enables the insert button, and the main
// window's idle update leaves it so; a click on the node's title row does not.
TEST_F(SintaWizard, ClickingAPaletteTypeEnablesInsert)
{
    m_pTable->ShowNode(kAnalogNode);
    CVSFlexGridX& palette = m_pTable->m_grid;
    auto click = [&](int r) {
        const QPoint at = palette.visualRect(palette.model()->index(r, 0)).center();
        const QPoint global = palette.viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(palette.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(palette.viewport(), &release);
        QApplication::processEvents();
    };
    const int typeRow = PaletteRow(TYPE_UJ20);
    ASSERT_GT(typeRow, 1);
    click(typeRow);
    EXPECT_TRUE(palette.IsRowSelected(typeRow));
    EXPECT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdInsert));
    m_pFrame->UpdateToolBars(); // the main window's idle step
    EXPECT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdInsert)) << "the view's buttons stay the view's";
    click(1);
    EXPECT_FALSE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdInsert)) << "the title row is no type";
}

// The function-key lists of all rows come from one facts request: each list holds what
// the entry's own walk on the server gives, the selection is the entry's value, the fill
// asks the server less often than the walks would, and no facts are left held after it.
TEST_F(SintaWizard, FunctionKeyListsOfOneFillMatchTheEntryWalks)
{
    for (int type : kFive)
        ASSERT_TRUE(Insert(type));
    for (int s = 1; s <= 5; ++s)
        m_pSet->SetValue("PArA_Modl_FKen", static_cast<float>(s % 3), s);
    const uint64_t before = m_pSet->m_Server.GetCallCount();
    m_pTable->FillModuleRows();
    const uint64_t fillCalls = m_pSet->m_Server.GetCallCount() - before;
    size_t walked = 0;
    for (int s = 1; s <= 5; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        CParamEntry* pKey = m_pSet->FindEntry("PArA_Modl_FKen", s);
        ASSERT_NE(pKey, nullptr);
        EXPECT_EQ(m_pSet->m_Server.FindFacts(pKey->m_nId), nullptr) << "facts let go after the fill";
        walked += ExpectFunctionKeyCellListsItsEntry(s);
        EXPECT_EQ(m_pTable->m_gridSystem.GetListSelection(ModuleRow(s), 2), static_cast<uint32_t>(s % 3));
    }
    EXPECT_LT(fillCalls, walked) << "one request for all lists, not one round trip per item";
}

// Modules of one type and version share one function-key list built once: each row still
// lists what its own entry's walk on the server gives, selects its own value and shows its
// type, and more modules of the types already there cost the fill no more server calls.
TEST_F(SintaWizard, ModulesOfOneTypeShareTheirFunctionKeyListEachWithItsOwnChoice)
{
    const int types[] = {TYPE_UJ20, TYPE_UJ40};
    for (int type : types)
        ASSERT_TRUE(Insert(type));
    auto fillCalls = [&] {
        const uint64_t before = m_pSet->m_Server.GetCallCount();
        m_pTable->FillModuleRows();
        return m_pSet->m_Server.GetCallCount() - before;
    };
    const uint64_t callsForTwo = fillCalls();
    for (int round = 0; round < 2; ++round)
        for (int type : types)
            ASSERT_TRUE(Insert(type));
    // Slot 5 holds the first type on another operating version.
    m_pSet->SetValue("ConF_Modl_Aend", 2.0f, 5);
    for (int s = 1; s <= 6; ++s)
        m_pSet->SetValue("PArA_Modl_FKen", static_cast<float>(s % 5), s);
    EXPECT_EQ(fillCalls(), callsForTwo) << "the lists and type texts are asked once a type, not once a module";
    EXPECT_NE(TypeText(1), TypeText(2));
    EXPECT_FALSE(TypeText(1).empty());
    for (int s = 1; s <= 6; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        const int r = ModuleRow(s);
        EXPECT_EQ(static_cast<int>(m_pTable->m_gridSystem.GetCellData(r, 0)), Value("ConF_Modl_HWTp", s));
        EXPECT_EQ(TypeText(s), TypeText(1 + (s - 1) % 2)) << "modules of one type show one type text";
        EXPECT_EQ(DeviceType(s), types[(s - 1) % 2]);
        CParamEntry* pKey = m_pSet->FindEntry("PArA_Modl_FKen", s);
        ASSERT_NE(pKey, nullptr);
        ExpectFunctionKeyCellListsItsEntry(s);
        EXPECT_EQ(m_pTable->m_gridSystem.GetListSelection(r, 2), static_cast<uint32_t>(s % 5));
        EXPECT_EQ(m_pTable->m_gridSystem.GetCellData(r, 2), reinterpret_cast<uintptr_t>(pKey))
            << "the cell names its own slot's entry";
    }
}

// The table reads each slot's entries by position from the set; when the set builds its
// entries anew (the description loaded again) the rows show and name the new entries,
// with the values the server holds.
TEST_F(SintaWizard, RowsNameTheNewEntriesAfterTheSetLoadedItsEntriesAgain)
{
    const int types[] = {TYPE_UJ22, TYPE_UJ41, TYPE_UJ22};
    for (int type : types)
        ASSERT_TRUE(Insert(type));
    m_pSet->SetValue("PArA_Modl_FKen", 2.0f, 3);
    m_pTable->FillModuleRows();
    const std::string before[3] = {TypeText(1), TypeText(2), TypeText(3)};
    const uint32_t chosenBefore = m_pTable->m_gridSystem.GetListSelection(ModuleRow(3), 2);
    CParamEntry* pOldKey = m_pSet->FindEntry("PArA_Modl_FKen", 3);
    ASSERT_TRUE(m_pSet->StoreValues());
    ASSERT_TRUE(m_pSet->LoadEntries());
    ASSERT_GE(m_pSet->RefreshFromServer(false), 0);
    CParamEntry* pNewKey = m_pSet->FindEntry("PArA_Modl_FKen", 3);
    ASSERT_NE(pNewKey, nullptr);
    ASSERT_NE(pNewKey, pOldKey) << "the entries were built anew";
    m_pTable->FillModuleRows();
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        const int r = ModuleRow(s);
        EXPECT_EQ(TypeText(s), before[s - 1]);
        EXPECT_EQ(static_cast<int>(m_pTable->m_gridSystem.GetCellData(r, 0)), Value("ConF_Modl_HWTp", s));
        EXPECT_EQ(m_pTable->m_gridSystem.GetCellData(r, 2),
                  reinterpret_cast<uintptr_t>(m_pSet->FindEntry("PArA_Modl_FKen", s)));
        ExpectFunctionKeyCellListsItsEntry(s);
    }
    EXPECT_EQ(m_pTable->m_gridSystem.GetListSelection(ModuleRow(3), 2), chosenBefore);
    EXPECT_EQ(chosenBefore, 2u);
    // A type changed afterwards in the new entries shows at the next fill.
    m_pSet->SetValue("ConF_Modl_HWTp", m_pSet->GetValue("ConF_Modl_HWTp", 2), 1);
    m_pTable->FillModuleRows();
    EXPECT_EQ(TypeText(1), before[1]);
}

TEST_F(SintaWizard, ScreenshotOfTheModuleTable)
{
    for (int type : kFive)
        ASSERT_TRUE(Insert(type));
    m_pTable->ShowNode(kAnalogNode);
    m_pTable->SelectSlots({2});
    Shot("sinta_wizard_tab0");
}

class SintaWizardGerman : public SintaWizard
{
protected:
    SintaWizardGerman() { m_cLanguage = 'G'; }
};

// Five modules inserted: every node of the category tree shows its palette beside the
// module table, then the parameter tab its grid; no tree item and no cell has its text
// cut, in English and in German.
static void ExpectNoTextIsCut(CSintaWizardView& view, CSintaSystemView& table)
{
    view.SelectTab(0);
    QApplication::processEvents();
    QTreeWidget* tree = view.m_pTree->GetTree();
    EXPECT_EQ(testutil::CutTreeItems(*tree), std::vector<std::string>()) << "category tree";
    int nodes = 0;
    for (QTreeWidgetItem* item : tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
        if (item->data(0, Qt::UserRole).toInt() <= 0)
            continue;
        tree->setCurrentItem(item);
        QApplication::processEvents();
        ++nodes;
        SCOPED_TRACE(item->text(0).toStdString());
        EXPECT_EQ(testutil::CutCells(table.m_grid), std::vector<std::string>()) << "palette";
        EXPECT_EQ(testutil::CutCells(table.m_gridSystem), std::vector<std::string>()) << "module table";
    }
    EXPECT_GT(nodes, 0);
    view.SelectTab(1);
    QApplication::processEvents();
    ASSERT_NE(view.m_pPageGrid, nullptr);
    EXPECT_GT(view.m_pPageGrid->GetRows(), 1);
    EXPECT_EQ(testutil::CutCells(*view.m_pPageGrid), std::vector<std::string>()) << "parameter tab";
}

TEST_F(SintaWizard, NoTextIsCutInTheTreeTheTablesOrTheParameterTab)
{
    for (int type : kFive)
        ASSERT_TRUE(Insert(type));
    ExpectNoTextIsCut(*m_pView, *m_pTable);
}

TEST_F(SintaWizardGerman, NoTextIsCutInTheTreeTheTablesOrTheParameterTab)
{
    for (int type : kFive)
        ASSERT_TRUE(Insert(type));
    ExpectNoTextIsCut(*m_pView, *m_pTable);
}

// The German titles of the parameter tab are longer than the columns' given widths: the
// columns grow until each title fits whole.
TEST_F(SintaWizardGerman, TheParameterTabsTitlesFitTheirColumns)
{
    m_pView->SelectTab(1);
    CWizardPageGrid* grid = m_pView->m_pPageGrid;
    ASSERT_NE(grid, nullptr);
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < grid->GetCols(); ++c) {
        const QString title = QString::fromStdString(grid->GetTextMatrix(0, c));
        ASSERT_FALSE(title.isEmpty()) << c;
        EXPECT_LE(metrics.horizontalAdvance(title) + 4, grid->columnWidth(c)) << title.toStdString();
    }
    EXPECT_EQ(grid->GetTextMatrix(0, 2).rfind("Funktionsk", 0), 0u) << "the German title";
}

TEST_F(SintaWizardGerman, ScreenshotsOfBothTabs)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Insert(kFive[i]));
    m_pTable->ShowNode(kAnalogNode);
    Shot("sinta_wizard_tab0");
    m_pView->SelectTab(1);
    Shot("sinta_wizard_tab1");
}

// Each module's row names the type inserted, in front of its code: modules of one group
// (UJ 20, 22, 25, 26) are told apart.
TEST_F(SintaWizard, ModuleRowsNameTheInsertedType)
{
    std::set<std::string> texts;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kFive[i]);
        ASSERT_TRUE(Insert(kFive[i]));
        CDeviceType inserted;
        inserted.m_nType = kFive[i];
        inserted.UpdateFamilyFlags();
        inserted.SetDefaultOrderCode();
        inserted.UpdateTexts(false);
        ASSERT_FALSE(inserted.m_strDisplayTexts[0].empty());
        const std::string text = TypeText(i + 1);
        EXPECT_EQ(text.rfind(inserted.m_strDisplayTexts[0] + ": SN40", 0), 0u) << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 5u) << "every module told apart";
}

// A UJ41 shows its type's name in front of the code; the Brisa edition shows the
// customer's code, in the table and on tab 1.
TEST_F(SintaWizard, ModuleTypeTextsCarryTheTypeNameOrTheCustomerCode)
{
    ASSERT_TRUE(Insert(TYPE_UJ41));
    const std::string own = TypeText(1);
    EXPECT_EQ(own.rfind(LoadResString(61191) + ": SN40", 0), 0u) << own;
    g_options.m_bEditionBrisa = true;
    m_pTable->FillModuleRows();
    const std::string brisa = TypeText(1);
    m_pView->SelectTab(1);
    ASSERT_NE(m_pView->m_pPageGrid, nullptr);
    const std::string onTab1 = m_pView->m_pPageGrid->GetTextMatrix(1, 1);
    g_options.m_bEditionBrisa = false;
    EXPECT_EQ(brisa.rfind("JR58", 0), 0u) << brisa;
    EXPECT_EQ(onTab1, brisa);
    // Back in our own edition the table shows our code again, and each fill asks the
    // server for the type's code.
    const uint64_t before = m_pSet->m_Server.GetCallCount();
    m_pTable->FillModuleRows();
    EXPECT_EQ(TypeText(1), own);
    EXPECT_GE(m_pSet->m_Server.GetCallCount() - before, 1u);
    m_pTable->FillModuleRows();
    EXPECT_EQ(TypeText(1), own);
}

// Module 1's engineering copied and pasted onto module 2 (the question answered Yes): its
// values arrive, the coupler is current again and the wizard stays.
TEST_F(SintaWizard, PastingAModulesEngineeringOverwritesTheSelectedModule)
{
    ASSERT_TRUE(Insert(TYPE_UJ40));
    ASSERT_TRUE(Insert(TYPE_UJ40));
    m_pDoc->SelectDevice(1, false);
    ASSERT_EQ(m_pDoc->m_nDevice, 1);
    ASSERT_TRUE(m_pDoc->m_pParamSet->SetValue("ConF_Modl_Func1", 7.0f));
    m_pDoc->SetCurrentDevice(0);
    m_pTable->SelectSlots({1});
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdCopy, ECmdCode::Command, nullptr);
    ASSERT_TRUE(CVyArchive::PeekClipboard(CSintaSystemView::kFileType, nullptr));
    m_pTable->SelectSlots({2});
    ASSERT_TRUE(m_pTable->IsButtonEnabled(CSintaSystemView::kCmdPaste));
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    m_pTable->OnCmdMsg(CSintaSystemView::kCmdPaste, ECmdCode::Command, nullptr);
    ASSERT_FALSE(m_prompts.m_texts.empty()) << "the question before overwriting";
    EXPECT_NE(m_prompts.m_texts.back().find(m_pDoc->GetDevice(1)->m_devType.m_strHwCode), std::string::npos);
    EXPECT_EQ(m_pDoc->m_nDevice, 0);
    QApplication::processEvents();
    EXPECT_TRUE(CVaskoraDoc::IsWindowAlive(m_pDoc->m_pSintaWizardFrame));
    CParamSet* pModule2 = m_pDoc->GetDevice(2)->GetParamSet();
    ASSERT_NE(pModule2, nullptr);
    EXPECT_EQ(static_cast<int>(pModule2->GetValue("ConF_Modl_Func1")), 7);
}

// Back offline without an editing window: the coupler project's editing window is the
// wizard again, not the parameter window.
TEST_F(SintaWizard, GoingOfflineWithoutAnEditingWindowReopensTheWizard)
{
    // The anchor frame holds the project while the wizard is gone.
    m_pDoc->ShowAnchorFrame(true);
    m_pWizard->close();
    QApplication::processEvents();
    ASSERT_FALSE(CVaskoraDoc::IsWindowAlive(m_pDoc->m_pSintaWizardFrame));
    m_pDoc->ReopenOfflineWindows();
    QApplication::processEvents();
    EXPECT_TRUE(CVaskoraDoc::IsWindowAlive(m_pDoc->m_pSintaWizardFrame));
    EXPECT_FALSE(CVaskoraDoc::IsWindowAlive(m_pDoc->m_pParameterFrame));
    EXPECT_EQ(m_pDoc->m_nDevice, 0);
}

// A saved coupler project opened again: the wizard is its window, with the modules in
// their slots and the devices that belong to them.
TEST_F(SintaWizard, ASavedCouplerProjectOpensInTheWizardWithItsModules)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Insert(kFive[i]));
    const std::string file = Path("coupler.vkt");
    ASSERT_TRUE(m_pDoc->SaveProject(file, -1));
    if (const char* keep = std::getenv("VASKORA_KEEP_COUPLER_PROJECT"))
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    m_pDoc->SetModifiedFlag(false);
    m_pDoc->OnCloseDocument();
    QApplication::processEvents();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pApp->OpenDocumentFile(file.c_str()));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    auto* pWizard = dynamic_cast<CSintaWizardFrame*>(pDoc->m_pSintaWizardFrame);
    ASSERT_NE(pWizard, nullptr) << "an opened coupler project shows the wizard";
    EXPECT_EQ(pDoc->m_nDevice, 0);
    ASSERT_EQ(pDoc->GetDeviceCount(), 4);
    CSintaSystemView* table = pWizard->m_pWizardView->m_pTable;
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(pDoc->GetDevice(s)->m_devType.m_nType, kFive[s - 1]);
        EXPECT_FALSE(table->m_gridSystem.GetTextMatrix(table->m_nFirstModuleRow + s, 1).empty());
    }
}
