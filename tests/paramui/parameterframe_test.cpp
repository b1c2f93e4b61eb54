// The parameter frame of a project document in the program's main window (offscreen):
// the table-kind list, the category tree, selecting a category, changing the kind, the
// fall-back to kind 1 under quick configuration, and a screenshot.
#include "common/testpaths.h"
#include "app/mainframe.h"
#include "common/cuttexts.h"
#include "common/importfixtures.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/connectorlistdlg.h"
#include "paramui/parameterframe.h"
#include "paramui/tabledataview.h"
#include "paramui/tableextoplview.h"
#include "paramui/tablevisibleview.h"
#include "project/fbimport.h"
#include "project/projectinfoframe.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/dibimage.h"
#include "ui/dlgitem.h"
#include "ui/doctemplate.h"
#include "ui/helpwindow.h"
#include "ui/menutemplate.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace projecttest;

namespace {

class ParameterFrame : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1100, 700);
    }
    // A new project of the device and its parameter frame, created by class name as the
    // document does.
    CParameterFrame* Open(const CDeviceType& device)
    {
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(device)));
        EXPECT_NE(pDoc, nullptr);
        if (!pDoc)
            return nullptr;
        const CRuntimeClass* pClass = CRuntimeClass::FromName("CParameterFrame");
        EXPECT_NE(pClass, nullptr);
        auto* pFrame = dynamic_cast<CParameterFrame*>(pClass->CreateObject());
        pFrame->m_pParamSet = pDoc->m_pParamSet;
        pDoc->m_pParameterFrame = pFrame;
        EXPECT_TRUE(pFrame->CreateFrame(pDoc, 349));
        pFrame->ShowWindow(SW_SHOWMAXIMIZED);
        QApplication::processEvents();
        return pFrame;
    }
    static std::vector<std::pair<int, std::string>> Kinds(CParameterFrame* f)
    {
        std::vector<std::pair<int, std::string>> kinds;
        for (int i = 0; i < f->m_pCombo->count(); ++i)
            kinds.emplace_back(f->m_pCombo->itemData(i).toInt(), f->m_pCombo->itemText(i).toStdString());
        return kinds;
    }
    static QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text)
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The parameter window of each shipped family shows the tree of every table kind it
    // offers with no item's text cut, every branch open.
    void ExpectNoTreeItemIsCut()
    {
        const int types[] = {TYPE_QV90,  TYPE_QV90P, TYPE_QV90S, TYPE_QV50, TYPE_NPX,
                             TYPE_QV800, TYPE_QV816, TYPE_MRX,   TYPE_HLM4};
        for (int type : types) {
            SCOPED_TRACE(type);
            CParameterFrame* f = Open(Device(type));
            ASSERT_NE(f, nullptr);
            ASSERT_NE(f->m_pCategoryView, nullptr);
            std::vector<int> kinds{f->m_pCategoryView->GetTableKind()};
            if (const CDataComboBox* list = f->m_pCategoryView->m_pKindList)
                for (int i = 0; i < list->count(); ++i)
                    if (const int kind = list->itemData(i).toInt(); kind != kinds.front())
                        kinds.push_back(kind);
            for (int kind : kinds) {
                SCOPED_TRACE("kind " + std::to_string(kind));
                f->m_pCategoryView->SetTableKind(kind);
                QApplication::processEvents();
                QTreeWidget* tree = f->m_pCategoryView->GetTree();
                ASSERT_GT(tree->topLevelItemCount(), 0);
                EXPECT_EQ(testutil::CutTreeItems(*tree), std::vector<std::string>());
            }
        }
    }

};

std::string SecondField(const std::string& title)
{
    const size_t bar = title.find('|');
    return bar == std::string::npos ? title : title.substr(bar + 1);
}

// A title text the set's server gives, as the tree shows it.
std::string LoadNameText(CParamSet& set, const char* symbol)
{
    std::string text;
    set.QueryNameText(symbol, text);
    return SecondField(text);
}

} // namespace

// A new project opens the parameter window among its default windows, by class name
// through the document's window command, on the project's set; the command stays
// enabled and brings the same frame back.
TEST_F(ParameterFrame, NewProjectOpensTheFrameOnTheProjectsSet)
{
    CDeviceType d = Device(TYPE_QV90P);
    d.m_nBus = 2;
    d.UpdateFamilyFlags();
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(d)));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    auto* f = dynamic_cast<CParameterFrame*>(pDoc->m_pParameterFrame);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_pParamSet, pDoc->m_pParamSet);
    ASSERT_NE(f->m_pCombo, nullptr);
    EXPECT_GT(f->m_pCombo->count(), 0);
    ASSERT_NE(f->m_pCategoryView, nullptr);
    // The tree answers the copy-channel command through its table: one channel, no copy.
    CCmdUI copy(CTableDataView::kCmdCopyChannel);
    EXPECT_TRUE(f->m_pCategoryView->OnCmdMsg(CTableDataView::kCmdCopyChannel, ECmdCode::Update, &copy));
    EXPECT_FALSE(copy.m_bEnabled);
    m_pFrame->UpdateCmdUI();
    ASSERT_TRUE(m_pFrame->GetCommandAction(CVaskoraDoc::ID_WINDOW_PARAMETERS)->isEnabled());
    EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(pDoc->m_pParameterFrame, f);
}

// The multi-channel families' parameter windows: the Npx's toolbar carries the channel
// list in place of the kind list, one entry per used channel, disabled as the window
// opens; the Qv800 family's the kind list, and its tree the family's root picture.
TEST_F(ParameterFrame, NpxAndQv800WindowsCarryTheirToolbarLists)
{
    const struct
    {
        int type;
        bool channelList;
        int rootImage;
    } cases[] = {{TYPE_NPX, true, 0}, {TYPE_QV800, false, 1}, {TYPE_QV816, false, 1}, {TYPE_VN816, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CParameterFrame* f = Open(Device(c.type));
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->m_pCombo, nullptr);
        ASSERT_NE(f->m_pCategoryView, nullptr);
        EXPECT_EQ(f->m_pCategoryView->m_pChannelList == f->m_pCombo, c.channelList);
        EXPECT_EQ(f->m_pCategoryView->m_pKindList == f->m_pCombo, !c.channelList);
        if (c.channelList) {
            const int used = f->m_pParamSet->GetUsedChannels();
            ASSERT_EQ(used, 8);
            ASSERT_EQ(f->m_pCombo->count(), used);
            for (int i = 0; i < used; ++i)
                EXPECT_EQ(f->m_pCombo->itemData(i).toInt(), i + 1);
            EXPECT_FALSE(f->m_pCombo->isEnabled()) << "no channel to choose before a channel's group";
        } else {
            // The kinds the family's tree offers: the data table first.
            ASSERT_GE(f->m_pCombo->count(), 1);
            EXPECT_EQ(f->m_pCombo->itemData(0).toInt(), 1);
            EXPECT_TRUE(f->m_pCombo->isEnabled());
        }
        QTreeWidget* tree = f->m_pCategoryView->GetTree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->data(0, CCategoryView::kImageRole).toInt(), c.rootImage);
        EXPECT_GE(tree->topLevelItem(0)->childCount(), 2) << "configuration and parameters";
        EXPECT_TRUE(f->m_pCategoryView->GetTreeFaults().empty());
    }
}

// Every multi-channel family's parameter window offers its channels: on a category of
// per-channel values the channel list is enabled and lists every channel, and choosing a
// channel makes the table show that channel's entries.
TEST_F(ParameterFrame, EveryMultiChannelFamilyOffersItsChannels)
{
    const struct
    {
        int type;
        int channels;
    } cases[] = {{TYPE_NPX, 8}, {TYPE_QV800, 8}, {TYPE_QV816, 16}, {TYPE_VN816, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CParameterFrame* f = Open(Device(c.type));
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->m_pCategoryView, nullptr);
        CDataComboBox* list = f->m_pCategoryView->m_pChannelList;
        ASSERT_NE(list, nullptr) << "a channel list";
        QTreeWidget* tree = f->m_pCategoryView->GetTree();
        // The categories the tree lists, by walking it.
        std::vector<QTreeWidgetItem*> items;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            if (item->data(0, Qt::UserRole).toInt() > 0)
                items.push_back(item);
            for (int k = 0; k < item->childCount(); ++k)
                walk(item->child(k));
        };
        for (int k = 0; k < tree->topLevelItemCount(); ++k)
            walk(tree->topLevelItem(k));
        ASSERT_FALSE(items.empty());
        QTreeWidgetItem* perChannel = nullptr;
        for (QTreeWidgetItem* item : items) {
            tree->setCurrentItem(item);
            QApplication::processEvents();
            if (list->isEnabled()) {
                perChannel = item;
                break;
            }
        }
        ASSERT_NE(perChannel, nullptr) << "no category offers the channels";
        ASSERT_EQ(list->count(), c.channels);
        for (int i = 0; i < c.channels; ++i)
            EXPECT_EQ(list->itemData(i).toInt(), i + 1);
        auto* table = dynamic_cast<CTableDataView*>(f->m_pTableView);
        ASSERT_NE(table, nullptr);
        list->setCurrentIndex(c.channels - 1);
        emit list->activated(c.channels - 1); // as the person's choice
        QApplication::processEvents();
        EXPECT_EQ(table->GetChannel(), c.channels);
        // The table's rows are the last channel's entries.
        bool lastChannelRow = false;
        const std::string suffix = "." + std::to_string(c.channels);
        for (int r = 1; r < table->m_grid.GetRows(); ++r)
            if (const auto* pEntry = reinterpret_cast<const CParamEntry*>(table->m_grid.GetCellData(r, 2)))
                lastChannelRow = lastChannelRow || pEntry->m_strEntryName.ends_with(suffix);
        EXPECT_TRUE(lastChannelRow) << "the table shows channel " << c.channels;
    }
}

class ParameterFrameEnglish : public ParameterFrame
{
protected:
    ParameterFrameEnglish() { m_cLanguage = 'E'; }
};

class ParameterFrameGerman : public ParameterFrame
{
protected:
    ParameterFrameGerman() { m_cLanguage = 'G'; }
};

TEST_F(ParameterFrameEnglish, NoCategoryTreeCutsAnItemsText)
{
    ExpectNoTreeItemIsCut();
}

TEST_F(ParameterFrameGerman, NoCategoryTreeCutsAnItemsText)
{
    ExpectNoTreeItemIsCut();
}

TEST_F(ParameterFrame, KindListTreeAndCategorySelection)
{
    CDeviceType d = Device(TYPE_QV90P);
    d.m_nBus = 2;
    d.UpdateFamilyFlags();
    CParameterFrame* f = Open(d);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->m_pCombo, nullptr);
    ASSERT_NE(f->m_pCategoryView, nullptr);
    CParamSet& set = *f->m_pParamSet;

    const std::vector<std::pair<int, std::string>> expected = {{1, LoadResString(62565)},
                                                               {2, LoadResString(62578)},
                                                               {3, LoadResString(62564)},
                                                               {4, LoadResString(62560)},
                                                               {5, LoadResString(62562)}};
    EXPECT_EQ(Kinds(f), expected);
    EXPECT_EQ(f->m_pCombo->GetSelData(), 1);

    // The tree of "Root.Data": the nodes CONF, PARA and PROG, items below them.
    QTreeWidget* tree = f->m_pCategoryView->GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    CDeviceType named = set.m_Device;
    named.UpdateTexts(false);
    EXPECT_EQ(root->text(0).toStdString(), named.m_strDisplayTexts[0]);
    EXPECT_FALSE(root->text(0).isEmpty()) << "the root names the device type";
    ASSERT_EQ(root->childCount(), 3);
    const char* nodes[] = {"CONF", "PARA", "PROG"};
    for (int i = 0; i < 3; ++i) {
        std::string title;
        ASSERT_TRUE(set.GetNodeTitle(nodes[i], title));
        QTreeWidgetItem* node = root->child(i);
        EXPECT_EQ(node->text(0).toStdString(), SecondField(title)) << nodes[i];
        EXPECT_EQ(node->data(0, CCategoryView::kImageRole).toInt(), 3) << nodes[i];
        EXPECT_EQ(node->data(0, Qt::UserRole).toInt(), 0);
        ASSERT_GT(node->childCount(), 0) << nodes[i];
        for (int k = 0; k < node->childCount(); ++k)
            EXPECT_EQ(node->child(k)->data(0, CCategoryView::kImageRole).toInt(), 5);
        // The picture is the library's image of that index (bitmap 204, 16 x 16 each).
        const QImage strip = LoadPaletteBitmap(GetResourceModule().get(), CResName(204u));
        ASSERT_GE(strip.width(), 6 * 16);
        const QImage shown = node->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage tile = strip.copy(3 * 16, 0, 16, 16).convertToFormat(QImage::Format_RGB32);
        int same = 0, drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (tile.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++drawn;
                    same += shown.pixel(x, y) == tile.pixel(x, y);
                }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(same, drawn) << nodes[i];
    }
    EXPECT_TRUE(f->m_pCategoryView->GetTreeFaults().empty());

    // Selecting a category shows its section in the table.
    std::string title;
    ASSERT_TRUE(set.GetNodeTitle("CONF_INP", title));
    QTreeWidgetItem* inp = FindItem(tree, QString::fromStdString(SecondField(title)));
    ASSERT_NE(inp, nullptr);
    tree->setCurrentItem(inp);
    auto* table = dynamic_cast<CTableDataView*>(f->m_pTableView);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetShownNode(), "CONF_INP");
    EXPECT_EQ(f->m_pCategoryView->ContextHelpTopic(), "item_CONF_INP");
    EXPECT_GT(table->m_grid.GetRows(), 2);
    f->grab().save(QString::fromStdString(
        (fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots" / "parameterframe_q90p.png").string()));

    // A kind change replaces the table pane and rebuilds the tree; nothing is shown
    // until a category is chosen again.
    f->m_pCombo->SelectByData(2, false);
    f->OnTableKindSelected();
    EXPECT_EQ(f->m_nTableKind, 2);
    EXPECT_NE(f->m_pTableView, table);
    EXPECT_EQ(CMDIChildWndX::FindNamedView(f->m_pCategoryView, "Table"), f->m_pTableView);
    EXPECT_EQ(f->m_pCategoryView->GetTableKind(), 2);
    auto* visible = dynamic_cast<CTableVisibleView*>(f->m_pTableView);
    ASSERT_NE(visible, nullptr) << "kind 2 is the visibility table";
    EXPECT_EQ(visible->m_strNode, "");
    // Kinds 6 and 9 fall back to the data table in this frame.
    for (int kind : {1, 6, 9})
        EXPECT_EQ(CParameterFrame::KindViewClass(kind), RUNTIME_CLASS(CTableDataView)) << kind;
    for (int kind = 3; kind <= 19; ++kind)
        if (kind != 6 && kind != 9) {
            EXPECT_EQ(CParameterFrame::KindViewClass(kind), RUNTIME_CLASS(CTableExtoplView)) << kind;
        }
    // The level-assignment table in the frame: kind 3 and its root.
    f->m_pCombo->SelectByData(3, false);
    f->OnTableKindSelected();
    auto* extopl = dynamic_cast<CTableExtoplView*>(f->m_pTableView);
    ASSERT_NE(extopl, nullptr);
    EXPECT_EQ(extopl->m_nTableKind, 3);
    EXPECT_EQ(extopl->m_nListLen, f->m_pParamSet->m_nScreenCount);
    ASSERT_FALSE(f->m_pCategoryView->m_arrNodes.empty()) << "the categories of the Extopl root";
    EXPECT_EQ(f->m_pCategoryView->m_arrNodes.front(), "CONF_INP");
}

// The Qv108F (type 41) opens through its description file: the tree shows its function
// blocks under their hierarchy, each with the categories it has (signals are not edited
// here), and a category shows the block's entries in the table.
TEST_F(ParameterFrame, AQv108FShowsItsFunctionBlocksUnderTheirHierarchy)
{
    CParameterFrame* f = Open(Device(TYPE_QV108F));
    ASSERT_NE(f, nullptr);
    CParamSet& set = *f->m_pParamSet;
    ASSERT_TRUE(set.m_Device.m_bIsQv108);
    std::vector<int> kinds;
    for (const auto& k : Kinds(f))
        kinds.push_back(k.first);
    EXPECT_EQ(kinds, (std::vector<int>{1, 2}));

    QTreeWidget* tree = f->m_pCategoryView->GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    auto children = [](QTreeWidgetItem* item) {
        std::vector<std::string> texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts.push_back(item->child(i)->text(0).toStdString());
        return texts;
    };
    EXPECT_EQ(children(root), (std::vector<std::string>{"Ofen", "Diagnose"}));
    QTreeWidgetItem* control = FindItem(tree, "Regelung");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(children(control), (std::vector<std::string>{"PID_1 (FB1)", "Rampe_2 (FB2)"}));
    QTreeWidgetItem* pid = FindItem(tree, "PID_1 (FB1)");
    ASSERT_NE(pid, nullptr);
    const std::string conf = LoadNameText(set, "IDS_CATEGORY_CONF"), para = LoadNameText(set, "IDS_CATEGORY_PARA"),
                      text = LoadNameText(set, "IDS_CATEGORY_TEXT");
    EXPECT_EQ(children(pid), (std::vector<std::string>{conf, para, text}));
    EXPECT_EQ(children(FindItem(tree, "Diagnose_4 (FB4)")), (std::vector<std::string>{para, text}));
    EXPECT_TRUE(f->m_pCategoryView->GetTreeFaults().empty());

    // The block's parameters in the table, with the values of the set.
    tree->expandAll();
    tree->setCurrentItem(pid->child(1));
    auto* table = dynamic_cast<CTableDataView*>(f->m_pTableView);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetShownNode(), "PARA_FB1");
    std::vector<std::string> shown;
    for (int r = 1; r < table->m_grid.GetRows(); ++r)
        shown.push_back(table->m_grid.GetTextMatrix(r, 0));
    std::string sp, xp;
    set.QueryNameText("PArA_PID1_SP", sp);
    set.QueryNameText("PArA_PID1_Xp", xp);
    ASSERT_FALSE(sp.empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), sp.substr(0, sp.find('|'))), shown.end()) << sp;
    EXPECT_NE(std::find(shown.begin(), shown.end(), xp.substr(0, xp.find('|'))), shown.end()) << xp;
    m_pFrame->resize(1100, 700);
    f->grab().save(QString::fromStdString(
        (fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots" / "parameterframe_qv108f.png").string()));
}

// A Qv98 (type 16) from an ".edg" file, not from a PLC engineering file: the shipped Qv98
// server loads the file, the frame opens in the visibility table (kind 2) with the file's
// blocks under their titles, and a block's "Tree_" row switches the block.
TEST_F(ParameterFrame, AQv98FromAnEdgFileOpensInTheVisibilityTableWithItsBlocks)
{
    RegisterFunctionBlockImporters();
    importfixtures::SFbFile file;
    file.bPro = false;
    file.strIdent = "version=1 order=QV98-000-00000-000";
    file.blocks = {{3, 7, ""}, {5, 12, ""}}; // named by their types
    file.values = {{"PArA_PID3_SP", "640"}};
    const std::string edg = Path("kiln.edg");
    WriteFile(edg, importfixtures::MakeFbFile(file));
    m_prompts.m_strOpenPath = edg;
    CParameterFrame* f = Open(Device(TYPE_QV98));
    ASSERT_NE(f, nullptr);
    CParamSet& set = *f->m_pParamSet;
    ASSERT_TRUE(set.m_Device.m_bIsQv98);
    ASSERT_FALSE(set.m_bIsVkdFile);
    EXPECT_EQ(f->m_nTableKind, 2);
    EXPECT_EQ(f->m_pCategoryView->GetTableKind(), 2);
    auto* visible = dynamic_cast<CTableVisibleView*>(f->m_pTableView);
    ASSERT_NE(visible, nullptr) << "kind 2 is the visibility table";

    QTreeWidget* tree = f->m_pCategoryView->GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    std::vector<std::string> blocks;
    for (int i = 0; i < root->childCount(); ++i)
        blocks.push_back(root->child(i)->text(0).toStdString());
    // The block types in the interface language.
    EXPECT_EQ(blocks, (std::vector<std::string>{LoadNameText(set, "IDS_CATEGORY_BLOCK"), "Block 3: PID",
                                                 "Block 5: Ramp"}));
    EXPECT_TRUE(f->m_pCategoryView->GetTreeFaults().empty());

    QTreeWidgetItem* kiln = FindItem(tree, "Block 3: PID");
    ASSERT_NE(kiln, nullptr);
    ASSERT_GT(kiln->childCount(), 0);
    EXPECT_EQ(kiln->child(0)->text(0).toStdString(), LoadNameText(set, "IDS_CATEGORY_PARA"));
    tree->expandAll();
    tree->setCurrentItem(kiln->child(0));
    EXPECT_EQ(visible->m_strNode, "PARA_FB3");
    // Row 1 is the category's "Tree_" node: clearing its box switches the category off.
    CParamEntry* node = visible->CheckEntry(1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_strEntryName, "Tree_PArA_FB3_0");
    ASSERT_EQ(node->m_nAttributes, 1);
    int spRow = -1;
    for (int r = 2; r < visible->m_grid.GetRows(); ++r)
        if (CParamEntry* e = visible->CheckEntry(r); e && e->m_strEntryName == "PArA_PID3_SP")
            spRow = r;
    ASSERT_GT(spRow, 1) << "the block's setpoint has its row";
    CParamEntry* sp = visible->CheckEntry(spRow);
    ASSERT_EQ(sp->m_nAttributes, 1);
    // Named as the family's controller block names its setpoint ("SP|Setpoint").
    std::string shipped;
    ASSERT_TRUE(set.QueryNameText("PArA_PID1_SP", shipped));
    EXPECT_EQ(visible->m_grid.GetTextMatrix(spRow, 0), shipped.substr(0, shipped.find('|')));
    EXPECT_EQ(visible->m_grid.GetTextMatrix(spRow, 1), SecondField(shipped));
    visible->m_grid.SetCellCheck(1, CTableVisibleView::kCheckCol, false);
    visible->OnGridCellEdited(1, CTableVisibleView::kCheckCol, GCT_CHECK);
    EXPECT_EQ(node->m_nAttributes, 0) << "the category's node switched off";
    EXPECT_EQ(sp->m_nAttributes, 0) << "and every row of the category with it";
    EXPECT_FALSE(visible->m_grid.GetCellCheck(spRow, CTableVisibleView::kCheckCol));
    m_pFrame->resize(1100, 700);
    QApplication::processEvents();
    f->grab().save(QString::fromStdString(
        (fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots" / "parameterframe_qv98.png").string()));
    CParamSet::SetFunctionBlockImporter(nullptr);
}

TEST_F(ParameterFrame, QuickConfigurationTakesTheFrameBackToKindOne)
{
    CParameterFrame* f = Open(Device(TYPE_QV90));
    ASSERT_NE(f, nullptr);
    f->SelectKind(3);
    ASSERT_EQ(f->m_nTableKind, 3);
    f->m_pParamSet->SetValue("ConF_qUIC_QuicConf", 1.0f);
    f->m_pCategoryView->UpdateToolbarCombos();
    std::vector<int> kinds;
    for (const auto& k : Kinds(f))
        kinds.push_back(k.first);
    EXPECT_EQ(kinds, std::vector<int>{1}) << "kinds 2 and 3 leave the list";
    QApplication::processEvents();
    EXPECT_EQ(f->m_nTableKind, 1);
    EXPECT_EQ(f->m_pCombo->GetSelData(), 1);
}

// The table pane a kind change replaces leaves the project at once, not when its deferred
// deletion comes: closing the windows right after the change (no event handled in between)
// still closes the project, which would otherwise stay open, with an online engine still
// polling, for a view that is in no window.
TEST_F(ParameterFrame, AReplacedTablePaneLeavesTheProjectSoClosingTheWindowsClosesIt)
{
    CParameterFrame* f = Open(Device(TYPE_QV90));
    ASSERT_NE(f, nullptr);
    CDocument* pDoc = f->GetActiveDocument();
    ASSERT_NE(pDoc, nullptr);
    const QPointer<CView> replaced(f->m_pTableView);
    ASSERT_FALSE(replaced.isNull());
    f->SelectKind(3);
    ASSERT_NE(f->m_pTableView, replaced.data());
    ASSERT_FALSE(replaced.isNull()) << "the replaced pane is deleted later";
    EXPECT_EQ(replaced->GetDocument(), nullptr);
    const auto& views = pDoc->GetViews();
    EXPECT_EQ(std::count(views.begin(), views.end(), replaced.data()), 0);
    CloseMainWindow();
    EXPECT_FALSE(CDocument::IsAlive(pDoc)) << "the project closes with its last window";
}

TEST_F(ParameterFrame, TreeFillSurvivesCyclesDeepChainsAndMissingSections)
{
    CParameterFrame* f = Open(Device(TYPE_QV90));
    ASSERT_NE(f, nullptr);
    CVyArchive& tree = f->m_pParamSet->m_DescTree;
    ASSERT_TRUE(tree.OpenSection("Root.Data"));
    tree.PutString("node", "LOOP");
    tree.PutString("node", "DEEP0");
    tree.PutString("node", "NOWHERE");
    ASSERT_TRUE(tree.OpenSection("LOOP"));
    tree.PutString("title", "Loop|Loop");
    tree.PutString("item", "CONF_INP");
    tree.PutString("node", "LOOP");
    for (int i = 0; i < 100; ++i) {
        const std::string name = "DEEP" + std::to_string(i);
        ASSERT_TRUE(tree.OpenSection(name));
        tree.PutString("title", name + "|" + name);
        tree.PutString("node", "DEEP" + std::to_string(i + 1));
    }
    f->m_pCategoryView->SetTableKind(1);
    const auto& faults = f->m_pCategoryView->GetTreeFaults();
    ASSERT_EQ(faults.size(), 3u) << (faults.empty() ? "" : faults[0] + " / " + faults.back());
    EXPECT_NE(faults[0].find("LOOP"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("DEEP"), std::string::npos) << faults[1];
    EXPECT_NE(faults[2].find("NOWHERE"), std::string::npos) << faults[2];
    // The sound branches are all there; the loop shows once with its item.
    QTreeWidget* t = f->m_pCategoryView->GetTree();
    const auto loops = t->findItems("Loop", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(loops.size(), 1);
    EXPECT_EQ(loops.front()->childCount(), 1);
    EXPECT_EQ(t->findItems("DEEP62", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    EXPECT_TRUE(t->findItems("DEEP64", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

namespace {

// The merge menus of every child frame, and the frame menus whose popups they fill.
constexpr unsigned kMergeMenuIds[] = {380, 381, 382, 383, 384, 385, 386, 387};
constexpr unsigned kParamFrameMenu = 367;
constexpr unsigned kInfoFrameMenu = 334;

// A menu item tree as kinds and command ids, nested popups in brackets.
std::string Shape(const std::vector<CMenuItem>& items)
{
    std::string out;
    for (const CMenuItem& item : items) {
        if (item.m_kind == CMenuItem::Separator)
            out += "-,";
        else if (item.m_kind == CMenuItem::Command)
            out += std::to_string(item.m_nId) + ",";
        else
            out += "[" + Shape(item.m_items) + "],";
    }
    return out;
}

// The option sets the merge tables read: type-40 support and every edition flag.
std::vector<std::function<void(COptions&)>> OptionCases()
{
    std::vector<std::function<void(COptions&)>> cases;
    for (bool s : {false, true}) {
        cases.push_back([s](COptions& o) { o.m_bQv108Supported = s; });
        cases.push_back([s](COptions& o) { o.m_bQv108Supported = s, o.m_bEditionBrisa = true; });
        cases.push_back([s](COptions& o) { o.m_bQv108Supported = s, o.m_bEditionVkm400 = true; });
        cases.push_back([s](COptions& o) { o.m_bQv108Supported = s, o.m_bEditionTx38 = true; });
        cases.push_back([s](COptions& o) { o.m_bQv108Supported = s, o.m_bEditionExpert = true; });
        cases.push_back([s](COptions& o) { o.m_bQv108Supported = s, o.m_bEditionPardell = true; });
    }
    return cases;
}

void ClearEditionFlags(COptions& o)
{
    o.m_bQv108Supported = o.m_bEditionBrisa = o.m_bEditionVkm400 = o.m_bEditionTx38 = o.m_bEditionExpert =
        o.m_bEditionPardell = false;
}

} // namespace

// Every (menu, submenu) pair that the merge tables of the parameter window and the
// project information window name, for every device type and edition, exists in both
// language libraries as a popup with items; the frame menus have a popup for every
// position merged into; both languages give the menus the same items.
TEST(MergeMenus, EveryNamedSubmenuExistsInBothLanguages)
{
    std::map<unsigned, std::string> shapes;
    for (const char* file : {"Hullan2E.so", "Hullan2G.so"}) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / file));
        ASSERT_TRUE(GetResourceModule()) << file;
        std::map<unsigned, CMenuTemplate> menus;
        for (unsigned id : kMergeMenuIds)
            ASSERT_TRUE(menus[id].Load(id)) << file << " menu " << id;
        CMenuTemplate paramFrame, infoFrame;
        ASSERT_TRUE(paramFrame.Load(kParamFrameMenu)) << file;
        ASSERT_TRUE(infoFrame.Load(kInfoFrameMenu)) << file;
        menus[kParamFrameMenu] = paramFrame;
        menus[kInfoFrameMenu] = infoFrame;
        // The same items in both languages.
        for (const auto& [id, menu] : menus) {
            const std::string shape = Shape(menu.m_items);
            if (shapes.count(id))
                EXPECT_EQ(shape, shapes[id]) << file << " menu " << id << " differs between the languages";
            else
                shapes[id] = shape;
        }
        const auto check = [&](const char* frame, const CMenuTemplate& frameMenu, int nType, int nWhere, unsigned nMenu,
                               int nSub) {
            const std::string where = std::string(file) + " " + frame + " type " + std::to_string(nType) + " menu " +
                                      std::to_string(nMenu) + "/" + std::to_string(nSub);
            ASSERT_TRUE(menus.count(nMenu)) << where;
            const auto& subs = menus[nMenu].m_items;
            ASSERT_GE(nSub, 0) << where;
            ASSERT_LT(static_cast<size_t>(nSub), subs.size()) << where;
            EXPECT_EQ(subs[static_cast<size_t>(nSub)].m_kind, CMenuItem::Popup) << where;
            EXPECT_FALSE(subs[static_cast<size_t>(nSub)].m_items.empty()) << where;
            ASSERT_LT(static_cast<size_t>(nWhere), frameMenu.m_items.size()) << where << " position " << nWhere;
            EXPECT_EQ(frameMenu.m_items[static_cast<size_t>(nWhere)].m_kind, CMenuItem::Popup) << where;
        };
        std::set<std::pair<unsigned, int>> named;
        for (const auto& options : OptionCases()) {
            ClearEditionFlags(g_options);
            options(g_options);
            for (int type = 0; type <= 1100; ++type) {
                for (const auto& m : CParameterFrame::MenuMerges(type)) {
                    check("parameters", paramFrame, type, m.nWhere, m.nMenu, m.nSub);
                    named.insert({m.nMenu, m.nSub});
                }
                for (const auto& m : CProjectInfoFrame::MenuMerges(type)) {
                    check("information", infoFrame, type, m.nWhere, m.nMenu, m.nSub);
                    named.insert({m.nMenu, m.nSub});
                }
            }
        }
        ClearEditionFlags(g_options);
        // The tables reach deep into the menus: the file menu's last submenu is named.
        EXPECT_TRUE(named.count({383u, 14})) << "the Expert edition's file menu";
        EXPECT_TRUE(named.count({381u, 12})) << "the edit menu of the Hlm family";
    }
    SetResourceModule(nullptr);
}

namespace {

// What the main window's menu bar shows: per popup its title and its actions.
struct SShownPopup
{
    std::string strTitle;
    QList<QAction*> actions;
};

std::vector<SShownPopup> ShownMenus(CMainFrame* pMain)
{
    std::vector<SShownPopup> shown;
    for (QAction* a : pMain->menuBar()->actions())
        if (a->menu())
            shown.push_back({a->menu()->title().toStdString(), a->menu()->actions()});
    return shown;
}

// Compares a popup of the menu bar with the items of submenu nSub of menu nMenu.
void ExpectPopupShows(CMainFrame* pMain, const SShownPopup& popup, unsigned nMenu, int nSub)
{
    CMenuTemplate source;
    ASSERT_TRUE(source.Load(nMenu)) << nMenu;
    ASSERT_LT(static_cast<size_t>(nSub), source.m_items.size());
    const auto& items = source.m_items[static_cast<size_t>(nSub)].m_items;
    ASSERT_EQ(static_cast<size_t>(popup.actions.size()), items.size()) << popup.strTitle << " " << nMenu << "/" << nSub;
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* a = popup.actions[static_cast<qsizetype>(i)];
        const CMenuItem& item = items[i];
        const std::string where = popup.strTitle + " item " + std::to_string(i);
        if (item.m_kind == CMenuItem::Separator) {
            EXPECT_TRUE(a->isSeparator()) << where;
        } else if (item.m_kind == CMenuItem::Popup) {
            ASSERT_NE(a->menu(), nullptr) << where;
            EXPECT_EQ(a->menu()->title().toStdString(), item.m_strText) << where;
        } else {
            EXPECT_EQ(a, pMain->GetCommandAction(item.m_nId)) << where << " id " << item.m_nId;
            EXPECT_EQ(a->text().toStdString(), item.m_strText.substr(0, item.m_strText.find('\t'))) << where;
        }
    }
}

} // namespace

// The parameter window of a new project, opened by the document as the program does,
// shows the parameter frame's menus with the popups filled by its device type: type 3
// (Q90P) and type 26 (Q92C) differ in the file menu only.
TEST_F(ParameterFrame, MergedMenusOfTypesThreeAndTwentySix)
{
    ClearEditionFlags(g_options);
    const std::vector<std::string> titles = {"&File", "&Edit", "&Device", "E&xtras", "&View", "&Window", "&Help"};
    struct Row
    {
        int nType;
        int subs[7]; // submenus of 383, 381, 385, 380, 382, 387, 384
    };
    const Row rows[] = {{TYPE_QV90P, {9, 0, 1, 0, 0, 1, 3}}, {TYPE_QV92C, {7, 0, 1, 0, 0, 1, 3}}};
    const unsigned menus[7] = {383, 381, 385, 380, 382, 387, 384};
    for (const Row& r : rows) {
        auto* pDoc =
            dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(r.nType))));
        ASSERT_NE(pDoc, nullptr);
        QApplication::processEvents();
        auto* f = dynamic_cast<CParameterFrame*>(pDoc->m_pParameterFrame);
        ASSERT_NE(f, nullptr) << r.nType;
        f->MDIActivate();
        QApplication::processEvents();
        ASSERT_EQ(m_pFrame->MDIGetActive(), f);
        const auto shown = ShownMenus(m_pFrame);
        ASSERT_EQ(shown.size(), titles.size()) << r.nType;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].strTitle, titles[i]);
            ExpectPopupShows(m_pFrame, shown[i], menus[i], r.subs[i]);
        }
        // The user reaches the kind and window commands from these menus.
        m_pFrame->UpdateCmdUI();
        EXPECT_TRUE(shown[1].actions.contains(m_pFrame->GetCommandAction(32868)));
        EXPECT_TRUE(m_pFrame->GetCommandAction(32868)->isEnabled()) << "visibility table of a standard device";
        EXPECT_TRUE(shown[5].actions.contains(m_pFrame->GetCommandAction(CVaskoraDoc::ID_WINDOW_NEW_PARAMETERS)));
        if (r.nType == TYPE_QV90P) {
            // Screenshots of the window and of its edit and file menus as they open.
            const fs::path dir = fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
            m_pFrame->grab().save(QString::fromStdString((dir / "parameterframe_menubar.png").string()));
            for (int i : {0, 1}) {
                QMenu* popup = m_pFrame->menuBar()->actions()[i]->menu();
                popup->popup(QPoint(0, 0));
                QApplication::processEvents();
                popup->grab().save(
                    QString::fromStdString((dir / ("parameterframe_menu" + std::to_string(i) + ".png")).string()));
                popup->hide();
            }
        }
        const bool coupler = shown[0].actions.contains(m_pFrame->GetCommandAction(33041));
        EXPECT_EQ(coupler, r.nType == TYPE_QV92C) << "the two file menus differ";
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
}

// The data-logger upload in the Extras menu of the parameter window: an Hlm set offers it
// and it starts while offline; online it is disabled, and a set of another family does not
// have it (nor does the document enable it for one).
TEST_F(ParameterFrame, DataLoggerUploadIsOfferedForAnHlmSetWhileOffline)
{
    ClearEditionFlags(g_options);
    std::vector<CVaskoraDoc*> runs;
    CVaskoraDoc::SetLoggerUploadRunner([&runs](CVaskoraDoc& doc) { runs.push_back(&doc); });
    struct Row
    {
        int nType;
        bool bOnline;
        bool bOffered, bEnabled;
    };
    const Row rows[] = {{TYPE_HLM4, false, true, true},
                        {TYPE_HLM4, true, true, false},
                        {TYPE_QV90P, false, false, false},
                        {TYPE_QV90P, true, false, false}};
    for (const Row& r : rows) {
        const std::string where = std::to_string(r.nType) + (r.bOnline ? " online" : " offline");
        runs.clear();
        auto* pDoc =
            dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(r.nType))));
        ASSERT_NE(pDoc, nullptr) << where;
        QApplication::processEvents();
        auto* f = dynamic_cast<CParameterFrame*>(pDoc->m_pParameterFrame);
        ASSERT_NE(f, nullptr) << where;
        f->MDIActivate();
        QApplication::processEvents();
        ASSERT_EQ(m_pFrame->MDIGetActive(), f) << where;
        pDoc->m_bOnline = r.bOnline ? 1 : 0;
        QAction* pUpload = m_pFrame->GetCommandAction(CVaskoraDoc::ID_UPLOAD_DATA_LOGGER);
        const auto shown = ShownMenus(m_pFrame);
        const auto extras = std::find_if(shown.begin(), shown.end(),
                                         [](const SShownPopup& p) { return p.strTitle == "E&xtras"; });
        ASSERT_NE(extras, shown.end()) << where;
        EXPECT_EQ(extras->actions.contains(pUpload), r.bOffered) << where;
        m_pFrame->UpdateCmdUI();
        EXPECT_EQ(pUpload->isEnabled(), r.bEnabled) << where;
        CCmdUI ui(CVaskoraDoc::ID_UPLOAD_DATA_LOGGER);
        DoCmdUpdate(*m_pFrame, ui);
        EXPECT_EQ(ui.m_bEnabled, r.bEnabled) << where;
        if (r.bOffered) {
            EXPECT_EQ(pUpload->text().toStdString(), "Upload Data Lo&gger...") << where;
            if (pUpload->isEnabled())
                pUpload->trigger();
        }
        EXPECT_EQ(runs, r.bEnabled ? std::vector<CVaskoraDoc*>{pDoc} : std::vector<CVaskoraDoc*>{}) << where;
        pDoc->m_bOnline = 0;
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
    CVaskoraDoc::SetLoggerUploadRunner(nullptr);
}

// The project information window shows its own menus filled by the device type: the
// Npx (type 5) and the Q90P (type 3, a type without a row of its own).
TEST_F(ParameterFrame, ProjectInformationMergedMenus)
{
    ClearEditionFlags(g_options);
    const std::vector<std::string> titles = {"&File", "&Device", "E&xtras", "&View", "&Window", "&Help"};
    struct Row
    {
        int nType;
        int subs[6]; // submenus of 383, 385, 380, 382, 387, 384
    };
    const Row rows[] = {{TYPE_NPX, {11, 2, 1, 0, 0, 1}}, {TYPE_QV90P, {9, 1, 0, 0, 0, 0}}};
    const unsigned menus[6] = {383, 385, 380, 382, 387, 384};
    for (const Row& r : rows) {
        auto* pDoc =
            dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(r.nType))));
        ASSERT_NE(pDoc, nullptr);
        QApplication::processEvents();
        if (!pDoc->m_pProjectInfoFrame) {
            ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PROJECT_INFO));
        }
        QApplication::processEvents();
        auto* f = dynamic_cast<CProjectInfoFrame*>(pDoc->m_pProjectInfoFrame);
        ASSERT_NE(f, nullptr) << r.nType;
        f->MDIActivate();
        QApplication::processEvents();
        ASSERT_EQ(m_pFrame->MDIGetActive(), f);
        const auto shown = ShownMenus(m_pFrame);
        ASSERT_EQ(shown.size(), titles.size()) << r.nType;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].strTitle, titles[i]);
            ExpectPopupShows(m_pFrame, shown[i], menus[i], r.subs[i]);
        }
        // The Npx gets its CSV logging per channel in a popup of its own.
        const bool channelLogging = std::any_of(shown[2].actions.begin(), shown[2].actions.end(),
                                                [](QAction* a) { return a->menu() != nullptr; });
        EXPECT_EQ(channelLogging, r.nType == TYPE_NPX);
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
}

// Help: the help command and F1 open the topic of the window through the help handler;
// in the parameter window the topic follows the table kind, in its grid F1 gives the
// data table's topic, and the project information window gives its own.
TEST_F(ParameterFrame, HelpCommandAndF1OpenTheWindowsTopic)
{
    ClearEditionFlags(g_options);
    std::vector<unsigned> topics;
    SetDialogHelpHandler([&topics](unsigned nTopic) {
        topics.push_back(nTopic);
        return true;
    });
    CDeviceType d = Device(TYPE_QV90P);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(d)));
    ASSERT_NE(pDoc, nullptr);
    QApplication::processEvents();
    auto* f = dynamic_cast<CParameterFrame*>(pDoc->m_pParameterFrame);
    ASSERT_NE(f, nullptr);
    f->MDIActivate();
    QApplication::processEvents();
    m_pFrame->UpdateCmdUI();

    // Help command from the menu on kind 1; the data table's grid asking for help (its
    // F1) reaches the table's own help command.
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32895));
    CTableView* table = f->m_pTableView;
    ASSERT_NE(dynamic_cast<CTableDataView*>(table), nullptr);
    Q_EMIT table->m_grid.ParentCommand(IDHELP);
    EXPECT_EQ(topics, (std::vector<unsigned>{1031, 1031}));

    // Kind 3 (operating levels): the window's topic follows the kind, by the help command
    // and by F1, the help menu's key.
    topics.clear();
    f->SelectKind(3);
    QApplication::processEvents();
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32895));
    f->activateWindow();
    f->m_pCategoryView->GetTree()->setFocus();
    QTest::keyClick(f->m_pCategoryView->GetTree(), Qt::Key_F1);
    EXPECT_EQ(topics, (std::vector<unsigned>{1033, 1033}));

    // The project information window: its Help command, its Help button and F1.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PROJECT_INFO));
    QApplication::processEvents();
    auto* info = dynamic_cast<CProjectInfoFrame*>(pDoc->m_pProjectInfoFrame);
    ASSERT_NE(info, nullptr);
    info->MDIActivate();
    QApplication::processEvents();
    topics.clear();
    EXPECT_TRUE(m_pFrame->ExecuteCommand(32895));
    auto* view = dynamic_cast<CProjectInfoView*>(info->GetPaneView(0, 0));
    ASSERT_NE(view, nullptr);
    QPushButton* help = nullptr;
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (GetDlgCtrlID(b) == IDHELP)
            help = b;
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisibleTo(view)) << "help is available";
    help->click();
    view->m_pName->setFocus();
    QTest::keyClick(view->m_pName, Qt::Key_F1);
    EXPECT_EQ(topics, (std::vector<unsigned>{1030, 1030, 1030}));
    SetDialogHelpHandler(nullptr);
}

// F1 on a parameter's row of the data table opens that parameter's page of the device's
// help file in the help window (its title and limits those of the set's entry); on a row
// without a parameter it stays the table's own topic.
TEST_F(ParameterFrame, F1OnAParameterRowOpensItsDeviceHelpPage)
{
    const std::string name = "PArA_Cntr_Pb";
    ClearEditionFlags(g_options);
    std::vector<unsigned> topics;
    SetDialogHelpHandler([&topics](unsigned nTopic) {
        topics.push_back(nTopic);
        return true;
    });
    CDeviceType::SetDeviceHelpViewer(
        [](const std::string& file, const std::string& topic) { return CHelpWindow::Open(file, topic); });
    CParameterFrame* f = Open(Device(TYPE_QV90));
    ASSERT_NE(f, nullptr);
    CParamSet& set = *f->m_pParamSet;
    ASSERT_TRUE(set.m_Device.HasDeviceHelp());

    // The category whose table holds the parameter, and its row there.
    QTreeWidget* tree = f->m_pCategoryView->GetTree();
    CTableDataView* table = nullptr;
    int row = -1;
    for (QTreeWidgetItem* item : tree->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
        tree->setCurrentItem(item);
        QApplication::processEvents();
        table = dynamic_cast<CTableDataView*>(f->m_pTableView);
        ASSERT_NE(table, nullptr);
        for (int r = 0; r < table->m_grid.GetRows() && row < 0; ++r)
            if (const CParamEntry* e = table->RowEntry(r); e && e->m_strEntryName == name)
                row = r;
        if (row >= 0)
            break;
    }
    ASSERT_GE(row, 0) << "a category shows " << name;
    const CParamEntry& entry = *table->RowEntry(row);

    // F1 as the user presses it, with the window's help command (F1 in its menu) enabled.
    f->MDIActivate();
    f->activateWindow();
    QApplication::processEvents();
    m_pFrame->UpdateCmdUI();
    table->m_grid.setFocus();
    table->m_grid.SetRow(row);
    ASSERT_EQ(table->m_grid.GetRow(), row);
    QTest::keyClick(&table->m_grid, Qt::Key_F1);
    CHelpWindow* w = CHelpWindow::Instance();
    ASSERT_NE(w, nullptr) << "F1 opened the help window; topics opened instead: " << topics.size();
    EXPECT_TRUE(topics.empty()) << "not the table's topic";
    EXPECT_EQ(w->File(), set.m_Device.m_strHelpFile);
    EXPECT_TRUE(w->StatusText().isEmpty()) << w->StatusText().toStdString();
    // The page is titled with the parameter's text and its short name, as the set's
    // server gives them.
    std::string shortName, text;
    entry.GetNameTexts(shortName, text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(w->PageTitle().toStdString(), text + " (" + shortName + ")");
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    entry.GetLimits(fMin, fMax, bOff);
    char range[64];
    std::snprintf(range, sizeof range, "%.*f … %.*f", entry.GetDecimals(), fMin, entry.GetDecimals(), fMax);
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QString::fromUtf8(range)))
        << range << "\n" << w->Browser()->toPlainText().toStdString();
    const fs::path shots = fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    w->grab().save(QString::fromStdString((shots / "f1_parameter_row_help.png").string()));
    CHelpWindow::CloseInstance();

    // A row without a parameter (none is current): the table's topic.
    table->m_grid.setCurrentCell(-1, -1);
    ASSERT_EQ(table->RowEntry(table->m_grid.GetRow()), nullptr);
    Q_EMIT table->m_grid.ParentCommand(IDHELP);
    EXPECT_EQ(topics, (std::vector<unsigned>{CTableDataView::kHelpId}));
    EXPECT_EQ(CHelpWindow::Instance(), nullptr);

    CDeviceType::SetDeviceHelpViewer(nullptr);
    SetDialogHelpHandler(nullptr);
}

namespace {

// The Qt messages of a test, kept while the catcher lives.
class CQtMessageCatcher
{
public:
    CQtMessageCatcher()
    {
        s_pMessages = &m_messages;
        m_previous = qInstallMessageHandler(&CQtMessageCatcher::Handle);
    }
    ~CQtMessageCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_pMessages = nullptr;
    }
    CQtMessageCatcher(const CQtMessageCatcher&) = delete;
    CQtMessageCatcher& operator=(const CQtMessageCatcher&) = delete;
    const QStringList& Messages() const { return m_messages; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (s_pMessages && type != QtDebugMsg && type != QtInfoMsg)
            s_pMessages->append(text);
    }
    static inline QStringList* s_pMessages = nullptr;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

void CollectItems(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& items)
{
    items.push_back(item);
    for (int i = 0; i < item->childCount(); ++i)
        CollectItems(item->child(i), items);
}

} // namespace

// Mended: the merged rows of the parameter tables (title and heading rows) set their
// spans again on every refresh and warned "span cannot overlap" when a row's groups
// changed. Every table kind, every category, twice, and back: no Qt warning.
TEST_F(ParameterFrame, MergedRowsOfTheParameterTablesLeaveNoQtWarning)
{
    CDeviceType d = Device(TYPE_QV90P);
    d.m_nBus = 2;
    d.UpdateFamilyFlags();
    CParameterFrame* f = Open(d);
    ASSERT_NE(f, nullptr);
    CQtMessageCatcher catcher;
    int nShown = 0;
    for (const auto& [kind, text] : Kinds(f)) {
        SCOPED_TRACE(text);
        f->m_pCombo->SelectByData(kind, false);
        f->OnTableKindSelected();
        QApplication::processEvents();
        QTreeWidget* tree = f->m_pCategoryView->GetTree();
        std::vector<QTreeWidgetItem*> items;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            CollectItems(tree->topLevelItem(i), items);
        for (int pass = 0; pass < 2; ++pass)
            for (QTreeWidgetItem* item : items) {
                tree->setCurrentItem(item);
                QApplication::processEvents();
                ++nShown;
            }
        // The document's updates repaint every row of the table shown last.
        f->m_pTableView->OnUpdate(nullptr, 1);
        QApplication::processEvents();
    }
    EXPECT_GT(nShown, 20);
    EXPECT_TRUE(catcher.Messages().isEmpty()) << catcher.Messages().join('\n').toStdString();
}

// The connector-list command has no update rule: it is enabled whether or not the export's
// marker file is there (the export itself does nothing without it, which the connector
// list's own tests show), and it runs the export on the project's set. The marker file is
// left as it is: other tests write it.
TEST_F(ParameterFrame, ConnectorListCommandIsAlwaysEnabled)
{
    CConnectorListDlg::RegisterAsExport();
    CParameterFrame* f = Open(Device(TYPE_QV90));
    ASSERT_NE(f, nullptr);
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(f->GetActiveDocument());
    ASSERT_NE(pDoc, nullptr);
    const unsigned id = CVaskoraDoc::kCmdConnectorList;
    CCmdUI ui(id);
    DoCmdUpdate(*m_pFrame, ui);
    EXPECT_TRUE(ui.m_bEnabled);
    static std::vector<CParamSet*> s_exported;
    s_exported.clear();
    CVaskoraDoc::SetConnectorExport([](CParamSet* pSet) { s_exported.push_back(pSet); });
    EXPECT_TRUE(m_pFrame->ExecuteCommand(id));
    EXPECT_EQ(s_exported, (std::vector<CParamSet*>{pDoc->m_pParamSet}));
    CVaskoraDoc::SetConnectorExport(nullptr);
}
