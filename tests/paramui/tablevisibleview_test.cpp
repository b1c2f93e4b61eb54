// The visibility table on a Q90S parameter set served by the real device-library server:
// rows of a node, a person's click on a check box writes the attribute flags of that entry
// alone, and unavailable entries stay editable in grey.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/tablevisibleview.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <filesystem>
#include <memory>

namespace {

void ClickCell(CVSFlexGridX& grid, int r, int c)
{
    const QPoint pos = grid.visualRect(grid.model()->index(r, c)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent ev(type, QPointF(pos), QPointF(grid.viewport()->mapToGlobal(pos)), Qt::LeftButton,
                       type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(),
                       Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &ev);
    }
    QApplication::processEvents();
}

COLORREF Fore(const CVSFlexGridX& g, int r, int c)
{
    const QTableWidgetItem* it = g.item(r, c);
    return it ? it->data(CVSFlexGridX::RoleForeColor).toUInt() : 0;
}

class TableVisibleViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, paramtest::ShippedDevice(TYPE_QV90)));
        m_view = std::make_unique<CTableVisibleView>();
        m_view->m_pParamSet = &m_set;
        m_view->resize(700, 400);
        m_view->OnInitialUpdate();
        m_view->show();
    }
    int RowOf(const char* name)
    {
        const CParamEntry* e = m_set.FindEntry(name);
        for (int r = 1; r < m_view->m_grid.GetRows(); ++r)
            if (e && m_view->CheckEntry(r) == e)
                return r;
        return -1;
    }
    // The attribute flags as the server holds them (function 302).
    int ServerFlags(const char* name)
    {
        CParamEntry* e = m_set.FindEntry(name);
        e->m_nAttributes = 4711;
        e->Read();
        return e->m_nAttributes;
    }

    CParamSet m_set;
    std::unique_ptr<CTableVisibleView> m_view;
};

} // namespace

TEST_F(TableVisibleViewTest, ACheckBoxWritesItsEntrysFlagsAlone)
{
    CVSFlexGridX& g = m_view->m_grid;
    ASSERT_TRUE(m_view->ShowNode("CONF_INP"));
    ASSERT_EQ(g.GetCols(), 3);
    // Title, sensor, decimal point, unit, heading, input-2 function.
    ASSERT_EQ(g.GetRows(), 7);
    EXPECT_EQ(m_view->CheckEntry(1), nullptr) << "a node without a tree entry has no box of its own";
    EXPECT_TRUE(g.GetMergeRow(5));
    const int sens = RowOf("ConF_InP1_SEnS");
    const int dp = RowOf("ConF_InP1_dP");
    const int unit = RowOf("ConF_InP1_Unit");
    ASSERT_EQ(sens, 2);
    ASSERT_EQ(dp, 3);
    ASSERT_EQ(unit, 4);
    for (int r : {sens, dp, unit}) {
        EXPECT_EQ(g.GetCellType(r, 2), static_cast<unsigned>(GCT_CHECK)) << r;
        EXPECT_TRUE(g.GetCellCheck(r, 2)) << r;
        EXPECT_TRUE(g.IsCellEditable(r, 2)) << r;
        EXPECT_EQ(g.GetCellBackColor(r, 2), CTableView::kEditBack) << r;
    }
    // The decimal point is not available for a thermocouple: grey, still editable.
    EXPECT_EQ(Fore(g, dp, 0), CTableView::kSysColorGrayText);
    EXPECT_EQ(Fore(g, sens, 0), kSysColorWindowText);

    // A person clears the box of the unavailable decimal point.
    ClickCell(g, dp, 2);
    EXPECT_FALSE(g.GetCellCheck(dp, 2));
    EXPECT_EQ(ServerFlags("ConF_InP1_dP"), 0);
    EXPECT_EQ(ServerFlags("ConF_InP1_SEnS"), 1);
    EXPECT_EQ(ServerFlags("ConF_InP1_Unit"), 1);
    EXPECT_TRUE(g.GetCellCheck(sens, 2));
    // And ticks it again.
    ClickCell(g, dp, 2);
    EXPECT_TRUE(g.GetCellCheck(dp, 2));
    EXPECT_EQ(ServerFlags("ConF_InP1_dP"), 1);

    // The flags survive a repaint from the entries (another view's update).
    ClickCell(g, unit, 2);
    m_view->OnUpdate(nullptr, 1);
    EXPECT_FALSE(g.GetCellCheck(unit, 2));
    EXPECT_TRUE(g.GetCellCheck(dp, 2));
    const std::filesystem::path dir = std::filesystem::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    m_view->grab().save(QString::fromStdString((dir / "visibletable_q90s_conf_inp.png").string()));
}
