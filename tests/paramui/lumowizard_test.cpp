// The Lumo system wizard of a new modular project in the program's main window
// (offscreen), on the shipped support and the real device-library server: it opens for a
// new project, one tab command is checked, each tab's grid is made anew, the slot table
// and the five grids act on the parameters, closing the project with the wizard open, and
// screenshots of every tab.
#include <QDialog>

#include "appcore/apputil.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/connwizgrid.h"
#include "paramui/lumosystem.h"
#include "paramui/lumowizard.h"
#include "paramui/parameterdialog.h"
#include "paramui/tablesystemview.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/doctemplate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace projecttest;
using testutil::CModalSteps;

namespace {

// Every entry of a set as the program holds it and as its server has it.
struct SEntryState
{
    std::string name;
    int32_t value = 0;
    float fValue = 0;
    int16_t undefined = 0;
    std::string text;
    bool onServer = false;
    int32_t server = 0;
    bool operator==(const SEntryState& o) const
    {
        return std::tie(name, value, fValue, undefined, text, onServer, server) ==
               std::tie(o.name, o.value, o.fValue, o.undefined, o.text, o.onServer, o.server);
    }
};

std::vector<SEntryState> StateOf(CParamSet& set)
{
    std::vector<SEntryState> all;
    all.reserve(set.m_Entries.size());
    for (const auto& e : set.m_Entries) {
        SEntryState st;
        st.name = e->m_strEntryName + "#" + std::to_string(e->m_nId);
        st.value = e->m_nValue;
        st.fValue = e->m_fValue;
        st.undefined = e->m_bUndefined;
        st.text = e->m_strValue;
        CParamEntry::CRawValue raw;
        st.onServer = e->ReadRaw(raw);
        st.server = raw.nNumber;
        all.push_back(st);
    }
    return all;
}

// The entries whose state differs (names), for the failure message.
std::string Differences(const std::vector<SEntryState>& a, const std::vector<SEntryState>& b)
{
    if (a.size() != b.size())
        return "entry count " + std::to_string(a.size()) + " / " + std::to_string(b.size());
    std::string out;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            out += a[i].name + " (" + std::to_string(a[i].value) + "/" + std::to_string(a[i].server) + " -> " +
                   std::to_string(b[i].value) + "/" + std::to_string(b[i].server) + ") ";
    return out;
}

// Changes every editable value the parameter dialog shows, as a user would: another item
// of a list, the other end of the limits in a typed cell. Answers the count of edits.
int EditEveryValue(CParameterDialog& dlg)
{
    CParameterGrid& g = dlg.GetGrid();
    const int c = CParameterGrid::kValueCol;
    int edits = 0;
    for (int r = 1; r < g.GetRows(); ++r) {
        CParamEntry* e = g.RowEntry(r);
        if (!e || !g.IsCellEditable(r, c))
            continue;
        if (g.GetCellType(r, c) == GCT_LIST) {
            const CGridCellInfo* cell = g.GetCellRecord(r, c);
            if (!cell)
                continue;
            for (const auto& [code, text] : cell->GetListItems())
                if (code != g.GetListSelection(r, c)) {
                    g.SetListSelection(r, c, code, false);
                    g.OnCellEdited(r, c, GCT_LIST);
                    ++edits;
                    break;
                }
        } else if (g.GetCellType(r, c) == GCT_TEXT) {
            float fMin = 0, fMax = 0;
            int16_t bOff = 0;
            e->GetLimits(fMin, fMax, bOff);
            const float now = e->m_bFloat ? e->m_fValue : static_cast<float>(e->m_nValue);
            char text[32];
            std::snprintf(text, sizeof text, "%g", now != fMax ? fMax : fMin);
            g.SetTextMatrix(r, c, text);
            g.OnCellEdited(r, c, GCT_TEXT);
            ++edits;
        }
    }
    return edits;
}

class LumoWizard : public MainWindowTest
{
protected:
    LumoWizard() { m_cLanguage = 'E'; }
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
        m_pWizard->MDIActivate(); // in front of the project information
        QApplication::processEvents();
        const std::string shot = std::string(name) + (m_cLanguage == 'G' ? "_G" : "");
        EXPECT_TRUE(dialogtest::SaveScreenshot(*m_pFrame, QString::fromStdString(shot)));
        if (const char* dir = std::getenv("VASKORA_SHOT_DIR"))
            m_pFrame->grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(shot) + ".png");
    }
    // Every slot holds a module, a kind after another; an input is assigned. Every node of
    // the category tree shows its palette beside the slot table, then every tab its grid:
    // no tree item and no cell has its text cut.
    void ExpectNoTextIsCut()
    {
        std::vector<int> kinds;
        for (const auto& [kind, text] : m_pSet->FindEntry(m_sys.Slot(2)->strName)->EnumItems())
            if (kind != 0 && (kind < 40 || kind > 49))
                kinds.push_back(kind);
        ASSERT_FALSE(kinds.empty());
        for (int s = 2; s <= m_sys.SlotCount(); ++s)
            PutSlot(s, kinds[static_cast<size_t>(s - 2) % kinds.size()]);
        PutRaw("ConF_InP_InputModul", 1, 2);
        PutRaw("ConF_InP_InputIndex", 1, 1);
        m_pView->SelectTab(0);
        QApplication::processEvents();
        CTableSystemView* table = m_pView->m_pTable;
        ASSERT_NE(table, nullptr);
        table->FillSystemRows();
        QTreeWidget* tree = m_pView->m_pTree->GetTree();
        EXPECT_EQ(testutil::CutTreeItems(*tree), std::vector<std::string>()) << "category tree";
        int nodes = 0;
        for (QTreeWidgetItem* item : tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
            if (item->data(0, Qt::UserRole).toInt() <= 0)
                continue;
            tree->setCurrentItem(item);
            QApplication::processEvents();
            ++nodes;
            SCOPED_TRACE(item->text(0).toStdString());
            EXPECT_EQ(testutil::CutCells(table->m_grid), std::vector<std::string>()) << "palette";
            EXPECT_EQ(testutil::CutCells(table->m_gridSystem), std::vector<std::string>()) << "slot table";
        }
        EXPECT_GT(nodes, 0);
        for (int t = 1; t < CLumoWizardView::kTabs; ++t) {
            m_pView->SelectTab(t);
            QApplication::processEvents();
            ASSERT_NE(m_pView->m_pPageGrid, nullptr);
            EXPECT_GT(m_pView->m_pPageGrid->GetRows(), 1) << "tab " << t;
            EXPECT_EQ(testutil::CutCells(*m_pView->m_pPageGrid), std::vector<std::string>()) << "tab " << t;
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
        // The help button and the window's help command open the tab's topic.
        std::vector<unsigned> topics;
        SetDialogHelpHandler([&topics](unsigned nTopic) {
            topics.push_back(nTopic);
            return true;
        });
        m_pView->m_pBtnHelp->click();
        m_pWizard->OnCmdMsg(CLumoWizardView::kCmdHelp, ECmdCode::Command, nullptr);
        SetDialogHelpHandler(nullptr);
        EXPECT_EQ(topics, std::vector<unsigned>(2, 1049u + static_cast<unsigned>(t)));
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

// The table's delete command on slots 3 and 5 of six filled: the slot table shows the
// modules of slots 1, 2, 4, 6 in slots 1 to 4, and an input, a logic function and an
// output pair that referred to slots 6, 5 and 1 read 4, 0 and 1 back from the server.
TEST_F(LumoWizard, DeletingSlotsInTheTableMovesModulesAndReferences)
{
    CTableSystemView* t = m_pView->m_pTable;
    ASSERT_NE(t, nullptr);
    const std::vector<int> kinds = {Kind(true, false, false, false), Kind(false, true, false, false),
                                    Kind(false, false, false, true), Kind(false, false, true, false),
                                    Kind(true, false, false, true)};
    for (size_t i = 0; i < kinds.size(); ++i)
        PutSlot(static_cast<int>(i) + 2, kinds[i]);
    PutRaw("ConF_InP_InputModul", 1, 6);
    PutRaw("ConF_ohnE_InpModulCoff", 0, 5);
    PutRaw("ConF_Out1_OutputModul", 2, 1);
    t->FillSystemRows();
    const std::string shown2 = t->m_gridSystem.GetTextMatrix(3, 1), shown4 = t->m_gridSystem.GetTextMatrix(5, 1),
                      shown6 = t->m_gridSystem.GetTextMatrix(7, 1);
    t->SelectSlots({3, 5});
    ASSERT_TRUE(t->IsButtonEnabled(CTableSystemView::kCmdDelete));
    t->OnCmdMsg(CTableSystemView::kCmdDelete, ECmdCode::Command, nullptr);
    EXPECT_EQ(t->m_gridSystem.GetTextMatrix(3, 1), shown2);
    EXPECT_EQ(t->m_gridSystem.GetTextMatrix(4, 1), shown4);
    EXPECT_EQ(t->m_gridSystem.GetTextMatrix(5, 1), shown6);
    EXPECT_EQ(t->m_gridSystem.GetTextMatrix(6, 1), "");
    EXPECT_EQ(Raw(m_sys.Slot(4)->strName), kinds[4]);
    EXPECT_EQ(Raw(m_sys.Slot(5)->strName), 0);
    EXPECT_EQ(Raw("ConF_InP_InputModul", 1), 4);
    EXPECT_EQ(Raw("ConF_ohnE_InpModulCoff"), 0);
    EXPECT_EQ(Raw("ConF_Out1_OutputModul", 2), 1);
    EXPECT_TRUE(m_pDoc->IsModified());
}

// A branch module chosen in the palette: the add button is off while the first free slot
// follows a module of another kind, on when it follows the master module (slot 2);
// adding it says where a branch may stand (62956) and puts it into that slot.
TEST_F(LumoWizard, BranchModuleIsAddedFromThePaletteOnlyWhereItMayStand)
{
    CTableSystemView* t = m_pView->m_pTable;
    ASSERT_NE(t, nullptr);
    auto chooseBranch = [&] {
        ASSERT_TRUE(t->ShowNode("CNF_STICH_MODUL"));
        int row = -1;
        for (int r = 1; r < t->m_grid.GetRows(); ++r)
            if (t->m_grid.GetCellData(r, 0) == static_cast<uintptr_t>(CLumoSystem::kBranch))
                row = r;
        ASSERT_GT(row, 0) << "the branch node lists the branch kind";
        t->m_grid.SelectRow(row, false);
        t->UpdateAddButton();
    };
    PutSlot(2, Kind(true, false, false, false));
    t->FillSystemRows();
    ASSERT_NO_FATAL_FAILURE(chooseBranch());
    EXPECT_FALSE(t->IsButtonEnabled(CTableSystemView::kCmdAdd)) << "slot 3 after an analog module";
    PutSlot(2, 0);
    t->FillSystemRows();
    ASSERT_NO_FATAL_FAILURE(chooseBranch());
    EXPECT_TRUE(t->IsButtonEnabled(CTableSystemView::kCmdAdd)) << "slot 2";
    m_prompts.m_ids.clear();
    t->OnCmdMsg(CTableSystemView::kCmdAdd, ECmdCode::Command, nullptr);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{CTableSystemView::kMsgBranch});
    EXPECT_EQ(Raw(m_sys.Slot(2)->strName), CLumoSystem::kBranch);
    EXPECT_TRUE(t->m_gridSystem.IsRowSelected(3));
    EXPECT_TRUE(m_pDoc->IsModified());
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

// Cancel in the parameter dialog of an input row's button or of an output row's button
// leaves the whole set as it was before the button, in the program and on the server,
// after every value the dialog shows was changed.
TEST_F(LumoWizard, CancelledButtonDialogsLeaveTheSetAsItWas)
{
    const int ai = Kind(true, false, false, false), dout = Kind(false, false, false, true);
    PutSlot(2, ai);
    PutSlot(3, dout);
    struct SCase
    {
        const char* what;
        int tab;
        unsigned help;
    };
    for (const SCase& c : {SCase{"input", 2, CConnWizInputGrid::kHelpDialog}, SCase{"output", 4, 1056u}}) {
        SCOPED_TRACE(c.what);
        auto* g = Tab<CConnWizGrid>(c.tab);
        ASSERT_NE(g, nullptr);
        // The first row of the module (input 1 of slot 2, output 1 of slot 3), given a
        // channel-1 assignment as a click makes it.
        const uintptr_t key = c.tab == 2 ? 201u : 301u;
        int row = -1;
        for (int r = 1; r < g->GetRows() && row < 0; ++r)
            if (g->GetCellData(r, 0) == key)
                row = r;
        ASSERT_GT(row, 0);
        if (c.tab == 2) {
            Toggle(g, row, 1);
        } else {
            const CGridCellInfo* cell = g->GetCellRecord(row, 1);
            ASSERT_NE(cell, nullptr);
            const auto items = cell->GetListItems();
            ASSERT_GT(items.size(), 1u);
            g->SetListSelection(row, 1, items[1].first, false);
            g->OnCellEdited(row, 1, GCT_LIST);
        }
        ASSERT_TRUE(g->IsCellEditable(row, 0)) << "the row's button opens its dialog";
        // The button stores and validates first; the state to come back to is that one.
        m_pSet->PackValues(false);
        m_pSet->ValidateValues();
        const std::vector<SEntryState> before = StateOf(*m_pSet);
        int edits = 0;
        unsigned help = 0;
        std::string changed;
        {
            CModalSteps script({[&](QWidget* pModal) {
                auto* dlg = dynamic_cast<CParameterDialog*>(pModal);
                ASSERT_NE(dlg, nullptr) << pModal->metaObject()->className();
                help = dlg->m_nHelpId;
                edits = EditEveryValue(*dlg);
                changed = Differences(before, StateOf(*m_pSet));
                dlg->reject();
            }});
            g->OnCellEdited(row, 0, GCT_BUTTON);
            EXPECT_EQ(script.Handled(), 1u);
        }
        EXPECT_EQ(help, c.help);
        EXPECT_GT(edits, 1);
        EXPECT_FALSE(changed.empty()) << "the dialog's edits reached the set";
        const std::vector<SEntryState> after = StateOf(*m_pSet);
        EXPECT_TRUE(before == after) << Differences(before, after);
    }
}

// In the Coriel edition the palette of the view shows the edition's order codes (HC
// modules "JVK-EXP...") and no OEM modules; the standard edition lists the OEM module
// and the plain designations. The slot table names the modules the same way.
TEST_F(LumoWizard, CorielPaletteShowsTheEditionsCodesAndNoOemModules)
{
    CTableSystemView* t = m_pView->m_pTable;
    ASSERT_NE(t, nullptr);
    auto listed = [&](const char* node) {
        EXPECT_TRUE(t->ShowNode(node));
        std::vector<std::pair<int, std::string>> rows;
        for (int r = 1; r < t->m_grid.GetRows(); ++r)
            if (t->m_grid.GetCellData(r, 0) != 0)
                rows.emplace_back(static_cast<int>(t->m_grid.GetCellData(r, 0)), t->m_grid.GetTextMatrix(r, 0));
        return rows;
    };
    for (const bool coriel : {false, true}) {
        SCOPED_TRACE(coriel ? "Coriel" : "standard");
        g_options.m_bEditionCoriel = coriel;
        const auto oem = listed("CNF_OEM_MODUL");
        EXPECT_EQ(oem.empty(), coriel);
        const auto io = listed("CNF_IO_MODUL");
        int hc = 0;
        for (const auto& [kind, text] : io) {
            const bool prefixed = text.rfind("JVK-EXP", 0) == 0;
            if (kind >= 40 && kind <= 49) {
                ++hc;
                EXPECT_EQ(prefixed, coriel) << kind << " " << text;
            } else {
                EXPECT_FALSE(prefixed) << kind << " " << text;
            }
        }
        EXPECT_EQ(hc, 10) << "the HC kinds are mixed modules";
        if (coriel)
            Shot("wizard_tab0_coriel");
        PutSlot(2, 45);
        t->FillSystemRows();
        EXPECT_EQ(t->m_gridSystem.GetTextMatrix(3, 1).rfind("JVK-EXP", 0) == 0, coriel)
            << t->m_gridSystem.GetTextMatrix(3, 1);
    }
}

// The wizard in German: every tab, with modules in the slots and assignments on the
// grids, shows the German library's texts and the server's German device texts; no text
// of the English library shows where its German one differs. Screenshots of every tab.
class LumoWizardGerman : public LumoWizard
{
protected:
    LumoWizardGerman() { m_cLanguage = 'G'; }
};

TEST_F(LumoWizard, NoTextIsCutInTheTreeTheTablesOrTheTabs)
{
    ExpectNoTextIsCut();
}

TEST_F(LumoWizardGerman, NoTextIsCutInTheTreeTheTablesOrTheTabs)
{
    ExpectNoTextIsCut();
}

TEST_F(LumoWizardGerman, EveryTabShowsTheGermanTexts)
{
    const auto english = dialogtest::LoadLanguage('E');
    ASSERT_TRUE(english);
    // The strings these windows show, and the wizard template's buttons.
    const unsigned ids[] = {62873, 62868, 62870, 62871, 62872, 62869, 62878, 62530, 62529, 62487, 62243,
                            62533, 62241, 62581, 62946, 62213, 62251, 62648, 62210, 62743};
    // The fields ("|"-separated) of the English texts that no German field matches.
    auto fields = [](const std::string& text) {
        std::set<std::string> out;
        for (size_t from = 0; from <= text.size();) {
            const size_t bar = text.find('|', from);
            out.insert(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            from = bar == std::string::npos ? text.size() + 1 : bar + 1;
        }
        return out;
    };
    std::set<std::string> englishOnly;
    for (unsigned id : ids) {
        const std::string g = LoadResString(id), e = english->GetString(id).value_or("");
        EXPECT_FALSE(g.empty()) << "string " << id << " has no German text";
        const std::set<std::string> german = fields(g);
        for (const std::string& field : fields(e))
            if (field.size() > 2 && field.find('%') == std::string::npos && !german.count(field))
                englishOnly.insert(field);
    }
    ASSERT_FALSE(englishOnly.empty());
    auto expectGerman = [&](const std::string& shown, const std::string& where) {
        EXPECT_EQ(englishOnly.count(shown), 0u) << where << ": \"" << shown << "\" is English";
    };
    auto expectGridGerman = [&](CVSFlexGridX& g, const std::string& where) {
        for (int r = 0; r < g.GetRows(); ++r)
            for (int c = 0; c < g.GetCols(); ++c)
                expectGerman(g.GetTextMatrix(r, c), where + " row " + std::to_string(r));
    };
    // Modules with inputs, digital inputs and outputs, an input and an output assigned.
    PutSlot(2, Kind(true, false, false, false));
    PutSlot(3, Kind(false, true, false, false));
    PutSlot(4, Kind(false, false, false, true));
    PutRaw("ConF_InP_InputModul", 1, 2);
    PutRaw("ConF_InP_InputIndex", 1, 1);
    for (int t = 0; t < CLumoWizardView::kTabs; ++t) {
        SCOPED_TRACE("tab " + std::to_string(t));
        m_pView->SelectTab(t);
        QApplication::processEvents();
        EXPECT_EQ(m_pView->m_pTabCtrl->tabText(t).toStdString(), LoadResString(CLumoWizardView::kTabTitle[t]));
        for (QAbstractButton* b : m_pView->findChildren<QAbstractButton*>())
            if (b->isVisible())
                expectGerman(b->text().remove('&').toStdString(), "button");
        if (t == 0) {
            CTableSystemView* table = m_pView->m_pTable;
            ASSERT_NE(table, nullptr);
            EXPECT_TRUE(table->ShowNode("CNF_IO_MODUL"));
            EXPECT_EQ(table->m_grid.GetTextMatrix(0, 0), LoadResString(62529));
            // The title row reads whole across both columns (merged cells join by text).
            EXPECT_EQ(table->m_gridSystem.GetTextMatrix(1, 0), LoadResString(62487));
            EXPECT_EQ(table->m_gridSystem.GetTextMatrix(1, 1), LoadResString(62487));
            EXPECT_TRUE(table->m_gridSystem.GetMergeRow(1));
            expectGridGerman(table->m_grid, "palette");
            expectGridGerman(table->m_gridSystem, "slot table");
            // The module designation comes from the server in German.
            CParamEntry* slot = m_pSet->FindEntry(m_sys.Slot(2)->strName);
            ASSERT_NE(slot, nullptr);
            slot->m_nValue = Kind(true, false, false, false);
            std::string text;
            slot->FormatValue(text, ',');
            EXPECT_NE(text.find(table->m_gridSystem.GetTextMatrix(3, 1)), std::string::npos) << text;
            const QString heads = QString::fromStdString(table->m_gridSystem.GetTextMatrix(3, 1));
            EXPECT_TRUE(heads.contains(QStringLiteral("Analogeing"))) << heads.toStdString();
        } else {
            ASSERT_NE(m_pView->m_pPageGrid, nullptr);
            expectGridGerman(*m_pView->m_pPageGrid, "grid");
        }
        Shot(("wizard_tab" + std::to_string(t)).c_str());
    }
    EXPECT_TRUE(m_pWizard->windowTitle().startsWith(QString::fromStdString(LoadResString(62878)).section('%', 0, 0)))
        << m_pWizard->windowTitle().toStdString();
}

} // namespace
