// CDiagTableView: rows of the diagnosis table and the factory-default action.
#include "online/diagtableview.h"

#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "platform/progresssink.h"
#include "project/devicelink.h"
#include "project/onlineengine.h"
#include "project/runtimefactory.h"
#include "ui/dialog.h"

#include <QApplication>

#include <iterator>

// Builds a two-column table whose value rows point straight at the engine's image or at the view's
// own counter buffer. Attach lays out the rows through SRowBuilder, which asks ValueOf for each
// address and records the key under the row number for later lookup. PrepareRefresh then decodes
// the raw counter bytes into the buffer those rows read. The factory-default button leads to
// RestoreFactoryDefaults, which stops the engine, uses its device link directly and starts the
// engine again.
uint32_t CDiagTableView::s_nWaitStepMs = 150;

IMPLEMENT_DYNCREATE(CDiagTableView)

using namespace opformat;

namespace {

constexpr int kValueCol = 1;

// The port of the current interface (0: the simulation).
int CurrentPort()
{
    // Starts as a nonzero port, so if the call leaves it unchanged the interface does not count as
    // the simulation.
    int nPort = 1;
    bool bFront = true;
    CRuntimeFactory::Environment().GetCurrentInterface(nPort, bFront);
    return nPort;
}

// Joins four bytes, highest first: 00 01 E2 40 gives 123456. The casts come before the shifts
// because a byte of 0x80 or more, promoted to int, would run into the sign bit.
uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

} // namespace

// Appends rows from top to bottom. The row member is the last row used, 0 being the header, so
// each adder increments it first and then grows m_rowKeys to keep its index equal to the grid row.
struct CDiagTableView::SRowBuilder
{
    CDiagTableView& v;
    int row = 0;

    void Group(unsigned nText)
    {
        ++row;
        v.m_grid.SetGroupRowRes(row, 0, nText, nullptr, false, true);
        v.m_grid.SetCellFont(row, 0, nullptr, true);
        // Remembered for FindGroupRow; the row's entry in m_rowKeys stays empty.
        v.m_groups.emplace_back(row, nText);
        v.m_rowKeys.resize(static_cast<size_t>(row) + 1);
    }
    void Separator()
    {
        ++row;
        v.m_grid.SetCellTextRange(row, 0, v.m_grid.GetCols() - 1, " ");
        v.m_rowKeys.resize(static_cast<size_t>(row) + 1);
    }
    // A value row of a key, when the shown set has it.
    bool Key(const std::string& key, int nKind, unsigned nType)
    {
        // A missing key returns before the row number moves, so absent entries leave no gap in the
        // table.
        CParamEntry* entry = v.m_pShownSet->FindEntry(key, 0);
        if (!entry)
            return false;
        ++row;
        std::string name, description;
        entry->GetNameTexts(name, description);
        v.m_grid.SetCellText(row, 0, description.empty() ? name : description);
        // ValueOf may give null, for instance without an engine image; the row is added all the
        // same.
        COperationItem* item = v.AddItem(v.ValueOf(key, nKind), nullptr, nullptr, 0, 0u, nKind);
        v.SetItem(row, kValueCol, item, nType);
        v.m_rowKeys.resize(static_cast<size_t>(row) + 1);
        v.m_rowKeys[static_cast<size_t>(row)] = key;
        return true;
    }
};

CDiagTableView::CDiagTableView() : COperationView(IDD_DIAG_TABLE)
{
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpTopic); });
}

CDiagTableView::~CDiagTableView() = default;

// Resolves a key in three stages: single bytes by name, then counters by name, then signals by the
// distance of their entry id from the first key of a block. The address points into live storage,
// so the image must outlive the rows that use it.
void* CDiagTableView::ValueOf(const std::string& key, int nKind)
{
    CImageQvx1* pImage = m_pOnline ? m_pOnline->GetImageQvx1() : nullptr;
    if (!pImage || !m_pShownSet)
        return nullptr;
    CImageQvx1& img = *pImage;
    CDiagValues& d = img.m_diag;
    // The device-memory bytes of the counter area.
    static const struct
    {
        const char* key;
        size_t offset;
    } kBytes[] = {{"ConF_Tool_MaxTemperatur", offsetof(CDiagValues, m_bMaxTemperatur)},
                  {"ConF_Tool_TestDaten", offsetof(CDiagValues, m_bTestDaten)},
                  {"ConF_Tool_TestProzessor", offsetof(CDiagValues, m_bTestProzessor)},
                  {"ConF_Tool_TestRam", offsetof(CDiagValues, m_bTestRam)},
                  {"ConF_Tool_TestEeprom", offsetof(CDiagValues, m_bTestEeprom)},
                  {"ConF_Tool_Diagnose", offsetof(CDiagValues, m_bDiagnose)}};
    for (const auto& b : kBytes)
        if (key == b.key)
            return reinterpret_cast<uint8_t*>(&d) + b.offset;
    // Counters are served from m_counters and not from the image, where they are still raw bytes.
    if (key == "ConF_Tool_CountAllHour")
        return &m_counters[0];
    if (key == "ConF_Tool_CountPerHour")
        return &m_counters[1];
    for (int n = 1; n <= 6; ++n) {
        // Output n owns the pair 2n and 2n + 1, after the two hour counters: output 1 uses 2 and
        // 3, output 6 uses 12 and 13, the last of the 14 elements.
        if (key == "ConF_Tool_SwitchAllOut" + std::to_string(n))
            return &m_counters[static_cast<size_t>(2 * n)];
        if (key == "ConF_Tool_SwitchPerOut" + std::to_string(n))
            return &m_counters[static_cast<size_t>(2 * n + 1)];
    }
    // Blocks of consecutive entries the engine reads from their first key.
    const int32_t id = m_pShownSet->GetEntryId(key, 0);
    // Relies on the set numbering a block's entries consecutively and in the order of the array.
    // An id two above that of the block's first key gives k = 2 and so the third element; an id
    // outside the block, or a set without the first key, gives null.
    auto inBlock = [&](const char* first, int count, void* base, size_t width) -> void* {
        if (!m_pShownSet->FindEntry(first, 0))
            return nullptr;
        const int32_t k = id - m_pShownSet->GetEntryId(first, 0);
        return k >= 0 && k < count ? static_cast<uint8_t*>(base) + static_cast<size_t>(k) * width : nullptr;
    };
    void* p = nullptr;
    // The kind is tested before the prefix, because the float counters share Signal_ohnE_ with the
    // temperature block and would otherwise be looked up there. The 8 floats are two hour counters
    // and two switch counters for each of three outputs. For the remaining keys the blocks are
    // tried in turn until one contains the id.
    if (nKind == KIND_FLOAT0)
        p = inBlock("Signal_ohnE_CountAllHour", 8, d.m_fCounters, sizeof(float));
    else if (key.rfind("Signal_ohnE_", 0) == 0)
        p = inBlock("Signal_ohnE_IntTemp", 7, d.m_wIntTemp, sizeof(int16_t));
    else if (!(p = inBlock("Signal_othr_Err1", 21, d.m_wErr, sizeof(int16_t))) &&
             !(p = inBlock("Signal_othr_Err17", 5, d.m_wErr17, sizeof(int16_t))) &&
             !(p = inBlock("Signal_othr_E5", static_cast<int>(std::size(d.m_wE5)), d.m_wE5, sizeof(int16_t))))
        p = inBlock("Signal_othr_dP1", static_cast<int>(std::size(d.m_wDp)), d.m_wDp, sizeof(int16_t));
    return p;
}

void CDiagTableView::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet*)
{
    // Both pointers must be set before the first Key call, since the builder and ValueOf read
    // them.
    m_pOnline = pOnline;
    m_pShownSet = pShownSet;
    m_grid.Attach(kGridId, this);
    m_grid.SetRedraw(false);
    // Room to build in; the fullest layout below uses 59 rows under the header, and FinishRows
    // gets the last row used.
    m_grid.SetRows(100);
    m_grid.SetCols(2);
    m_grid.SetFixedRows(1);
    m_grid.SetFixedCols(0);
    SetupGrid(kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, IDS_HEADER, false);
    SRowBuilder b{*this};
    // One empty key for the header row, so that m_rowKeys is indexed by grid row from the start.
    m_rowKeys.assign(1, std::string());
    if (!pShownSet) {
        FinishRows(0);
        return;
    }
    const CDeviceType& dev = pShownSet->m_Device;
    const int type = dev.m_nType;
    const bool sinta = dev.m_bIsSintaLine != 0;

    b.Group(IDS_GROUP_DIAG);
    if (sinta) {
        // Device types 48 and 50 get no row for this key, even if the set has it.
        if (type != 48 && type != 50)
            b.Key("Signal_ohnE_IntTemp", KIND_BYTE, GCT_TEXT);
        for (const char* k : {"Signal_ohnE_TestDaten", "Signal_ohnE_TestProzessor", "Signal_ohnE_TestRam",
                              "Signal_ohnE_TestEeprom", "Signal_ohnE_Diagnose"})
            b.Key(k, KIND_BYTE, GCT_TEXT);
    } else {
        for (const char* k : {"ConF_Tool_MaxTemperatur", "ConF_Tool_TestDaten", "ConF_Tool_TestProzessor",
                              "ConF_Tool_TestRam", "ConF_Tool_TestEeprom", "ConF_Tool_Diagnose"})
            b.Key(k, KIND_BYTE, GCT_TEXT);
    }
    b.Separator();

    if (type != 42 && type != 43) {
        b.Group(IDS_GROUP_MONITOR);
        const char* prefix = sinta ? "Signal_ohnE_" : "ConF_Tool_";
        // Prefix and kind belong together: KIND_FLOAT0 sends ValueOf to the float block, while
        // KIND_INT32 with the other prefix ends in m_counters.
        const int kind = sinta ? KIND_FLOAT0 : KIND_INT32;
        b.Key(std::string(prefix) + "CountAllHour", kind, GCT_TEXT);
        b.Key(std::string(prefix) + "CountPerHour", kind, GCT_TEXT);
        // Three outputs match the float block that ValueOf knows. In the other family, outputs 4
        // to 6 also need the device's own flag.
        const int outputs = sinta ? 3 : 6;
        for (int n = 1; n <= outputs; ++n) {
            if (!sinta &&
                ((n == 4 && !dev.m_bHasOutput4) || (n == 5 && !dev.m_bHasOutput5) || (n == 6 && !dev.m_bHasOutput6)))
                continue;
            b.Key(std::string(prefix) + "SwitchAllOut" + std::to_string(n), kind, GCT_TEXT);
            b.Key(std::string(prefix) + "SwitchPerOut" + std::to_string(n), kind, GCT_TEXT);
        }
        b.Separator();
    }

    b.Group(IDS_GROUP_ERROR);
    // The order of this list is the order of the rows, which is why the numbers do not run in
    // sequence. Key drops whatever the set lacks.
    std::vector<std::string> errors = {"Signal_othr_Err1", "Signal_othr_Err2", "Signal_othr_Err20", "Signal_othr_E4",
                                       "Signal_othr_Err3", "Signal_othr_Err4", "Signal_othr_Err5"};
    // Type 4 goes without these twelve signals.
    if (type != 4) {
        for (const char* k : {"Signal_othr_Err6", "Signal_othr_Err7", "Signal_othr_Err8", "Signal_othr_Err.F",
                              "Signal_othr_Err17", "Signal_othr_Err18", "Signal_othr_Err19"})
            errors.emplace_back(k);
        for (int n = 9; n <= 13; ++n)
            errors.push_back("Signal_othr_Err" + std::to_string(n));
    }
    for (const char* k : {"Signal_othr_Err21", "Signal_othr_Err14", "Signal_othr_Err15", "Signal_othr_Err16",
                          "Signal_othr_InF1", "Signal_othr_InF2", "Signal_othr_E5"})
        errors.emplace_back(k);
    for (int n = 1; n <= 4; ++n)
        errors.push_back("Signal_othr_dP" + std::to_string(n));
    for (const std::string& k : errors)
        if (b.Key(k, KIND_LIST, GCT_LIST))
            FillEntryList(b.row, kValueCol, k.c_str());

    // The alarm reset, always.
    ++b.row;
    m_grid.SetCellTextRes(b.row, 0, IDS_ALARM_RESET);
    // A button has no value to show, so the item carries no address, only the entry id to act on.
    SetItem(b.row, kValueCol, AddItem(nullptr, nullptr, nullptr, 1, EntryId("Signal_LOGI_AlarmReset"), KIND_PULSE),
            GCT_BUTTON);
    m_rowKeys.resize(static_cast<size_t>(b.row) + 1);
    m_rowKeys[static_cast<size_t>(b.row)] = "Signal_LOGI_AlarmReset";

    // Offered only when the entry exists and the port is not the simulation's.
    if (HasEntry(kGenOem) && CurrentPort() != 0) {
        b.Separator();
        b.Group(IDS_GROUP_DEFAULT);
        ++b.row;
        m_grid.SetCellTextRes(b.row, 0, IDS_FACTORY_DEFAULT);
        // Passes a callback in place of an entry id, so a press runs the whole restore sequence
        // with its question and waits.
        SetItem(b.row, kValueCol, AddItem(nullptr, nullptr, nullptr, 1, &CDiagTableView::OnFactoryDefault, KIND_NONE),
                GCT_BUTTON);
        m_rowKeys.resize(static_cast<size_t>(b.row) + 1);
        m_rowKeys[static_cast<size_t>(b.row)] = kGenOem;
    }
    FinishRows(b.row);
}

// Returns 0 for an unknown key, which cannot be mistaken for a hit because row 0 is the header and
// the search starts at 1.
int CDiagTableView::FindKeyRow(const std::string& key) const
{
    for (size_t r = 1; r < m_rowKeys.size(); ++r)
        if (m_rowKeys[r] == key)
            return static_cast<int>(r);
    return 0;
}

int CDiagTableView::FindGroupRow(unsigned nTextId) const
{
    for (const auto& [row, id] : m_groups)
        if (id == nTextId)
            return row;
    return 0;
}

// Has to run before the grid reads its items, because the counter rows point into m_counters.
// Without an image the previous numbers stay.
void CDiagTableView::PrepareRefresh()
{
    CImageQvx1* img = m_pOnline ? m_pOnline->GetImageQvx1() : nullptr;
    if (!img)
        return;
    const CDiagValues& d = img->m_diag;
    m_counters[0] = static_cast<int32_t>(Be32(d.m_bCountAllHour));
    m_counters[1] = static_cast<int32_t>(Be32(d.m_bCountPerHour));
    for (size_t n = 0; n < 6; ++n) {
        // Here n counts from 0, so output 3 is n = 2 and fills 6 and 7, the same elements ValueOf
        // gives for its n = 3. Both formulas must change together.
        m_counters[2 + 2 * n] = static_cast<int32_t>(Be32(d.m_bSwitchAll[n]));
        m_counters[3 + 2 * n] = static_cast<int32_t>(Be32(d.m_bSwitchPer[n]));
    }
}

void CDiagTableView::OnFactoryDefault(COperationView* pView, int, int, unsigned)
{
    // The cast holds because this callback is handed out only in this class's Attach.
    static_cast<CDiagTableView*>(pView)->RestoreFactoryDefaults();
}

// Runs on the calling thread from the question to the end of the wait. Once the engine has been
// stopped, each way out starts it again, and a new early return must do the same.
void CDiagTableView::RestoreFactoryDefaults()
{
    CCorePrompts* prompts = GetCorePrompts();
    if (!m_pOnline || !prompts || prompts->AskMessage(IDS_ASK_DEFAULT, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
        return;
    // Polling stops before the link is used, so that the engine and this action do not talk to the
    // device at once.
    m_pOnline->Run(false, false);
    IDeviceLink* conn = m_pOnline->GetDeviceLink();
    // Whatever ends the action, the engine polls again afterwards.
    if (!conn || conn->Open() != 0) {
        m_pOnline->Run(true, false);
        return;
    }
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    sink.Show(IDD_PROGRESS);
    sink.SetCaption(LoadResString(IDS_GROUP_DEFAULT));
    sink.SetBarActive(true);
    sink.SetRange(0, kProgressEnd, 1);
    sink.SetPos(kProgressStep);
    sink.SetTitle(LoadResString(IDS_WAIT));
    bool ok = conn->EnterConfigMode() == 0;
    if (ok) {
        // Gives the device one step of time between entering configuration mode and the write.
        WaitPumping(s_nWaitStepMs, false);
        ok = conn->WriteInt(EntryId(kGenOem), 1) == 0;
    }
    // Closed after success and failure alike, before any message or long wait and before the
    // engine resumes.
    conn->Close();
    if (!ok) {
        // The progress display goes first, so it does not stay up behind the message.
        sink.Close();
        const std::string text = FindDlgText(IDD_DIAG_TABLE, IDC_MSG_REFUSED).value_or(std::string());
        prompts->AskText(text, CCorePrompts::kOk);
        m_pOnline->Run(true, false);
        return;
    }
    // Position 1 was set at the start, so the loop runs k from 2 to 100 and ends at 100 * 150 =
    // 15000, the end of the range. At 150 ms a step, these 99 waits take about 14.9 seconds.
    for (int k = 2; k <= kWaitSteps + 1; ++k) {
        WaitPumping(s_nWaitStepMs, false);
        sink.SetPos(k * kProgressStep);
    }
    // Leaves the full bar visible for one more step.
    WaitPumping(s_nWaitStepMs, false);
    sink.Close();
    // The engine resumes only after the whole wait, so it does not poll the device during that
    // time.
    m_pOnline->Run(true, false);
}
