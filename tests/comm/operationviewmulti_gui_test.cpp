// The operation views of the multi-channel controllers (offscreen): the Npx, the Orsolan
// modular system and its soft controller on their engines polling the device emulator over
// Modbus TCP. What an edit, a group command or a correction writes is read from the
// emulator (its values and its request log); the Npx view is also reached from the
// program's menus on the simulation, where the firmware's values fill it.
#include "app/enginesetup.h"
#include "appcore/language.h"
#include "appcore/uilibrary.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "engineemulatortest.h"
#include "emulatorsettings.h"
#include "mainframetest.h"
#include "online/onlineframe.h"
#include "online/operationformat.h"
#include "online/operationviewmulti.h"
#include "platform/messages.h"
#include "project/devicecomparedlg.h"
#include "sim/simfactory.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace enginetest;
using V = COperationViewChannels;

namespace {

void SaveShot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

class MultiView : public CEmulatorEngineTest
{
protected:
    void SetUp() override { ASSERT_TRUE(g_language.Init({"/language=english"})); }
    void TearDown() override
    {
        m_view.reset();
        CEmulatorEngineTest::TearDown();
    }
    // Opens the set of the type and version and an emulator unit of it at address 1.
    void Begin(int type, const std::string& stem, int version)
    {
        CDeviceType d;
        d.m_nType = type;
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        m_set.m_Device = d;
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        ASSERT_TRUE(m_emulator.Start(
            {"--unit", "1:" + stem + ":type=" + std::to_string(type) + ",version=" + std::to_string(version), "--tcp"}))
            << m_emulator.Error();
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator);
    }
    // The engine after one whole pass, and the view of class W on it.
    template <class E, class W> void Show(int width = 1400)
    {
        auto* e = Make<E>();
        OnePass(e);
        if (HasFatalFailure())
            return;
        m_passCount = [e] { return e->m_passes.size(); };
        m_awaitPasses = [e](size_t n) { return e->AwaitPasses(n); };
        m_view = std::make_unique<W>();
        m_view->resize(width, 1800);
        m_view->show();
        m_view->Attach(m_engine.get(), &m_set, &m_set);
        QApplication::processEvents();
        Expand(V::IDS_TUNE);
        Expand(V::IDS_CORRECTION);
        Refresh();
    }
    void Expand(unsigned caption)
    {
        if (const int row = m_view->FindCaptionRow(caption))
            m_view->m_grid.SetIsCollapsed(row, 0);
    }
    // The broadcast the engine sends after a pass (the first after an edit is skipped).
    void Refresh()
    {
        m_view->m_bSkipRefresh = false;
        m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    }
    // Lets the worker make its next pass (the writes queued go out in it) and the handler of
    // the pass before it run.
    void NextPass()
    {
        const int entered = m_clock.Entered();
        const size_t handled = m_passCount();
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(entered + 1));
        ASSERT_TRUE(m_awaitPasses(handled + 1));
    }
    // The writes the emulator logged at an entry's register (a paged one with its page in
    // the high word, as the emulator names it; a float's page counts twice).
    size_t Writes(const std::string& key, int index = 0)
    {
        const CParamEntry* entry = m_set.FindEntry(key, index);
        EXPECT_NE(entry, nullptr) << key;
        if (!entry)
            return 0;
        const uint32_t page = static_cast<uint32_t>(entry->m_nId) >> 16;
        const uint32_t low = static_cast<uint32_t>(entry->m_nId) & 0xFFFF;
        const uint32_t reg = entry->m_bFloat ? (2 * page) << 16 | ((m_set.m_Device.m_wLayout[LW_FLOAT_BASE] + 2 * low) & 0xFFFF)
                                             : page << 16 | low;
        return m_emulator.LogLines({"fc 16 reg " + std::to_string(reg) + " "}).size() +
               m_emulator.LogLines({"fc 6 reg " + std::to_string(reg) + " "}).size();
    }
    std::string Get(const std::string& entry) { return m_emulator.Ok("get 1 " + entry); }
    int Row(unsigned caption) { return m_view->FindCaptionRow(caption); }
    CVSFlexGridX& Grid() { return m_view->m_grid; }
    // Ticks (or clears) a check cell as the person does and lets the view take it.
    void Tick(int row, int col, bool state = true)
    {
        Grid().SetCellCheck(row, col, state);
        m_view->OnCellEdit(row, col, GCT_CHECK);
    }
    void Type(int row, int col, const std::string& text)
    {
        Grid().SetTextMatrix(row, col, text);
        m_view->OnCellEdit(row, col, GCT_TEXT);
    }

    std::unique_ptr<V> m_view;
    std::function<size_t()> m_passCount;
    std::function<bool(size_t)> m_awaitPasses;
};

// ---- Npx ------------------------------------------------------------------------------------

TEST_F(MultiView, NpxGroupStartTicksTheGroupAndWritesOneGroupStartWithoutAGroupOnlyTheChannel)
{
    Begin(TYPE_NPX, "NPX", 1);
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 1, 1));
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 1, 3));
    Show<COnlineCycleNpx, COperationViewNpx>();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_view->CellChannels(), 8);
    const int start = Row(V::IDS_TUNE_START);
    ASSERT_GT(start, 0);
    ASSERT_EQ(m_view->m_nGroupRow, start - 1) << "the selector heads the tune group";
    EXPECT_EQ(m_view->m_nGroupCol, 0);
    EXPECT_EQ(Grid().GetListSelection(m_view->m_nGroupRow, 0), 0u);
    EXPECT_EQ(Grid().GetCellBackColor(m_view->m_nGroupRow, 0), COperationView::kEditBack);
    // Group 1 chosen: only the members' starts take a tick.
    Grid().SetListSelection(m_view->m_nGroupRow, 0, 1, false);
    Refresh();
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_EQ(Grid().IsCellEditable(start, ch + 1), ch == 1 || ch == 3) << ch;
    m_emulator.Ok("log clear");
    Tick(start, 2);
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_EQ(Grid().GetCellCheck(start, ch + 1), ch == 1 || ch == 3) << ch;
    NextPass();
    EXPECT_EQ(Writes("Signal_ohnE_GrpAdaStart"), 1u);
    EXPECT_EQ(Get("Signal_ohnE_GrpAdaStart"), "1");
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_EQ(Get("Signal_Cntr_AdaStart." + std::to_string(ch)), "0") << ch;

    // No group: the channel's own start, nothing else.
    Grid().SetListSelection(m_view->m_nGroupRow, 0, 0, false);
    Refresh();
    m_emulator.Ok("log clear");
    Tick(start, 2);
    EXPECT_FALSE(Grid().GetCellCheck(start, 4)) << "channel 3 is left alone";
    NextPass();
    EXPECT_EQ(Writes("Signal_Cntr_AdaStart", 1), 1u);
    EXPECT_EQ(Get("Signal_Cntr_AdaStart.1"), "1");
    EXPECT_EQ(Get("Signal_Cntr_AdaStart.3"), "0");
    EXPECT_EQ(Writes("Signal_ohnE_GrpAdaStart"), 0u);
    SaveShot(*m_view, "operation_npx_group");
}

TEST_F(MultiView, NpxGroupCommandsWriteEveryUsedChannel)
{
    Begin(TYPE_NPX, "NPX", 1);
    ASSERT_TRUE(m_set.SetValue("ConF_othr_MaxUsedChannels", 6));
    Show<COnlineCycleNpx, COperationViewNpx>();
    ASSERT_FALSE(HasFatalFailure());
    struct
    {
        unsigned button;
        std::vector<std::pair<const char*, const char*>> values; // entry, value written
    } const cases[] = {
        {V::IDS_ALL_OFF, {{"Signal_LOGI_ControlerOff", "1"}}},
        {V::IDS_ALL_AUTO, {{"Signal_LOGI_AutoMan", "0"}, {"Signal_LOGI_ControlerOff", "0"}}},
        {V::IDS_ALARM_RESET, {{"Signal_LOGI_AlarmReset", "1"}}},
    };
    for (const auto& c : cases) {
        // Values the command must change, in every channel.
        for (int ch = 1; ch <= 8; ++ch)
            for (const auto& [entry, value] : c.values)
                Set(std::string(entry) + "." + std::to_string(ch), std::string(value) == "1" ? "0" : "1");
        m_emulator.Ok("log clear");
        const int row = Row(c.button);
        ASSERT_GT(row, 0) << c.button;
        EXPECT_EQ(Grid().GetCellType(row, 1), static_cast<unsigned>(GCT_BUTTON));
        m_view->OnCellEdit(row, 1, GCT_BUTTON);
        NextPass();
        for (const auto& [entry, value] : c.values)
            for (int ch = 1; ch <= 8; ++ch) {
                EXPECT_EQ(Get(std::string(entry) + "." + std::to_string(ch)), ch <= 6 ? value : (*value == '1' ? "0" : "1"))
                    << c.button << " " << entry << " channel " << ch;
                EXPECT_EQ(Writes(entry, ch), ch <= 6 ? 1u : 0u) << c.button << " " << entry << " channel " << ch;
            }
    }
}

TEST_F(MultiView, NpxRowsShowEachChannelsValuesAndWriteItsSetpoint)
{
    Begin(TYPE_NPX, "NPX", 1);
    Set("Signal_ohnE_S2.1", "123.5");  // channel 1: process value (value 2)
    Set("Signal_ohnE_S3.1", "150");    // channel 1: setpoint (value 3)
    Set("Signal_ohnE_S10.1", "42");    // channel 2: process value
    Set("Signal_ohnE5_S26.5", "77.5"); // channel 8: process value (value 2 of its part)
    Set("Signal_ohnE_CntrStatus.1", "8"); // channel 1 in manual
    Show<COnlineCycleNpx, COperationViewNpx>();
    ASSERT_FALSE(HasFatalFailure());
    // Header: "Device" over column 1, "Channel n" over channel n.
    EXPECT_EQ(Grid().GetTextMatrix(0, 1), LoadResString(V::IDS_DEVICE));
    EXPECT_EQ(Grid().GetTextMatrix(0, 9), "Channel 8");
    const int x = Row(V::IDS_PROCESS_VALUE);
    EXPECT_EQ(Grid().GetTextMatrix(x, 2), "123.5");
    EXPECT_EQ(Grid().GetTextMatrix(x, 3), "42.00");
    EXPECT_EQ(Grid().GetTextMatrix(x, 9), "77.50");
    EXPECT_EQ(Grid().GetTextMatrix(Row(V::IDS_SETPOINT_EFFECTIVE), 2), "150.0");
    EXPECT_EQ(Grid().GetTextMatrix(x, 1), "") << "no cell in the device column";
    // The output takes edits only in manual.
    const int y = Row(V::IDS_OUTPUT);
    EXPECT_TRUE(Grid().IsCellEditable(y, 2));
    EXPECT_FALSE(Grid().IsCellEditable(y, 3));
    // The setpoint of channel 2: one float write on its page; a text that is no number none.
    m_emulator.Ok("log clear");
    Type(Row(V::IDS_SETPOINT), 3, "21,5");
    NextPass();
    EXPECT_EQ(Get("Signal_SEtP_SetpInterface.2"), "21.5");
    EXPECT_EQ(Writes("Signal_SEtP_SetpInterface", 2), 1u);
    m_emulator.Ok("log clear");
    Type(Row(V::IDS_SETPOINT), 3, "abc");
    NextPass();
    EXPECT_EQ(Writes("Signal_SEtP_SetpInterface", 2), 0u);
    EXPECT_EQ(Get("Signal_SEtP_SetpInterface.2"), "21.5");
    // The Npx has no second output and no correction; its tune group one selector item.
    EXPECT_EQ(Row(V::IDS_OUTPUT2), 0);
    EXPECT_EQ(Row(V::IDS_CORRECTION), 0);
    EXPECT_EQ(Grid().GetCellRecord(m_view->m_nGroupRow, 0)->GetListItems().size(), 2u);
    SaveShot(*m_view, "operation_npx");
}

// ---- Mrx --------------------------------------------------------------------------------------

void SetCycleTimes(CParamSet& set, int channels, std::initializer_list<int> active)
{
    for (int ch = 1; ch <= channels; ++ch) {
        const bool on = std::find(active.begin(), active.end(), ch) != active.end();
        ASSERT_TRUE(set.SetValue("ConF_Cntr_Zykluszeit", on ? 1 : 0, ch)) << ch;
    }
}

TEST_F(MultiView, MrxShowsOnlyChannelsWithACycleTimeAndCorrectsTheTickedOnesTogether)
{
    Begin(TYPE_MRX, "MRX", 4);
    ASSERT_EQ(m_set.m_iChannel, 30);
    SetCycleTimes(m_set, 30, {1, 2, 3, 5});
    for (int ch : {1, 2, 3, 5})
        ASSERT_TRUE(m_set.SetValue("ConF_InP_Xkorr", 1, ch));
    Set("Signal_InP_Xphys.1", "10");
    Set("Signal_InP_Xphys.2", "20");
    Set("Signal_InP_Xphys.3", "30");
    Set("Signal_Visual_Xeff.1", "11");
    Set("Signal_Visual_Xeff.2", "22");
    Set("Signal_Visual_Xeff.3", "33");
    Show<COnlineCycleMrx, COperationViewMrx>();
    ASSERT_FALSE(HasFatalFailure());
    for (int ch = 1; ch <= 30; ++ch)
        EXPECT_EQ(Grid().GetColHidden(ch + 1), !(ch <= 3 || ch == 5)) << ch;
    const int group = Row(V::IDS_CORRECTION);
    ASSERT_GT(group, 0);
    const int apply = Row(V::IDS_APPLY_TO), p1 = Row(V::IDS_POINT1_VALUE), take1 = Row(V::IDS_TAKE_POINT1);
    const int reset = Row(V::IDS_RESET_CORR);
    ASSERT_EQ(take1 - group, 5);
    EXPECT_EQ(Grid().GetTextMatrix(group + 1, 3), "20.00") << "the physical value";
    EXPECT_TRUE(Grid().IsCellEditable(p1, 3)) << "the two-point correction is configured";

    // Point values in columns 2 and 3 (channels 2 and 3 ticked), taken in column 2:
    // both channels' low pairs, from their own measured values.
    Tick(apply, 3);
    Tick(apply, 4);
    Type(p1, 3, "25,5");
    EXPECT_EQ(Grid().GetTextMatrix(p1, 3), "25,5");
    EXPECT_EQ(Grid().GetTextMatrix(p1, 4), "25,5") << "shown as typed in every ticked column";
    EXPECT_EQ(Grid().GetTextMatrix(p1, 2), "0.00") << "channel 1 is not ticked: its value stays";
    m_emulator.Ok("log clear");
    Tick(take1, 3);
    EXPECT_FALSE(Grid().IsCellEditable(take1, 3));
    EXPECT_FALSE(Grid().IsCellEditable(take1, 4));
    EXPECT_TRUE(Grid().GetCellCheck(take1, 4));
    NextPass();
    EXPECT_EQ(Get("PArA_InP_InL.2"), "20");
    EXPECT_EQ(Get("PArA_InP_OuL.2"), "25.5");
    EXPECT_EQ(Get("PArA_InP_InL.3"), "30");
    EXPECT_EQ(Get("PArA_InP_OuL.3"), "25.5");
    EXPECT_EQ(Writes("PArA_InP_InL", 1), 0u);
    EXPECT_EQ(Writes("PArA_InP_InH", 2) + Writes("PArA_InP_OuH", 2), 0u) << "only the low pair";

    // Without ticks only the clicked column.
    Tick(apply, 3, false);
    Tick(apply, 4, false);
    NextPass();
    Refresh();
    Type(p1, 3, "7");
    EXPECT_EQ(Grid().GetTextMatrix(p1, 3), "7");
    m_emulator.Ok("log clear");
    Tick(take1, 3);
    NextPass();
    EXPECT_EQ(Get("PArA_InP_OuL.2"), "7");
    EXPECT_EQ(Writes("PArA_InP_OuL", 2), 1u);
    EXPECT_EQ(Writes("PArA_InP_OuL", 3), 0u);

    // A point value that is no number is taken nowhere.
    Refresh();
    Tick(apply, 3);
    Tick(apply, 4);
    Type(p1, 3, "x1");
    EXPECT_NE(Grid().GetTextMatrix(p1, 4), "x1");
    // Reset: 0, 0, 100, 100 in both ticked channels.
    m_emulator.Ok("log clear");
    Tick(reset, 3);
    NextPass();
    for (int ch : {2, 3}) {
        const std::string n = std::to_string(ch);
        EXPECT_EQ(Get("PArA_InP_InL." + n), "0") << ch;
        EXPECT_EQ(Get("PArA_InP_OuL." + n), "0") << ch;
        EXPECT_EQ(Get("PArA_InP_InH." + n), "100") << ch;
        EXPECT_EQ(Get("PArA_InP_OuH." + n), "100") << ch;
        EXPECT_TRUE(Grid().GetCellCheck(reset, ch + 1));
    }
    EXPECT_EQ(Writes("PArA_InP_InH", 1), 0u);
    SaveShot(*m_view, "operation_mrx_correction");
}

TEST_F(MultiView, MrxGroupsTriggerAndCommands)
{
    Begin(TYPE_MRX, "MRX", 5);
    SetCycleTimes(m_set, 30, {1, 2, 3, 4});
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 2, 2));
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 2, 4));
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 1, 3));
    Set("Signal_othr_HcTrigger", "1"); // a measurement is running
    Show<COnlineCycleMrx, COperationViewMrx>();
    ASSERT_FALSE(HasFatalFailure());
    // Five selector items; group 2 ticks channels 2 and 4 and writes its own group start.
    const int start = Row(V::IDS_TUNE_START);
    EXPECT_EQ(Grid().GetCellRecord(m_view->m_nGroupRow, 0)->GetListItems().size(), 5u);
    Grid().SetListSelection(m_view->m_nGroupRow, 0, 2, false);
    Refresh();
    EXPECT_TRUE(Grid().IsCellEditable(start, 3));
    EXPECT_FALSE(Grid().IsCellEditable(start, 4)) << "channel 3 is in group 1";
    m_emulator.Ok("log clear");
    Tick(start, 3);
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(Grid().GetCellCheck(start, ch + 1), ch == 2 || ch == 4) << ch;
    NextPass();
    EXPECT_EQ(Get("Signal_ohnE_GrpAdaStart2"), "1");
    EXPECT_EQ(Writes("Signal_ohnE_GrpAdaStart2"), 1u);
    EXPECT_EQ(Writes("Signal_ohnE_GrpAdaStart1") + Writes("Signal_Cntr_AdaStart", 2), 0u);

    // The heating-current measurement may be requested only once the last one is done.
    const int trigger = Row(V::IDS_HC_TRIGGER);
    ASSERT_GT(trigger, 0) << "operating version 5";
    Refresh();
    EXPECT_FALSE(Grid().IsCellEditable(trigger, 1));
    m_emulator.Ok("log clear");
    m_view->OnCellEdit(trigger, 1, GCT_BUTTON);
    NextPass();
    EXPECT_EQ(Writes("Signal_othr_HcTrigger"), 0u) << "not while the device forbids it";
    Set("Signal_othr_HcTrigger", "0");
    NextPass(); // reads the trigger state
    NextPass(); // and derives from it
    Refresh();
    EXPECT_TRUE(Grid().IsCellEditable(trigger, 1));
    m_emulator.Ok("log clear");
    m_view->OnCellEdit(trigger, 1, GCT_BUTTON);
    NextPass();
    EXPECT_EQ(Writes("Signal_othr_HcTrigger"), 1u);
    EXPECT_EQ(Get("Signal_othr_HcTrigger"), "1");

    // The guided signal: a device list in column 1.
    const int guided = Row(V::IDS_GUIDED);
    ASSERT_GT(guided, 0);
    Grid().SetListSelection(guided, 1, 2, false);
    m_view->OnCellEdit(guided, 1, GCT_LIST);
    NextPass();
    EXPECT_EQ(Get("Signal_othr_GefuehrtSignal"), "2");
    // Six collective alarms, captioned with their number.
    const int first = Row(V::IDS_COLLECTIVE);
    EXPECT_EQ(Grid().GetTextMatrix(first + 5, 0), "Collective alarm 6");
    SaveShot(*m_view, "operation_mrx");
}

TEST_F(MultiView, MrxWithoutTheTriggerVersionHasNoTriggerButton)
{
    Begin(TYPE_MRX, "MRX", 4);
    Show<COnlineCycleMrx, COperationViewMrx>();
    ASSERT_FALSE(HasFatalFailure());
    // Operating version 4 is above 3: the button is there; a version 3 set has none.
    EXPECT_GT(Row(V::IDS_HC_TRIGGER), 0);
    m_view.reset();
    m_set.m_Device.m_nOpVersion = 3;
    m_view = std::make_unique<COperationViewMrx>();
    m_view->Attach(m_engine.get(), &m_set, &m_set);
    EXPECT_EQ(Row(V::IDS_HC_TRIGGER), 0);
}

// ---- Sps ---------------------------------------------------------------------------------------

TEST_F(MultiView, SpsHasNoSelectorAndTheStartWritesItsOwnChannel)
{
    Begin(TYPE_MRX_SPS, "SPS", 1);
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 1, 2));
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 1, 3));
    Show<COnlineCycleMrx2, COperationViewSps>();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_view->m_nGroupRow, -1);
    EXPECT_EQ(Row(V::IDS_ALARM), 0) << "no alarm group";
    EXPECT_EQ(Row(V::IDS_ALL_OFF), 0) << "no group buttons";
    EXPECT_EQ(Row(V::IDS_CORRECTION), 0);
    EXPECT_GT(Row(V::IDS_STATUS2), 0);
    const int start = Row(V::IDS_TUNE_START);
    ASSERT_GT(start, 0);
    m_emulator.Ok("log clear");
    Tick(start, 3);
    EXPECT_FALSE(Grid().GetCellCheck(start, 4)) << "channel 3 of the same group is left alone";
    NextPass();
    EXPECT_EQ(Get("Signal_Cntr_AdaStart.2"), "1");
    EXPECT_EQ(Writes("Signal_Cntr_AdaStart", 2), 1u);
    EXPECT_EQ(Writes("Signal_Cntr_AdaStart", 3) + Writes("Signal_ohnE_GrpAdaStart1"), 0u);
    SaveShot(*m_view, "operation_sps");
}

// ---- the image's bounds ------------------------------------------------------------------------

TEST_F(MultiView, ChannelsBeyondTheImageGetNoCells)
{
    Begin(TYPE_MRX, "MRX", 4);
    auto* e = Make<COnlineCycleMrx>();
    OnePass(e);
    // A set that claims more channels than the engine's image has records for.
    m_set.m_iChannel = onlineimage::kMaxChannels + 6;
    for (auto make : {+[]() -> std::unique_ptr<V> { return std::make_unique<COperationViewMrx>(); },
                      +[]() -> std::unique_ptr<V> { return std::make_unique<COperationViewNpx>(); },
                      +[]() -> std::unique_ptr<V> { return std::make_unique<COperationViewSps>(); }}) {
        m_view = make();
        m_view->resize(4000, 1800);
        m_view->show();
        m_view->Attach(m_engine.get(), &m_set, &m_set);
        EXPECT_EQ(m_view->CellChannels(), onlineimage::kMaxChannels);
        EXPECT_EQ(Grid().GetCols(), onlineimage::kMaxChannels + 8);
        for (int r = 1; r <= m_view->GetLastRow(); ++r)
            for (int c = onlineimage::kMaxChannels + 2; c < Grid().GetCols(); ++c)
                EXPECT_EQ(m_view->GetItem(r, c), nullptr) << r << " " << c;
        Expand(V::IDS_TUNE);
        Refresh();
        // The group commands stay within the image too.
        m_view->AllChannelsOff();
    }
    m_set.m_iChannel = 30;
}

// ---- from the program's menus, on the simulation ---------------------------------------------------

class MultiViewWindows : public mainframetest::MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallOnlineEngines();
        g_options.m_bVisibleConnectionOperation = true;
        g_options.m_bVisibleConnectionDiagnostic = false;
        g_options.m_bVisibleConnectionTrend = false;
        m_pFrame->resize(1400, 900);
    }
};

TEST_F(MultiViewWindows, TheNpxViewOnTheSimulationShowsEachChannelsSetpointAndProcessValue)
{
    using mainframetest::kOnlineDeadline;
    using testutil::WaitUntil;
    InstallSimulations();
    CVaskoraDoc::SetInterfaceDialogRunner([](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = PORT_SIMULATION;
        doc.m_nConnectDirection = 0; // the project into the simulation
        return true;
    });
    CVaskoraDoc* pDoc = NewProject(projecttest::Device(TYPE_NPX));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pSimulation, nullptr);
    for (int ch = 1; ch <= 8; ++ch)
        ASSERT_TRUE(pDoc->m_pParamSet->SetValue("PArA_Chan_SP1", 100.0f + 10.0f * ch, ch));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "OperationNpx");
    auto* pView = dynamic_cast<COperationViewNpx*>(pFrame->m_pView.data());
    ASSERT_NE(pView, nullptr) << "the frame's table names the Npx view";
    pFrame->resize(1300, 800);
    const int w = pView->FindCaptionRow(V::IDS_SETPOINT_EFFECTIVE);
    const int x = pView->FindCaptionRow(V::IDS_PROCESS_VALUE);
    // Each channel's W is its own setpoint; its X follows its simulated plant.
    for (int ch = 1; ch <= 8; ++ch) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 100.0 + 10.0 * ch);
        EXPECT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return pView->m_grid.GetTextMatrix(w, ch + 1) == text;
            },
            kOnlineDeadline))
            << "channel " << ch << " shows " << pView->m_grid.GetTextMatrix(w, ch + 1);
        EXPECT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                const std::string t = pView->m_grid.GetTextMatrix(x, ch + 1);
                return !t.empty() && t != "0.00";
            },
            kOnlineDeadline))
            << "channel " << ch;
    }
    SaveShot(*pFrame, "operation_npx_simulation");
    ASSERT_TRUE(GoOfflineByCommand());
}

// The soft controller online on the emulator from the menus: its window shows as many
// channels as the connected device reports in its hardware option.
TEST_F(MultiViewWindows, TheSpsWindowShowsTheChannelsOfTheConnectedDevice)
{
    using mainframetest::kOnlineDeadline;
    using testutil::WaitUntil;
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:SPS:type=100,hwoption=4", "--tcp"})) << m_emulator.Error();
    m_emulator.Ok("set 1 Signal_Visual_Xeff.3 42.5");
    CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode) {
        UseEmulator();
        doc.m_nConnectDirection = 1; // the device into the project
        return true;
    });
    int compares = 0;
    testutil::AnswerModal<CDeviceCompareDlg> adapt(
        [&](CDeviceCompareDlg& dlg) {
            ++compares;
            dlg.GetItem<QPushButton>(IDYES)->click();
        },
        testutil::EAnswer::Each);
    CVaskoraDoc* pDoc = NewProject(projecttest::Device(TYPE_MRX_SPS));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_DEVICE_ONLINE));
    if (compares > 0 && !pDoc->m_bOnline)
        WaitUntil(
            [&] {
                QApplication::processEvents();
                return pDoc->m_bOnline != 0;
            },
            kOnlineDeadline);
    ASSERT_TRUE(pDoc->m_bOnline) << m_progress.GetLog();
    auto* pFrame = dynamic_cast<COperationFrame*>(pDoc->m_pOperationFrame);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetFrameName(), "OperationSps");
    auto* pView = dynamic_cast<COperationViewSps*>(pFrame->m_pView.data());
    ASSERT_NE(pView, nullptr);
    pFrame->resize(900, 700);
    const int x = pView->FindCaptionRow(V::IDS_PROCESS_VALUE);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return pView->m_grid.GetTextMatrix(x, 4) == "42.50";
        },
        kOnlineDeadline))
        << pView->m_grid.GetTextMatrix(x, 4);
    for (int ch = 1; ch <= pView->CellChannels(); ++ch)
        EXPECT_EQ(pView->m_grid.GetColHidden(ch + 1), ch > 4) << ch;
    SaveShot(*pFrame, "operation_sps_online");
    ASSERT_TRUE(GoOfflineByCommand());
}

} // namespace
