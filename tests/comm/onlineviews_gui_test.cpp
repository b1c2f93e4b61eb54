// The operation and diagnosis windows (offscreen): the frames' table, titles and status
// bar; the compact controllers' rows, cell texts, refresh and write-back on an engine that
// is not polling; and, against the emulator over Modbus TCP from the program's menus, the
// writes an edit queues (read from the emulator's request log), the input correction and
// the factory default, and going offline.
#include "app/enginesetup.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "common/cuttexts.h"
#include "common/scopedenv.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "mainframetest.h"
#include "online/diagtableview.h"
#include "online/onlineframe.h"
#include "online/operationformat.h"
#include "online/operationviewqvx1.h"
#include "online/operationviewsinta.h"
#include "platform/messages.h"
#include "project/devicecomparedlg.h"
#include "sim/simfactory.h"
#include "sim/simulation.h"
#include "ui/commstatusbar.h"

#include <QApplication>
#include <QHelpEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

using namespace mainframetest;
using namespace projecttest;
using V = COperationViewQvx1;

namespace {

constexpr int kCol = 2; // the channel column of the compact controllers' view

void SaveShot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The text a list cell shows for a value, when its list holds the value: the item that the
// enumeration of the family gives it ("<value>: <text>"), never one added as unknown.
std::string EnumText(CVSFlexGridX& grid, int row, int col, uint32_t value)
{
    const auto items = grid.GetCellRecord(row, col)->GetListItems();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == value; });
    if (it == items.end() || it->second.find("???") != std::string::npos)
        return {};
    return it->second;
}

// The ids of a list cell's items.
std::vector<uint32_t> ListIds(CVSFlexGridX& grid, int row, int col)
{
    std::vector<uint32_t> ids;
    for (const auto& i : grid.GetCellRecord(row, col)->GetListItems())
        ids.push_back(i.first);
    return ids;
}

// ---- frames ---------------------------------------------------------------------------

TEST(OnlineFrames, TheOperationFrameOfATypeNamesItsFrameViewAndMenus)
{
    const auto s = g_options.m_bQv108Supported;
    const auto tx38 = g_options.m_bEditionTx38;
    g_options.m_bQv108Supported = false;
    g_options.m_bEditionTx38 = false;
    for (int t : {1002, 99, 2}) {
        const COperationFrame::SKind k = COperationFrame::KindOf(t);
        EXPECT_EQ(k.strFrameName, "Operation") << t;
        EXPECT_EQ(k.strViewClass, "COperationViewQvx1") << t;
        EXPECT_EQ(k.merges.front(), (COnlineFrame::SMerge{0, 383, 9})) << t;
    }
    for (int t : {14, 19}) {
        const COperationFrame::SKind k = COperationFrame::KindOf(t);
        EXPECT_EQ(k.strFrameName, "Operation816");
        EXPECT_EQ(k.strViewClass, "COperationView800");
        EXPECT_EQ(k.merges[1], (COnlineFrame::SMerge{1, 385, 3}));
    }
    EXPECT_EQ(COperationFrame::KindOf(13).strFrameName, "Operation800");
    // Type 43: its own file menu with and without type-40 support; the editions' in TX38.
    EXPECT_EQ(COperationFrame::KindOf(43).merges[0].nSub, 7);
    g_options.m_bQv108Supported = true;
    EXPECT_EQ(COperationFrame::KindOf(43).merges[0].nSub, 7);
    EXPECT_EQ(COperationFrame::KindOf(42).merges[0].nSub, 2) << "the other Sinta types follow the support";
    EXPECT_EQ(COperationFrame::KindOf(99).merges[0].nSub, 2);
    g_options.m_bEditionTx38 = true;
    EXPECT_EQ(COperationFrame::KindOf(43).merges[0].nSub, 6);
    EXPECT_EQ(COperationFrame::KindOf(43).merges[5], (COnlineFrame::SMerge{5, 384, 1}));
    g_options.m_bQv108Supported = s;
    g_options.m_bEditionTx38 = tx38;
    // The diagnosis frame's menus.
    EXPECT_EQ(CDiagFrame::MenuMerges(43)[0].nSub, 7);
    EXPECT_EQ(CDiagFrame::MenuMerges(10)[5], (COnlineFrame::SMerge{5, 384, 2}));
}

// ---- the view on an engine that does not poll ------------------------------------------------

class OperationViewOffline : public ProjectTest
{
protected:
    void Open(int type, int retype = 0)
    {
        m_set.m_Device = testutil::ShippedDevice(type);
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        if (retype)
            m_set.m_Device.m_nType = retype;
        m_engine.SetParamSet(&m_set);
        m_engine.SetRefParamSet(&m_set);
        m_view = std::make_unique<V>();
        m_view->resize(500, 1400);
        m_view->show();
        m_view->Attach(&m_engine, &m_set, &m_set);
        QApplication::processEvents();
    }
    CImageQvx1& Img() { return *m_engine.GetImage(); }
    // The broadcast the engine sends after a pass; the first after an edit is skipped.
    void Refresh()
    {
        m_view->m_bSkipRefresh = false;
        m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    }
    std::vector<unsigned> Captions()
    {
        std::vector<unsigned> ids;
        for (int r = 1; r <= m_view->GetLastRow(); ++r)
            for (unsigned id = 62500; id < 63200; ++id)
                if (m_view->FindCaptionRow(id) == r) {
                    ids.push_back(id);
                    break;
                }
        return ids;
    }
    std::string Cell(unsigned caption) { return m_view->m_grid.GetTextMatrix(m_view->FindCaptionRow(caption), kCol); }

    CParamSet m_set;
    COnlineCycleQvx1 m_engine;
    std::unique_ptr<V> m_view;
};

TEST_F(OperationViewOffline, TheQ90SRowsComeInOrderWithoutTheProgramGroup)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    const std::vector<unsigned> expected = {V::IDS_OVERVIEW,    V::IDS_PROCESS_VALUE, V::IDS_INPUT1,
                                            V::IDS_INPUT2,      V::IDS_SETPOINT,      V::IDS_SETPOINT_EFFECTIVE,
                                            V::IDS_DEVIATION,   V::IDS_OUTPUT,        V::IDS_AUTO_MANUAL,
                                            V::IDS_SETPOINT2,   V::IDS_SETPOINT_EXT,  V::IDS_CONTROLLER_OFF,
                                            V::IDS_OUTPUT2,     V::IDS_ALARM,         V::IDS_LIMIT1,
                                            V::IDS_LIMIT2,      V::IDS_LIMIT3,        V::IDS_LPAL,
                                            V::IDS_ALARM_RESET, V::IDS_TUNE,          V::IDS_TUNE_START,
                                            V::IDS_TUNING,      V::IDS_TUNE_RESULT1,  V::IDS_TUNE_PB1,
                                            V::IDS_TUNE_TI1,    V::IDS_TUNE_RESULT2,  V::IDS_TUNE_PB2,
                                            V::IDS_TUNE_TI2,    V::IDS_CORR1};
    const std::vector<unsigned> ids = Captions();
    ASSERT_GE(ids.size(), expected.size());
    EXPECT_EQ(std::vector<unsigned>(ids.begin(), ids.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(m_view->FindCaptionRow(V::IDS_PROG), 0) << "no program group without Signal_LOGI_PrgRunStop";
    EXPECT_NE(m_view->FindCaptionRow(V::IDS_CORR2), 0) << "the Qv90 family has a second input section";
    // Header from its string, the second text column hidden.
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(0, 0), LoadResString(62524).substr(0, LoadResString(62524).find('|')));
    EXPECT_TRUE(m_view->m_grid.GetColHidden(1));
    SaveShot(*m_view, "operation_q90s_offline");
}

// Mended: the row "Setpoint" showed the interface setpoint (0.00) while the controller
// regulated to 20.00, with no word which setpoint it is. The row stays as it is; hovering it
// tells that it is the setpoint by interface, and the rows of other values tell nothing.
TEST_F(OperationViewOffline, TheInterfaceSetpointRowSaysWhichSetpointItIs)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    CVSFlexGridX& g = m_view->m_grid;
    auto tipOf = [&](unsigned caption) {
        const int row = m_view->FindCaptionRow(caption);
        EXPECT_GT(row, 0) << caption;
        const QRect cell = g.visualRect(g.model()->index(row, kCol));
        QHelpEvent hover(QEvent::ToolTip, cell.center(), g.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(g.viewport(), &hover);
        return g.GetToolTipText();
    };
    EXPECT_EQ(tipOf(V::IDS_SETPOINT), LoadResString(62716));
    EXPECT_EQ(tipOf(V::IDS_SETPOINT_EFFECTIVE), "");
    EXPECT_EQ(tipOf(V::IDS_PROCESS_VALUE), "");
}

TEST_F(OperationViewOffline, TheQ90PHasTheProgramGroup)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV92C));
    const int prog = m_view->FindCaptionRow(V::IDS_PROG);
    ASSERT_NE(prog, 0);
    EXPECT_EQ(m_view->FindCaptionRow(V::IDS_PROG_RUN), prog + 1);
    EXPECT_EQ(m_view->FindCaptionRow(V::IDS_PROG_TIME4), prog + 10);
}

TEST_F(OperationViewOffline, TypeFourShowsSixRowsAndNoGroups)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90, 4));
    EXPECT_EQ(m_view->GetLastRow(), 6);
    const std::vector<unsigned> expected = {V::IDS_INPUT1, V::IDS_LIMIT1, V::IDS_LIMIT2, V::IDS_LIMIT3,
                                            V::IDS_ALARM_RESET};
    EXPECT_EQ(Captions(), expected);
    for (int r = 1; r <= 6; ++r)
        EXPECT_FALSE(m_view->m_grid.GetIsSubtotal(r)) << r;
}

TEST_F(OperationViewOffline, TypeTwentyHasItsOwnSet)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90, 20));
    const std::vector<unsigned> ids = Captions();
    ASSERT_GE(ids.size(), 8u);
    const std::vector<unsigned> head = {V::IDS_OVERVIEW, V::IDS_EFFECTIVE,        V::IDS_MINIMUM, V::IDS_RESET_MINMAX,
                                        V::IDS_MAXIMUM,  V::IDS_RESET_MINMAX - 0, V::IDS_TARE,    V::IDS_HOLD};
    // The second reset row repeats the caption; Captions names each row by its first use.
    EXPECT_EQ(ids[0], head[0]);
    EXPECT_EQ(ids[1], head[1]);
    EXPECT_EQ(ids[2], head[2]);
    EXPECT_EQ(ids[3], head[3]);
    EXPECT_NE(m_view->FindCaptionRow(V::IDS_CONTROLLER), 0);
    EXPECT_EQ(m_view->FindCaptionRow(V::IDS_AUTO_MANUAL), 0);
    // The setpoint by interface only while its switch is on.
    Img().m_values.m_fSetpInterface = 42.0f;
    Img().m_display.m_bFunc[2] = 0;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_SETPOINT_INTERFACE), "");
    EXPECT_FALSE(m_view->m_grid.IsCellEditable(m_view->FindCaptionRow(V::IDS_SETPOINT_INTERFACE), kCol));
    Img().m_display.m_bFunc[2] = 1;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_SETPOINT_INTERFACE), "42.00");
    EXPECT_TRUE(m_view->m_grid.IsCellEditable(m_view->FindCaptionRow(V::IDS_SETPOINT_INTERFACE), kCol));
}

TEST_F(OperationViewOffline, FamilyBranchesOfTypesWithoutShippedData)
{
    // The Qv50 family: the boost switch where the others have controller off, and no
    // external setpoint without input 2.
    m_set.m_Device = testutil::ShippedDevice(TYPE_QV90);
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    m_set.m_Device.m_bIsQv50Family = 1;
    m_set.m_Device.m_bIsQv90Family = 0;
    m_set.m_Device.m_bHasInput2 = 0;
    auto qv50 = std::make_unique<V>();
    qv50->Attach(&m_engine, &m_set, &m_set);
    EXPECT_NE(qv50->FindCaptionRow(V::IDS_BOOST), 0);
    EXPECT_EQ(qv50->FindCaptionRow(V::IDS_CONTROLLER_OFF), 0);
    EXPECT_EQ(qv50->FindCaptionRow(V::IDS_SETPOINT_EXT), 0);
    EXPECT_EQ(qv50->FindCaptionRow(V::IDS_BOOST), qv50->FindCaptionRow(V::IDS_SETPOINT2) + 1);
    // Type 47: the temperature program row.
    m_set.m_Device.m_nType = 47;
    auto t47 = std::make_unique<V>();
    t47->Attach(&m_engine, &m_set, &m_set);
    EXPECT_EQ(t47->FindCaptionRow(V::IDS_TEMP_PROGRAM), t47->FindCaptionRow(V::IDS_OUTPUT) + 1);
}

TEST_F(OperationViewOffline, RefreshSkipsTheFirstBroadcastAndTheFirstAfterAnEdit)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    Img().m_values.m_fCntr[2] = 123.456f;
    m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "") << "the first broadcast is skipped";
    m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "123.5");
    // An edit: the next broadcast is skipped again.
    const int check = m_view->FindCaptionRow(V::IDS_TUNING);
    m_view->OnCellEdit(check, kCol, GCT_CHECK);
    Img().m_values.m_fCntr[2] = 7.0f;
    m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "123.5");
    m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "7.00");
}

TEST_F(OperationViewOffline, CellsShowTheKindsMarkersAndColours)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    const int pv = m_view->FindCaptionRow(V::IDS_PROCESS_VALUE);
    Img().m_values.m_fCntr[2] = -31000.0f;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "FAIL");
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(pv, kCol), COperationView::kFailBack);
    Img().m_values.m_fCntr[2] = -30999.0f;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "-30999");
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(pv, kCol), kSysColorWindow);
    Img().m_values.m_fCntr[2] = -32000.0f;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "OFF");
    // An editable cell: light yellow.
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(m_view->FindCaptionRow(V::IDS_SETPOINT), kCol),
              COperationView::kEditBack);
    // A list value outside the items joins the list and stays there (the tuning group
    // opened: rows of a collapsed group are not refreshed).
    m_view->m_grid.SetIsCollapsed(m_view->FindCaptionRow(V::IDS_TUNE), 0);
    ASSERT_FALSE(m_view->m_grid.GetRowHidden(m_view->FindCaptionRow(V::IDS_TUNE_PB2)));
    const int result = m_view->FindCaptionRow(V::IDS_TUNE_RESULT1);
    const int before = m_view->m_grid.GetListCount(result, kCol);
    Img().m_values.m_fTune[4] = 17.0f;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetListCount(result, kCol), before + 1);
    EXPECT_EQ(m_view->m_grid.GetListSelection(result, kCol), 17u);
    EXPECT_EQ(m_view->m_grid.GetCellRecord(result, kCol)->GetListItems().back(),
              (std::pair<uint32_t, std::string>(17, "17: ???")));
    Img().m_values.m_fTune[4] = 1.0f;
    Refresh();
    Img().m_values.m_fTune[4] = 17.0f;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetListCount(result, kCol), before + 1) << "kept, not added twice";
    // A validity flag of 0: the second output's tuning results stay empty.
    Img().m_values.m_fTune[5] = 3.0f;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_TUNE_PB2), "");
    // Lamps by their state, the program time as hours, minutes and seconds.
    Img().m_display.m_nLimState[0] = 2;
    Img().m_display.m_nLimState[1] = 9;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetCellRecord(m_view->FindCaptionRow(V::IDS_LIMIT1), kCol)->GetValues().m_nColor,
              COperationView::kLampColors[2]);
    SaveShot(*m_view, "operation_kinds");
}

TEST_F(OperationViewOffline, ScrolledOutAndHiddenRowsAreNotTouched)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    m_view->resize(500, 120);
    QApplication::processEvents();
    const int last = m_view->FindCaptionRow(V::IDS_PHYSICAL);
    ASSERT_FALSE(m_view->m_grid.RowIsVisible(last));
    Img().m_values.m_fInput[0][0] = 5.0f;
    const int pv = m_view->FindCaptionRow(V::IDS_PROCESS_VALUE);
    m_view->m_grid.SetRowHidden(pv, true);
    Img().m_values.m_fCntr[2] = 8.0f;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(last, kCol), "");
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "");
}

TEST_F(OperationViewOffline, UnparsableTextQueuesNothingAndShowsTheDevicesValueAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    const int sp = m_view->FindCaptionRow(V::IDS_SETPOINT);
    Img().m_values.m_fSetpInterface = 50.0f;
    Refresh();
    m_view->m_grid.SetTextMatrix(sp, kCol, "abc");
    m_view->OnCellEdit(sp, kCol, GCT_TEXT);
    EXPECT_TRUE(m_engine.IsWriteQueueEmpty());
    EXPECT_EQ(Cell(V::IDS_SETPOINT), "50.00");
    EXPECT_EQ(Img().m_values.m_fSetpInterface, 50.0f);
    m_view->m_grid.SetTextMatrix(sp, kCol, "21,5");
    m_view->OnCellEdit(sp, kCol, GCT_TEXT);
    EXPECT_FALSE(m_engine.IsWriteQueueEmpty());
    EXPECT_EQ(Img().m_values.m_fSetpInterface, 21.5f) << "the cell keeps it until the device reports back";
}

TEST_F(OperationViewOffline, TakingAPointFromANonNumberWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    Img().m_display.m_bCorrConfigured[0] = 1;
    const int take = m_view->FindCaptionRow(V::IDS_TAKE_POINT1);
    for (const char* measured : {"FAIL", "OFF", ""}) {
        m_view->m_grid.SetTextMatrix(take - 3, kCol, measured);
        m_view->m_grid.SetTextMatrix(take - 1, kCol, "25");
        m_view->m_grid.SetCellCheck(take, kCol, true);
        m_view->OnCellEdit(take, kCol, GCT_CHECK);
        EXPECT_TRUE(m_engine.IsWriteQueueEmpty()) << '"' << measured << '"';
    }
    m_view->m_grid.SetTextMatrix(take - 3, kCol, "20");
    m_view->m_grid.SetTextMatrix(take - 1, kCol, "FAIL");
    m_view->OnCellEdit(take, kCol, GCT_CHECK);
    EXPECT_TRUE(m_engine.IsWriteQueueEmpty()) << "a target that is no number";
    m_view->m_grid.SetTextMatrix(take - 1, kCol, "25");
    m_view->OnCellEdit(take, kCol, GCT_CHECK);
    EXPECT_FALSE(m_engine.IsWriteQueueEmpty());
    EXPECT_FALSE(m_view->m_grid.IsCellEditable(take, kCol)) << "until the next refresh decides again";
}

TEST_F(OperationViewOffline, ConcentrationKeepsOrSwitchesTheCaptionsUnit)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    m_set.m_Device.m_bIsQv90Family = 1;
    // A set whose controller type reads above 6 makes the process value a concentration;
    // the engine's value kind is checked through the view's own declaration here.
    auto view = std::make_unique<V>();
    view->resize(500, 1400);
    view->show();
    view->Attach(&m_engine, &m_set, &m_set);
    const int pv = view->FindCaptionRow(V::IDS_PROCESS_VALUE);
    COperationItem* item = view->GetItem(pv, kCol);
    ASSERT_NE(item, nullptr);
    item->m_nKind = opformat::KIND_PPM;
    view->m_grid.SetTextMatrix(pv, 0, "Process value   [ppm]");
    view->m_bSkipRefresh = false;
    Img().m_values.m_fCntr[2] = 1050.0f;
    view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(view->m_grid.GetTextMatrix(pv, 0), "Process value   [ppm]");
    Img().m_values.m_fCntr[2] = 1101.0f;
    view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(view->m_grid.GetTextMatrix(pv, 0), "Process value     [%]");
    EXPECT_EQ(view->m_grid.GetTextMatrix(pv, kCol), "0.110");
    Img().m_values.m_fCntr[2] = 1050.0f;
    view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(view->m_grid.GetTextMatrix(pv, 0), "Process value     [%]");
    EXPECT_EQ(view->m_grid.GetTextMatrix(pv, kCol), "0.105");
}

// A validity flag of 0 empties the cell and leaves it the colour of its editable state; once
// the flag is set again the value comes back, also when it did not change meanwhile.
TEST_F(OperationViewOffline, AValidityFlagOfZeroEmptiesTheCellInItsEditableColour)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV90));
    uint8_t valid = 1;
    const int sp = m_view->FindCaptionRow(V::IDS_SETPOINT);
    const int pv = m_view->FindCaptionRow(V::IDS_PROCESS_VALUE);
    for (int row : {sp, pv}) {
        COperationItem* item = m_view->GetItem(row, kCol);
        ASSERT_NE(item, nullptr);
        item->m_pValid = &valid;
    }
    Img().m_values.m_fSetpInterface = 50.0f;
    Img().m_values.m_fCntr[2] = -31000.0f;
    Refresh();
    ASSERT_EQ(Cell(V::IDS_SETPOINT), "50.00");
    ASSERT_EQ(Cell(V::IDS_PROCESS_VALUE), "FAIL");
    ASSERT_EQ(m_view->m_grid.GetCellBackColor(pv, kCol), COperationView::kFailBack);
    valid = 0;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_SETPOINT), "");
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(sp, kCol), COperationView::kEditBack) << "editable: light yellow";
    EXPECT_TRUE(m_view->m_grid.IsCellEditable(sp, kCol));
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "");
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(pv, kCol), kSysColorWindow) << "no longer a failure on red";
    EXPECT_FALSE(m_view->m_grid.IsCellEditable(pv, kCol));
    valid = 1;
    Refresh();
    EXPECT_EQ(Cell(V::IDS_SETPOINT), "50.00") << "the unchanged value shown again";
    EXPECT_EQ(Cell(V::IDS_PROCESS_VALUE), "FAIL");
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(pv, kCol), COperationView::kFailBack);
}

// The indicator of the Qv40 line on its own family data: six rows without groups, and the
// alarm reset writes the family's key.
TEST_F(OperationViewOffline, TheWd40ShowsSixRowsOnItsOwnData)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_WD40));
    const std::vector<unsigned> expected = {V::IDS_INPUT1, V::IDS_LIMIT1, V::IDS_LIMIT2, V::IDS_LIMIT3,
                                            V::IDS_ALARM_RESET};
    EXPECT_EQ(Captions(), expected);
    EXPECT_EQ(m_view->GetLastRow(), 6);
    const COperationItem* reset = m_view->GetItem(m_view->FindCaptionRow(V::IDS_ALARM_RESET), kCol);
    ASSERT_NE(reset, nullptr);
    EXPECT_NE(reset->m_dwAddress, 0u);
    EXPECT_EQ(reset->m_dwAddress, static_cast<uint32_t>(m_set.GetEntryId("Signal_LOGI_AlarmReset")));
    SaveShot(*m_view, "operation_wd40");
}

// The N280 on its own family data: the reset, tare and hold switches write its keys, and
// tare and hold take edits only while the configured function allows them.
TEST_F(OperationViewOffline, TheN280WritesItsOwnSwitches)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_N280));
    const int reset = m_view->FindCaptionRow(V::IDS_RESET_MINMAX);
    ASSERT_NE(reset, 0);
    const int tare = m_view->FindCaptionRow(V::IDS_TARE);
    const int hold = m_view->FindCaptionRow(V::IDS_HOLD);
    const struct
    {
        int row;
        const char* key;
    } writes[] = {{reset, "Signal_LOGI_ResL"},
                  {reset + 2, "Signal_LOGI_ResH"},
                  {tare, "Signal_LOGI_Tara"},
                  {hold, "Signal_LOGI_Hold"},
                  {m_view->FindCaptionRow(V::IDS_SETPOINT_INTERFACE), "Signal_SEtP_SetpInterface"}};
    for (const auto& w : writes) {
        const COperationItem* item = m_view->GetItem(w.row, kCol);
        ASSERT_NE(item, nullptr) << w.key;
        ASSERT_NE(m_set.FindEntry(w.key), nullptr) << w.key;
        EXPECT_EQ(item->m_dwAddress, static_cast<uint32_t>(m_set.GetEntryId(w.key))) << w.key;
    }
    // Function 1 chooses tare (1) or hold (2); the engine derives the switches from it.
    for (const int function : {1, 2}) {
        Img().m_display.m_bFunc[0] = function == 1;
        Img().m_display.m_bFunc[1] = function == 2;
        Refresh();
        EXPECT_EQ(m_view->m_grid.IsCellEditable(tare, kCol), function == 1) << function;
        EXPECT_EQ(m_view->m_grid.IsCellEditable(hold, kCol), function == 2) << function;
    }
    SaveShot(*m_view, "operation_n280");
}

// ---- in the program against the emulator ----------------------------------------------------

class OnlineWindowsGui : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
            UseEmulator();
            doc.m_nConnectDirection = 1; // the device into the project
            return true;
        });
        g_options.m_bVisibleConnectionOperation = true;
        g_options.m_bVisibleConnectionDiagnostic = true;
        g_options.m_bVisibleConnectionTrend = false;
        m_pFrame->resize(1200, 900);
        m_nWaitStep = CDiagTableView::s_nWaitStepMs;
    }
    void TearDown() override
    {
        CDiagTableView::s_nWaitStepMs = m_nWaitStep;
        MainFrameTest::TearDown();
    }
    // A new Q90S project online on the emulator; its operation window.
    CVaskoraDoc* Online(const std::vector<std::pair<std::string, std::string>>& values = {})
    {
        return OnlineAs("1:Q90S:type=2", TYPE_QV90, values);
    }
    // A new project of the type online on an emulated unit of it.
    CVaskoraDoc* OnlineAs(const char* unit, int type, const std::vector<std::pair<std::string, std::string>>& values)
    {
        EXPECT_TRUE(m_emulator.Start({"--unit", unit, "--tcp"})) << m_emulator.Error();
        for (const auto& [key, value] : values)
            m_emulator.Ok("set 1 " + key + " " + value);
        // Where the unit's options differ from the new project's, the project takes them
        // over, as the person would answer.
        testutil::AnswerModal<CDeviceCompareDlg> adapt(
            [this](CDeviceCompareDlg& dlg) {
                ++m_nCompareDialogs;
                dlg.GetItem<QPushButton>(IDYES)->click();
            },
            testutil::EAnswer::Each);
        CVaskoraDoc* pDoc = NewProject(Device(type));
        if (!pDoc)
            return nullptr;
        EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
        // A unit of another type of the line: the project changes its type and the
        // command comes again by itself.
        if (m_nCompareDialogs > 0 && !pDoc->m_bOnline)
            WaitUntil(
                [&] {
                    QApplication::processEvents();
                    return pDoc->m_bOnline != 0;
                },
                kOnlineDeadline);
        EXPECT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
        return pDoc;
    }
    static V* OperationView(CVaskoraDoc& doc)
    {
        auto* pFrame = dynamic_cast<COperationFrame*>(doc.m_pOperationFrame);
        return pFrame ? dynamic_cast<V*>(pFrame->m_pView.data()) : nullptr;
    }
    static CDiagTableView* DiagView(CVaskoraDoc& doc)
    {
        auto* pFrame = dynamic_cast<CDiagFrame*>(doc.m_pDiagFrame);
        return pFrame ? dynamic_cast<CDiagTableView*>(pFrame->m_pView.data()) : nullptr;
    }
    // Waits until the cell shows the text (the engine's passes refresh it).
    bool Shows(V& view, int row, const std::string& text)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return view.m_grid.GetTextMatrix(row, kCol) == text;
            },
            kOnlineDeadline);
    }
    size_t Logged(const std::string& a, const std::string& b = {})
    {
        return m_emulator.LogLines({"tcp unit 1 ", a, b}).size();
    }
    // Lets the engine make n more passes that read (after a log clear).
    bool Passes(size_t n)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return Logged("fc 3") >= n;
            },
            kOnlineDeadline);
    }
    std::string FloatRegister(CVaskoraDoc& doc, const char* name)
    {
        const CParamSet& set = *doc.m_pParamSet;
        return std::to_string(set.m_Device.m_wLayout[LW_FLOAT_BASE] + 2u * static_cast<uint32_t>(set.GetEntryId(name)));
    }
    uint32_t m_nWaitStep = 0;
    int m_nCompareDialogs = 0;
};

TEST_F(OnlineWindowsGui, DeviceOnlineOpensTheWindowsThatShowAndWriteTheDevice)
{
    CVaskoraDoc* pDoc = Online({{"Signal_Cntr_Xeff", "300"}, {"Signal_Cntr_Weff", "450"}});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr) << "the options open the operation window";
    EXPECT_EQ(pFrame->GetFrameName(), "Operation");
    V* pView = OperationView(*pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->m_pShownSet, pDoc->m_pRefParamSet);
    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pDiag, nullptr) << "and the diagnosis window for a standard device";
    EXPECT_EQ(pDiag->m_pShownSet, pDoc->m_pParamSet) << "the diagnosis shows the project set";
    EXPECT_EQ(dynamic_cast<CDiagFrame*>(pDoc->m_pDiagFrame)->GetFrameName(), "Diag");
    // The title: no device part at index 0.
    EXPECT_EQ(pFrame->windowTitle().toStdString(), LoadResString(62886) + " - " + pDoc->GetTitle());

    pFrame->resize(420, 760);
    ASSERT_TRUE(Shows(*pView, pView->FindCaptionRow(V::IDS_PROCESS_VALUE), "300.0"));
    EXPECT_EQ(pView->m_grid.GetTextMatrix(pView->FindCaptionRow(V::IDS_SETPOINT_EFFECTIVE), kCol), "450.0");
    // The status bar in the device colour; a simulated pass colours it otherwise.
    ASSERT_NE(pFrame->m_pStatusBar, nullptr);
    const QColor device = pFrame->m_pStatusBar->GetBackColor();
    EXPECT_TRUE(device.isValid());
    const int frame = pFrame->m_pStatusBar->GetAnimationFrame();
    pFrame->SendMessage(platform::WM_REFRESH_DATA, 2, 1);
    EXPECT_NE(pFrame->m_pStatusBar->GetBackColor(), device);
    EXPECT_NE(pFrame->m_pStatusBar->GetAnimationFrame(), frame);
    pFrame->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(pFrame->m_pStatusBar->GetBackColor(), device);
    SaveShot(*pFrame, "operation_q90s_online");
    SaveShot(*pDoc->m_pDiagFrame, "diagnosis_q90s_online");

    // "21,5" in the setpoint: one float write at its register.
    const std::string spReg = FloatRegister(*pDoc, "Signal_SEtP_SetpInterface");
    const int sp = pView->FindCaptionRow(V::IDS_SETPOINT);
    m_emulator.Ok("log clear");
    pView->m_grid.SetTextMatrix(sp, kCol, "21,5");
    pView->OnCellEdit(sp, kCol, GCT_TEXT);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return Logged("fc 16 reg " + spReg + " ") > 0;
        },
        kOnlineDeadline));
    ASSERT_TRUE(Passes(1));
    EXPECT_EQ(Logged("fc 16"), 1u);
    EXPECT_EQ(m_emulator.Ok("get 1 Signal_SEtP_SetpInterface"), "21.5");
    // "abc": nothing.
    m_emulator.Ok("log clear");
    pView->m_grid.SetTextMatrix(sp, kCol, "abc");
    pView->OnCellEdit(sp, kCol, GCT_TEXT);
    ASSERT_TRUE(Passes(2 * Logged("fc 3") + 4));
    EXPECT_EQ(Logged("fc 16"), 0u) << "no write for a text that is no number";
    EXPECT_EQ(Logged("fc 6"), 0u);
    EXPECT_EQ(m_emulator.Ok("get 1 Signal_SEtP_SetpInterface"), "21.5");
    // Alarm reset: one pulse of 1.
    m_emulator.Ok("log clear");
    const int reset = pView->FindCaptionRow(V::IDS_ALARM_RESET);
    pView->OnCellEdit(reset, kCol, GCT_BUTTON);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 Signal_LOGI_AlarmReset") == "1";
        },
        kOnlineDeadline));
    ASSERT_TRUE(Passes(1));
    EXPECT_EQ(Logged("fc 16") + Logged("fc 6"), 1u);
    // A failed input: "FAIL" on red.
    m_emulator.Ok("set 1 Signal_INP1_Fail 1");
    const int input = pView->FindCaptionRow(V::IDS_INPUT1);
    ASSERT_TRUE(Shows(*pView, input, "FAIL"));
    EXPECT_EQ(pView->m_grid.GetCellBackColor(input, kCol), COperationView::kFailBack);
    SaveShot(*pFrame, "operation_q90s_fail");

    // Offline with the parameter window closed: it opens again; the online windows close.
    if (CVaskoraDoc::IsWindowAlive(pDoc->m_pParameterFrame)) {
        pDoc->m_pParameterFrame->CloseFrame();
        ASSERT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDoc->m_pParameterFrame == nullptr;
            },
            kOnlineDeadline));
    }
    ASSERT_TRUE(GoOfflineByCommand());
    ASSERT_FALSE(pDoc->m_bOnline);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pDoc->m_pOperationFrame == nullptr && pDoc->m_pDiagFrame == nullptr;
        },
        kOnlineDeadline));
    EXPECT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pParameterFrame));
}

TEST_F(OnlineWindowsGui, OffsetCorrectionTakesPointOneIntoAllFourScalingValues)
{
    CVaskoraDoc* pDoc = Online({{"ConF_InP1_Corr", "1"}, {"Signal_INP1_Xphys", "20"}});
    ASSERT_NE(pDoc, nullptr);
    V* pView = OperationView(*pDoc);
    ASSERT_NE(pView, nullptr);
    const int group = pView->FindCaptionRow(V::IDS_CORR1);
    pView->m_grid.SetIsCollapsed(group, 0);
    pDoc->m_pOperationFrame->resize(420, 1400);
    pView->m_grid.SetTopRow(group);
    ASSERT_TRUE(Shows(*pView, group + 1, "20.00"));
    // The section's last row in sight and refreshed too.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->m_grid.RowIsVisible(group + 7) && pView->GetItem(group + 7, kCol)->m_shown.bValid;
        },
        kOnlineDeadline));
    auto editable = [&](int offset) { return pView->m_grid.IsCellEditable(group + offset, kCol); };
    EXPECT_TRUE(editable(3)) << "point 1 value";
    EXPECT_TRUE(editable(4)) << "take point 1";
    EXPECT_FALSE(editable(5)) << "point 2 value";
    EXPECT_FALSE(editable(6)) << "take point 2";
    EXPECT_TRUE(editable(7)) << "reset";
    pView->m_grid.SetTextMatrix(group + 3, kCol, "25");
    pView->OnCellEdit(group + 3, kCol, GCT_TEXT);
    m_emulator.Ok("log clear");
    pView->m_grid.SetCellCheck(group + 4, kCol, true);
    pView->OnCellEdit(group + 4, kCol, GCT_CHECK);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return Logged("fc 16") >= 4;
        },
        kOnlineDeadline));
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InL"), "0");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_OuL"), "5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InH"), "10");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_OuH"), "15");
    SaveShot(*pDoc->m_pOperationFrame, "operation_correction");
}

TEST_F(OnlineWindowsGui, TwoPointCorrectionTakesTheLowAndTheHighPairApart)
{
    CVaskoraDoc* pDoc = Online({{"ConF_InP1_Corr", "2"}, {"Signal_INP1_Xphys", "20"}});
    ASSERT_NE(pDoc, nullptr);
    V* pView = OperationView(*pDoc);
    ASSERT_NE(pView, nullptr);
    const int group = pView->FindCaptionRow(V::IDS_CORR1);
    pView->m_grid.SetIsCollapsed(group, 0);
    pDoc->m_pOperationFrame->resize(420, 1400);
    pView->m_grid.SetTopRow(group);
    ASSERT_TRUE(Shows(*pView, group + 1, "20.00"));
    // The section's last row in sight and refreshed too.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->m_grid.RowIsVisible(group + 7) && pView->GetItem(group + 7, kCol)->m_shown.bValid;
        },
        kOnlineDeadline));
    const std::string inH = m_emulator.Ok("get 1 PArA_InP1_InH");
    const std::string ouH = m_emulator.Ok("get 1 PArA_InP1_OuH");
    ASSERT_TRUE(pView->m_grid.IsCellEditable(group + 6, kCol)) << "take point 2 with two points";
    pView->m_grid.SetTextMatrix(group + 3, kCol, "25");
    pView->OnCellEdit(group + 3, kCol, GCT_TEXT);
    m_emulator.Ok("log clear");
    pView->m_grid.SetCellCheck(group + 4, kCol, true);
    pView->OnCellEdit(group + 4, kCol, GCT_CHECK);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return Logged("fc 16") >= 2;
        },
        kOnlineDeadline));
    ASSERT_TRUE(Passes(1));
    EXPECT_EQ(Logged("fc 16"), 2u) << "the low pair only";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InL"), "20");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_OuL"), "25");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InH"), inH);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_OuH"), ouH);
    // Point 2 once the engine has set the two-point flag again.
    m_emulator.Ok("set 1 Signal_INP1_Xphys 80");
    ASSERT_TRUE(Shows(*pView, group + 1, "80.00"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->m_grid.IsCellEditable(group + 6, kCol);
        },
        kOnlineDeadline));
    pView->m_grid.SetTextMatrix(group + 5, kCol, "90");
    pView->OnCellEdit(group + 5, kCol, GCT_TEXT);
    m_emulator.Ok("log clear");
    pView->m_grid.SetCellCheck(group + 6, kCol, true);
    pView->OnCellEdit(group + 6, kCol, GCT_CHECK);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return Logged("fc 16") >= 2;
        },
        kOnlineDeadline));
    ASSERT_TRUE(Passes(1));
    EXPECT_EQ(Logged("fc 16"), 2u) << "the high pair only";
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InH"), "80");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_OuH"), "90");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_InP1_InL"), "20");
}

TEST_F(OnlineWindowsGui, TheFactoryDefaultAsksSwitchesTheDeviceAndPollsAgain)
{
    CVaskoraDoc* pDoc = Online({{"PArA_SetP_SP1", "55"}});
    ASSERT_NE(pDoc, nullptr);
    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pDiag, nullptr);
    ASSERT_NE(pDiag->FindGroupRow(CDiagTableView::IDS_GROUP_DEFAULT), 0) << "a real device with the key";
    EXPECT_NE(pDiag->FindKeyRow("ConF_Tool_TestRam"), 0);
    EXPECT_NE(pDiag->FindKeyRow("Signal_othr_Err1"), 0);
    EXPECT_EQ(pDiag->FindKeyRow("Signal_ohnE_TestRam"), 0);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    CDiagTableView::s_nWaitStepMs = 2;
    const int row = pDiag->FindKeyRow(CDiagTableView::kGenOem);
    // No: nothing happens, the engine keeps polling.
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    m_emulator.Ok("log clear");
    pDiag->OnCellEdit(row, 1, GCT_BUTTON);
    EXPECT_TRUE(pEngine->IsRunning());
    ASSERT_FALSE(m_prompts.m_ids.empty());
    EXPECT_EQ(m_prompts.m_ids.back(), CDiagTableView::IDS_ASK_DEFAULT);
    EXPECT_EQ(Logged("configuration mode"), 0u);
    // Yes: the configuration mode, one write of 1, the progress to its end, polling again.
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    m_emulator.Ok("log clear");
    pDiag->OnCellEdit(row, 1, GCT_BUTTON);
    EXPECT_EQ(Logged("configuration mode"), 1u);
    EXPECT_EQ(Logged("factory defaults"), 1u);
    EXPECT_EQ(m_progress.GetPos(), CDiagTableView::kProgressEnd);
    EXPECT_FALSE(m_progress.IsOpen());
    EXPECT_TRUE(pEngine->IsRunning());
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "20") << "the device's values are its defaults again";
    ASSERT_TRUE(Passes(1));
}

TEST_F(OnlineWindowsGui, ARefusedFactoryDefaultNamesTheFailureAndPollsAgain)
{
    CVaskoraDoc* pDoc = Online({{"PArA_SetP_SP1", "55"}});
    ASSERT_NE(pDoc, nullptr);
    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pDiag, nullptr);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    CDiagTableView::s_nWaitStepMs = 2;
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    m_prompts.m_texts.clear();
    // Every write refused: the configuration mode first.
    m_emulator.Ok("fault 1 16 * always exception 4");
    m_emulator.Ok("fault 1 6 * always exception 4");
    pDiag->OnCellEdit(pDiag->FindKeyRow(CDiagTableView::kGenOem), 1, GCT_BUTTON);
    EXPECT_EQ(Logged("factory defaults"), 0u);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u) << "the failure is named";
    EXPECT_EQ(m_prompts.m_texts[0], FindDlgText(242, CDiagTableView::IDC_MSG_REFUSED).value_or("?"));
    EXPECT_FALSE(m_progress.IsOpen());
    EXPECT_NE(m_progress.GetPos(), CDiagTableView::kProgressEnd);
    EXPECT_TRUE(pEngine->IsRunning()) << "the engine polls again";
    m_emulator.Ok("clear");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "55");
}

// The programmer of the Q90P: its program group shows the device's program state, the run
// switch writes its key; its diagnosis shows the enumerated error words the engine reads
// in their blocks.
class OnlineWindowsGuiGerman : public OnlineWindowsGui
{
protected:
    OnlineWindowsGuiGerman() { m_cLanguage = 'G'; }
};

// Mended: names in the diagnosis window were cut; in German, with the program group open
// and an error word's text shown, neither window cuts a cell's text.
TEST_F(OnlineWindowsGuiGerman, NoCellTextIsCutInTheOperationAndDiagnosisWindows)
{
    CVaskoraDoc* pDoc = OnlineAs("1:Q90P:type=3", TYPE_QV90P, {{"Signal_othr_Err3", "1"}});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    V* pView = OperationView(*pDoc);
    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pDiag, nullptr);
    const int prog = pView->FindCaptionRow(V::IDS_PROG);
    ASSERT_NE(prog, 0);
    pView->m_grid.SetIsCollapsed(prog, 0);
    const int row = pDiag->FindKeyRow("Signal_othr_Err3");
    ASSERT_NE(row, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pDiag->m_grid.GetListSelection(row, 1) == 1;
        },
        kOnlineDeadline));
    EXPECT_FALSE(pDiag->m_grid.GetTextMatrix(row, 1).empty());
    for (const CVSFlexGridX* g : {&pDiag->m_grid, &pView->m_grid}) {
        std::vector<std::string> cut;
        for (const auto& [r, c] : g->ElidedCells())
            cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g->GetTextMatrix(r, c));
        EXPECT_EQ(cut, std::vector<std::string>());
    }
    SaveShot(*pDoc->m_pDiagFrame, "diagnosis_q90p_online_G");
}

// The operation and diagnosis windows of each family the emulator serves, in English and
// in German, every group open, after the engine's passes have filled them.
struct SNoCutCase
{
    const char* name;
    const char* unit;
    int type;
    bool bVersion; // the unit runs the project's operating version
    char language;
};

void PrintTo(const SNoCutCase& c, std::ostream* os)
{
    *os << c.name;
}

class OnlineWindowsNoCut : public OnlineWindowsGui, public ::testing::WithParamInterface<SNoCutCase>
{
protected:
    OnlineWindowsNoCut() { m_cLanguage = GetParam().language; }
};

TEST_P(OnlineWindowsNoCut, NeitherWindowCutsACellsText)
{
    const SNoCutCase& c = GetParam();
    std::string unit = c.unit;
    if (c.bVersion)
        unit += ",version=" + std::to_string(Device(c.type).m_nOpVersion);
    CVaskoraDoc* pDoc = OnlineAs(unit.c_str(), c.type, {});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    std::vector<CVSFlexGridX*> grids;
    for (CMDIChildWndX* pFrame : {pDoc->m_pOperationFrame, pDoc->m_pDiagFrame})
        if (pFrame)
            for (CVSFlexGridX* g : pFrame->findChildren<CVSFlexGridX*>())
                if (g->isVisible())
                    grids.push_back(g);
    ASSERT_FALSE(grids.empty());
    for (CVSFlexGridX* g : grids)
        for (int r = 0; r < g->GetRows(); ++r)
            if (g->GetIsSubtotal(r))
                g->SetIsCollapsed(r, 0);
    m_emulator.Ok("log clear");
    ASSERT_TRUE(Passes(2));
    QApplication::processEvents();
    for (CVSFlexGridX* g : grids)
        EXPECT_EQ(testutil::CutCells(*g), std::vector<std::string>()) << g->window()->windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Families, OnlineWindowsNoCut,
                         ::testing::Values(SNoCutCase{"Q90S_E", "1:Q90S:type=2", TYPE_QV90, false, 'E'},
                                           SNoCutCase{"Q90S_G", "1:Q90S:type=2", TYPE_QV90, false, 'G'},
                                           SNoCutCase{"Q90P_E", "1:Q90P:type=3", TYPE_QV90P, false, 'E'},
                                           SNoCutCase{"FY35_E", "1:FY35:type=42", TYPE_FY35, false, 'E'},
                                           SNoCutCase{"FY35_G", "1:FY35:type=42", TYPE_FY35, false, 'G'},
                                           SNoCutCase{"FY45_E", "1:FY45:type=22", TYPE_FY45, true, 'E'},
                                           SNoCutCase{"FY45_G", "1:FY45:type=22", TYPE_FY45, true, 'G'},
                                           SNoCutCase{"WD45_E", "1:WD45:type=23", TYPE_WD45, false, 'E'},
                                           SNoCutCase{"WD45_G", "1:WD45:type=23", TYPE_WD45, false, 'G'},
                                           SNoCutCase{"HLM_E", "1:HLM:type=36", TYPE_HLM4, false, 'E'},
                                           SNoCutCase{"HLM_G", "1:HLM:type=36", TYPE_HLM4, false, 'G'},
                                           SNoCutCase{"NPX_E", "1:NPX:type=5", TYPE_NPX, false, 'E'},
                                           SNoCutCase{"NPX_G", "1:NPX:type=5", TYPE_NPX, false, 'G'},
                                           SNoCutCase{"MRX_E", "1:MRX:type=21", TYPE_MRX, false, 'E'},
                                           SNoCutCase{"MRX_G", "1:MRX:type=21", TYPE_MRX, false, 'G'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnlineWindowsGui, TheQ90PShowsItsProgramAndItsErrorWords)
{
    CVaskoraDoc* pDoc = OnlineAs("1:Q90P:type=3", TYPE_QV90P,
                                 {{"Signal_LOGI_PrgRunStop", "1"},
                                  {"Signal_ProG_Prog1", "321.5"},
                                  {"Signal_othr_Err3", "1"},
                                  {"Signal_othr_E4", "2"},
                                  {"Signal_othr_Err21", "1"},
                                  {"Signal_othr_dP2", "1"}});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    V* pView = OperationView(*pDoc);
    ASSERT_NE(pView, nullptr);
    const int prog = pView->FindCaptionRow(V::IDS_PROG);
    ASSERT_NE(prog, 0) << "the Q90P has Signal_LOGI_PrgRunStop";
    pView->m_grid.SetIsCollapsed(prog, 0);
    pDoc->m_pOperationFrame->resize(420, 1400);
    pView->m_grid.SetTopRow(prog);
    const int run = pView->FindCaptionRow(V::IDS_PROG_RUN);
    ASSERT_TRUE(Shows(*pView, pView->FindCaptionRow(V::IDS_PROG_SETPOINT), "321.5"));
    EXPECT_TRUE(pView->m_grid.GetCellCheck(run, kCol));
    EXPECT_TRUE(pView->m_grid.IsCellEditable(run, kCol));
    SaveShot(*pDoc->m_pOperationFrame, "operation_q90p_online");
    // The run switch off: one write of 0 to its key.
    m_emulator.Ok("log clear");
    pView->m_grid.SetCellCheck(run, kCol, false);
    pView->OnCellEdit(run, kCol, GCT_CHECK);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 Signal_LOGI_PrgRunStop") == "0";
        },
        kOnlineDeadline));
    ASSERT_TRUE(Passes(1));
    EXPECT_EQ(Logged("fc 16") + Logged("fc 6"), 1u);

    // The error words with their texts, from the three blocks the engine reads.
    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pDiag, nullptr);
    pDoc->m_pDiagFrame->resize(520, 1400);
    const struct
    {
        const char* key;
        uint32_t value;
    } words[] = {{"Signal_othr_Err3", 1}, {"Signal_othr_E4", 2}, {"Signal_othr_Err21", 1}, {"Signal_othr_dP2", 1}};
    for (const auto& w : words) {
        const int row = pDiag->FindKeyRow(w.key);
        ASSERT_NE(row, 0) << w.key;
        pDiag->m_grid.SetTopRow(row);
        ASSERT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDiag->m_grid.GetListSelection(row, 1) == w.value;
            },
            kOnlineDeadline))
            << w.key;
        EXPECT_EQ(ListIds(pDiag->m_grid, row, 1), (std::vector<uint32_t>{0, 1, 2}))
            << w.key << ": the enumeration's items, no unknown value added";
        const std::string text = EnumText(pDiag->m_grid, row, 1, w.value);
        EXPECT_EQ(text.substr(0, 3), std::to_string(w.value) + ": ") << w.key;
        EXPECT_EQ(pDiag->m_grid.GetTextMatrix(row, 1), text) << w.key;
    }
    pDiag->m_grid.SetTopRow(1);
    QApplication::processEvents();
    SaveShot(*pDoc->m_pDiagFrame, "diagnosis_q90p_online");
    // Mended: the diagnosis names were cut. Neither window cuts a cell's text.
    for (const CVSFlexGridX* g : {&pDiag->m_grid, &pView->m_grid}) {
        std::vector<std::string> cut;
        for (const auto& [r, c] : g->ElidedCells())
            cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g->GetTextMatrix(r, c));
        EXPECT_EQ(cut, std::vector<std::string>());
    }
}

// The FY35 (its family view is still to come: the compact controllers' view stands in):
// the limit lamp follows the device's limit status, the alarm reset is one pulse; the
// diagnosis window has no counters, the error words with their texts, and the factory
// default brings back the unit's defaults.
TEST_F(OnlineWindowsGui, TheFy35ShowsItsLimitItsErrorWordsAndTakesTheFactoryDefault)
{
    CVaskoraDoc* pDoc = OnlineAs("1:FY35:type=42", TYPE_FY35,
                                 {{"ConF_Lim_Fcn", "2"}, {"Signal_othr_Err1", "1"}, {"Signal_othr_InF1", "1"}});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "Operation");
    V* pView = OperationView(*pDoc);
    ASSERT_NE(pView, nullptr) << "the Sinta line's view (built on the compact controllers' rows)";
    EXPECT_NE(dynamic_cast<COperationViewSinta*>(pView), nullptr);
    pFrame->resize(420, 900);
    const int limit = pView->FindCaptionRow(V::IDS_LIMIT1);
    ASSERT_NE(limit, 0);
    auto lamp = [&] { return pView->m_grid.GetCellRecord(limit, kCol)->GetValues().m_nColor; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->GetItem(limit, kCol)->m_shown.bValid && lamp() == COperationView::kLampColors[0];
        },
        kOnlineDeadline));
    m_emulator.Ok("set 1 Signal_Lim_LimStatus 2");
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return lamp() == COperationView::kLampColors[2];
        },
        kOnlineDeadline))
        << "limit 1 in its second state: red";
    EXPECT_EQ(pView->FindCaptionRow(V::IDS_LPAL), 0) << "the line has no loop alarm";
    SaveShot(*pFrame, "operation_fy35_online");
    // Alarm reset: one pulse of 1.
    m_emulator.Ok("log clear");
    pView->OnCellEdit(pView->FindCaptionRow(V::IDS_ALARM_RESET), kCol, GCT_BUTTON);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 Signal_LOGI_AlarmReset") == "1";
        },
        kOnlineDeadline));
    ASSERT_TRUE(Passes(1));
    EXPECT_EQ(Logged("fc 16") + Logged("fc 6"), 1u);

    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pDiag, nullptr);
    EXPECT_EQ(pDiag->m_pShownSet, pDoc->m_pParamSet);
    EXPECT_EQ(pDiag->FindGroupRow(CDiagTableView::IDS_GROUP_MONITOR), 0);
    pDoc->m_pDiagFrame->resize(520, 1200);
    for (const char* key : {"Signal_othr_Err1", "Signal_othr_InF1"}) {
        const int row = pDiag->FindKeyRow(key);
        ASSERT_NE(row, 0) << key;
        pDiag->m_grid.SetTopRow(row);
        ASSERT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDiag->m_grid.GetListSelection(row, 1) == 1u;
            },
            kOnlineDeadline))
            << key;
        EXPECT_EQ(pDiag->m_grid.GetTextMatrix(row, 1), EnumText(pDiag->m_grid, row, 1, 1)) << key;
        EXPECT_EQ(pDiag->m_grid.GetTextMatrix(row, 1).substr(0, 3), "1: ") << key;
    }
    pDiag->m_grid.SetTopRow(1);
    QApplication::processEvents();
    SaveShot(*pDoc->m_pDiagFrame, "diagnosis_fy35_online");
    // The factory default of a real FY35.
    ASSERT_NE(pDiag->FindGroupRow(CDiagTableView::IDS_GROUP_DEFAULT), 0);
    m_emulator.Ok("set 1 ConF_Lim_Fcn 3");
    CDiagTableView::s_nWaitStepMs = 2;
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    m_emulator.Ok("log clear");
    pDiag->OnCellEdit(pDiag->FindKeyRow(CDiagTableView::kGenOem), 1, GCT_BUTTON);
    EXPECT_EQ(Logged("configuration mode"), 1u);
    EXPECT_EQ(Logged("factory defaults"), 1u);
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_Lim_Fcn"), "0") << "the family's default";
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_TRUE(pEngine->IsRunning());
    ASSERT_TRUE(Passes(1));
}

// The FY45 switches its one limit on under its own key: online, its lamp follows the
// device's limit status (blue below the low limit, red above the high one) while the
// switch is on, and stays off once the project switches the limit off.
TEST_F(OnlineWindowsGui, TheFy45LightsItsLimitLampWhileItsLimitIsOn)
{
    const std::string unit = "1:FY45:type=22,version=" + std::to_string(Device(TYPE_FY45).m_nOpVersion);
    CVaskoraDoc* pDoc = OnlineAs(unit.c_str(), TYPE_FY45, {{"ConF_Lim_Fcn1", "1"}, {"Signal_Lim_LimStatus", "1"}});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    EXPECT_EQ(pDoc->m_pParamSet->GetValue("ConF_Lim_Fcn1"), 1.0) << "the device's switch in the project";
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    V* pView = OperationView(*pDoc);
    ASSERT_NE(dynamic_cast<COperationViewSinta*>(pView), nullptr);
    pFrame->resize(420, 900);
    const int limit = pView->FindCaptionRow(V::IDS_LIMIT1);
    ASSERT_NE(limit, 0);
    auto lamp = [&] { return pView->m_grid.GetCellRecord(limit, kCol)->GetValues().m_nColor; };
    auto lampTurns = [&](COLORREF colour) {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return pView->GetItem(limit, kCol)->m_shown.bValid && lamp() == colour;
            },
            kOnlineDeadline);
    };
    EXPECT_TRUE(lampTurns(COperationView::kLampColors[1])) << "below the low limit";
    m_emulator.Ok("set 1 Signal_Lim_LimStatus 2");
    EXPECT_TRUE(lampTurns(COperationView::kLampColors[2])) << "above the high limit";
    SaveShot(*pFrame, "operation_fy45_online");
    // Switched off in the project and at the device (the reference copy holds what the
    // device was last given).
    ASSERT_NE(pDoc->m_pRefParamSet, nullptr);
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_Lim_Fcn1", 0));
    ASSERT_TRUE(pDoc->m_pRefParamSet->SetValue("ConF_Lim_Fcn1", 0));
    EXPECT_TRUE(lampTurns(kSysColorWindow)) << "the limit switched off: no lamp";
}

// The FY45 with input 2 and the counter and frequency input (software option 1), online on
// the emulator: with its counter input's function set to a counter, its view shows input 3
// and the preset button, which writes the preset to the device; the tare switch takes edits
// while the tare function is set, and none once the project switches it off.
TEST_F(OnlineWindowsGui, TheFy45PresetsItsCounterAndTaresWhileItsFunctionsAreSet)
{
    CDeviceType d = Device(TYPE_FY45);
    d.m_nSwOption = 1;
    d.m_nInput = 2;
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    ASSERT_TRUE(d.m_bHasCountFreq) << d.m_strHwCode;
    ASSERT_TRUE(d.m_bHasInput2);
    const std::string unit =
        "1:FY45:type=22,version=" + std::to_string(d.m_nOpVersion) + ",order=" + d.m_strHwCode;
    CVaskoraDoc* pDoc = OnlineAs(unit.c_str(), TYPE_FY45, {{"ConF_CnFr_IFnc", "3"}, {"ConF_Func_Fnc1", "1"}});
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_bOnline);
    ASSERT_TRUE(pDoc->m_pParamSet->m_Device.m_bHasCountFreq) << "the project took the unit's options";
    EXPECT_EQ(pDoc->m_pParamSet->GetValue("ConF_CnFr_IFnc"), 3.0) << "the device's function in the project";
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    V* pView = OperationView(*pDoc);
    ASSERT_NE(dynamic_cast<COperationViewSinta*>(pView), nullptr);
    pFrame->resize(420, 900);
    const int input3 = pView->FindCaptionRow(COperationViewSinta::IDS_INPUT3_VALUE);
    ASSERT_NE(input3, 0) << "a counter function shows input 3";
    const COperationItem* preset = pView->GetItem(input3 + 1, kCol);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->m_dwAddress, static_cast<uint32_t>(pDoc->m_pParamSet->GetEntryId("Signal_CnFr_CntPreset")));
    pView->OnCellEdit(input3 + 1, kCol, GCT_BUTTON);
    EXPECT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return m_emulator.Ok("get 1 Signal_CnFr_CntPreset") == "1";
        },
        kOnlineDeadline))
        << "the preset reaches the device";

    const int tare = pView->FindCaptionRow(V::IDS_TARE);
    ASSERT_NE(tare, 0) << "input 2: the tare switch";
    auto tareEditable = [&](bool editable) {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return pView->m_grid.IsCellEditable(tare, kCol) == editable;
            },
            kOnlineDeadline);
    };
    EXPECT_TRUE(tareEditable(true)) << "the tare function is set";
    SaveShot(*pFrame, "operation_fy45_counter_tare");
    ASSERT_NE(pDoc->m_pRefParamSet, nullptr);
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_Func_Fnc1", 0));
    ASSERT_TRUE(pDoc->m_pRefParamSet->SetValue("ConF_Func_Fnc1", 0));
    EXPECT_TRUE(tareEditable(false)) << "the tare function switched off";
}

// Online on a line the simulation window closes; going offline opens it again, and the
// parameter window as well when it is closed.
TEST_F(OnlineWindowsGui, GoingOfflineOpensTheSimulationWindowAgain)
{
    InstallSimulations();
    g_options.m_bVisibleNewSimulation = true;
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S:type=2", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pSimulation, nullptr);
    ASSERT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pSimulationFrame)) << "the options open it for a new project";
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    EXPECT_TRUE(pDoc->m_bReopenSimulation);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pDoc->m_pSimulationFrame == nullptr;
        },
        kOnlineDeadline))
        << "online on a line the simulation window closes";
    if (CVaskoraDoc::IsWindowAlive(pDoc->m_pParameterFrame)) {
        pDoc->m_pParameterFrame->CloseFrame();
        ASSERT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDoc->m_pParameterFrame == nullptr;
            },
            kOnlineDeadline));
    }
    ASSERT_TRUE(GoOfflineByCommand());
    ASSERT_FALSE(pDoc->m_bOnline);
    EXPECT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pSimulationFrame)) << "offline it is open again";
    EXPECT_TRUE(CVaskoraDoc::IsWindowAlive(pDoc->m_pParameterFrame));
    // Without the simulation window open before going online, going offline opens none.
    pDoc->m_pSimulationFrame->CloseFrame();
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pDoc->m_pSimulationFrame == nullptr;
        },
        kOnlineDeadline));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline);
    EXPECT_FALSE(pDoc->m_bReopenSimulation);
    ASSERT_TRUE(GoOfflineByCommand());
    QApplication::processEvents();
    EXPECT_EQ(pDoc->m_pSimulationFrame, nullptr);
}

// The same windows online on the device's own simulation (port 0): the simulated X and W;
// the diagnosis has no factory default there; the title carries the device's number only
// above 0 and loses it once the frame has closed.
TEST_F(OnlineWindowsGui, OnTheSimulationTheViewShowsTheSimulatedValues)
{
    InstallSimulations();
    CVaskoraDoc::SetInterfaceDialogRunner([](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = PORT_SIMULATION;
        doc.m_nConnectDirection = 0; // the project into the simulation
        return true;
    });
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pSimulation, nullptr);
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("PArA_SetP_SP1", 150.0f));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    V* pView = OperationView(*pDoc);
    ASSERT_NE(pView, nullptr);
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    pFrame->resize(420, 760);
    // W is the project's setpoint; X follows the simulated plant.
    const int w = pView->FindCaptionRow(V::IDS_SETPOINT_EFFECTIVE);
    const int x = pView->FindCaptionRow(V::IDS_PROCESS_VALUE);
    ASSERT_TRUE(Shows(*pView, w, "150.0"));
    std::string first;
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            first = pView->m_grid.GetTextMatrix(x, kCol);
            return !first.empty() && first != "0.00";
        },
        kOnlineDeadline));
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->m_grid.GetTextMatrix(x, kCol) != first;
        },
        kOnlineDeadline))
        << "X moves";
    // The status bar in the simulation's colour, not the device's.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pFrame->m_pStatusBar->GetBackColor().isValid();
        },
        kOnlineDeadline));
    const QColor simulated = pFrame->m_pStatusBar->GetBackColor();
    pFrame->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_NE(pFrame->m_pStatusBar->GetBackColor(), simulated);
    SaveShot(*pFrame, "operation_q90s_simulation");
    // The diagnosis of a simulated device: no factory default.
    CDiagTableView* pDiag = DiagView(*pDoc);
    ASSERT_NE(pDiag, nullptr);
    EXPECT_EQ(pDiag->FindGroupRow(CDiagTableView::IDS_GROUP_DEFAULT), 0);
    EXPECT_EQ(pDiag->FindKeyRow(CDiagTableView::kGenOem), 0);
    EXPECT_NE(pDiag->FindKeyRow("Signal_LOGI_AlarmReset"), 0);

    // The title with a device number above 0, and without it once the frame has closed.
    pDoc->m_pParamSet->m_nDeviceIndex = 3;
    pFrame->OnUpdateFrameTitle(true);
    CLocString index;
    index.FormatRes(62884, 3);
    EXPECT_EQ(pFrame->GetTitleFormat(), LoadResString(62886) + std::string(index) + " - %s");
    pFrame->OnFrameClose();
    EXPECT_EQ(pFrame->m_pParamSet, nullptr);
    pDoc->m_pParamSet->m_nDeviceIndex = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pDoc->m_pOperationFrame == nullptr;
        },
        kOnlineDeadline));
    ASSERT_TRUE(GoOfflineByCommand());
}

// A window that closes the operation frame from inside the engine's broadcast, listed
// before the frame's view: the view that follows in the same broadcast is skipped.
class CFrameCloser : public platform::CMessageTarget, public IRefreshWindow
{
public:
    explicit CFrameCloser(CVaskoraDoc& doc) : m_doc(doc) {}
    void OnPosted(uint32_t, uintptr_t, intptr_t) override {}
    platform::TargetId GetRefreshTargetId() const override { return GetTargetId(); }
    intptr_t SendRefreshMessage(uint32_t msg, uintptr_t, intptr_t) override
    {
        if (msg == platform::WM_REFRESH_DATA && m_doc.m_pOperationFrame) {
            m_doc.m_pOperationFrame->DestroyWindow();
            ++m_nClosed;
        }
        ++m_nCalls;
        return 0;
    }
    CVaskoraDoc& m_doc;
    int m_nClosed = 0;
    int m_nCalls = 0;
};

TEST_F(OnlineWindowsGui, AFrameClosedWhileTheEngineBroadcastsIsNeverTouched)
{
    CVaskoraDoc* pDoc = Online();
    ASSERT_NE(pDoc, nullptr);
    auto* pEngine = dynamic_cast<COnlineCycle*>(pDoc->m_pOnline);
    ASSERT_NE(pEngine, nullptr);
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    QPointer<COnlineView> pView = pFrame->m_pView;
    ASSERT_TRUE(pView);
    // The closer goes between the frame and its view in the engine's list.
    CFrameCloser closer(*pDoc);
    pEngine->DetachView(pView.data());
    pEngine->AttachView(&closer);
    pEngine->AttachView(pView.data());
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return closer.m_nClosed > 0;
        },
        kOnlineDeadline));
    EXPECT_EQ(pDoc->m_pOperationFrame, nullptr) << "the document's reference is cleared";
    // The engine goes on broadcasting to what is left.
    const int calls = closer.m_nCalls;
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return closer.m_nCalls > calls + 2;
        },
        kOnlineDeadline));
    pEngine->DetachView(&closer);
    EXPECT_TRUE(pDoc->m_bOnline);
}

// ---- the diagnosis of a Sinta line device -------------------------------------------------

class DiagViewOffline : public ProjectTest
{
};

TEST_F(DiagViewOffline, Fy35RowsComeFromItsSignalKeysWithoutAMonitorSection)
{
    CParamSet set;
    set.m_Device = testutil::ShippedDevice(TYPE_FY35);
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    COnlineCycleSinta engine;
    engine.SetParamSet(&set);
    CDiagTableView view;
    view.resize(500, 1200);
    view.show();
    view.Attach(&engine, &set, &set);
    QApplication::processEvents();
    for (const char* key :
         {"Signal_ohnE_IntTemp", "Signal_ohnE_TestDaten", "Signal_ohnE_TestProzessor", "Signal_ohnE_TestRam",
          "Signal_ohnE_TestEeprom", "Signal_ohnE_Diagnose", "Signal_othr_Err1", "Signal_LOGI_AlarmReset"})
        EXPECT_NE(view.FindKeyRow(key), 0) << key;
    EXPECT_EQ(view.FindKeyRow("ConF_Tool_TestRam"), 0);
    EXPECT_EQ(view.FindGroupRow(CDiagTableView::IDS_GROUP_MONITOR), 0) << "no counters on type 42";
    EXPECT_NE(view.FindGroupRow(CDiagTableView::IDS_GROUP_DIAG), 0);
    // The rows follow one another in the order of the section.
    EXPECT_EQ(view.FindKeyRow("Signal_ohnE_TestDaten"), view.FindKeyRow("Signal_ohnE_IntTemp") + 1);
    // Values from the engine's image.
    CImageQvx1& img = *engine.GetImage();
    img.m_diag.m_wIntTemp[0] = 31;
    img.m_diag.m_wIntTemp[5] = 1; // the RAM test, four entries on
    img.m_diag.m_wErr[0] = 1;
    view.m_bSkipRefresh = false;
    view.SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow("Signal_ohnE_IntTemp"), 1), "31");
    EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow("Signal_ohnE_TestRam"), 1), "1");
    const int err = view.FindKeyRow("Signal_othr_Err1");
    EXPECT_EQ(view.m_grid.GetListSelection(err, 1), 1u);
    // The error words show the texts of their enumeration; a value outside it joins the list.
    EXPECT_EQ(ListIds(view.m_grid, err, 1), (std::vector<uint32_t>{0, 1, 2}));
    const std::string error = EnumText(view.m_grid, err, 1, 1);
    EXPECT_EQ(error.substr(0, 3), "1: ");
    EXPECT_EQ(view.m_grid.GetTextMatrix(err, 1), error);
    const std::string none = EnumText(view.m_grid, err, 1, 0);
    const std::string acknowledged = EnumText(view.m_grid, err, 1, 2);
    EXPECT_EQ(none.substr(0, 3), "0: ");
    EXPECT_EQ(acknowledged.substr(0, 3), "2: ");
    img.m_diag.m_wErr[0] = 7;
    view.SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(view.m_grid.GetCellRecord(err, 1)->GetListItems().back(),
              (std::pair<uint32_t, std::string>(7, "7: ???")));
    EXPECT_FALSE(view.m_grid.IsCellEditable(err, 1));
    // The words beside the first block: E5 with the input failures, E4 and F, then the
    // display errors, each from its own block of the image.
    img.m_diag.m_wE5[1] = 1; // InF1
    img.m_diag.m_wE5[4] = 2; // Err.F
    img.m_diag.m_wDp[3] = 1; // dP4
    view.SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow("Signal_othr_InF1"), 1), error);
    EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow("Signal_othr_Err.F"), 1), acknowledged);
    EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow("Signal_othr_dP4"), 1), error);
    EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow("Signal_othr_E5"), 1), none);
    SaveShot(view, "diagnosis_fy35");
}

// The diagnosis of a device of type 4 (the WD40 on its own data): the error rows of the
// first and the last block only, in the order of the section.
TEST_F(DiagViewOffline, TheWd40ShowsTheFirstAndLastErrorBlocksOnly)
{
    CParamSet set;
    set.m_Device = testutil::ShippedDevice(TYPE_WD40);
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    COnlineCycleQvx1 engine;
    engine.SetParamSet(&set);
    CDiagTableView view;
    view.resize(500, 1200);
    view.show();
    view.Attach(&engine, &set, &set);
    QApplication::processEvents();
    const std::vector<std::string> expected = {
        "Signal_othr_Err1",  "Signal_othr_Err2", "Signal_othr_Err20", "Signal_othr_E4",    "Signal_othr_Err3",
        "Signal_othr_Err4",  "Signal_othr_Err5", "Signal_othr_Err21", "Signal_othr_Err14", "Signal_othr_Err15",
        "Signal_othr_Err16", "Signal_othr_InF1", "Signal_othr_InF2",  "Signal_othr_E5",    "Signal_othr_dP1",
        "Signal_othr_dP2",   "Signal_othr_dP3",  "Signal_othr_dP4"};
    const int first = view.FindKeyRow(expected.front());
    ASSERT_NE(first, 0);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(view.FindKeyRow(expected[i]), first + static_cast<int>(i)) << expected[i];
    for (const char* key :
         {"Signal_othr_Err6", "Signal_othr_Err9", "Signal_othr_Err13", "Signal_othr_Err17", "Signal_othr_Err.F"})
        EXPECT_EQ(view.FindKeyRow(key), 0) << key;
    EXPECT_EQ(view.FindKeyRow("Signal_LOGI_AlarmReset"), first + static_cast<int>(expected.size()));
    // Values from the blocks the engine reads: the first block, then E5's.
    CImageQvx1& img = *engine.GetImage();
    img.m_diag.m_wErr[19] = 2; // a word 20 in the first block is no error word of this family
    img.m_diag.m_wE5[5] = 1;   // Err20
    img.m_diag.m_wE5[3] = 2;   // E4
    view.m_bSkipRefresh = false;
    view.SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    const int err20 = view.FindKeyRow("Signal_othr_Err20");
    const int e4 = view.FindKeyRow("Signal_othr_E4");
    EXPECT_EQ(view.m_grid.GetTextMatrix(err20, 1), EnumText(view.m_grid, err20, 1, 1));
    EXPECT_EQ(view.m_grid.GetListSelection(err20, 1), 1u);
    EXPECT_EQ(view.m_grid.GetListSelection(e4, 1), 2u);
    EXPECT_EQ(view.m_grid.GetTextMatrix(e4, 1), EnumText(view.m_grid, e4, 1, 2));
    EXPECT_EQ(view.m_grid.GetTextMatrix(e4, 1).substr(0, 3), "2: ");
    SaveShot(view, "diagnosis_wd40");
}

// The counters of the Sinta line beside the compact FY35 (the WD45): the operating hours
// and the switching counts of outputs 1 to 3 from the engine's block of eight floats, shown
// without decimals.
TEST_F(DiagViewOffline, TheWd45ShowsItsCountersFromTheirBlock)
{
    CParamSet set;
    set.m_Device = testutil::ShippedDevice(TYPE_WD45);
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    COnlineCycleSinta engine;
    engine.SetParamSet(&set);
    CDiagTableView view;
    view.resize(500, 1200);
    view.show();
    view.Attach(&engine, &set, &set);
    QApplication::processEvents();
    const int group = view.FindGroupRow(CDiagTableView::IDS_GROUP_MONITOR);
    ASSERT_NE(group, 0);
    const char* const keys[] = {"Signal_ohnE_CountAllHour",  "Signal_ohnE_CountPerHour",  "Signal_ohnE_SwitchAllOut1",
                                "Signal_ohnE_SwitchPerOut1", "Signal_ohnE_SwitchAllOut2", "Signal_ohnE_SwitchPerOut2",
                                "Signal_ohnE_SwitchAllOut3", "Signal_ohnE_SwitchPerOut3"};
    CImageQvx1& img = *engine.GetImage();
    for (size_t k = 0; k < std::size(keys); ++k) {
        EXPECT_EQ(view.FindKeyRow(keys[k]), group + 1 + static_cast<int>(k)) << keys[k];
        img.m_diag.m_fCounters[k] = 1000.4f + static_cast<float>(k);
    }
    view.m_bSkipRefresh = false;
    view.SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    for (size_t k = 0; k < std::size(keys); ++k)
        EXPECT_EQ(view.m_grid.GetTextMatrix(view.FindKeyRow(keys[k]), 1), std::to_string(1000 + k)) << keys[k];
    EXPECT_EQ(view.FindKeyRow("ConF_Tool_CountAllHour"), 0);
}

} // namespace
