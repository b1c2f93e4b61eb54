// The operation views of the Npx, the Orsolan modular system and its soft controller.
#include "online/operationviewmulti.h"

#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/entrylistsink.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "project/onlineengine.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

// Builds one grid layout for three device families, with a caption column, a device column and one
// column per channel. Attach sizes the per-channel shadow values and then declares the sections
// through SRowBuilder, which binds each cell to the engine's image or to a shadow. PrepareRefresh
// copies image data into the shadows, turning states into lamp, check and list values on the way.
// Edits go the other way: simple cells carry the address of their entry, while buttons, tuning
// starts and corrections have handlers that queue the writes themselves. The family decides which
// sections and rows exist, so handlers find their rows by stored numbers and fixed offsets.
IMPLEMENT_DYNCREATE(COperationViewNpx)
IMPLEMENT_DYNCREATE(COperationViewMrx)
IMPLEMENT_DYNCREATE(COperationViewSps)

using namespace opformat;

namespace {

// Column 0 holds the captions, so channel ch sits in column ch + 1.
constexpr int kDeviceCol = 1;
// By the mapping in COperationViewJornik::PrecisionKind these three show two, one and three
// decimals.
constexpr int kKind13 = KIND_FLOAT0 + 2;
constexpr int kKind12 = KIND_FLOAT0 + 1;
constexpr int kKind14 = KIND_FLOAT0 + 3;
// Rows of the correction section below its group row.
enum : int {
    // The order must match the declarations in DeclareCorrection row by row. The distances below
    // follow from it: 5 - 1 = 4 rows from the first take row up to the physical value, 7 - 1 = 6
    // from the second.
    CORR_PHYSICAL = 1,
    CORR_PROCESS,
    CORR_APPLY,
    CORR_POINT1,
    CORR_TAKE1,
    CORR_POINT2,
    CORR_TAKE2,
    CORR_RESET,
};
// Rows above a take-point row where its measured value is.
constexpr int kPoint1Measured = CORR_TAKE1 - CORR_PHYSICAL, kPoint2Measured = CORR_TAKE2 - CORR_PHYSICAL;

std::string Keyed(const char* key, int index)
{
    // Entry keys of a channel are the name, a dot and the channel number from 1, as in
    // "Signal_LOGI_AutoMan.3". A longer text would be cut at 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%s.%d", key, index);
    return text;
}

// The number a cell shows; false for "FAIL", "OFF", an empty text or any other text that
// is no number.
bool CellNumber(const CVSFlexGridX& grid, int nRow, int nCol, float* pValue)
{
    // The header row is refused too, and *pValue stays untouched on false.
    double v = 0;
    if (nRow < 1 || !ParseTypedNumber(grid.GetTextMatrix(nRow, nCol), &v))
        return false;
    *pValue = static_cast<float>(v);
    return true;
}

} // namespace

// Declares rows one after another from row 1: per-channel rows get a cell in every channel
// column that has a record in the image, device rows one in column 1.
struct COperationViewChannels::SRowBuilder
{
    COperationViewChannels& v;
    CImageMulti& img;
    // The row declared last. The declaring methods advance it first, so after a call it still
    // names the new row and callers can add list items or texts to it.
    int row = 0;

    int Channels() const { return v.m_nCellChannels; }
    // Channels count from 1 here and the image's records from 0.
    CMultiChannel& Ch(int ch) { return img.m_channels[ch - 1]; }

    // Does not advance the row; the caller has done so already.
    void Caption(unsigned nText)
    {
        v.m_grid.SetCellTextRes(row, 0, nText);
        v.m_captions.emplace_back(row, nText);
    }
    void Group(unsigned nText, const char* key, bool bCollapsed)
    {
        ++row;
        v.m_grid.SetGroupRowRes(row, 0, nText, key, bCollapsed, true);
        v.m_grid.SetCellFont(row, 0, nullptr, true);
        v.m_captions.emplace_back(row, nText);
    }
    void Separator()
    {
        ++row;
        v.m_grid.SetCellTextRange(row, 0, v.m_grid.GetCols() - 1, " ");
    }
    // A row declared in every channel column; make(ch) gives the item of channel ch.
    template <class F> void PerChannel(unsigned nText, unsigned nType, F make)
    {
        // Advanced before make runs, because some makers address their own cell through row, such
        // as the deviation bar.
        ++row;
        Caption(nText);
        for (int ch = 1; ch <= Channels(); ++ch)
            v.SetItem(row, ch + 1, make(ch), nType);
    }
    // A row with one cell in column 1.
    void Device(unsigned nText, unsigned nType, COperationItem* item)
    {
        ++row;
        Caption(nText);
        v.SetItem(row, kDeviceCol, item, nType);
    }
    // Every button gets the same callback, and the command is looked up by its row in m_buttons.
    // pEnable, if given, points to the byte that permits the command.
    void Button(unsigned nText, void (COperationViewChannels::*command)(), uint8_t* pEnable = nullptr)
    {
        Device(nText, GCT_BUTTON,
               v.AddItem(nullptr, nullptr, pEnable, 1, &COperationViewChannels::OnGroupButton, KIND_NONE));
        v.m_buttons.emplace_back(row, command);
    }
    uint32_t Addr(const char* key, int ch) const { return v.EntryId(Keyed(key, ch).c_str()); }
};

// The family is fixed at construction and steers which sections and rows Attach declares.
COperationViewChannels::COperationViewChannels(EFamily family, const char* pszWidths, const char* pszProfileKey)
    : COperationView(IDD_OPERATION_VIEW), m_family(family), m_pszWidths(pszWidths), m_pszProfileKey(pszProfileKey)
{
}

COperationViewChannels::~COperationViewChannels() = default;

COperationViewNpx::COperationViewNpx() : COperationViewChannels(NPX, "2100,700,1200,...", "Grid.OperationNpx") {}

COperationViewMrx::COperationViewMrx() : COperationViewChannels(MRX, "2200,700,1000,...", "Grid.OperationMrx") {}

COperationViewSps::COperationViewSps() : COperationViewChannels(SPS, "2200,700,1000,...", "Grid.OperationMrx") {}

// Null before an engine is attached; callers have to test for it.
CImageMulti* COperationViewChannels::Image() const
{
    return m_pOnline ? m_pOnline->GetImageMulti() : nullptr;
}

void COperationViewChannels::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    // The lambda captures nothing, so the view travels as the data pointer and is cast back to its
    // base class.
    m_grid.SetCellCallback([](int nRow, int nCol, unsigned nType,
                              void* pData) { static_cast<COperationView*>(pData)->OnCellEdit(nRow, nCol, nType); },
                           this);
    // The default widths every time: saved widths are not taken over.
    m_grid.SetColWidths(m_pszWidths);
    m_grid.SetProfileKey("WindowSettings", m_pszProfileKey);
    m_grid.SetCellTextRes(0, kDeviceCol, IDS_DEVICE);
    const std::string channelFormat = LoadResString(IDS_CHANNEL);
    // The first two columns are caption and device, so column 2 is headed as channel 1.
    for (int c = 2; c < m_grid.GetCols(); ++c) {
        char text[96];
        std::snprintf(text, sizeof text, channelFormat.c_str(), c - 1);
        m_grid.SetCellText(0, c, text);
    }
    // Cells only for the channels the image has records for.
    m_nCellChannels = std::clamp(m_grid.GetCols() - 2, 0, onlineimage::kMaxChannels);
    // Must be sized before any row is declared: the items keep pointers into these elements, and a
    // later resize could move them. A grid of 10 columns leaves 8 channels, if the image has that
    // many records.
    m_channels.assign(static_cast<size_t>(m_nCellChannels), SChannel());
    int last = 0;
    // Without an image the grid keeps its headers and ends with no rows.
    if (CImageMulti* img = Image()) {
        SRowBuilder b{*this, *img};
        DeclareOverview(b);
        // The sections differ by family: SPS has no alarms, and only MRX has a correction.
        if (m_family != SPS)
            DeclareAlarm(b);
        b.Separator();
        DeclareTune(b);
        if (m_family == MRX)
            DeclareCorrection(b);
        last = b.row;
    }
    m_nLastRow = last;
    FinishRows(last);
}

void COperationViewChannels::DeclareOverview(SRowBuilder& b)
{
    b.Group(IDS_OVERVIEW, "Overview", false);
    b.PerChannel(IDS_PROCESS_VALUE, GCT_TEXT,
                 [&](int ch) { return AddItem(&b.Ch(ch).m_display.m_fX, nullptr, nullptr, 0, 0u, kKind13); });
    // The setpoint is editable and written straight to the entry's address, while the effective
    // setpoint below is for display only.
    b.PerChannel(IDS_SETPOINT, GCT_TEXT, [&](int ch) {
        return AddItem(&b.Ch(ch).m_fSetpInterface, nullptr, nullptr, 1, b.Addr("Signal_SEtP_SetpInterface", ch),
                       kKind13);
    });
    b.PerChannel(IDS_SETPOINT_EFFECTIVE, GCT_TEXT,
                 [&](int ch) { return AddItem(&b.Ch(ch).m_head.m_fWeff, nullptr, nullptr, 0, 0u, kKind13); });
    b.PerChannel(IDS_DEVIATION, GCT_BAR, [&](int ch) {
        m_grid.SetBarRange(b.row, ch + 1, -5, 5, 0);
        m_grid.SetBarColor(b.row, ch + 1, kBarColor);
        return AddItem(&b.Ch(ch).m_display.m_fDevPercent, nullptr, nullptr, 0, 0u, KIND_BAR);
    });
    // The output can be edited only while the channel is in manual mode, and the edit goes to the
    // manual output entry.
    b.PerChannel(IDS_OUTPUT, GCT_TEXT, [&](int ch) {
        CChannelHead& h = b.Ch(ch).m_head;
        return AddItem(&h.m_fY, nullptr, &h.m_bManual, 1, b.Addr("Signal_Cntr_Yman", ch), kKind12);
    });
    // A null key makes the row read-only: not editable and with address 0. The status rows below
    // use this.
    auto check = [&](unsigned text, auto value, const char* key) {
        b.PerChannel(text, GCT_CHECK, [&](int ch) {
            return AddItem(value(b.Ch(ch)), nullptr, nullptr, key ? 1 : 0, key ? b.Addr(key, ch) : 0u, KIND_CHECK);
        });
    };
    check(IDS_AUTO_MANUAL, [](CMultiChannel& c) { return &c.m_head.m_bManual; }, "Signal_LOGI_AutoMan");
    check(IDS_SETPOINT2, [](CMultiChannel& c) { return &c.m_bBits4[0]; }, "Signal_LOGI_W_W2");
    check(IDS_CONTROLLER_OFF, [](CMultiChannel& c) { return &c.m_head.m_bOff; }, "Signal_LOGI_ControlerOff");
    if (m_family == MRX)
        check(IDS_OUTPUT2, [](CMultiChannel& c) { return &c.m_head.m_bStat16; }, "Signal_LOGI_Y_Y2");
    // The boost state is a word; its low byte carries it.
    check(IDS_BOOST, [](CMultiChannel& c) { return reinterpret_cast<uint8_t*>(&c.m_wBoost); }, "Signal_LOGI_Boost");
    if (m_family != NPX) {
        check(IDS_STATUS1, [](CMultiChannel& c) { return &c.m_bBits5[0]; }, nullptr);
        check(IDS_STATUS2, [](CMultiChannel& c) { return &c.m_bBits5[1]; }, nullptr);
    }
    // SPS ends its overview here and gets neither the buttons for all channels nor the guided
    // list.
    if (m_family == SPS)
        return;
    b.Button(IDS_ALL_AUTO, &COperationViewChannels::AllChannelsAutoOn);
    b.Button(IDS_ALL_OFF, &COperationViewChannels::AllChannelsOff);
    if (m_family == MRX) {
        b.Device(IDS_GUIDED, GCT_LIST,
                 AddItem(&b.img.m_wGuided, nullptr, nullptr, 1, EntryId("Signal_othr_GefuehrtSignal"), KIND_LIST));
        // The list values are 0 to 2, and the text ids must follow each other from
        // IDS_GUIDED_TEXT0.
        for (unsigned k = 0; k < 3; ++k)
            m_grid.AddListItemRes(b.row, kDeviceCol, k, IDS_GUIDED_TEXT0 + k);
    }
}

void COperationViewChannels::DeclareAlarm(SRowBuilder& b)
{
    b.Separator();
    b.Group(IDS_ALARM, "Alarm", false);
    const unsigned lamps[6] = {IDS_LIMIT1, IDS_LIMIT2, IDS_LIMIT3, IDS_LPAL, IDS_HEAT_LAMP, IDS_HEAT_ALARM};
    // The position in lamps is also the index into nLamp, which PrepareRefresh fills. NPX leaves
    // out the last one, the heating alarm at index 5.
    const int count = m_family == MRX ? 6 : 5;
    for (int k = 0; k < count; ++k)
        b.PerChannel(lamps[k], GCT_LAMP, [&](int ch) {
            return AddItem(&m_channels[static_cast<size_t>(ch - 1)].nLamp[k], nullptr, nullptr, 0, 0u, KIND_LAMP);
        });
    // The cell follows bHeatShown, which PrepareRefresh clears while the channel's heating current
    // monitoring is off.
    b.PerChannel(IDS_HEAT_CURRENT, GCT_TEXT, [&](int ch) {
        return AddItem(&b.Ch(ch).m_fHeatCurrent, &m_channels[static_cast<size_t>(ch - 1)].bHeatShown, nullptr, 0, 0u,
                       kKind13);
    });
    if (m_family == NPX) {
        b.Device(IDS_HEAT_STATUS, GCT_TEXT, AddItem(&b.img.m_fStatusHC[0], nullptr, nullptr, 0, 0u, kKind13));
        // The device lamp shows the heating current state of channel 1, so it needs at least one
        // channel; m_channels[0] would not exist otherwise.
        if (m_nCellChannels > 0)
            b.Device(IDS_HEAT_DEVICE_LAMP, GCT_LAMP,
                     AddItem(&m_channels[0].nLamp[4], nullptr, nullptr, 0, 0u, KIND_LAMP));
    } else {
        const CParamSet* set = m_pShownSet;
        // The trigger exists from operating version 4 on, and m_bTriggerAllowed in the image
        // permits or blocks it.
        if (set && set->m_Device.m_nOpVersion > 3)
            b.Button(IDS_HC_TRIGGER, &COperationViewChannels::HcLimitTrigger, &b.img.m_bTriggerAllowed);
        const std::string format = LoadResString(IDS_COLLECTIVE);
        for (int j = 1; j <= kCollectiveAlarms; ++j) {
            // Device puts the raw format text into the caption first; the text with the number
            // filled in replaces it below. All these rows share one caption id, so FindCaptionRow
            // gives the first of them.
            b.Device(IDS_COLLECTIVE, GCT_LAMP,
                     AddItem(&m_nCollective[j - 1], nullptr, nullptr, 0, 0u, KIND_LAMP));
            char text[96];
            std::snprintf(text, sizeof text, format.c_str(), j, j);
            m_grid.SetCellText(b.row, 0, text);
        }
    }
    b.Button(IDS_ALARM_RESET, &COperationViewChannels::AllChannelsAlarmReset);
}

void COperationViewChannels::DeclareTune(SRowBuilder& b)
{
    b.Group(IDS_TUNE, "Tune", true);
    if (m_family != SPS) {
        // The group selector: a list in the caption column.
        ++b.row;
        // OnTuneStart reads the chosen group from this cell. SPS never sets the row and so tunes
        // channel by channel.
        m_nGroupRow = b.row;
        m_nGroupCol = 0;
        m_grid.SetCellType(b.row, 0, GCT_LIST);
        // The item value is the group number: 0 for none, 1 for the single NPX group, 1 to 4
        // otherwise. OnTuneStart compares it with the channel's m_nTuneGroup.
        m_grid.AddListItemRes(b.row, 0, 0, IDS_GROUP_NONE);
        if (m_family == NPX)
            m_grid.AddListItemRes(b.row, 0, 1, IDS_GROUP_NPX);
        else
            for (unsigned g = 1; g <= 4; ++g)
                m_grid.AddListItemRes(b.row, 0, g, IDS_GROUP1 + g - 1);
        m_grid.SetListSelection(b.row, 0, 0, false);
        m_grid.SetCellEditable(b.row, 0, true);
        m_grid.SetCellBackColor(b.row, 0, kEditBack);
    }
    b.PerChannel(IDS_TUNE_START, GCT_CHECK, [&](int ch) {
        CDisplayRecord& d = b.Ch(ch).m_display;
        // Group membership is a flag for NPX and a group number for the other families, so the
        // enabling byte differs.
        uint8_t* enable = m_family == NPX ? &d.m_bGroup : &d.m_nTuneGroup;
        COperationItem* item = AddItem(&m_channels[static_cast<size_t>(ch - 1)].bTuneStart, nullptr, enable, 1,
                                       &COperationViewChannels::OnTuneStart, KIND_TUNE_START);
        // OnTuneStart chooses between a channel address and a group address and queues the write,
        // so the item has no address of its own.
        item->m_dwAddress = 0;
        return item;
    });
    auto shadow = [&](int ch) -> SChannel& { return m_channels[static_cast<size_t>(ch - 1)]; };
    b.PerChannel(IDS_TUNING, GCT_CHECK,
                 [&](int ch) { return AddItem(&shadow(ch).bTuning, nullptr, nullptr, 0, 0u, KIND_CHECK); });
    // NPX has the state row from operating version 6 on, the other families in any version.
    const bool opState = m_family != NPX || (m_pShownSet && m_pShownSet->m_Device.m_nOpVersion > 5);
    if (opState) {
        b.PerChannel(IDS_OPT_STATE, GCT_LIST,
                     [&](int ch) { return AddItem(&shadow(ch).nOptState, nullptr, nullptr, 0, 0u, KIND_LIST); });
        // PerChannel leaves b.row on the row just declared, so the texts go into its cells.
        for (int ch = 1; ch <= b.Channels(); ++ch)
            AddEnumTexts(b.row, ch + 1, IDS_OPT_CODES);
    }
    if (m_family != SPS) {
        // The parameter set can be chosen only while no tuning runs, as bTuneStartOff is the
        // opposite of bTuneStart.
        b.PerChannel(IDS_PARSET, GCT_LIST, [&](int ch) {
            return AddItem(&shadow(ch).nParSet, nullptr, &shadow(ch).bTuneStartOff, 1,
                           b.Addr("Signal_LOGI_ParSet1_2", ch), KIND_LIST);
        });
        for (int ch = 1; ch <= b.Channels(); ++ch) {
            m_grid.AddListItem(b.row, ch + 1, 0, "1");
            m_grid.AddListItem(b.row, ch + 1, 1, "2");
        }
    }
    // The row exists only if the project set has the entry, so the row numbers after it vary and
    // must not be hard-coded.
    if (m_family == MRX && m_pProjectSet && m_pProjectSet->FindEntry("PArA_Cntr_Ohk", 1)) {
        // The optimisation kind: caption and texts from the project set's entry.
        ++b.row;
        CParamEntry* entry = m_pProjectSet->FindEntry("PArA_Cntr_Ohk", 1);
        entry->Select();
        std::string name, description;
        entry->GetNameTexts(name, description);
        m_grid.SetCellText(b.row, 0, name);
        for (int ch = 1; ch <= b.Channels(); ++ch) {
            const std::string key = Keyed("PArA_Cntr_Ohk", ch);
            // The same byte is passed twice: it decides both whether the cell is shown and whether
            // it can be edited.
            COperationItem* item = AddItem(&shadow(ch).nOhk, &b.Ch(ch).m_display.m_bFunc[0], &b.Ch(ch).m_display.m_bFunc[0],
                                           1, EntryId(key.c_str()), KIND_LIST);
            SetItem(b.row, ch + 1, item, GCT_LIST);
            if (CParamEntry* own = m_pProjectSet->FindEntry(key.c_str(), 0)) {
                own->Select();
                // Passes the entry's list texts on to the grid. Selection requests are dropped,
                // because the selected item comes from nOhk through the cell's item.
                struct CSink : CEntryListSink
                {
                    CVSFlexGridX& grid;
                    explicit CSink(CVSFlexGridX& g) : grid(g) {}
                    void ClearList(int r, int c) override { grid.ClearList(r, c); }
                    void AddListItem(int r, int c, const std::string& t, int32_t d) override
                    {
                        grid.AddListItem(r, c, static_cast<uint32_t>(d), t);
                    }
                    void SelectListItem(int, int, int32_t) override {}
                } sink(m_grid);
                own->FillList(sink, b.row, ch + 1, false);
            }
        }
        // Setting the key switches on the copy of this value in PrepareRefresh, which is skipped
        // while the key is empty.
        m_strOhkKey = "PArA_Cntr_Ohk";
    }
    b.PerChannel(IDS_TUNE_RESULT1, GCT_LIST,
                 [&](int ch) { return AddItem(&shadow(ch).nTuneCode1, nullptr, nullptr, 0, 0u, KIND_LIST); });
    for (int ch = 1; ch <= b.Channels(); ++ch)
        AddEnumTexts(b.row, ch + 1, IDS_TUNE_CODES);
    // The first output's results start at index 0 of m_fTune and the second output's at 4. Pb and
    // ti have rows; td, at 2 and 6, has none.
    b.PerChannel(IDS_TUNE_PB1, GCT_TEXT,
                 [&](int ch) { return AddItem(&b.Ch(ch).m_fTune[0], nullptr, nullptr, 0, 0u, kKind14); });
    b.PerChannel(IDS_TUNE_TI1, GCT_TEXT,
                 [&](int ch) { return AddItem(&b.Ch(ch).m_fTune[1], nullptr, nullptr, 0, 0u, kKind14); });
    // The rows of the second output depend on m_bSecondOutput of the channel.
    b.PerChannel(IDS_TUNE_RESULT2, GCT_LIST, [&](int ch) {
        return AddItem(&shadow(ch).nTuneCode2, &b.Ch(ch).m_display.m_bSecondOutput, nullptr, 0, 0u, KIND_LIST);
    });
    for (int ch = 1; ch <= b.Channels(); ++ch)
        AddEnumTexts(b.row, ch + 1, IDS_TUNE_CODES);
    b.PerChannel(IDS_TUNE_PB2, GCT_TEXT, [&](int ch) {
        return AddItem(&b.Ch(ch).m_fTune[4], &b.Ch(ch).m_display.m_bSecondOutput, nullptr, 0, 0u, kKind14);
    });
    b.PerChannel(IDS_TUNE_TI2, GCT_TEXT, [&](int ch) {
        return AddItem(&b.Ch(ch).m_fTune[5], &b.Ch(ch).m_display.m_bSecondOutput, nullptr, 0, 0u, kKind14);
    });
    b.Separator();
}

void COperationViewChannels::DeclareCorrection(SRowBuilder& b)
{
    b.Group(IDS_CORRECTION, "XKorr", true);
    // Stored for ApplicableColumns, which counts from here to the row of the "apply to" ticks.
    m_nCorrGroupRow = b.row;
    // The channel's correction is its two-point correction: every row follows its flag.
    auto twoPoint = [&](int ch) { return &b.Ch(ch).m_display.m_bCorrConfigured[0]; };
    b.PerChannel(IDS_PHYSICAL, GCT_TEXT,
                 [&](int ch) { return AddItem(&b.Ch(ch).m_fInput, nullptr, nullptr, 0, 0u, kKind13); });
    b.PerChannel(IDS_PROCESS_VALUE, GCT_TEXT,
                 [&](int ch) { return AddItem(&b.Ch(ch).m_display.m_fX, nullptr, nullptr, 0, 0u, kKind13); });
    // This item has no value behind it. The tick lives in the grid alone, where ApplicableColumns
    // reads it.
    b.PerChannel(IDS_APPLY_TO, GCT_CHECK,
                 [&](int ch) { return AddItem(nullptr, nullptr, twoPoint(ch), 1, 0u, KIND_CHECK); });
    // The typed point values are kept in the image's display record and not in the shadows, which
    // is why OnPointValue takes the data lock.
    b.PerChannel(IDS_POINT1_VALUE, GCT_TEXT, [&](int ch) {
        return AddItem(&b.Ch(ch).m_display.m_fPoint[0][0], nullptr, twoPoint(ch), 1,
                       &COperationViewChannels::OnPointValue, kKind13);
    });
    b.PerChannel(IDS_TAKE_POINT1, GCT_CHECK, [&](int ch) {
        return AddItem(&b.Ch(ch).m_display.m_bPointCmd[0][0], nullptr, twoPoint(ch), 1,
                       &COperationViewChannels::OnTakePoint1, KIND_CHECK);
    });
    b.PerChannel(IDS_POINT2_VALUE, GCT_TEXT, [&](int ch) {
        return AddItem(&b.Ch(ch).m_display.m_fPoint[0][1], nullptr, twoPoint(ch), 1,
                       &COperationViewChannels::OnPointValue, kKind13);
    });
    b.PerChannel(IDS_TAKE_POINT2, GCT_CHECK, [&](int ch) {
        return AddItem(&b.Ch(ch).m_display.m_bPointCmd[0][1], nullptr, twoPoint(ch), 1,
                       &COperationViewChannels::OnTakePoint2, KIND_CHECK);
    });
    // Eighth and last row of the section, at CORR_RESET below the group row.
    b.PerChannel(IDS_RESET_CORR, GCT_CHECK, [&](int ch) {
        return AddItem(&b.Ch(ch).m_display.m_bPointCmd[0][2], nullptr, twoPoint(ch), 1,
                       &COperationViewChannels::OnResetCorrection, KIND_CHECK);
    });
}

// nChannel counts from 0 here, unlike the channel numbers from 1 elsewhere in the class. Outside
// the declared channels, or without an image, the result is null.
uint8_t* COperationViewChannels::ChannelGroupFlag(int nChannel)
{
    CImageMulti* img = Image();
    if (!img || nChannel < 0 || nChannel >= m_nCellChannels)
        return nullptr;
    return &img->m_channels[nChannel].m_display.m_bGroup;
}

uint8_t* COperationViewChannels::GroupStartByte()
{
    CImageMulti* img = Image();
    return img ? &img->m_bGroupStart : nullptr;
}

// Converts image data into the types and flags the cells are bound to. A shadow that is not set
// here, or by a handler, keeps its old value on screen.
void COperationViewChannels::PrepareRefresh()
{
    CImageMulti* img = Image();
    if (!img)
        return;
    for (int ch = 1; ch <= m_nCellChannels; ++ch) {
        const CMultiChannel& c = img->m_channels[ch - 1];
        const CDisplayRecord& d = c.m_display;
        SChannel& s = m_channels[static_cast<size_t>(ch - 1)];
        // Lamps 0 to 3 are the limit states, 4 the heating current state and 5 the heating alarm,
        // in the order DeclareAlarm uses.
        for (int k = 0; k < 4; ++k)
            s.nLamp[k] = d.m_nLimState[k];
        s.nLamp[4] = d.m_nHeatCurrentState;
        s.bHeatShown = d.m_nHeatCurrentState != onlineimage::LIM_OFF;
        // Without a heating current the channel has no heating-current alarm either.
        s.nLamp[5] = !s.bHeatShown   ? onlineimage::LIM_OFF
                     : c.m_bHeatAlarm ? onlineimage::LIM_STATE_2
                                      : onlineimage::LIM_OK;
        // The tuning values: Pb, ti, td, the state word (1 running, 2 done, 3 failed),
        // the second output's Pb, ti, td and its state word.
        const auto state = static_cast<int16_t>(c.m_fTune[3]);
        // One state word feeds several cells. State 1 ticks both the tuning and the start row and
        // clears bTuneStartOff, which locks the parameter set; with state 2 both ticks go and the
        // parameter set opens again.
        s.bTuning = state == 1;
        s.bTuneStart = state == 1;
        s.bTuneStartOff = !s.bTuneStart;
        s.nTuneCode1 = state;
        s.nOptState = state;
        s.nTuneCode2 = static_cast<int16_t>(c.m_fTune[7]);
        // The parameter set the channel runs with, until the person chooses one.
        if (!s.bParSetTaken)
            s.nParSet = c.m_head.m_bStat128;
    }
    // Any nonzero output signal counts as an alarm, whatever its value.
    for (int j = 0; j < kCollectiveAlarms; ++j)
        m_nCollective[j] = img->m_wOutputSig[j] != 0 ? onlineimage::LIM_STATE_2 : onlineimage::LIM_OK;
    // The optimisation kind as the device image holds it.
    if (!m_strOhkKey.empty() && m_pShownSet)
        for (int ch = 1; ch <= m_nCellChannels; ++ch)
            if (const CParamEntry* e = m_pShownSet->FindEntry(Keyed(m_strOhkKey.c_str(), ch).c_str(), 0))
                m_channels[static_cast<size_t>(ch - 1)].nOhk = static_cast<int16_t>(e->m_nValue);
}

// Rows are searched in the order of declaration. The process value has a caption in the overview
// and in the correction, and the overview's is found. 0 means no such row.
int COperationViewChannels::FindCaptionRow(unsigned nTextId) const
{
    for (const auto& [row, id] : m_captions)
        if (id == nTextId)
            return row;
    return 0;
}

// Column 2 gives channel 1. The caption and device columns, and columns beyond the declared
// channels, give 0, which callers treat as no channel.
int COperationViewChannels::ChannelOfColumn(int nCol) const
{
    const int ch = nCol - 1;
    return ch >= 1 && ch <= m_nCellChannels ? ch : 0;
}

// ---- commands for all channels -----------------------------------------------------------

void COperationViewChannels::WaitAfterGroupWrite()
{
    WaitPumping(kPulseMs, false);
}

// Queues the given writes channel by channel, in list order within a channel, then waits once for
// all of them. With 4 used channels and two pairs that makes 8 writes.
void COperationViewChannels::WriteAllChannels(std::initializer_list<std::pair<const char*, int16_t>> writes)
{
    if (!m_pOnline || !m_pShownSet)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Channels the device does not use are left alone, and a count larger than the declared
    // channels is cut to them.
    const int used = std::clamp(m_pShownSet->GetUsedChannels(), 0, m_nCellChannels);
    for (int ch = 1; ch <= used; ++ch)
        for (const auto& [key, value] : writes)
            m_pOnline->QueueWriteInt(EntryId(Keyed(key, ch).c_str()), value);
    WaitAfterGroupWrite();
    QApplication::restoreOverrideCursor();
}

void COperationViewChannels::AllChannelsAutoOn()
{
    // Both entries are needed: a channel switched off would stay off if only manual mode were
    // ended.
    WriteAllChannels({{"Signal_LOGI_AutoMan", 0}, {"Signal_LOGI_ControlerOff", 0}});
}

void COperationViewChannels::AllChannelsOff()
{
    WriteAllChannels({{"Signal_LOGI_ControlerOff", 1}});
}

void COperationViewChannels::AllChannelsAlarmReset()
{
    WriteAllChannels({{"Signal_LOGI_AlarmReset", 1}});
}

void COperationViewChannels::HcLimitTrigger()
{
    if (!m_pOnline)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The key has no channel number, as this trigger is one for the whole device.
    m_pOnline->QueueWriteInt(EntryId("Signal_othr_HcTrigger"), 1);
    WaitAfterGroupWrite();
    QApplication::restoreOverrideCursor();
}

// Shared by all buttons. The row identifies the command, since every button sits in the device
// column.
void COperationViewChannels::OnGroupButton(COperationView* pView, int nRow, int, unsigned)
{
    auto* self = static_cast<COperationViewChannels*>(pView);
    for (const auto& [row, command] : self->m_buttons)
        if (row == nRow) {
            // A button whose command the device does not permit now does nothing.
            const COperationItem* item = self->GetItem(nRow, kDeviceCol);
            if (item && item->IsEditable())
                (self->*command)();
            return;
        }
}

// ---- self-tuning start with group ---------------------------------------------------------

void COperationViewChannels::OnTuneStart(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewChannels*>(pView);
    CImageMulti* img = self->Image();
    const int ch = self->ChannelOfColumn(nCol);
    // A column without a channel is ignored, which also keeps the index ch - 1 below valid.
    if (!self->m_pOnline || !img || ch == 0)
        return;
    // The grid already holds the new tick at this point, so 1 starts and 0 stops the tuning.
    const uint8_t s = self->m_grid.GetCellCheck(nRow, nCol) ? 1 : 0;
    // Without a group selector the row is negative and the choice counts as no group.
    const uint32_t g = self->m_nGroupRow >= 0 ? self->m_grid.GetListSelection(self->m_nGroupRow, self->m_nGroupCol) : 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (g == 0) {
        self->m_pOnline->QueueWriteInt(self->EntryId(Keyed("Signal_Cntr_AdaStart", ch).c_str()), s);
        self->m_channels[static_cast<size_t>(ch - 1)].bTuneStart = s;
    } else {
        {
            // The lock covers reading the membership from the image and ends with this block,
            // before the write is queued.
            const auto lock = self->m_pOnline->LockData();
            for (int other = 1; other <= self->m_nCellChannels; ++other) {
                const CDisplayRecord& d = img->m_channels[other - 1].m_display;
                const bool member = self->m_family == NPX ? d.m_bGroup != 0 : d.m_nTuneGroup == g;
                if (!member)
                    continue;
                // The device gets one write for the whole group, so the members' ticks and shadows
                // are set here by hand to show it at once.
                self->m_grid.SetCellCheck(nRow, other + 1, s != 0);
                self->m_channels[static_cast<size_t>(other - 1)].bTuneStart = s;
                // Marks the shown state as stale, so that the next refresh draws the cell anew.
                if (COperationItem* item = self->GetItem(nRow, other + 1))
                    item->m_shown.bValid = false;
            }
        }
        if (self->m_family == NPX) {
            self->m_pOnline->QueueWriteInt(self->EntryId("Signal_ohnE_GrpAdaStart"), s);
        } else {
            char key[48];
            // Group keys take the number without a dot, unlike channel keys: group 2 gives
            // "Signal_ohnE_GrpAdaStart2".
            std::snprintf(key, sizeof key, "Signal_ohnE_GrpAdaStart%u", g);
            self->m_pOnline->QueueWriteInt(self->EntryId(key), s);
        }
    }
    QApplication::restoreOverrideCursor();
}

// ---- the multi-channel correction ----------------------------------------------------------

std::vector<int> COperationViewChannels::ApplicableColumns(int nCol) const
{
    // The edited column always belongs to the result, ticked or not. With columns 2, 3 and 5
    // ticked, an edit in 3 gives 2, 3 and 5, while an edit in the unticked column 4 gives 4 alone.
    std::vector<int> cols{nCol};
    const int apply = m_nCorrGroupRow + CORR_APPLY;
    // A group row of 0 means there is no correction section. It is tested first, as apply would
    // otherwise point at an unrelated row.
    if (m_nCorrGroupRow == 0 || !m_grid.GetCellCheck(apply, nCol))
        return cols;
    for (int ch = 1; ch <= m_nCellChannels; ++ch) {
        const int c = ch + 1;
        // Hidden columns are left out even if ticked, so no channel changes that the user cannot
        // see.
        if (c != nCol && !m_grid.GetColHidden(c) && m_grid.GetCellCheck(apply, c))
            cols.push_back(c);
    }
    // nCol was put in first, so sorting restores the column order.
    std::sort(cols.begin(), cols.end());
    return cols;
}

void COperationViewChannels::OnPointValue(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewChannels*>(pView);
    const std::string typed = self->m_grid.GetTextMatrix(nRow, nCol);
    double v = 0;
    // A text that is no number is taken nowhere: the next refresh shows the value again.
    if (!ParseTypedNumber(typed, &v) || !self->m_pOnline)
        return;
    // The values written below lie in the engine's image, so the lock is held over the whole loop.
    const auto lock = self->m_pOnline->LockData();
    for (int c : self->ApplicableColumns(nCol)) {
        COperationItem* item = self->GetItem(nRow, c);
        if (!item || !item->m_pValue)
            continue;
        *static_cast<float*>(item->m_pValue) = static_cast<float>(v);
        // The text goes in as typed; clearing bValid lets the next refresh replace it with the
        // formatted value.
        self->m_grid.SetTextMatrix(nRow, c, typed);
        item->m_shown.bValid = false;
    }
}

// nMeasuredAbove is the distance up to the physical value; the target is always one row up. For a
// group row 40 the first take row is 45, which reads the measured value from row 41 and the target
// from row 44.
void COperationViewChannels::TakePoint(int nRow, int nCol, int nMeasuredAbove, const char* pszIn, const char* pszOut)
{
    CImageMulti* img = Image();
    if (!m_pOnline || !img)
        return;
    for (int c : ApplicableColumns(nCol)) {
        const int ch = ChannelOfColumn(c);
        float m = 0, t = 0;
        // A column whose cells are not both numbers, for example one showing "FAIL", is skipped
        // without stopping the others.
        if (ch == 0 || !CellNumber(m_grid, nRow - nMeasuredAbove, c, &m) || !CellNumber(m_grid, nRow - 1, c, &t))
            continue;
        // The measured value becomes the input side of the point and the typed target its output
        // side.
        m_pOnline->QueueWriteFloat(EntryId(Keyed(pszIn, ch).c_str()), m);
        m_pOnline->QueueWriteFloat(EntryId(Keyed(pszOut, ch).c_str()), t);
        m_grid.SetCellEditable(nRow, c, false);
        m_grid.SetCellCheck(nRow, c, true);
        const auto lock = m_pOnline->LockData();
        // All editable rows of the channel's correction depend on this flag, so clearing it locks
        // them together until it is set again.
        img->m_channels[ch - 1].m_display.m_bCorrConfigured[0] = 0;
    }
}

// Point 1 is the lower pair of the correction line.
void COperationViewChannels::OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned)
{
    static_cast<COperationViewChannels*>(pView)->TakePoint(nRow, nCol, kPoint1Measured, "PArA_InP_InL",
                                                           "PArA_InP_OuL");
}

// Point 2 is the upper pair, and its measured value lies two rows further up than for point 1.
void COperationViewChannels::OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned)
{
    static_cast<COperationViewChannels*>(pView)->TakePoint(nRow, nCol, kPoint2Measured, "PArA_InP_InH",
                                                           "PArA_InP_OuH");
}

void COperationViewChannels::OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewChannels*>(pView);
    if (!self->m_pOnline)
        return;
    // Input and output are equal at both ends, 0 to 0 and kCorrHigh to kCorrHigh, so the line maps
    // each value to itself and the correction has no effect.
    const struct
    {
        const char* key;
        float value;
    } writes[] = {{"PArA_InP_InL", 0.0f}, {"PArA_InP_OuL", 0.0f}, {"PArA_InP_InH", kCorrHigh}, {"PArA_InP_OuH", kCorrHigh}};
    // The reset follows the "apply to" ticks as well, so one tick can reset several channels, with
    // four writes for each.
    for (int c : self->ApplicableColumns(nCol)) {
        const int ch = self->ChannelOfColumn(c);
        if (ch == 0)
            continue;
        for (const auto& w : writes)
            self->m_pOnline->QueueWriteFloat(self->EntryId(Keyed(w.key, ch).c_str()), w.value);
        self->m_grid.SetCellCheck(nRow, c, true);
    }
}
