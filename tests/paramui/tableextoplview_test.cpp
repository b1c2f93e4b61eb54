// The level-assignment table on Qv90 parameter sets served by the real device-library
// server: the display and operating-level rows of kind 3, adding, deleting and moving
// slots as a person selects rows, and the fieldbus lists of kinds 4 and 5.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/dialogtexts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/tableextoplview.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Field(const std::string& text, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i)
        start = text.find('|', start) + 1;
    return text.substr(start, text.find('|', start) - start);
}

std::string Formatted(unsigned id, int n)
{
    std::string text = LoadResString(id);
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

class TableExtoplViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        SetResourceModule(dialogtest::LoadLanguage('E'));
    }
    void Open(int type, int bus = 0)
    {
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, paramtest::ShippedDevice(type, bus)));
        m_view = std::make_unique<CTableExtoplView>();
        m_view->m_pParamSet = &m_set;
        m_view->resize(900, 700);
        m_view->OnInitialUpdate();
        m_view->show();
    }
    int UpperRowOf(const char* name)
    {
        const CParamEntry* e = m_set.FindEntry(name);
        for (int r = 1; r < m_view->m_grid.GetRows(); ++r)
            if (e && m_view->m_grid.GetCellData(r, 0) == reinterpret_cast<uintptr_t>(e))
                return r;
        return -1;
    }
    void SelectUpper(std::initializer_list<const char*> names)
    {
        m_view->m_grid.clearSelection();
        for (const char* name : names) {
            const int r = UpperRowOf(name);
            ASSERT_GT(r, 0) << name;
            m_view->m_grid.SelectRow(r, true);
        }
    }
    void SelectSlots(std::initializer_list<int> which)
    {
        m_view->m_gridList.clearSelection();
        for (int s : which)
            m_view->m_gridList.SelectRow(m_view->SlotRow(s), true);
    }
    // The slot's entry id as GetReferenceTexts gives it, after reading the slot entry
    // back from the server (the fieldbus lists live in the set alone).
    int32_t ServerSlot(int list, int slot)
    {
        CParamEntry* e = m_set.FindEntry(m_set.BuildReferenceName(list, slot));
        if (!e)
            return -1;
        if (e->m_bHasValue && e->m_bServerValue) {
            e->m_nValue = 4711;
            e->Read();
        }
        std::string a, b, c, d;
        return m_set.GetReferenceTexts(list, slot, a, b, c, d);
    }
    std::vector<int32_t> ServerSlots(int list, int n)
    {
        std::vector<int32_t> ids;
        for (int s = 0; s < n; ++s)
            ids.push_back(ServerSlot(list, s));
        return ids;
    }
    int32_t Id(const char* name) { return m_set.FindEntry(name)->m_nId; }
    void Shot(const char* name)
    {
        const std::filesystem::path dir = std::filesystem::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        QApplication::processEvents();
        m_view->grab().save(QString::fromStdString((dir / name).string()));
    }

    CParamSet m_set;
    std::unique_ptr<CTableExtoplView> m_view;
};

} // namespace

TEST_F(TableExtoplViewTest, Q90sOperatingLevelRowsAndDisplayValues)
{
    Open(TYPE_QV90);
    ASSERT_TRUE(m_view->SetTableKind(3));
    CVSFlexGridX& g = m_view->m_gridList;
    EXPECT_EQ(m_view->m_nListNo, 2);
    EXPECT_EQ(m_view->m_nListLen, 8) << "eight operating-level slots";
    // Display values 2 and 3 with their headings, then the operating level.
    EXPECT_EQ(g.GetTextMatrix(1, 1), Formatted(62485, 2));
    EXPECT_TRUE(g.GetMergeRow(1));
    EXPECT_EQ(g.GetCellData(2, 0), 1u);
    EXPECT_EQ(g.GetCellData(2, 1), 2u);
    EXPECT_EQ(g.GetTextMatrix(4, 1), Formatted(62485, 3));
    EXPECT_EQ(g.GetCellData(5, 1), 3u);
    EXPECT_EQ(g.GetTextMatrix(7, 1), LoadResString(62486));
    EXPECT_EQ(m_view->m_nListRowOffset, 8);
    ASSERT_EQ(g.GetRows(), 16);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(g.GetTextMatrix(m_view->SlotRow(s), 0), std::to_string(s + 1));
    // Buttons of a Qv90 in kind 3: display values 2 and 3, not 1.
    EXPECT_TRUE(m_view->IsButtonHidden(CTableExtoplView::kCmdDisplay1));
    EXPECT_FALSE(m_view->IsButtonHidden(CTableExtoplView::kCmdDisplay2));
    EXPECT_FALSE(m_view->IsButtonHidden(CTableExtoplView::kCmdDisplay3));
    for (int c : {3, 4, 5})
        EXPECT_TRUE(g.GetColHidden(c)) << c;

    // The categories come from the "Extopl" root; a parameter as display value 3.
    ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(0, 1), "Description");
    SelectUpper({"PArA_SetP_SP2"});
    EXPECT_TRUE(m_view->IsButtonEnabled(CTableExtoplView::kCmdDisplay3));
    m_view->OnCommand(CTableExtoplView::kCmdDisplay3);
    EXPECT_EQ(ServerSlot(1, 3), Id("PArA_SetP_SP2"));
    EXPECT_TRUE(g.IsRowSelected(5));
    EXPECT_NE(g.GetTextMatrix(5, 1), "");
    // Two rows selected: no display value.
    SelectUpper({"PArA_SetP_SP1", "PArA_SetP_SP2"});
    EXPECT_FALSE(m_view->IsButtonEnabled(CTableExtoplView::kCmdDisplay2));
}

TEST_F(TableExtoplViewTest, AddDeleteAndMoveSlots)
{
    Open(TYPE_QV90);
    ASSERT_TRUE(m_view->SetTableKind(3));
    ASSERT_TRUE(m_view->ShowNode("PARA_CNTR"));
    // One slot in use in the middle: three selected rows fill the free slots in order.
    m_set.SetReference(2, 1, Id("PArA_Cntr_Ramp"));
    m_view->FillList();
    SelectUpper({"PArA_Cntr_Pb", "PArA_Cntr_ti", "PArA_Cntr_td"});
    ASSERT_TRUE(m_view->IsButtonEnabled(CTableExtoplView::kCmdAdd));
    m_view->OnCommand(CTableExtoplView::kCmdAdd);
    EXPECT_EQ(ServerSlots(2, 5), (std::vector<int32_t>{Id("PArA_Cntr_Pb"), Id("PArA_Cntr_Ramp"), Id("PArA_Cntr_ti"),
                                                       Id("PArA_Cntr_td"), 0}));
    EXPECT_EQ(m_view->m_grid.GetSelectedRows(), 0) << "the upper rows are deselected";
    EXPECT_FALSE(m_view->IsButtonEnabled(CTableExtoplView::kCmdAdd));
    for (int s : {0, 2, 3})
        EXPECT_TRUE(m_view->m_gridList.IsRowSelected(m_view->SlotRow(s))) << s;
    EXPECT_EQ(m_view->m_gridList.GetTextMatrix(m_view->SlotRow(2), 1),
              m_view->m_grid.GetTextMatrix(UpperRowOf("PArA_Cntr_ti"), 0));

    // Five used slots; deleting slots 2 and 4 leaves 1, 3, 5 and zeros.
    SelectUpper({"PArA_Cntr_Cy"});
    m_view->OnCommand(CTableExtoplView::kCmdAdd);
    const std::vector<int32_t> five = ServerSlots(2, 5);
    ASSERT_EQ(five[4], Id("PArA_Cntr_Cy"));
    SelectSlots({1, 3});
    ASSERT_TRUE(m_view->IsButtonEnabled(CTableExtoplView::kCmdDelete));
    m_view->OnCommand(CTableExtoplView::kCmdDelete);
    EXPECT_EQ(ServerSlots(2, 8), (std::vector<int32_t>{five[0], five[2], five[4], 0, 0, 0, 0, 0}));

    // Move up with the first slot selected changes nothing (and is not offered).
    SelectSlots({0, 2});
    EXPECT_FALSE(m_view->IsButtonEnabled(CTableExtoplView::kCmdMoveUp));
    m_view->OnMove(true);
    EXPECT_EQ(ServerSlots(2, 3), (std::vector<int32_t>{five[0], five[2], five[4]}));
    // Move up and down of the middle slots.
    SelectSlots({1, 2});
    ASSERT_TRUE(m_view->IsButtonEnabled(CTableExtoplView::kCmdMoveUp));
    EXPECT_FALSE(m_view->IsButtonEnabled(CTableExtoplView::kCmdMoveDown)) << "the last used slot is selected";
    m_view->OnCommand(CTableExtoplView::kCmdMoveUp);
    EXPECT_EQ(ServerSlots(2, 3), (std::vector<int32_t>{five[2], five[4], five[0]}));
    EXPECT_TRUE(m_view->m_gridList.IsRowSelected(m_view->SlotRow(0)));
    EXPECT_TRUE(m_view->m_gridList.IsRowSelected(m_view->SlotRow(1)));
    SelectSlots({0});
    m_view->OnCommand(CTableExtoplView::kCmdMoveDown);
    EXPECT_EQ(ServerSlots(2, 3), (std::vector<int32_t>{five[4], five[2], five[0]}));
    // An empty slot cannot be selected.
    SelectSlots({6});
    EXPECT_FALSE(m_view->m_gridList.IsRowSelected(m_view->SlotRow(6)));
    EXPECT_FALSE(m_view->IsButtonEnabled(CTableExtoplView::kCmdDelete));

    // Add is refused while the selection exceeds the free slots (three used, five free).
    ASSERT_TRUE(m_view->ShowNode("PARA_INP"));
    SelectUpper(
        {"PArA_InP1_SPLo", "PArA_InP1_SPHi", "PArA_InP1_OFFS", "PArA_InP1_InL", "PArA_InP1_OuL", "PArA_InP1_InH"});
    EXPECT_FALSE(m_view->IsButtonEnabled(CTableExtoplView::kCmdAdd));
    m_view->OnCommand(CTableExtoplView::kCmdAdd);
    EXPECT_EQ(ServerSlot(2, 3), 0) << "a refused add writes nothing";
    SelectUpper({"PArA_InP1_SPLo", "PArA_InP1_SPHi", "PArA_InP1_OFFS", "PArA_InP1_InL", "PArA_InP1_OuL"});
    EXPECT_TRUE(m_view->IsButtonEnabled(CTableExtoplView::kCmdAdd));
    Shot("extopl_q90s_kind3.png");
}

TEST_F(TableExtoplViewTest, Q90pFieldbusListsOfKindsFourAndFive)
{
    Open(TYPE_QV90P, 2);
    ASSERT_TRUE(m_set.m_Device.m_bHasFieldbusData);
    for (int kind : {4, 5}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(m_view->SetTableKind(kind));
        EXPECT_EQ(m_view->m_nListNo, kind == 4 ? 3 : 4);
        EXPECT_EQ(m_view->m_nListLen, 57);
        EXPECT_EQ(m_view->m_nListRowOffset, 1);
        EXPECT_EQ(m_view->m_gridList.GetRows(), 58);
        for (unsigned cmd :
             {CTableExtoplView::kCmdDisplay1, CTableExtoplView::kCmdDisplay2, CTableExtoplView::kCmdDisplay3})
            EXPECT_TRUE(m_view->IsButtonHidden(cmd));
        ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
        SelectUpper({"PArA_SetP_SP1", "PArA_SetP_SP2"});
        m_view->OnCommand(CTableExtoplView::kCmdAdd);
        EXPECT_EQ(ServerSlots(kind - 1, 3), (std::vector<int32_t>{Id("PArA_SetP_SP1"), Id("PArA_SetP_SP2"), 0}));
        EXPECT_EQ(m_set.GetEntryId(m_set.BuildReferenceName(kind - 1, 0)), Id(kind == 4 ? "bus_read1" : "bus_write1"));
    }
    Shot("extopl_q90p_kind5.png");
}

TEST_F(TableExtoplViewTest, IdModeSwitchRoundTripsAndRefusesAnIdLeavingTheModuleRange)
{
    Open(TYPE_QV90);
    ASSERT_TRUE(m_view->SetTableKind(3));
    CVSFlexGridX& g = m_view->m_gridList;
    const int32_t id = Id("PArA_SetP_SP1");
    m_set.SetReference(2, 0, id);
    auto switchTo = [&](int mode) {
        const int r = m_view->SlotRow(0);
        m_view->FillList();
        ASSERT_EQ(g.GetCellType(r, CTableExtoplView::kIdModeCol), static_cast<unsigned>(GCT_LIST));
        g.SetListSelection(r, CTableExtoplView::kIdModeCol, static_cast<uint32_t>(mode), false);
        m_view->OnListCellEdited(r, CTableExtoplView::kIdModeCol, GCT_LIST);
    };
    // A module-id base that leaves room: to module-relative and back gives the same id.
    m_set.m_Device.m_wLayout[LW_FLOAT_BASE] = 20000;
    switchTo(1);
    EXPECT_EQ(ServerSlot(2, 0), 20000 + 2 * id);
    EXPECT_TRUE(m_set.IsModuleRelativeId(ServerSlot(2, 0)));
    EXPECT_EQ(g.GetListSelection(m_view->SlotRow(0), CTableExtoplView::kIdModeCol), 1u);
    switchTo(0);
    EXPECT_EQ(ServerSlot(2, 0), id);
    // A base so high that base + 2 x id passes the module range: refused, nothing written,
    // the list shows the id's form again.
    m_set.m_Device.m_wLayout[LW_FLOAT_BASE] = 65400;
    switchTo(1);
    EXPECT_EQ(ServerSlot(2, 0), id);
    EXPECT_EQ(g.GetListSelection(m_view->SlotRow(0), CTableExtoplView::kIdModeCol), 0u);
    EXPECT_FALSE(m_view->SwitchIdMode(0, 1));
}

TEST_F(TableExtoplViewTest, HlmScreenListsOfKindsEighteenAndNineteen)
{
    Open(TYPE_HLM4);
    ASSERT_TRUE(m_set.m_Device.m_bIsHlm);
    ASSERT_EQ(m_set.m_nScreenCount, 50);
    for (int kind : {18, 19}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(m_view->SetTableKind(kind));
        EXPECT_EQ(m_view->m_nListNo, kind == 18 ? 16 : 17);
        EXPECT_EQ(m_view->m_nListLen, 50);
        EXPECT_TRUE(m_view->m_gridList.GetColHidden(1)) << "the Hlm list shows no name column";
        // Upper grid: ids as "0x%04x"; the value without a screen has no row.
        ASSERT_TRUE(m_view->ShowNode("CONF_OTHR"));
        EXPECT_EQ(m_view->m_grid.GetTextMatrix(UpperRowOf("ConF_othr_Addr"), 0), "0x0120");
        EXPECT_EQ(UpperRowOf("ConF_qUIC_QuicConf"), -1);
        ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
        SelectUpper({"PArA_SetP_SP2", "PArA_SetP_SP1"});
        m_view->OnCommand(CTableExtoplView::kCmdAdd);
        const std::vector<int>& ids = kind == 18 ? m_set.m_pSupScreens : m_set.m_pExtScreens;
        EXPECT_EQ(ids[0], Id("PArA_SetP_SP1"));
        EXPECT_EQ(ids[1], Id("PArA_SetP_SP2"));
        EXPECT_EQ(ids[2], 0);
        // A slot shows the category title and the description; a slot naming no entry
        // says so.
        std::string title, nameText, description;
        ASSERT_TRUE(m_set.QueryNameText("IDS_TREE_PARA_SETP", title));
        m_set.FindEntry("PArA_SetP_SP1")->GetNameTexts(nameText, description);
        EXPECT_EQ(m_view->m_gridList.GetTextMatrix(m_view->SlotRow(0), 2),
                  title.substr(title.find('|') + 1) + " - " + description);
        (kind == 18 ? m_set.m_pSupScreens : m_set.m_pExtScreens)[3] = 0x7777;
        m_view->FillList();
        EXPECT_EQ(m_view->m_gridList.GetTextMatrix(m_view->SlotRow(3), 2), CTableExtoplView::kUndefinedEntry);
        EXPECT_EQ(m_view->m_gridList.GetTextMatrix(m_view->SlotRow(2), 2), "");
        for (unsigned cmd :
             {CTableExtoplView::kCmdDisplay1, CTableExtoplView::kCmdDisplay2, CTableExtoplView::kCmdDisplay3})
            EXPECT_TRUE(m_view->IsButtonHidden(cmd)) << cmd;
    }
    Shot("extopl_hlm_kind19.png");
}

TEST_F(TableExtoplViewTest, WkoGroupAndProcessDataListsWithTheFamilyMaximum)
{
    Open(TYPE_WKO);
    const CDeviceType& d = m_set.m_Device;
    ASSERT_TRUE(d.m_bIsOrsolanModular && d.m_bIsWko && !d.m_bHasFieldbusData);
    const int32_t base = d.m_wLayout[LW_FLOAT_BASE];
    ASSERT_GT(base, 0);
    CVSFlexGridX& g = m_view->m_gridList;
    // The group lists: three slots, the target list column shown.
    for (int kind : {7, 8}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(m_view->SetTableKind(kind));
        EXPECT_EQ(m_view->m_nListLen, 3);
        EXPECT_FALSE(g.GetColHidden(3));
        EXPECT_FALSE(g.GetColHidden(CTableExtoplView::kIdModeCol));
        EXPECT_EQ(g.GetTextMatrix(0, 0), Field(LoadResString(62522), 0)) << "the Wko heading";
        ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
        SelectUpper({"PArA_SetP_SP1"});
        m_view->OnCommand(CTableExtoplView::kCmdAdd);
        EXPECT_EQ(ServerSlot(kind - 2, 0), Id("PArA_SetP_SP1"));
    }
    // Each process-data map: four slots; a module-relative id lowers the maximum to three,
    // and the row above it turns red with its list, value and id mode emptied.
    for (int kind = 10; kind <= 17; ++kind) {
        SCOPED_TRACE(kind);
        const int list = kind - 2;
        ASSERT_TRUE(m_view->SetTableKind(kind));
        EXPECT_EQ(m_view->m_nListNo, list);
        EXPECT_EQ(m_view->m_nListLen, 4);
        m_set.SetReference(list, 0, base + 2 * Id("PArA_SetP_SP1"));
        for (int s = 1; s < 4; ++s)
            m_set.SetReference(list, s, Id(s == 1 ? "ConF_othr_Addr" : s == 2 ? "ConF_othr_Mode" : "PArA_SetP_SP2"));
        ASSERT_EQ(m_set.GetMaxReferences(list), 3);
        m_view->FillList();
        const int over = m_view->SlotRow(3);
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(g.item(over, c)->data(CVSFlexGridX::RoleForeColor).toUInt(), RGBColor(255, 0, 0)) << c;
        for (int c = 3; c <= 5; ++c)
            EXPECT_EQ(g.GetTextMatrix(over, c), "") << c;
        EXPECT_NE(g.GetTextMatrix(over, 1), "");
        EXPECT_EQ(g.item(m_view->SlotRow(2), 1)->data(CVSFlexGridX::RoleForeColor).toUInt(),
                  static_cast<unsigned>(kSysColorWindowText));
        // The module-relative slot names its entry and shows id mode 1.
        EXPECT_EQ(g.GetTextMatrix(m_view->SlotRow(0), 1), m_view->m_grid.GetTextMatrix(UpperRowOf("PArA_SetP_SP1"), 0));
        EXPECT_EQ(g.GetListSelection(m_view->SlotRow(0), CTableExtoplView::kIdModeCol), 1u);
        // Id mode of slot 2 to 1 and back gives the id it started from.
        const int32_t start = ServerSlot(list, 2);
        ASSERT_TRUE(m_view->SwitchIdMode(2, 1));
        EXPECT_EQ(ServerSlot(list, 2), base + 2 * start);
        ASSERT_TRUE(m_view->SwitchIdMode(2, 0));
        EXPECT_EQ(ServerSlot(list, 2), start);
        // A value far up the id range cannot take the module-relative form.
        m_set.SetReference(list, 3, Id("PArA_othr_Far"));
        EXPECT_FALSE(m_view->SwitchIdMode(3, 1));
        EXPECT_EQ(ServerSlot(list, 3), Id("PArA_othr_Far"));
    }
    Shot("extopl_wko_kind10.png");
}
