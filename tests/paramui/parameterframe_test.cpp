// The parameter frame of a project document in the program's main window (offscreen):
// the table-kind list, the category tree, selecting a category, changing the kind, the
// fall-back to kind 1 under quick configuration, and a screenshot.
#include "app/mainframe.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/parameterframe.h"
#include "paramui/tabledataview.h"
#include "paramui/tableextoplview.h"
#include "paramui/tablevisibleview.h"
#include "project/projecttest.h"
#include "project/vaskoradoc.h"
#include "ui/dibimage.h"
#include "ui/doctemplate.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QTreeWidget>

#include <memory>

using namespace projecttest;

namespace {

class ParameterFrame : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        g_options.m_bClosing = false;
        m_pApp = std::make_unique<CWinApp>();
        m_pMain = new CMainFrame;
        ASSERT_TRUE(m_pMain->Create(137));
        m_pApp->m_pMainWnd = m_pMain;
        m_pTemplate = CVaskoraDoc::RegisterTemplate(*m_pApp, 349);
        m_pMain->ShowWindow(SW_SHOW);
        m_pMain->resize(1100, 700);
    }
    void TearDown() override
    {
        m_pMain->DestroyWindow();
        m_pApp->m_pMainWnd = nullptr;
        delete m_pMain;
        m_pApp.reset();
        QApplication::processEvents();
        ProjectTest::TearDown();
    }
    // A new project of the device and its parameter frame, created by class name as the
    // document does.
    CParameterFrame* Open(const CDeviceType& device)
    {
        g_newDevice = device;
        auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(nullptr));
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

    std::unique_ptr<CWinApp> m_pApp;
    CMainFrame* m_pMain = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
};

std::string SecondField(const std::string& title)
{
    const size_t bar = title.find('|');
    return bar == std::string::npos ? title : title.substr(bar + 1);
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
    g_newDevice = d;
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenDocumentFile(nullptr));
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
    m_pMain->UpdateCmdUI();
    ASSERT_TRUE(m_pMain->GetCommandAction(CVaskoraDoc::ID_WINDOW_PARAMETERS)->isEnabled());
    EXPECT_TRUE(m_pMain->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PARAMETERS));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(pDoc->m_pParameterFrame, f);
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
        if (kind != 6 && kind != 9)
            EXPECT_EQ(CParameterFrame::KindViewClass(kind), RUNTIME_CLASS(CTableExtoplView)) << kind;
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
