// The Lumo system wizard of a new modular project in the program's main window
// (offscreen), on the shipped support and the real device-library server: it opens for a
// new project, one tab command is checked, each tab's grid is made anew, the slot table
// and the five grids act on the parameters, closing the project with the wizard open, and
// screenshots of every tab.
#include <QDialog>

#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/connwizgrid.h"
#include "paramui/lumosystem.h"
#include "paramui/lumowizard.h"
#include "paramui/tablesystemview.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/doctemplate.h"

#include <QApplication>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>

#include <array>
#include <set>
#include <cstdlib>
#include <string>

using namespace projecttest;

namespace {

class LumoWizard : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1200, 800);
        m_pDoc = NewProject(Device(TYPE_MRX));
        ASSERT_NE(m_pDoc, nullptr);
        m_pSet = m_pDoc->m_pParamSet;
        m_pWizard = dynamic_cast<CLumoWizardFrame*>(m_pDoc->m_pLumoWizardFrame);
        ASSERT_NE(m_pWizard, nullptr) << "a new modular project opens the wizard";
        m_pView = m_pWizard->m_pWizardView;
        ASSERT_NE(m_pView, nullptr);
        m_sys.Attach(m_pSet);
        ASSERT_TRUE(m_sys.Fill());
    }
    void TearDown() override
    {
        m_sys.Detach();
        MainWindowTest::TearDown();
    }
    int Kind(bool ai, bool di, bool ao, bool dout)
    {
        for (const auto& [kind, text] : m_pSet->FindEntry(m_sys.Slot(2)->strName)->EnumItems()) {
            std::array<int, 4> w{};
            if (kind != 0 && (kind < 40 || kind > 49) && m_sys.KindCounts(kind, w) && (w[0] != 0) == ai &&
                (w[1] != 0) == di && (w[2] != 0) == ao && (w[3] != 0) == dout)
                return kind;
        }
        return 0;
    }
    void PutSlot(int s, int kind) { ASSERT_TRUE(m_pSet->SetValueById(m_sys.Slot(s)->nId, static_cast<float>(kind))); }
    // A value straight into the server (no recalculation), as the grids write.
    void PutRaw(const std::string& name, int index, int value)
    {
        CParamEntry* e = m_pSet->FindEntry(name, index);
        ASSERT_NE(e, nullptr) << name;
        CParamEntry::CRawValue raw;
        raw.nSize = 2;
        raw.nNumber = value;
        ASSERT_TRUE(e->WriteRaw(raw));
    }
    int Raw(const std::string& name, int index = 0)
    {
        CParamEntry* e = m_pSet->FindEntry(name, index);
        CParamEntry::CRawValue raw;
        EXPECT_TRUE(e && e->ReadRaw(raw)) << name;
        return raw.nNumber;
    }
    template <typename T> T* Tab(int n)
    {
        m_pView->SelectTab(n);
        QApplication::processEvents();
        return dynamic_cast<T*>(m_pView->m_pPageGrid);
    }
    // A click on a check box as the user toggles it.
    static void Toggle(CConnWizGrid* g, int r, int c)
    {
        g->SetCellCheck(r, c, !g->GetCellCheck(r, c));
        g->OnCellEdited(r, c, GCT_CHECK);
    }
    // The first row whose column 0 reads `text` below row `from`.
    static int RowOf(CConnWizGrid* g, const std::string& text, int from = 1)
    {
        for (int r = from; r < g->GetRows(); ++r)
            if (g->GetTextMatrix(r, 0) == text)
                return r;
        return -1;
    }
    void Shot(const char* name)
    {
        if (const char* dir = std::getenv("VASKORA_SHOT_DIR")) {
            QApplication::processEvents();
            m_pFrame->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
        }
    }
    CVaskoraDoc* m_pDoc = nullptr;
    CParamSet* m_pSet = nullptr;
    CLumoWizardFrame* m_pWizard = nullptr;
    CLumoWizardView* m_pView = nullptr;
    CLumoSystem m_sys;
};

TEST_F(LumoWizard, ExactlyOneTabCommandIsCheckedAndReselectingMakesTheGridAnew)
{
    for (int t = 0; t < CLumoWizardView::kTabs; ++t) {
        SCOPED_TRACE("tab " + std::to_string(t));
        m_pWizard->OnCmdMsg(CLumoWizardView::kTabCommand[t], ECmdCode::Command, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(m_pView->GetCurrentTab(), t);
        EXPECT_EQ(m_pView->m_pPageGrid != nullptr, t != 0);
        EXPECT_EQ(m_pView->m_pSplitter->isVisible(), t == 0);
        int checked = 0;
        for (unsigned id : CLumoWizardView::kTabCommand) {
            CCmdUI ui;
            ui.m_nID = id;
            m_pWizard->OnCmdMsg(id, ECmdCode::Update, &ui);
            checked += ui.m_nCheck == 1 ? 1 : 0;
        }
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(m_pView->CurrentHelp(), 1049u + static_cast<unsigned>(t));
        EXPECT_GT(m_pView->m_pTabCtrl->height(), 0) << "the tabs show";
    }
    // The current tab's command makes a new grid that reads the set again.
    auto* before = Tab<CConnWizCycleGrid>(1);
    ASSERT_NE(before, nullptr);
    before->setProperty("marker", 1);
    m_pWizard->OnCmdMsg(CLumoWizardView::kTabCommand[1], ECmdCode::Command, nullptr);
    ASSERT_NE(m_pView->m_pPageGrid, nullptr);
    EXPECT_FALSE(m_pView->m_pPageGrid->property("marker").isValid());
}

TEST_F(LumoWizard, SlotTableShowsSlotOneAsZeroAndNeverSelectsIt)
{
    CTableSystemView* t = m_pView->m_pTable;
    ASSERT_NE(t, nullptr);
    const int ai = Kind(true, false, false, false), di = Kind(false, true, false, false);
    PutSlot(2, ai);
    PutSlot(3, di);
    t->FillSystemRows();
    EXPECT_EQ(t->m_gridSystem.GetTextMatrix(2, 0), "0");
    EXPECT_FALSE(t->m_gridSystem.GetTextMatrix(2, 1).empty());
    t->SelectSlots({1, 2});
    EXPECT_FALSE(t->m_gridSystem.IsRowSelected(2));
    EXPECT_TRUE(t->IsButtonEnabled(CTableSystemView::kCmdDelete));
    EXPECT_FALSE(t->IsButtonEnabled(CTableSystemView::kCmdMoveUp)) << "slot 2 selected";
    EXPECT_TRUE(t->IsButtonEnabled(CTableSystemView::kCmdMoveDown));
    t->SelectSlots({3});
    EXPECT_TRUE(t->IsButtonEnabled(CTableSystemView::kCmdMoveUp));
    EXPECT_FALSE(t->IsButtonEnabled(CTableSystemView::kCmdMoveDown)) << "the last used slot selected";
    t->OnCmdMsg(CTableSystemView::kCmdMoveUp, ECmdCode::Command, nullptr);
    EXPECT_EQ(Raw(m_sys.Slot(2)->strName), di);
    EXPECT_EQ(Raw(m_sys.Slot(3)->strName), ai);
    // The palette of a node, chosen in the tree, lists the node's kinds.
    QTreeWidget* tree = m_pView->m_pTree->GetTree();
    ASSERT_FALSE(m_pView->m_pTree->m_arrNodes.empty());
    const std::string node = m_pView->m_pTree->m_arrNodes.front();
    const auto expected = m_sys.PaletteKinds(node, m_sys.Slot(2)->strName, false);
    const auto items = tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem* item : items)
        if (item->data(0, Qt::UserRole).toInt() == 1)
            tree->setCurrentItem(item);
    QApplication::processEvents();
    int listed = 0;
    for (int r = 1; r < t->m_grid.GetRows(); ++r)
        listed += t->m_grid.GetCellData(r, 0) != 0 ? 1 : 0;
    EXPECT_EQ(listed, static_cast<int>(expected.size()));
    Shot("wizard_tab0");
}

TEST_F(LumoWizard, CycleColumnActsAsRadioButtonsAndUnlistedValuesAreReadOnly)
{
    auto* g = Tab<CConnWizCycleGrid>(1);
    ASSERT_NE(g, nullptr);
    CParamEntry* e = m_pSet->FindEntry("ConF_Cntr_Zykluszeit", 2);
    ASSERT_NE(e, nullptr);
    std::set<int> allowed;
    for (const auto& item : e->EnumItems())
        allowed.insert(item.first);
    int unlisted = -1, other = -1;
    for (int v = 0; v <= 6; ++v)
        if (!allowed.count(v) && unlisted < 0)
            unlisted = v;
        else if (allowed.count(v) && v > 0 && v != Raw("ConF_Cntr_Zykluszeit", 2) && other < 0)
            other = v;
    ASSERT_GE(unlisted, 0);
    ASSERT_GE(other, 0);
    EXPECT_FALSE(g->IsCellEditable(g->m_nFirstRow + unlisted, 2));
    Toggle(g, g->m_nFirstRow + other, 2);
    EXPECT_EQ(Raw("ConF_Cntr_Zykluszeit", 2), other);
    int ticked = 0;
    for (int r = g->m_nFirstRow; r < g->GetRows(); ++r)
        ticked += g->GetCellCheck(r, 2) ? 1 : 0;
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(m_pDoc->IsModified());
    Shot("wizard_tab1");
    // Cycle time 0 hides the channel in the input, output and alarm grids.
    Toggle(g, g->m_nFirstRow, 3);
    ASSERT_EQ(m_pSet->GetValue("ConF_Cntr_Zykluszeit", 3), 0.0);
    PutSlot(2, Kind(true, false, false, false));
    PutSlot(3, Kind(false, false, false, true));
    for (int tab : {2, 4, 5}) {
        m_pView->SelectTab(tab);
        ASSERT_NE(m_pView->m_pPageGrid, nullptr);
        EXPECT_TRUE(m_pView->m_pPageGrid->GetColHidden(3)) << "tab " << tab;
        EXPECT_FALSE(m_pView->m_pPageGrid->GetColHidden(2)) << "tab " << tab;
    }
}

TEST_F(LumoWizard, InputTickMovesTheInputAndUntickClearsModuleAndIndex)
{
    const int ai = Kind(true, false, false, false);
    PutSlot(2, ai);
    auto* g = Tab<CConnWizInputGrid>(2);
    ASSERT_NE(g, nullptr);
    const int first = g->GetRows() > 1 ? [&] {
        for (int r = 1; r < g->GetRows(); ++r)
            if (g->GetCellData(r, 0) == 101u + 100u)
                return r;
        return -1;
    }()
                                       : -1;
    ASSERT_GT(first, 0) << "input 1 of slot 2";
    Toggle(g, first, 1);
    EXPECT_EQ(Raw("ConF_InP_InputModul", 1), 2);
    EXPECT_EQ(Raw("ConF_InP_InputIndex", 1), 1);
    EXPECT_TRUE(g->IsCellEditable(first, 0)) << "a ticked row opens its dialog";
    Toggle(g, first + 1, 1);
    EXPECT_EQ(Raw("ConF_InP_InputIndex", 1), 2);
    EXPECT_FALSE(g->GetCellCheck(first, 1));
    EXPECT_TRUE(g->GetCellCheck(first + 1, 1));
    Shot("wizard_tab2");
    Toggle(g, first + 1, 1);
    EXPECT_EQ(Raw("ConF_InP_InputModul", 1), 0);
    EXPECT_EQ(Raw("ConF_InP_InputIndex", 1), 0);
}

TEST_F(LumoWizard, UntickingALogicFunctionKeepsItsModule)
{
    PutSlot(2, Kind(false, true, false, false));
    auto* g = Tab<CConnWizLogicGrid>(3);
    ASSERT_NE(g, nullptr);
    int row = -1;
    for (int r = 1; r < g->GetRows() && row < 0; ++r)
        if (g->GetCellData(r, 0) == 201u)
            row = r;
    ASSERT_GT(row, 0);
    Toggle(g, row, 2);
    EXPECT_EQ(Raw("ConF_ohnE_InpModulPar2"), 2);
    EXPECT_EQ(Raw("ConF_ohnE_InpIndexPar2"), 1);
    Shot("wizard_tab3");
    Toggle(g, row, 2);
    EXPECT_EQ(Raw("ConF_ohnE_InpModulPar2"), 2);
    EXPECT_EQ(Raw("ConF_ohnE_InpIndexPar2"), 0);
}

TEST_F(LumoWizard, OutputGridListsTheZoneSignalsAndLocksRowsWhenAllPairsAreUsed)
{
    const int dout = Kind(false, false, false, true);
    PutSlot(2, dout);
    auto* g = Tab<CConnWizOutputGrid>(4);
    ASSERT_NE(g, nullptr);
    const int tool = g->m_nChannels + 1;
    int row = -1;
    for (int r = 1; r < g->GetRows() && row < 0; ++r)
        if (g->GetCellData(r, 0) == 201u)
            row = r;
    ASSERT_GT(row, 0);
    // The selector's lists for this slot, asked of the server directly.
    auto listOf = [&](int zone) {
        m_pSet->SetValue("ConF_Tool_OutputModul", 2);
        m_pSet->SetValue("ConF_Tool_ZoneSrc", static_cast<float>(zone));
        return m_pSet->FindEntry("ConF_Tool_SignalSrc")->EnumItems();
    };
    EXPECT_EQ(g->GetListCount(row, tool), static_cast<int>(listOf(0).size()));
    EXPECT_EQ(g->GetListCount(row, 1), static_cast<int>(listOf(1).size()));
    ASSERT_GT(listOf(1).size(), 1u);
    // Every pair in use on other outputs: rows without a signal cannot be edited.
    for (int s = 1; s <= 2; ++s)
        for (int i = 1; i <= 30; ++i) {
            const std::string p = "ConF_Out" + std::to_string(s) + "_";
            PutRaw(p + "OutputModul", i, 1);
            PutRaw(p + "OutputIndex", i, (i - 1) % 4 + 1);
            PutRaw(p + "SignalSrc", i, listOf(1)[1].first);
            PutRaw(p + "ZoneSrc", i, 1);
        }
    g->Fill(true);
    EXPECT_FALSE(g->m_bFreeOutput);
    EXPECT_FALSE(g->IsCellEditable(row, 1));
    // Releasing one pair makes them editable again.
    PutRaw("ConF_Out2_OutputModul", 30, 0);
    g->Fill(true);
    EXPECT_TRUE(g->m_bFreeOutput);
    EXPECT_TRUE(g->IsCellEditable(row, 1));
    // A choice in a channel column takes the free pair.
    g->SetListSelection(row, 1, static_cast<uint32_t>(listOf(1)[1].first), false);
    g->OnCellEdited(row, 1, GCT_LIST);
    EXPECT_EQ(Raw("ConF_Out2_OutputModul", 30), 2);
    EXPECT_EQ(Raw("ConF_Out2_OutputIndex", 30), 1);
    EXPECT_EQ(Raw("ConF_Out2_ZoneSrc", 30), 1);
    Shot("wizard_tab4");
}

TEST_F(LumoWizard, AlarmRowIsFoundByValueAndA33rdSourceIsRefused)
{
    // Alarm 2, source 1: a signal below the list on channel 2 (counted back from the last
    // value it would land in alarm 1's rows); source 2: a listed one.
    CParamEntry* list = m_pSet->FindEntry("ConF_SamAlar_SrcSignal1", 2);
    ASSERT_NE(list, nullptr);
    const auto items = list->EnumItems();
    ASSERT_GT(items.size(), 2u);
    const int outside = items.front().first - 2;
    PutRaw("ConF_SamAlar_SrcZone1", 2, 2);
    PutRaw("ConF_SamAlar_SrcSignal1", 2, outside);
    PutRaw("ConF_SamAlar_SrcZone2", 2, 2);
    PutRaw("ConF_SamAlar_SrcSignal2", 2, items[1].first);
    auto* g = Tab<CConnWizAlarmGrid>(5);
    ASSERT_NE(g, nullptr);
    int ticked = 0, rowOf1 = -1;
    for (int r = 1; r < g->GetRows(); ++r) {
        if (g->GetCellData(r, 0) == static_cast<uintptr_t>(items[1].first + 200))
            rowOf1 = r;
        // No row of this or another alarm shows source 1.
        if (g->GetCellType(r, 2) == GCT_CHECK && g->GetCellCheck(r, 2)) {
            ++ticked;
            EXPECT_EQ(g->GetCellData(r, 2), 2u) << "only source 2 is shown";
            EXPECT_EQ(g->GetCellData(r, 0) / 100, 2u);
        }
    }
    EXPECT_EQ(ticked, 1);
    ASSERT_GT(rowOf1, 0);
    // Its click clears source 2, and source 1 keeps its value.
    Toggle(g, rowOf1, 2);
    EXPECT_EQ(Raw("ConF_SamAlar_SrcZone2", 2), 0);
    EXPECT_EQ(Raw("ConF_SamAlar_SrcSignal1", 2), outside);
    EXPECT_EQ(Raw("ConF_SamAlar_SrcZone1", 2), 2);
    // All 32 sources used: a further one is refused.
    for (int j = 2; j <= 32; ++j) {
        PutRaw("ConF_SamAlar_SrcZone" + std::to_string(j), 2, 1);
        PutRaw("ConF_SamAlar_SrcSignal" + std::to_string(j), 2, items[1].first);
    }
    g->Fill(false);
    EXPECT_FALSE(g->IsCellEditable(rowOf1, 3));
    Toggle(g, rowOf1, 3);
    for (int j = 1; j <= 32; ++j)
        EXPECT_NE(Raw("ConF_SamAlar_SrcZone" + std::to_string(j), 2), 3) << "source " << j;
    Shot("wizard_tab5");
}

TEST_F(LumoWizard, ClosingTheProjectWithTheWizardOpenLeavesTheSetAlone)
{
    m_pView->SelectTab(3);
    m_sys.Detach();
    m_pDoc->SetModifiedFlag(true);
    ASSERT_NO_FATAL_FAILURE(CloseAnsweringNo(*m_pDoc));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(m_pFrame->MDIGetActive(), nullptr);
}

} // namespace
