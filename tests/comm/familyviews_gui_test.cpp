// The family operation views of the Qv800 controllers, the Sinta line and the Hlm devices
// (offscreen) on the shipped device sets, over an engine that records what the views
// queue: the rows each type declares, what an edit writes and where, and what typed text
// that is no number leaves alone.
#include "appcore/uilibrary.h"
#include "comm/onlinecyclefb.h"
#include "comm/onlinecyclehlm.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecyclesinta.h"
#include "comm/onlinecyclesintasystem.h"
#include "common/shippeddevice.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "online/onlineframe.h"
#include "online/operationformat.h"
#include "online/flexrows.h"
#include "devmodel/paramentry.h"
#include "devmodel/vyarchive.h"
#include "online/operationview800.h"
#include "online/operationviewjornik.h"
#include "online/operationviewqv108flex.h"
#include "online/operationviewsintasystem.h"
#include "online/operationviewsinta.h"
#include "platform/messages.h"
#include "project/connectionenvironment.h"
#include "project/runtimefactory.h"
#include "projecttest.h"
#include "ui/document.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Does nothing unless the environment variable is set, so an ordinary run leaves no files behind.
// The result of the save is not looked at: a directory that does not exist yields no picture and
// does not fail the test.
void SaveShot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
        w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// What a view queued on the engine.
struct SWrite
{
    // Integer and float writes share this one record. The value of an integer write is kept as a
    // float, which holds the whole int16 range exactly, so the defaulted comparison is reliable;
    // isFloat keeps an integer 1 apart from a float 1.0.
    uint32_t address;
    bool isFloat;
    float value;
    bool operator==(const SWrite&) const = default;
};

// A family engine that does not poll and keeps the writes the views queue.
template <class E> class CRecordingEngine : public E
{
public:
    // Replaces the engine's own queueing without calling it, so a write ends in m_writes and goes
    // no further. Address 0 is refused with false and leaves no record, which lets a test see that
    // an unknown entry led to no write.
    bool QueueWriteInt(uint32_t address, int16_t value) override
    {
        if (address == 0)
            return false;
        m_writes.push_back({address, false, static_cast<float>(value)});
        return true;
    }
    bool QueueWriteFloat(uint32_t address, float value) override
    {
        if (address == 0)
            return false;
        m_writes.push_back({address, true, value});
        return true;
    }
    // Holds the writes in the order the views queued them. The tests compare the whole vector, so
    // order counts as much as content, and a test with several steps has to clear it between them.
    std::vector<SWrite> m_writes;
};

// Ties one engine type to one view type for a whole family. The view is declared last and is
// therefore destroyed first, while the set and the engine it was attached to still exist; keep
// that order when adding members.
template <class E, class V> class FamilyViewTest : public projecttest::ProjectTest
{
protected:
    // The order matters: the entries must be loaded before the engine builds its read lists from
    // them, and the view is attached last, when set and engine are ready. An ASSERT in here leaves
    // just this function, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open(int type)
    {
        m_set.m_Device = testutil::ShippedDevice(type);
        ASSERT_TRUE(m_set.Open(nullptr)) << type;
        ASSERT_TRUE(m_set.LoadEntries()) << type;
        // As the program does once the set is loaded: the channel count of the device.
        m_set.SendDeviceIdentity(m_set.m_Device, false);
        // The same set serves as the device's values and as the reference, both for the engine and
        // for the view. A test that needs the two kept apart, such as the LP45 calibration,
        // attaches a new view with a second set.
        m_engine.SetParamSet(&m_set);
        m_engine.SetRefParamSet(&m_set);
        m_engine.BuildReadLists();
        m_view = std::make_unique<V>();
        m_view->resize(900, 1600);
        m_view->show();
        m_view->Attach(&m_engine, &m_set, &m_set);
        // Delivers the events that showing the widget has posted, so that a test does not read the
        // grid halfway through its first layout.
        QApplication::processEvents();
    }
    void Refresh()
    {
        // The skip flag is cleared before the message so that the outcome does not depend on what
        // an earlier edit left in it. Values a test has put into the engine's image reach the grid
        // through this call, there being no poll to trigger it.
        m_view->m_bSkipRefresh = false;
        m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    }
    // Types text into a cell as a person would, and lets the view take it.
    void Type(int row, int col, const std::string& text)
    {
        // The text has to be in the cell before the edit is reported, because OnCellEdit gets the
        // position and the kind of cell but not the text. No keyboard event is involved, so
        // whether the cell is editable has to be checked separately.
        m_view->m_grid.SetTextMatrix(row, col, text);
        m_view->OnCellEdit(row, col, GCT_TEXT);
    }
    void Tick(int row, int col, bool on)
    {
        // Sets the box first and then reports the edit, as Type does for text. It serves the real
        // check boxes as well as the command cells of the correction and tune rows, where the tick
        // starts an action.
        m_view->m_grid.SetCellCheck(row, col, on);
        m_view->OnCellEdit(row, col, GCT_CHECK);
    }
    // The index counts channels from 1, whereas the arrays of the image count from 0: the entry of
    // channel 3 has index 3, its image record is number 2. Entries that exist once for the device
    // are asked for with index 0.
    uint32_t Id(const char* key, int index = 0) { return static_cast<uint32_t>(m_set.GetEntryId(key, index)); }

    CParamSet m_set;
    CRecordingEngine<E> m_engine;
    std::unique_ptr<V> m_view;
};


// The interface the program has chosen: a port (0: the simulation).
class CPortEnvironment : public IConnectionEnvironment
{
public:
    // Port 0 stands for the simulation and another number for a real connection. The view for type
    // 14 chooses the address of its optimisation list by it, so the environment must be installed
    // before the view is attached.
    explicit CPortEnvironment(int port) : m_nPort(port) {}
    void SetCurrent(IDeviceLink*) override {}
    void LoadInterfaceSettings(const CDeviceType&) override {}
    void GetCurrentInterface(int& nPort, bool& bFront) const override
    {
        nPort = m_nPort;
        bFront = false;
    }
    int m_nPort;
};

// ---- Qv800 -----------------------------------------------------------------------------

using V8 = COperationView800;

class Qv800View : public FamilyViewTest<COnlineCycleQv800, V8>
{
protected:
    // A reference into the engine's live image. Setting a field here takes the place of a polled
    // value; the grid shows it after the next Refresh.
    CImageQv800& Img() { return *m_engine.GetImage(); }
    // The captions of the declared rows, in order.
    std::vector<unsigned> Captions()
    {
        // Works backwards from the ids: for each grid row below the header it tries the range
        // 62600 to 62799 until FindCaptionRow answers with that row. As FindCaptionRow gives one
        // row per id, a caption used twice would be listed once, and a row whose id lies outside
        // the range is left out. A new caption beyond the range needs the loop widened.
        std::vector<unsigned> ids;
        for (int r = 1; r <= m_view->GetLastRow(); ++r)
            for (unsigned id = 62600; id < 62800; ++id)
                if (m_view->FindCaptionRow(id) == r) {
                    ids.push_back(id);
                    break;
                }
        return ids;
    }
};

// Compares the complete list of captions, so an added, missing or moved row fails the test.
// FindCaptionRow returns 0 for a caption the view does not have; row 0 is the header, so the two
// cannot be confused.
TEST_F(Qv800View, TypeNineteenShowsProcessValuesAlarmLampsAndTheCorrectionOnly)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_VN816));
    const std::vector<unsigned> expected = {
        V8::IDS_OVERVIEW,       V8::IDS_PROCESS_VALUE,  V8::IDS_ALARM,          V8::IDS_LIMIT_LL,
        V8::IDS_LIMIT_L,        V8::IDS_LIMIT_H,        V8::IDS_LIMIT_HH,       V8::IDS_DEVICE_STATUS1,
        V8::IDS_DEVICE_STATUS2, V8::IDS_DEVICE_STATUS3, V8::IDS_CORRECTION,     V8::IDS_PHYSICAL,
        V8::IDS_APPLY_TO,       V8::IDS_POINT1_VALUE,   V8::IDS_TAKE_POINT1,    V8::IDS_POINT2_VALUE,
        V8::IDS_TAKE_POINT2,    V8::IDS_RESET_CORR};
    EXPECT_EQ(Captions(), expected);
    EXPECT_EQ(m_view->FindCaptionRow(V8::IDS_TUNE), 0);
    EXPECT_EQ(m_view->FindCaptionRow(V8::IDS_SETPOINT), 0);
    // One column per channel, with its header; the process value of channel 16 on show.
    EXPECT_EQ(m_view->GetChannels(), 16);
    // Channel n sits in column n + 1, because column 0 holds the captions and column 1 the group
    // buttons. Channel 16 is therefore in column 17, and its image record has index 15.
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(0, 17), "Channel 16");
    Img().m_multi.m_channels[15].m_display.m_fX = 123.4f;
    // A marker value in the image stands for a broken sensor. The cell of channel 1 must turn it
    // into the word FAIL on the failure colour instead of printing the marker as a number.
    Img().m_multi.m_channels[0].m_display.m_fX = onlineimage::kSensorFailure;
    m_view->m_grid.SetIsCollapsed(m_view->GetCorrectionRow(), 0);
    Refresh();
    const int pv = m_view->FindCaptionRow(V8::IDS_PROCESS_VALUE);
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(pv, 2), "FAIL");
    EXPECT_EQ(m_view->m_grid.GetCellBackColor(pv, 2), COperationView::kFailBack);
    SaveShot(*m_view, "operation_vn816");
}

// The QV800's heating current is measured or not for the whole device: its one setting
// shows every channel's heating current, the last channel's among them, or blanks them all.
TEST_F(Qv800View, TheDevicesHeatingCurrentSwitchShowsOrBlanksEveryChannel)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV800));
    // Looked up once and changed in place further down. The second lookup, with index 1, must find
    // nothing: that proves the entry belongs to the device as a whole, and is why one flag has to
    // act on all eight columns.
    CParamEntry* measured = m_set.FindEntry("c151_4");
    ASSERT_NE(measured, nullptr) << "a setting of the device";
    EXPECT_EQ(m_set.FindEntry("c151_4", 1), nullptr) << "not one per channel";
    const int hc = m_view->FindCaptionRow(V8::IDS_HEAT_CURRENT);
    ASSERT_NE(hc, 0);
    const int channels = m_view->GetChannels();
    ASSERT_EQ(channels, 8);
    // Gives each channel its own value, 1.5 for channel 1 up to 8.5 for channel 8, so that a
    // column showing its neighbour's current is noticed. With two decimals the expected texts run
    // from "1.50" to "8.50".
    for (int i = 0; i < channels; ++i)
        Img().m_qv800[i].m_fState[2] = 1.5f + static_cast<float>(i);
    // The flag is changed after the view was attached, and a Refresh alone must be enough to show
    // the effect. The view therefore has to ask for the availability while refreshing and cannot
    // settle it when it declares its rows.
    measured->m_bAvailable = 1;
    Refresh();
    for (int i = 0; i < channels; ++i)
        EXPECT_EQ(m_view->m_grid.GetTextMatrix(hc, i + 2), std::to_string(i + 1) + ".50") << "channel " << i + 1;
    SaveShot(*m_view, "operation_qv800_heating_current");
    // The currents stay in the image unchanged, so the empty cells can come from the switch alone
    // and not from missing data.
    measured->m_bAvailable = 0;
    Refresh();
    for (int i = 0; i < channels; ++i)
        EXPECT_EQ(m_view->m_grid.GetTextMatrix(hc, i + 2), "") << "channel " << i + 1;
}

// The sixteen-channel types have no heating current.
TEST_F(Qv800View, TypeFourteenHasNoHeatingCurrentRow)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV816));
    // The entry only keeps an older tool's file's value: the type measures no heating current.
    ASSERT_NE(m_set.FindEntry("c151_4"), nullptr);
    // Existing and being available are two different things here: the entry is found, but it is
    // not available. Unlike on the QV800, where the row stays and its cells go blank, the row is
    // not declared at all.
    EXPECT_FALSE(m_set.IsEntryAvailable("c151_4", 0));
    EXPECT_EQ(m_view->FindCaptionRow(V8::IDS_HEAT_CURRENT), 0);
}

// Follows one setpoint from the typed text to the engine and back to the grid. The typed number
// has a decimal comma, and 21.5 is exact in binary, so the comparisons need no tolerance.
TEST_F(Qv800View, TheSetpointWritesTheTypedNumberToBothSetpointsAndNothingForOtherText)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV800));
    const int sp = m_view->FindCaptionRow(V8::IDS_SETPOINT);
    ASSERT_NE(sp, 0);
    Type(sp, 4, "21,5"); // channel 3
    const std::vector<SWrite> expected = {{Id("sig_wnvol", 3), true, 21.5f}, {Id("sig_wvol", 3), true, 21.5f}};
    // The engine records no write to address 0, so a key the set does not know could not match
    // anything below. Checking it first makes the cause plain.
    ASSERT_NE(expected[0].address, 0u);
    EXPECT_EQ(m_engine.m_writes, expected);
    EXPECT_EQ(Img().m_multi.m_channels[2].m_fSetpInterface, 21.5f) << "the view keeps what it wrote";
    m_engine.m_writes.clear();
    // Four ways of being no usable number: letters, nothing at all, a value beyond the float range
    // (which ends near 3.4e38), and the word the view itself shows for a failed sensor. None may
    // queue a write or change the kept setpoint.
    for (const char* text : {"abc", "", "1e39", "FAIL"}) {
        Type(sp, 4, text);
        EXPECT_TRUE(m_engine.m_writes.empty()) << text;
    }
    EXPECT_EQ(Img().m_multi.m_channels[2].m_fSetpInterface, 21.5f);
    // The next refresh shows the kept value again.
    Refresh();
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(sp, 4), "21.50");
}

// The used channels are taken from the set and not from the number of columns, and each command
// must reach exactly that many. The sizes are asserted before the elements are read, so a short
// list cannot be indexed past its end.
TEST_F(Qv800View, TheGroupCommandsWriteEveryUsedChannel)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV800));
    const int n = m_set.GetUsedChannels();
    ASSERT_GT(n, 0);
    const int autoOn = m_view->FindCaptionRow(V8::IDS_ALL_AUTO);
    const int off = m_view->FindCaptionRow(V8::IDS_ALL_OFF);
    ASSERT_NE(m_view->GetItem(autoOn, 1), nullptr) << "the buttons sit in column 1";
    m_view->OnCellEdit(autoOn, 1, GCT_BUTTON);
    ASSERT_EQ(m_engine.m_writes.size(), static_cast<size_t>(2 * n));
    // Two writes per channel, kept together: channel c occupies places 2(c - 1) and 2(c - 1) + 1,
    // so channel 3 is found at 4 and 5. Switching to automatic also clears the off signal;
    // otherwise a controller that was switched off would stay off.
    for (int c = 1; c <= n; ++c) {
        EXPECT_EQ(m_engine.m_writes[2 * (c - 1)], (SWrite{Id("sig_a_m", c), false, 0})) << c;
        EXPECT_EQ(m_engine.m_writes[2 * (c - 1) + 1], (SWrite{Id("sig_coff", c), false, 0})) << c;
    }
    m_engine.m_writes.clear();
    m_view->OnCellEdit(off, 1, GCT_BUTTON);
    ASSERT_EQ(m_engine.m_writes.size(), static_cast<size_t>(n));
    for (int c = 1; c <= n; ++c)
        EXPECT_EQ(m_engine.m_writes[c - 1], (SWrite{Id("sig_coff", c), false, 1})) << c;
}

// Goes through the correction group in the order a person would: choose the channels, type the
// point, take it over, then reset. The CORR_ constants are offsets from the group's own row, so
// they must follow the order in which the view declares its rows.
TEST_F(Qv800View, TheCorrectionAppliesToEveryTickedChannel)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV800));
    const int g = m_view->GetCorrectionRow();
    ASSERT_NE(g, 0);
    m_view->m_grid.SetIsCollapsed(g, 0);
    // The two-point flag makes the point rows editable. The effective values 10, 20, 30 and 40
    // differ on purpose, so that the writes below show whose measurement was used for which
    // channel.
    for (int i = 0; i < 4; ++i) {
        Img().m_multi.m_channels[i].m_display.m_bTwoPoint[0] = 1;
        Img().m_multi.m_channels[i].m_head.m_fXeff = 10.0f * static_cast<float>(i + 1);
    }
    Refresh();
    ASSERT_TRUE(m_view->m_grid.IsCellEditable(g + V8::CORR_POINT1, 2)) << "editable with the two-point flag";
    // Apply-to in columns 2 and 3 (channels 1 and 2); point 1 typed into column 2 shows
    // in column 3 too.
    Tick(g + V8::CORR_APPLY, 2, true);
    Tick(g + V8::CORR_APPLY, 3, true);
    Type(g + V8::CORR_POINT1, 2, "25");
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(g + V8::CORR_POINT1, 3), "25");
    EXPECT_EQ(Img().m_multi.m_channels[1].m_display.m_fPoint[0][0], 25.0f);
    // Typing a point stores it in the image and copies it to the other ticked column, but sends
    // nothing. The device hears of it when the point is taken.
    EXPECT_TRUE(m_engine.m_writes.empty());
    Tick(g + V8::CORR_TAKE1, 2, true);
    // Each channel pairs its own measured value with the shared target: channel 1 maps 10 to 25
    // and channel 2 maps 20 to 25. Copying the measured value of the clicked channel to the others
    // would put 10 into both.
    const std::vector<SWrite> both = {{Id("par_x1in", 1), true, 10.0f},
                                      {Id("par_x1out", 1), true, 25.0f},
                                      {Id("par_x1in", 2), true, 20.0f},
                                      {Id("par_x1out", 2), true, 25.0f}};
    EXPECT_EQ(m_engine.m_writes, both);
    // Taking the point uses up the flag of each channel it was applied to, which locks the take
    // cell again. Channel 3 keeps its flag because its column was not ticked.
    EXPECT_EQ(Img().m_multi.m_channels[0].m_display.m_bTwoPoint[0], 0);
    EXPECT_EQ(Img().m_multi.m_channels[1].m_display.m_bTwoPoint[0], 0);
    EXPECT_EQ(Img().m_multi.m_channels[2].m_display.m_bTwoPoint[0], 1) << "channel 3 was not ticked";
    EXPECT_FALSE(m_view->m_grid.IsCellEditable(g + V8::CORR_TAKE1, 3));
    SaveShot(*m_view, "operation_qv800_correction");

    // Without apply-to ticks only the clicked column; the reset writes 0, 0, 100, 100.
    Tick(g + V8::CORR_APPLY, 2, false);
    m_engine.m_writes.clear();
    Tick(g + V8::CORR_RESET, 2, true);
    // Input and output are equal at both points, 0 to 0 and 100 to 100, which is a straight line
    // without any correction. Channel 2 gets no write here, because the command was given in a
    // column that is no longer ticked.
    const std::vector<SWrite> reset = {{Id("par_x1in", 1), true, 0.0f},
                                       {Id("par_x1out", 1), true, 0.0f},
                                       {Id("par_x2in", 1), true, 100.0f},
                                       {Id("par_x2out", 1), true, 100.0f}};
    EXPECT_EQ(m_engine.m_writes, reset);
    // A point value that is no number stores nothing.
    Type(g + V8::CORR_POINT2, 2, "x");
    EXPECT_EQ(Img().m_multi.m_channels[0].m_display.m_fPoint[0][1], 0.0f);
}

// Checks the address rule by itself, without a view or a set. In the first case the low half
// 0x1140 has bits 12, 8 and 6 set; clearing 6 and 8 to 11 leaves 0x1000, and setting bit 7 gives
// 0x1080. In 0x1FC0 all the bits concerned are set beforehand, and the result is the same.
TEST_F(Qv800View, TheOptimisationOfATypeFourteenOnARealPortGoesToItsChangedAddress)
{
    const struct
    {
        uint32_t id;
        int type;
        bool real;
        uint32_t expected;
    } cases[] = {
        {0x015C1140u, 14, true, 0x015C1080u},  // bits 6, 8-11 cleared, bit 7 set
        {0x015C1140u, 14, false, 0x015C1140u}, // the simulation keeps the entry's id
        {0x015C1140u, 13, true, 0x015C1140u},  // only type 14
        {0x025C1FC0u, 14, true, 0x025C1080u},
        {0u, 14, true, 0u}, // no entry: no write
    };
    // The zero case matters most to the callers: applying the rule to 0 would give 0x80, an
    // address the engine accepts, and a missing entry would then turn into a write to a wrong
    // place.
    for (const auto& c : cases)
        EXPECT_EQ(V8::OptimiseAddress(c.id, c.type, c.real), c.expected) << std::hex << c.id;
}

// The selector in the row above the start decides what a tick means. At 0 it starts the one
// channel through its own signal; at 1 it starts group 1 through a signal that exists once for the
// device, so two member channels must give one write and not two.
TEST_F(Qv800View, TheTypeFourteenTuneGroupStartsWholeGroups)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV816));
    const int start = m_view->FindCaptionRow(V8::IDS_TUNE_START);
    ASSERT_NE(start, 0);
    ASSERT_EQ(m_view->m_nGroupRow, start - 1);
    m_view->m_grid.SetIsCollapsed(m_view->FindCaptionRow(V8::IDS_TUNE), 0);
    // Channels 1 and 3 become members of the group and channel 2 between them does not. The tick
    // given in column 2 must therefore appear in column 4 as well, but not in column 3.
    Img().m_multi.m_channels[0].m_display.m_bGroup = 1;
    Img().m_multi.m_channels[2].m_display.m_bGroup = 1;
    // Selector 0: the channel's own start.
    Tick(start, 2, true);
    EXPECT_EQ(m_engine.m_writes, (std::vector<SWrite>{{Id("sig_ostart", 1), false, 1}}));
    m_engine.m_writes.clear();
    // Selector 1: channels 1 and 3 ticked, one group start.
    m_view->m_grid.SetListSelection(m_view->m_nGroupRow, 0, 1, false);
    Tick(start, 2, true);
    EXPECT_EQ(m_engine.m_writes, (std::vector<SWrite>{{Id("sig_ostartg"), false, 1}}));
    EXPECT_TRUE(m_view->m_grid.GetCellCheck(start, 4));
    EXPECT_FALSE(m_view->m_grid.GetCellCheck(start, 3));
    SaveShot(*m_view, "operation_qv816");
}


// Covers the way from the chosen port to the queued write, where the test of OptimiseAddress
// covers the arithmetic alone. Both the address stored in the item and the one the edit writes are
// compared.
TEST_F(Qv800View, TheTypeFourteenViewWritesTheOptimisationOfARealDeviceToItsChangedAddress)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV816));
    // The optimisation and parameter-set lists come with operating version 2, the version
    // the shipped set opens at.
    ASSERT_EQ(m_set.m_Device.m_nOpVersion, 2);
    for (const int port : {1, 0}) {
        SCOPED_TRACE(port);
        // The factory takes ownership of the environment. A new view is made on each pass because
        // the address is settled when the rows are declared; the view from Open had been attached
        // before any port was chosen here.
        CRuntimeFactory::SetConnectionEnvironment(std::make_unique<CPortEnvironment>(port));
        m_view = std::make_unique<V8>();
        m_view->Attach(&m_engine, &m_set, &m_set);
        const int row = m_view->FindCaptionRow(V8::IDS_OPTIMISE);
        ASSERT_NE(row, 0);
        const uint32_t id = Id("par_popt", 2);
        ASSERT_NE(id, 0u);
        // The rule is written out again instead of calling OptimiseAddress, so an error there
        // cannot hide in the expected value. The check that follows makes sure the two addresses
        // differ, without which both passes would expect the same thing.
        const uint32_t changed = (id & ~(1u << 6 | 0xFu << 8)) | 1u << 7;
        ASSERT_NE(changed, id);
        EXPECT_EQ(m_view->GetItem(row, 3)->m_dwAddress, port != 0 ? changed : id);
        m_engine.GetImage()->m_qv800[1].m_bCntrBits[0] = 0; // not tuning: the list takes edits
        m_engine.m_writes.clear();
        m_view->m_grid.SetListSelection(row, 3, 1, false);
        m_view->OnCellEdit(row, 3, GCT_LIST);
        EXPECT_EQ(m_engine.m_writes, (std::vector<SWrite>{{port != 0 ? changed : id, false, 1}}));
    }
    // The environment is held by the factory and not by the fixture, so it has to be put back here
    // or later tests would run with the port of the last pass.
    CRuntimeFactory::Reset();
}

// The image has a fixed number of channel records. A column with items beyond them would read and
// write behind the array, so the view has to cap the channel count whatever the set claims.
TEST_F(Qv800View, NoColumnGetsRowsBeyondTheImagesChannels)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV816));
    // A set that claims more channels than the image has records.
    m_set.m_iChannel = onlineimage::kMaxChannels + 10;
    m_view = std::make_unique<V8>();
    m_view->Attach(&m_engine, &m_set, &m_set);
    EXPECT_EQ(m_view->GetChannels(), onlineimage::kMaxChannels);
    const int pv = m_view->FindCaptionRow(V8::IDS_PROCESS_VALUE);
    EXPECT_NE(m_view->GetItem(pv, onlineimage::kMaxChannels + 1), nullptr);
    // Channel n is in column n + 1, so the last channel with a record is at kMaxChannels + 1 and
    // the loop starts one further. Extra columns may exist, but they must hold no items.
    for (int col = onlineimage::kMaxChannels + 2; col < m_view->m_grid.GetCols(); ++col)
        EXPECT_EQ(m_view->GetItem(pv, col), nullptr) << col;
    m_set.m_iChannel = 16;
}

// ---- Sinta line ------------------------------------------------------------------------

using VS = COperationViewSinta;

class SintaView : public FamilyViewTest<COnlineCycleSinta, VS>
{
protected:
    int Row(unsigned id) { return m_view->FindCaptionRow(id); }
};

// An indicator shows the effective value where a controller shows a process value, as the
// controller test below confirms from the other side. Row returns 0 for a caption that was not
// declared.
TEST_F(SintaView, TheIndicatorOfTypeTwentyThreeHasNeitherMinimumNorMaximumNorCorrection)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_WD45));
    EXPECT_NE(Row(VS::IDS_EFFECTIVE), 0);
    EXPECT_EQ(Row(VS::IDS_MINIMUM), 0);
    EXPECT_EQ(Row(VS::IDS_MAXIMUM), 0);
    EXPECT_EQ(Row(VS::IDS_CORR1), 0);
    EXPECT_NE(Row(VS::IDS_LIMIT3), 0) << "limits 2 and 3 for the line beside the FY35";
    EXPECT_EQ(Row(VS::IDS_LPAL), 0);
    SaveShot(*m_view, "operation_wd45");
}

TEST_F(SintaView, TheLineControllerHasItsControllerRowsAndTuneGroup)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV45));
    // Checks that each row is present and leaves the order open, apart from the tune group coming
    // before the correction further down. For this device the value column is column 2.
    for (unsigned id : std::initializer_list<unsigned>{VS::IDS_PROCESS_VALUE, VS::IDS_SETPOINT, VS::IDS_OUTPUT, VS::IDS_AUTO_MANUAL, VS::IDS_FUNCTION,
                        VS::IDS_LPAL, VS::IDS_TUNE, VS::IDS_TUNE_START, VS::IDS_TUNE_TI2, VS::IDS_CORR1})
        EXPECT_NE(Row(id), 0) << id;
    EXPECT_EQ(Row(VS::IDS_EFFECTIVE), 0);
    EXPECT_EQ(Row(VS::IDS_OPT_STATE), 0);
    EXPECT_LT(Row(VS::IDS_TUNE), Row(VS::IDS_CORR1));
    EXPECT_EQ(m_view->GetItem(Row(VS::IDS_SETPOINT), 2)->m_dwAddress, Id("Signal_SEtP_SetpInterface"));
    SaveShot(*m_view, "operation_q45");
}

// The display kind is 11 plus the setting, so a setting of 2 gives kind 13. It is settled when the
// view is attached, which is why each case builds a new view after changing the setting.
TEST_F(SintaView, ThePrecisionFollowsTheDecimalPointSetting)
{
    const struct
    {
        float dp;
        int kind;
    } cases[] = {{0, 11}, {1, 12}, {2, 13}, {3, 14}};
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_LP45));
    for (const auto& c : cases) {
        ASSERT_TRUE(m_set.SetValue("ConF_othr_dP", c.dp));
        m_view = std::make_unique<VS>();
        m_view->Attach(&m_engine, &m_set, &m_set);
        const COperationItem* item = m_view->GetItem(Row(VS::IDS_EFFECTIVE), 2);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_nKind, c.kind) << c.dp;
    }
}

// Keeps the device's set and the project's set apart, which Open does not do. Taking a point must
// send the scaling to the device, store the same numbers in the project and mark the document, so
// that the project does not fall behind the device.
TEST_F(SintaView, TheLp45CalibrationKeepsTheScalingInTheProjectAndMarksItModified)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_LP45));
    CParamSet project;
    project.m_Device = m_set.m_Device;
    ASSERT_TRUE(project.Open(nullptr));
    ASSERT_TRUE(project.LoadEntries());
    CDocument doc;
    // The document lives on the stack, so it must not delete itself when its last view is removed
    // at the end.
    doc.m_bAutoDelete = false;
    m_view = std::make_unique<VS>();
    doc.AddView(m_view.get());
    m_view->Attach(&m_engine, &m_set, &project);
    // Attaching alone must not count as a change. Without this check the later one could pass for
    // the wrong reason.
    ASSERT_FALSE(doc.IsModified());
    CImageQvx1& img = *m_engine.GetImage();
    img.m_display.m_bTwoPoint[0] = 1;
    // The first value goes to the input side of the lower point and the second to the output side,
    // so 4 maps to 5. The third write sets the separate zero entry back to 0.
    m_view->TakeCorrectionPoint1(0, 4.0f, 5.0f);
    const std::vector<SWrite> expected = {{Id("PArA_InP1_InL"), true, 4.0f},
                                          {Id("PArA_InP1_OuL"), true, 5.0f},
                                          {Id("PArA_Func_Zero"), true, 0.0f}};
    ASSERT_NE(expected[2].address, 0u);
    EXPECT_EQ(m_engine.m_writes, expected);
    EXPECT_FLOAT_EQ(static_cast<float>(project.GetValue("PArA_InP1_InL")), 4.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(project.GetValue("PArA_InP1_OuL")), 5.0f);
    EXPECT_TRUE(doc.IsModified()) << "a close asks to save the new scaling";
    // The view belongs to the fixture and outlives the document, which goes at the end of this
    // function. It has to be taken out first, so that neither keeps a pointer to the other.
    doc.RemoveView(m_view.get());
}

// The counterpart to the LP45: the same kind of action gives two writes, without the one for the
// zero, and leaves the document unmodified. The view was attached in Open and joins the document
// afterwards.
TEST_F(SintaView, TheCompactFy35KeepsItsCalibrationToTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_FY35));
    CDocument doc;
    doc.m_bAutoDelete = false;
    doc.AddView(m_view.get());
    m_engine.GetImage()->m_display.m_bTwoPoint[0] = 1;
    m_view->TakeCorrectionPoint2(0, 8.0f, 9.0f);
    EXPECT_EQ(m_engine.m_writes.size(), 2u) << "no zero write";
    EXPECT_FALSE(doc.IsModified());
    doc.RemoveView(m_view.get());
}

// ---- Hlm ------------------------------------------------------------------------------

using VH = COperationViewHlm;
using VQ = COperationViewQvx1;

class HlmView : public FamilyViewTest<COnlineCycleHlm, VH>
{
};

// Here the view lists its own captions, so one that occurs twice appears twice: the first input is
// found among the values and again inside the correction group. The search by id used for the
// Qv800 could not show that.
TEST_F(HlmView, ItsRowsComeInOrderWithoutTheLoopAlarmLamp)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_HLM4));
    // The shipped set at its latest version, 3: with the optimisation state.
    ASSERT_EQ(m_set.m_Device.m_nOpVersion, 3);
    const std::vector<unsigned> expected = {
        VQ::IDS_OVERVIEW,      VQ::IDS_PROCESS_VALUE, VQ::IDS_INPUT1,           VQ::IDS_INPUT2,
        VQ::IDS_SETPOINT,      VQ::IDS_SETPOINT_EFFECTIVE, VQ::IDS_DEVIATION,   VQ::IDS_OUTPUT,
        VQ::IDS_AUTO_MANUAL,   VQ::IDS_SETPOINT2,     VQ::IDS_SETPOINT_EXT,     VQ::IDS_CONTROLLER_OFF,
        VQ::IDS_ALARM,         VQ::IDS_LIMIT1,        VQ::IDS_LIMIT2,           VQ::IDS_LIMIT3,
        VQ::IDS_ALARM_RESET,   VQ::IDS_TUNE,          VQ::IDS_TUNE_START,       VQ::IDS_TUNING,
        VQ::IDS_OPT_STATE,
        VQ::IDS_TUNE_RESULT1,  VQ::IDS_TUNE_PB1,      VQ::IDS_TUNE_TI1,         VQ::IDS_TUNE_RESULT2,
        VQ::IDS_TUNE_PB2,      VQ::IDS_TUNE_TI2,      VQ::IDS_CORR1,            VQ::IDS_PHYSICAL,
        VQ::IDS_INPUT1,        VQ::IDS_POINT1_VALUE,  VQ::IDS_TAKE_POINT1,      VQ::IDS_POINT2_VALUE,
        VQ::IDS_TAKE_POINT2,   VQ::IDS_RESET_CORR};
    EXPECT_EQ(m_view->Captions(), expected);
    EXPECT_EQ(m_view->FindCaptionRow(VQ::IDS_LPAL), 0);
    // The status block's process value in the process value row.
    m_engine.GetImage()->m_values.m_fCntr[2] = 42.0f;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(m_view->FindCaptionRow(VQ::IDS_PROCESS_VALUE), 2), "42.00");
    SaveShot(*m_view, "operation_hlm");
}


// ---- function-block controllers ---------------------------------------------------------

using VF = COperationViewQv108Flex;

class Qv108FlexView : public FamilyViewTest<COnlineCycleFb, VF>
{
protected:
    // The grid row of the value row of an entry (0: none).
    int RowOf(const char* name)
    {
        // The planned rows start at index 0 and the grid's rows below its header at 1, hence the +
        // 1. Group rows and separators take up an index too, so the position in the plan is the
        // position in the grid. A result of 0 means that the entry got no row.
        const auto& rows = m_view->GetRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].type == flexrows::SRow::VALUE && rows[i].pEntry && rows[i].pEntry->m_strEntryName == name)
                return static_cast<int>(i) + 1;
        return 0;
    }
    std::vector<std::pair<std::string, int>> Groups()
    {
        // Pairs each group's title with its depth, the outermost being 0. That is enough to
        // compare the shape of the tree without the value rows between.
        std::vector<std::pair<std::string, int>> groups;
        for (const auto& r : m_view->GetRows())
            if (r.type == flexrows::SRow::GROUP)
                groups.emplace_back(r.strText, r.nLevel);
        return groups;
    }
};

TEST_F(Qv108FlexView, TheRowsFollowTheVisibleNodesAndTheSignalItems)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV108F));
    const std::vector<std::pair<std::string, int>> groups = {
        {"Ofen", 0}, {"Regelung", 1}, {"PID_1 (FB1)", 2}, {"Rampe_2 (FB2)", 2}, {"EA", 1}, {"EA_3 (FB3)", 2},
        {"Diagnose", 0}, {LoadResString(VF::IDS_GENERAL), 1}};
    EXPECT_EQ(Groups(), groups)
        << "no group for the signal category or JvkGeneral; the diagnosis block (no signal category) and the "
           "empty node lose theirs";
    // Parameters and configuration are no signals: no rows of theirs.
    EXPECT_EQ(RowOf("PArA_PID1_SP"), 0);
    EXPECT_EQ(RowOf("ConF_PID1_Mode"), 0);
    // The write address: the position in its node x 65536 plus the register.
    for (const auto& [name, position] : {std::pair<const char*, uint32_t>{"sig_PID1_X", 1}, {"sig_PID1_W", 2},
                                         {"sig_PID1_Alarm", 6}, {"sig_EA3_DI120", 123}, {"PArA_Dia4_Tests", 1}}) {
        // Positions count from 1, so the first value of a node has 65536 plus its register as its
        // address. The position is that in the description and not the row on screen, which the
        // 123 of sig_EA3_DI120 shows.
        const int row = RowOf(name);
        ASSERT_NE(row, 0) << name;
        const CParamEntry* e = m_set.FindEntry(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(m_view->GetItem(row, VF::kValueCol)->m_dwAddress, position * 65536u + e->m_wRegister) << name;
        EXPECT_FALSE(m_view->GetItem(row, VF::kValueCol)->IsEditable()) << name << " is read-only";
    }
    // A separator before a group that follows rows, none before the first.
    EXPECT_EQ(m_view->GetRows()[0].type, flexrows::SRow::GROUP);
    // Looks at neighbouring pairs: a value row directly followed by a group means that the
    // separator is missing. ADD_FAILURE reports it and lets the loop go on, so one run names all
    // such places.
    for (size_t i = 1; i < m_view->GetRows().size(); ++i) {
        const auto& r = m_view->GetRows()[i];
        if (r.type == flexrows::SRow::GROUP && m_view->GetRows()[i - 1].type == flexrows::SRow::VALUE)
            ADD_FAILURE() << "a group right after a value row: " << r.strText;
    }
    // The JvkGeneral rows stay on the general group's depth, below it.
    const int general = RowOf("PArA_Dia4_Tests");
    // The entry is the first row of its group, so the row directly above it must be the group's
    // own.
    EXPECT_TRUE(m_view->m_grid.GetIsSubtotal(general - 1));
    m_engine.GetImage()->m_fFloats[0] = 123.25f;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(RowOf("sig_PID1_X"), VF::kValueCol), "123.25") << "the first float slot";
    SaveShot(*m_view, "operation_qv108flex");
}

// The value arrives as a float whose decimal digits are the places of the field; six digits are
// exact in a float. A digit other than 0 counts as 1, so 123456 shows 111111, and 102 is filled up
// to 000102 and shows 000101.
TEST_F(Qv108FlexView, ABitFieldOfSixPlacesShowsSixDigitsOfZeroOrOne)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV108F));
    const int row = RowOf("PArA_Dia4_Tests");
    ASSERT_NE(row, 0);
    const flexrows::SRow& r = m_view->GetRows()[static_cast<size_t>(row - 1)];
    ASSERT_TRUE(r.bFloat);
    EXPECT_EQ(r.nKind, opformat::KIND_DIGITS5 + 1);
    m_view->m_grid.SetTopRow(row);
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{101101.0f, "101101"}, {123456.0f, "111111"}, {102.0f, "000101"}, {0.0f, "000000"}};
    for (const auto& c : cases) {
        m_engine.GetImage()->m_fFloats[r.nSlot] = c.value;
        Refresh();
        EXPECT_EQ(m_view->m_grid.GetTextMatrix(row, VF::kValueCol), c.text) << c.value;
    }
}

// Calls the planner directly with value areas smaller than the device needs, including none at
// all. A value for which no slot is left must lose its row, since a row with a slot past the end
// would read outside the image.
TEST_F(Qv108FlexView, NoRowIsPlannedBeyondTheImagesValueAreas)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV108F));
    const size_t all = m_view->GetRows().size();
    flexrows::SInput in;
    in.pValueSet = &m_set;
    in.pTextSet = &m_set;
    in.strGeneral = "General";
    const struct
    {
        int floats, words;
    } areas[] = {{0, 0}, {2, 0}, {0, 3}, {3, 2}};
    for (const auto& a : areas) {
        in.nFloatSlots = a.floats;
        in.nWordSlots = a.words;
        int floats = -1, words = -1;
        const auto rows = flexrows::Plan(in, &floats, &words);
        EXPECT_LE(floats, a.floats);
        EXPECT_LE(words, a.words);
        for (const auto& r : rows)
            if (r.type == flexrows::SRow::VALUE) {
                // Floats and words are numbered separately, so each slot is held against the size
                // of its own area: with 3 floats and 2 words, slot 2 is valid for a float row and
                // not for a word row.
                EXPECT_LT(r.nSlot, r.bFloat ? a.floats : a.words) << a.floats << " " << a.words;
            }
        EXPECT_LT(rows.size(), all);
    }
}



TEST_F(Qv108FlexView, ATreeThatNamesItsNodesOverAndOverEndsItsPlan)
{
    ASSERT_NO_FATAL_FAILURE(Open(TYPE_QV108F));
    // Eight levels that each name the next ten times: a hundred million leaves from a few
    // lines of a file, which only a bounded plan gets through.
    CVyArchive& tree = m_set.m_DescTree;
    // Works on the fixture's own set, so other tests keep the shipped description. The view
    // planned its rows from the old tree during Open and is not asked again; the planner is called
    // directly below.
    tree.RemoveAll();
    const char* const levels[] = {"ROOT.DATA", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
    for (size_t i = 0; i + 1 < std::size(levels); ++i) {
        ASSERT_TRUE(tree.OpenSection(levels[i]));
        tree.PutString("title", std::string("x|") + levels[i]);
        for (int k = 0; k < 10; ++k)
            tree.PutString("node", levels[i + 1]);
    }
    ASSERT_TRUE(tree.OpenSection("L8"));
    tree.PutString("title", "x|L8");
    // One float value and one word value in each leaf, so that both areas fill up, and the plan
    // still has to end although the tree has far more leaves to offer.
    tree.PutString("value", "sig_PID1_X");
    tree.PutString("value", "sig_PID1_Status");
    flexrows::SInput in;
    in.pValueSet = &m_set;
    in.pTextSet = &m_set;
    in.nFloatSlots = onlineimage::kFbFloats;
    in.nWordSlots = onlineimage::kFbWords;
    int floats = 0, words = 0;
    const auto rows = flexrows::Plan(in, &floats, &words);
    EXPECT_EQ(floats, onlineimage::kFbFloats) << "the float area filled, never passed";
    EXPECT_EQ(words, onlineimage::kFbWords);
    EXPECT_LT(rows.size(), 60000u) << "the plan ends after a bounded number of items";
}

// ---- Jornik modules ------------------------------------------------------------------------

using VJ = COperationViewJornik;

class JornikView : public FamilyViewTest<COnlineCycleModule, VJ>
{
protected:
    // Inputs 1 and 3 of a four-input module.
    void OpenOneAndThree()
    {
        // Open cannot be used here: the inputs have to be enabled before the view is attached,
        // because its rows follow from them. The remainder of n by 2 enables 1 and 3 and leaves 2
        // and 4 off.
        m_set.m_Device = testutil::ShippedDevice(TYPE_UJ40);
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        for (int n = 1; n <= 4; ++n) {
            ASSERT_TRUE(m_set.SetValue("ConF_Modl_Enab" + std::to_string(n), n % 2 ? 1.0f : 0.0f));
            ASSERT_TRUE(m_set.SetValue("ConF_Modl_Func" + std::to_string(n), 0.0f));
        }
        m_engine.SetParamSet(&m_set);
        m_engine.SetRefParamSet(&m_set);
        m_view = std::make_unique<VJ>();
        m_view->resize(500, 900);
        m_view->show();
        m_view->Attach(&m_engine, &m_set, &m_set);
    }
};

// The enabled inputs keep their own numbers and are not counted afresh: the second value row
// belongs to input 3 and reads image record 2. A failure value placed there must show up in the
// row of input 3.
TEST_F(JornikView, InputsOneAndThreeGiveTwoValueRowsAndTheirSections)
{
    ASSERT_NO_FATAL_FAILURE(OpenOneAndThree());
    EXPECT_EQ(m_view->GetInputs(), (std::vector<int>{1, 3}));
    EXPECT_NE(m_view->FindCaptionRow(VQ::IDS_INPUT1), 0);
    EXPECT_NE(m_view->FindCaptionRow(VQ::IDS_INPUT3), 0);
    EXPECT_EQ(m_view->FindCaptionRow(VQ::IDS_INPUT2), 0);
    EXPECT_EQ(m_view->FindCaptionRow(VJ::IDS_INPUT4), 0);
    EXPECT_NE(m_view->FindGroupRow("XKorr1"), 0);
    EXPECT_NE(m_view->FindGroupRow("XKorr3"), 0);
    EXPECT_EQ(m_view->FindGroupRow("XKorr2"), 0);
    EXPECT_EQ(m_view->FindGroupRow("XKorr4"), 0);
    m_engine.GetImage()->m_inputs[2].m_fScaled = onlineimage::kSensorFailure;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(m_view->FindCaptionRow(VQ::IDS_INPUT3), 2), "FAIL");
    SaveShot(*m_view, "operation_jornik");
}

// Each change to the correction is framed by a write of 1 to the mode register before it and one
// to the command register after it, both taken from the device's layout. The order of the whole
// list is checked, so a value queued outside the frame fails.
TEST_F(JornikView, TheTwoPointResetWritesTheRangeLimitsBetweenTheModeAndCommandWrites)
{
    ASSERT_NO_FATAL_FAILURE(OpenOneAndThree());
    const uint32_t mode = m_set.m_Device.m_wLayout[LW_MODE_REGISTER];
    const uint32_t command = m_set.m_Device.m_wLayout[LW_COMMAND_REGISTER];
    ASSERT_NE(mode, 0u);
    ASSERT_NE(command, 0u);
    float lo = 0, hi = 0;
    int16_t off = 0;
    // The expected numbers come from the entry itself, so a changed range in the shipped set does
    // not break the test. The third result is needed for the call and not used afterwards.
    m_set.FindEntry("ConF_Modl_FltV1")->GetLimits(lo, hi, off);
    m_engine.GetImage()->m_inputs[0].m_bTwoPoint = 1;
    m_engine.GetImage()->m_inputs[0].m_bCorrection = 1;
    const int group = m_view->FindGroupRow("XKorr1");
    Tick(group + 7, 2, true); // reset
    const std::vector<SWrite> expected = {{mode, false, 1},
                                          {Id("ConF_Modl_FMiI1"), false, lo},
                                          {Id("ConF_Modl_PMiI1"), false, lo},
                                          {Id("ConF_Modl_FMaI1"), false, hi},
                                          {Id("ConF_Modl_PMaI1"), false, hi},
                                          {command, false, 1}};
    EXPECT_EQ(m_engine.m_writes, expected);
    // Without the two-point correction: the offset goes to 0.
    m_engine.m_writes.clear();
    m_engine.GetImage()->m_inputs[0].m_bTwoPoint = 0;
    // The method counts inputs from 1, the image from 0, so this is the record changed just above.
    // With the two-point flag off, the four range values are left alone and the single offset is
    // written between the two register writes.
    m_view->ResetCorrection(1);
    EXPECT_EQ(m_engine.m_writes,
              (std::vector<SWrite>{{mode, false, 1}, {Id("ConF_MWKorr_Offs1"), false, 0}, {command, false, 1}}));
    // A point scaled by the entry's decimals; values past the word are held at its end.
    m_engine.m_writes.clear();
    m_engine.GetImage()->m_inputs[0].m_bTwoPoint = 1;
    // One decimal turns 2.5 into 25. Scaling 1e9 would go far beyond an int16, so it is held at
    // 32767 instead of wrapping round to some other number.
    m_view->TakePoint1(1, 2.5f, 1e9f);
    ASSERT_EQ(m_engine.m_writes.size(), 4u);
    EXPECT_EQ(m_engine.m_writes[1], (SWrite{Id("ConF_Modl_FMiI1"), false, 25}));
    EXPECT_EQ(m_engine.m_writes[2], (SWrite{Id("ConF_Modl_PMiI1"), false, 32767}));
    EXPECT_EQ(m_engine.GetImage()->m_inputs[0].m_bTwoPoint, 0);
}

// ---- Sinta couplers ------------------------------------------------------------------------

using VC = COperationViewSintaSystem;

// The coupler's engine, with the calls that start, stop and rebuild it in order.
class CCouplerEngine : public CRecordingEngine<COnlineCycleSintaSystem>
{
public:
    // Does not call the base class, so nothing is really started: the call is noted and the flag
    // follows it. The view sees that flag through IsPolling, which is how a test decides whether
    // it meets a running engine.
    void Run(bool bStart, bool bRebuild) override
    {
        m_calls.push_back(bStart ? "start" : "stop");
        m_bPolling = bStart;
        (void)bRebuild;
    }
    void BuildReadLists() override
    {
        // Notes whether the engine was still running at this moment, so a rebuild without a stop
        // before it shows up as a different text. The real method is then called, because one test
        // compares the blocks it builds with the rows on show.
        m_calls.push_back(m_bPolling ? "rebuild while polling" : "rebuild");
        COnlineCycleSintaSystem::BuildReadLists();
    }
    bool IsPolling() const override { return m_bPolling; }
    std::vector<std::string> m_calls;
    bool m_bPolling = false;
};

// The coupler's entry of value j of slot n in one of its value areas: each slot owns 16
// values of each area, and the entries are numbered through the area ((n - 1) * 16 + j).
constexpr int kSlotValues = 16;
// Slot and value both count from 1. Value 2 of slot 2 is number (2 - 1) * 16 + 2 = 18, and value 2
// of slot 4 is number 50.
std::string SlotEntry(const char* area, int slot, int j)
{
    return area + std::to_string((slot - 1) * kSlotValues + j);
}

class CouplerView : public projecttest::ProjectTest
{
protected:
    // The coupler with the module types in its table's slots 1, 2, ... (0: an empty slot)
    // and as many modules counted.
    void Open(const std::vector<int>& modules, bool polling)
    {
        m_set.m_Device = testutil::ShippedDevice(TYPE_SN40_C2);
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        for (size_t k = 0; k < modules.size(); ++k) {
            // The set turns a module's hardware code into the number its table stores, and 0 marks
            // an empty slot. The assertion after it stops a module type the coupler does not know
            // from passing as an empty slot.
            const int code = modules[k] ? m_set.SendOrderCode(testutil::ShippedDevice(modules[k]).m_strHwCode) : 0;
            ASSERT_TRUE(modules[k] == 0 || code > 0) << modules[k];
            ASSERT_TRUE(m_set.SetValue("ConF_Modl_HWTp", static_cast<float>(code), static_cast<int>(k) + 1));
        }
        // The count includes the empty slots: with types in slots 1, 2 and 4 it is 4. Otherwise
        // the last module would lie beyond the counted ones.
        ASSERT_TRUE(m_set.SetValue("ConF_Cplr_MCnt", static_cast<float>(modules.size())));
        m_engine.SetParamSet(&m_set);
        m_engine.SetRefParamSet(&m_set);
        // Must be set before the view is attached, since attaching is what rebuilds the read lists
        // and has to stop a running engine for it. For the same reason the lists are not built
        // here.
        m_engine.m_bPolling = polling;
        m_view = std::make_unique<VC>();
        m_view->resize(500, 900);
        m_view->show();
        m_view->Attach(&m_engine, &m_set, &m_set);
    }
    void Refresh()
    {
        m_view->m_bSkipRefresh = false;
        m_view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    }
    void Type(int row, const std::string& text)
    {
        m_view->m_grid.SetTextMatrix(row, VC::kValueCol, text);
        m_view->OnCellEdit(row, VC::kValueCol, GCT_TEXT);
    }
    uint32_t Id(const std::string& key) { return static_cast<uint32_t>(m_set.GetEntryId(key)); }
    CParamSet m_set;
    CCouplerEngine m_engine;
    std::unique_ptr<VC> m_view;
};

TEST_F(CouplerView, AModuleWithThreeInputsAndTwoOutputsGetsItsSection)
{
    // A UJ40 (four float inputs), a UJ36 (three word inputs, two word outputs), an empty
    // slot and a UJ25 (two float outputs).
    ASSERT_NO_FATAL_FAILURE(Open({TYPE_UJ40, TYPE_UJ36, 0, TYPE_UJ25}, false));
    ASSERT_EQ(m_view->GetModuleRows().size(), 3u) << "the empty slot gets no section";
    // The section of module 2 runs from g to g + 6: title, status at g + 1, the three inputs up to
    // g + 4 and the two outputs at g + 5 and g + 6. Its values lie at index 1 of the image's
    // module arrays.
    const int g = m_view->GetModuleRows()[1]; // module 2: three words in, two out
    EXPECT_TRUE(m_view->m_grid.GetIsSubtotal(g));
    const std::string title = m_view->m_grid.GetTextMatrix(g, 0);
    CDeviceType uj36 = testutil::ShippedDevice(TYPE_UJ36);
    uj36.UpdateTexts(false);
    ASSERT_FALSE(uj36.m_strDisplayTexts[0].empty());
    EXPECT_EQ(title, uj36.m_strDisplayTexts[0] + " [2]") << "the module's device name and its number";
    EXPECT_EQ(m_view->GetItem(g + 1, 2)->m_nKind, opformat::KIND_BITS8);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m_view->GetItem(g + 1 + i, 2)->m_nKind, opformat::KIND_INT16) << i;
        EXPECT_EQ(m_view->GetItem(g + 1 + i, 2)->m_pValue, &m_engine.GetImage()->m_wModuleWords[1][i - 1]) << i;
    }
    EXPECT_EQ(m_view->GetModuleRows()[2], g + 7) << "status, three inputs, two outputs";
    const int out2 = g + 6;
    const COperationItem* item = m_view->GetItem(out2, 2);
    ASSERT_NE(item, nullptr);
    // An output has an address to write to but no place in the image to read from, so the null
    // pointer is intended. Code that walks the items has to check it before reading a value.
    EXPECT_EQ(item->m_pValue, nullptr) << "write-only";
    // 0xA3 is 1010 0011 in binary, which gives the text below with a gap between the two halves.
    // The -12 shows that the input words are treated as signed.
    m_engine.GetImage()->m_wModuleStatus[1] = 0xA3;
    m_engine.GetImage()->m_wModuleWords[1][2] = -12;
    Refresh();
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(g + 1, 2), "1010 0011");
    EXPECT_EQ(m_view->m_grid.GetTextMatrix(g + 4, 2), "-12");
    EXPECT_TRUE(m_view->m_grid.IsCellEditable(out2, 2));
    Type(out2, "7");
    EXPECT_EQ(m_engine.m_writes, (std::vector<SWrite>{{Id(SlotEntry("Signal_Cplr_Out", 2, 2)), false, 7}}))
        << "the first output address of slot 2 + 1";

    // The float modules: inputs and outputs as floats, each in its slot's part of the areas.
    const int g1 = m_view->GetModuleRows()[0];
    EXPECT_EQ(m_view->GetModuleRows()[1], g1 + 6) << "status and four inputs";
    EXPECT_EQ(m_view->GetItem(g1 + 2, 2)->m_nKind, opformat::KIND_FLOAT0 + 2);
    EXPECT_EQ(m_view->GetItem(g1 + 2, 2)->m_pValue, &m_engine.GetImage()->m_fModuleValues[0][0]);
    // The third section belongs to slot 4, because the empty slot has none. The index of a section
    // and the number of its slot therefore differ from here on, and the title and the write
    // address must both follow the slot.
    const int g4 = m_view->GetModuleRows()[2];
    const std::string title4 = m_view->m_grid.GetTextMatrix(g4, 0);
    ASSERT_GT(title4.size(), 4u);
    EXPECT_EQ(title4.substr(title4.size() - 4), " [4]") << "numbered by its slot";
    EXPECT_EQ(m_view->GetLastRow(), g4 + 3) << "status and two outputs";
    EXPECT_EQ(m_view->GetItem(g4 + 3, 2)->m_nKind, opformat::KIND_FLOAT0 + 2);
    m_engine.m_writes.clear();
    Type(g4 + 3, "2.5");
    EXPECT_EQ(m_engine.m_writes, (std::vector<SWrite>{{Id(SlotEntry("Signal_Cplr_FOut", 4, 2)), true, 2.5f}}));
    SaveShot(*m_view, "operation_coupler");
}

TEST_F(CouplerView, WithoutModulesOnlyTheHeader)
{
    ASSERT_NO_FATAL_FAILURE(Open({}, false));
    EXPECT_EQ(m_view->GetLastRow(), 0);
    EXPECT_EQ(m_view->m_grid.GetRows(), 1);
}

// The read lists may not change under a running engine, so the order must be stop, rebuild, start.
// In the second half the engine is idle, and attaching another view must not set it going.
TEST_F(CouplerView, ARunningEngineIsStoppedForTheRebuildAndStartedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open({TYPE_UJ40, TYPE_UJ36, TYPE_UJ20}, true));
    EXPECT_EQ(m_engine.m_calls, (std::vector<std::string>{"stop", "rebuild", "start"}));
    m_engine.m_calls.clear();
    m_view = std::make_unique<VC>();
    m_engine.m_bPolling = false;
    m_view->Attach(&m_engine, &m_set, &m_set);
    EXPECT_EQ(m_engine.m_calls, (std::vector<std::string>{"rebuild"})) << "a stopped engine stays stopped";
}

// The coupler counts two modules more than the image has records for. Each section points into
// those records, so the sections have to end with the last record.
TEST_F(CouplerView, NoRowsForModulesBeyondTheImage)
{
    // More modules than the image has records: the view stops at the image's last one.
    std::vector<int> modules(onlineimage::kMaxModules + 2, TYPE_UJ20);
    ASSERT_NO_FATAL_FAILURE(Open(modules, false));
    EXPECT_EQ(m_view->GetModuleRows().size(), static_cast<size_t>(onlineimage::kMaxModules));
}

TEST_F(CouplerView, AModuleReportingMoreValuesThanTheImageHoldsGetsFifteenRows)
{
    // Module 4, a UJ45, reports 16 float inputs; the image has room for 15 per module.
    ASSERT_NO_FATAL_FAILURE(Open({TYPE_UJ40, TYPE_UJ36, TYPE_UJ20, TYPE_UJ45}, false));
    ASSERT_EQ(m_view->GetModuleRows().size(), 4u);
    const int g = m_view->GetModuleRows()[3];
    // The title is at g and the status at g + 1, so the inputs take the 15 rows from g + 2 to g +
    // 16. The sixteenth value the module reports gets no row, since it would lie behind its
    // record.
    EXPECT_EQ(m_view->GetLastRow(), g + 1 + onlineimage::kModuleValues);
    EXPECT_EQ(m_view->GetItem(g + 1 + onlineimage::kModuleValues, 2)->m_pValue,
              &m_engine.GetImage()->m_fModuleValues[3][onlineimage::kModuleValues - 1]);
    // The engine polls what the view shows: each module's block holds as many values as
    // its section has input rows.
    std::vector<int> polled;
    for (const auto& b : m_engine.GetRoundRobinBlocks())
        polled.push_back(b->m_nCount);
    std::vector<int> shown;
    const std::vector<int>& groups = m_view->GetModuleRows();
    // Counts the input rows of each section. They begin two rows below the title, and a section
    // ends where the next begins or after the last row of the grid. Outputs carry no value pointer
    // and are not counted, so the result can be compared with the polled blocks one by one.
    for (size_t k = 0; k < groups.size(); ++k) {
        const int next = k + 1 < groups.size() ? groups[k + 1] : m_view->GetLastRow() + 1;
        int inputs = 0;
        for (int r = groups[k] + 2; r < next; ++r)
            if (m_view->GetItem(r, 2) && m_view->GetItem(r, 2)->m_pValue)
                ++inputs;
        if (inputs > 0)
            shown.push_back(inputs);
    }
    EXPECT_EQ(shown, polled);
    EXPECT_EQ(polled.back(), onlineimage::kModuleValues);
}

// ---- the frame's table ----------------------------------------------------------------

TEST(FamilyViewFrames, TheOperationFrameFindsEachFamilyViewByItsClassName)
{
    // The frame's table names each view's class as text, so a misspelt or renamed class would be
    // noticed only when such a device is opened. Looking up each name here brings that forward; no
    // view is created.
    for (int t : {13, 14, 19, 22, 23, 24, 42, 43, 48, 50, 36, 37, 40, 1000, 1040}) {
        const std::string name = COperationFrame::KindOf(t).strViewClass;
        const CRuntimeClass* pClass = CRuntimeClass::FromName(name.c_str());
        ASSERT_NE(pClass, nullptr) << t << " " << name;
    }
}

} // namespace
