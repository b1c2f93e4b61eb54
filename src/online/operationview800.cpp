// COperationView800: the rows of the Qv800 controllers' operation view.
#include "online/operationview800.h"

#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "project/onlineengine.h"
#include "project/runtimefactory.h"

#include <QApplication>

#include <algorithm>

// Builds the grid rows of the view and turns cell actions into queued device writes. Attach runs
// the base set-up, fixes the channel count and declares the rows from top to bottom; each filled
// cell gets an item that points into the engine's image or into the view's own shadow buffer.
// PrepareRefresh fills that buffer before the cells are shown, so an item keeps one address while
// its source has another type. Edits with a call-back come back through the static On...
// functions, which work out the channel from the column. The correction section relies on fixed
// row distances, so its declaration order and the CORR_ constants must change together.
IMPLEMENT_DYNCREATE(COperationView800)

using namespace opformat;

namespace {

constexpr int kCol1 = 1;
constexpr int kTypeQv800 = 13, kTypeQv816 = 14, kTypeVn816 = 19;

// Puts n in place of the first "%d" of the string; a text without the placeholder comes back
// unchanged.
std::string FormatResN(unsigned id, int n)
{
    std::string text = LoadResString(id);
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

// Port 0 counts as no real device. The port starts at 1, so a call that leaves it untouched counts
// as a real one; bFront is only there to satisfy the call.
bool RealDevice()
{
    int nPort = 1;
    bool bFront = false;
    CRuntimeFactory::Environment().GetCurrentInterface(nPort, bFront);
    return nPort != 0;
}

// The number a cell holds; false for "FAIL", "OFF", an empty text or anything else.
bool CellNumber(const CVSFlexGridX& grid, int nRow, int nCol, float* pValue)
{
    // Row 0 holds the column headings, so rows below 1 are refused before the grid is asked. On
    // failure *pValue keeps its old content.
    double v = 0;
    if (nRow < 1 || !ParseTypedNumber(grid.GetTextMatrix(nRow, nCol), &v))
        return false;
    *pValue = static_cast<float>(v);
    return true;
}

} // namespace

COperationView800::COperationView800() : COperationView(IDD_OPERATION_VIEW) {}

COperationView800::~COperationView800() = default;

// Null without an engine as well as when the engine returns no Qv800 image, so one test of the
// result covers both cases.
CImageQv800* COperationView800::Image() const
{
    return m_pOnline ? m_pOnline->GetImageQv800() : nullptr;
}

// Only type 14 on a real port is remapped, for example 0x1274 becomes 0x10B4: bits 6 and 8 to 11
// go, bit 7 comes in. An id of 0 stays 0; otherwise a missing entry would turn into the address
// 0x80.
uint32_t COperationView800::OptimiseAddress(uint32_t dwEntryId, int nType, bool bRealDevice)
{
    if (nType != kTypeQv816 || !bRealDevice || dwEntryId == 0)
        return dwEntryId;
    return (dwEntryId & ~(1u << 6 | 0xFu << 8)) | 1u << 7;
}

// Advances before writing, so the first declared row is 1 and row 0 stays free for the headings.
// The caption is recorded with its row for FindCaptionRow.
int COperationView800::NextRow(unsigned nText)
{
    ++m_nRow;
    m_grid.SetCellTextRes(m_nRow, 0, nText);
    m_captions.emplace_back(m_nRow, nText);
    return m_nRow;
}

// A group row uses up a row number like any other and is recorded as a caption too; the key names
// the group and bCollapsed is its initial state.
void COperationView800::Group(unsigned nText, const char* key, bool bCollapsed)
{
    ++m_nRow;
    m_grid.SetGroupRowRes(m_nRow, 0, nText, key, bCollapsed, false);
    m_grid.SetCellFont(m_nRow, 0, nullptr, true);
    m_captions.emplace_back(m_nRow, nText);
}

// Fills the whole width with a blank text. It leaves no entry in m_captions, so FindCaptionRow
// cannot find a separator.
void COperationView800::Separator()
{
    ++m_nRow;
    m_grid.SetCellTextRange(m_nRow, 0, m_grid.GetCols() - 1, " ");
}

void COperationView800::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    // The base set-up has to come first: the code below uses the grid's channel columns and the
    // engine pointer, through Image().
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    m_nType = pShownSet ? pShownSet->m_Device.m_nType : 0;
    m_grid.SetCellCallback([](int nRow, int nCol, unsigned nType,
                              void* pData) { static_cast<COperationView*>(pData)->OnCellEdit(nRow, nCol, nType); },
                           this);
    // Types 14 and 19 share one set of widths and one profile key; only type 13 has its own.
    const bool q800 = m_nType == kTypeQv800;
    m_grid.SetColWidths(q800 ? kWidths800 : kWidths816);
    // The outline state is kept; saved column widths are not loaded.
    m_grid.SetProfileKey("WindowSettings", q800 ? kProfile800 : kProfile816);
    m_grid.SetTextMatrix(0, kCol1, LoadResString(IDS_COLUMN1));
    // Rows only for the channels the image holds.
    m_nChannels = std::min({m_grid.GetCols() - 2, onlineimage::kMaxChannels});
    // Headings go to all channel columns of the grid, also to those beyond the image's limit that
    // get no rows.
    for (int c = 0; c < m_grid.GetCols() - 2; ++c)
        m_grid.SetTextMatrix(0, c + 2, FormatResN(IDS_CHANNEL, c + 1));
    CImageQv800* img = Image();
    // Without an image there is nothing an item could point to, so no rows are declared and the
    // channel count of 0 keeps the per-channel loops empty.
    if (!img)
        m_nChannels = 0;
    if (img)
        DeclareRows();
    m_nLastRow = m_nRow;
    // Must follow the declaration, because the grid is cut at the last row counted there.
    FinishRows(m_nRow);
}

// Declares the sections in display order. Needs a non-null Image(), which Attach checks before the
// call. Type and operating version decide which rows exist, so row numbers differ between devices
// and must be taken from m_captions, m_nGroupRow or m_nCorrRow.
void COperationView800::DeclareRows()
{
    CImageQv800& img = *Image();
    const CDeviceType& dev = m_pShownSet->m_Device;
    const int type = m_nType;
    const int op = dev.m_nOpVersion;
    const bool vn816 = type == kTypeVn816;
    // Hands out the 0-based channel index and its grid column, i + 2. Entry ids count channels
    // from 1, hence the i + 1 in the EntryId calls.
    auto perChannel = [&](auto&& make) {
        for (int i = 0; i < m_nChannels; ++i)
            make(i, i + 2);
    };
    auto value = [&](int row, int col, void* p, int kind, uint32_t addr = 0, uint8_t* enable = nullptr,
                     int sense = 0, uint8_t* valid = nullptr, unsigned cell = GCT_TEXT) {
        SetItem(row, col, AddItem(p, valid, enable, sense, addr, kind), cell);
    };

    Group(IDS_OVERVIEW, "Overview", false);
    int r = NextRow(IDS_PROCESS_VALUE);
    perChannel([&](int i, int col) { value(r, col, &img.m_multi.m_channels[i].m_display.m_fX, KIND_FLOAT0 + 2); });
    if (!vn816) {
        r = NextRow(IDS_SETPOINT);
        perChannel([&](int i, int col) {
            // The setpoint needs a call-back instead of a single write address, because one edit
            // has to reach two entries.
            SetItem(r, col,
                    AddItem(&img.m_multi.m_channels[i].m_fSetpInterface, nullptr, nullptr, 1,
                            &COperationView800::OnSetpoint, KIND_FLOAT0 + 2),
                    GCT_TEXT);
        });
        r = NextRow(IDS_SETPOINT_EFFECTIVE);
        perChannel([&](int i, int col) { value(r, col, &img.m_multi.m_channels[i].m_head.m_fWeff, KIND_FLOAT0 + 2); });
        r = NextRow(IDS_DEVIATION);
        perChannel([&](int i, int col) {
            value(r, col, &img.m_multi.m_channels[i].m_display.m_fDevPercent, KIND_BAR, 0, nullptr, 0, nullptr,
                  GCT_BAR);
            // The bar is centred: its scale runs from -5 to 5 with 0 as the origin.
            m_grid.SetBarRange(r, col, -5, 5, 0);
            m_grid.SetBarColor(r, col, kBarColor);
        });
        r = NextRow(IDS_OUTPUT);
        perChannel([&](int i, int col) {
            CChannelHead& h = img.m_multi.m_channels[i].m_head;
            // The channel's manual flag is the item's enable byte, with sense 1, which ties
            // editing of the output to manual mode.
            value(r, col, &h.m_fY, KIND_FLOAT0 + 1, EntryId("sig_yman", i + 1), &h.m_bManual, 1);
        });
        const struct
        {
            unsigned text;
            const char* key;
        } checks[] = {{IDS_AUTO_MANUAL, "sig_a_m"},
                      {IDS_SETPOINT2, "sig_w_w2"},
                      {IDS_CONTROLLER_OFF, "sig_coff"},
                      {IDS_STATUS1, nullptr},
                      {IDS_STATUS2, nullptr}};
        // The two status rows carry no key: they get address 0 and sense 0, while the three
        // switches get their entry's address and sense 1.
        for (const auto& c : checks) {
            r = NextRow(c.text);
            perChannel([&](int i, int col) {
                CMultiChannel& ch = img.m_multi.m_channels[i];
                CQv800Channel& q = img.m_qv800[i];
                uint8_t* p = c.text == IDS_AUTO_MANUAL      ? &ch.m_head.m_bManual
                             : c.text == IDS_SETPOINT2      ? &q.m_bCntrBits[2]
                             : c.text == IDS_CONTROLLER_OFF ? &ch.m_head.m_bOff
                             : c.text == IDS_STATUS1        ? &ch.m_head.m_bStat1
                                                            : &ch.m_head.m_bStat2;
                value(r, col, p, KIND_CHECK, c.key ? EntryId(c.key, i + 1) : 0, nullptr, c.key ? 1 : 0, nullptr,
                      GCT_CHECK);
            });
        }
        r = NextRow(IDS_ALL_AUTO);
        // The buttons have no value behind them and act only through their call-back. They sit in
        // column 1 because they concern the whole device.
        SetItem(r, kCol1, AddItem(nullptr, nullptr, nullptr, 1, &COperationView800::OnAllAuto, KIND_NONE),
                GCT_BUTTON);
        r = NextRow(IDS_ALL_OFF);
        SetItem(r, kCol1, AddItem(nullptr, nullptr, nullptr, 1, &COperationView800::OnAllOff, KIND_NONE), GCT_BUTTON);
    }
    Separator();

    Group(IDS_ALARM, "Alarm", false);
    const unsigned lamps[4] = {IDS_LIMIT_LL, IDS_LIMIT_L, IDS_LIMIT_H, IDS_LIMIT_HH};
    // The lamp items point into m_shadow, an array inside the view, so their addresses hold for as
    // long as the view exists. PrepareRefresh must fill the same index k.
    for (int k = 0; k < 4; ++k) {
        r = NextRow(lamps[k]);
        perChannel([&](int i, int col) { value(r, col, &m_shadow[i].nLamp[k], KIND_LAMP, 0, nullptr, 0, nullptr, GCT_LAMP); });
    }
    if (type == kTypeQv800) {
        if (op > 5) {
            r = NextRow(IDS_LPAL);
            perChannel([&](int i, int col) { value(r, col, &m_shadow[i].nLamp[4], KIND_LAMP, 0, nullptr, 0, nullptr, GCT_LAMP); });
        }
        r = NextRow(IDS_LAMP_FURTHER);
        perChannel([&](int i, int col) { value(r, col, &m_shadow[i].nLamp[5], KIND_LAMP, 0, nullptr, 0, nullptr, GCT_LAMP); });
        // The heating-current measurement is switched for the whole device: one setting
        // shows or blanks every channel's heating current.
        r = NextRow(IDS_HEAT_CURRENT);
        // Stands in for the validity flag when the entry does not exist. Passing null instead
        // would make the cell look like those that have no validity condition at all.
        static uint8_t s_absent = 0;
        uint8_t* measured = FindEnabledFlag("c151_4", 0);
        perChannel([&](int i, int col) {
            value(r, col, &img.m_qv800[i].m_fState[2], KIND_FLOAT0 + 2, 0, nullptr, 0, measured ? measured : &s_absent);
        });
    }
    const unsigned status[7] = {IDS_DEVICE_STATUS1, IDS_DEVICE_STATUS2, IDS_DEVICE_STATUS3, IDS_DEVICE_STATUS4,
                                IDS_DEVICE_STATUS5, IDS_DEVICE_STATUS6, IDS_DEVICE_STATUS7};
    // Type 13 has seven status rows, the others only the first three, although PrepareRefresh
    // fills all seven bytes for each type.
    for (int k = 0; k < (type == kTypeQv800 ? 7 : 3); ++k) {
        r = NextRow(status[k]);
        value(r, kCol1, &m_bDeviceStatus[k], KIND_CHECK, 0, nullptr, 0, nullptr, GCT_CHECK);
    }
    Separator();

    if (!vn816) {
        Group(IDS_TUNE, "Tune", true);
        // The selector itself sits in the caption column, so the row is counted by hand instead of
        // by NextRow and has no entry in m_captions. Its position is kept in the base class's
        // m_nGroupRow and m_nGroupCol.
        ++m_nRow;
        m_nGroupRow = m_nRow;
        m_nGroupCol = 0;
        m_grid.SetCellType(m_nRow, 0, GCT_LIST);
        m_grid.AddListItemRes(m_nRow, 0, 0, IDS_GROUP_NONE);
        m_grid.AddListItemRes(m_nRow, 0, 1, IDS_GROUP_1);
        m_grid.SetListSelection(m_nRow, 0, 0, false);
        m_grid.SetCellEditable(m_nRow, 0, true);
        m_grid.SetCellBackColor(m_nRow, 0, kEditBack);
        r = NextRow(IDS_TUNE_START);
        // The group flag that ChannelGroupFlag returns is also the enable byte here, so the start
        // box depends on the channel's group membership.
        perChannel([&](int i, int col) {
            value(r, col, &img.m_qv800[i].m_bCntrBits[1], KIND_TUNE_START, EntryId("sig_ostart", i + 1),
                  &img.m_multi.m_channels[i].m_display.m_bGroup, 1, nullptr, GCT_CHECK);
        });
        r = NextRow(IDS_TUNING);
        perChannel([&](int i, int col) { value(r, col, &img.m_qv800[i].m_bCntrBits[0], KIND_CHECK, 0, nullptr, 0, nullptr, GCT_CHECK); });
        if (op > 5) {
            r = NextRow(IDS_OPT_STATE);
            perChannel([&](int i, int col) {
                value(r, col, &m_shadow[i].nOptState, KIND_LIST, 0, nullptr, 0, nullptr, GCT_LIST);
                AddEnumTexts(r, col, IDS_OPT_CODES);
            });
        }
        if (op > 1) {
            const struct
            {
                unsigned text;
                const char* key;
            } lists[] = {{IDS_OPTIMISE, "par_popt"}, {IDS_PARSET, "sig_parnr"}};
            // Asked once before the loops, so all channels get their addresses by the same answer.
            const bool real = RealDevice();
            for (const auto& l : lists) {
                r = NextRow(l.text);
                perChannel([&](int i, int col) {
                    // Unlike the other shadow values, these two are set from the image only here;
                    // PrepareRefresh does not touch them.
                    SShadow& s = m_shadow[i];
                    int16_t* p = l.text == IDS_OPTIMISE ? &s.nOptimise : &s.nParSet;
                    // First selected from the value of the image.
                    const float first = l.text == IDS_OPTIMISE ? img.m_qv800[i].m_fValue5B41 : img.m_qv800[i].m_fValue5AC1;
                    *p = first >= 0.5f ? 1 : 0;
                    uint32_t addr = EntryId(l.key, i + 1);
                    if (l.text == IDS_OPTIMISE)
                        addr = OptimiseAddress(addr, type, real);
                    // The enable byte is bTuneIdle with sense 1, so the choice depends on the
                    // tuning bit being 0.
                    value(r, col, p, KIND_LIST, addr, &s.bTuneIdle, 1, nullptr, GCT_LIST);
                    m_grid.AddListItem(r, col, 0, "0");
                    m_grid.AddListItem(r, col, 1, "1");
                });
            }
        }
        r = NextRow(IDS_TUNE_RESULT1);
        perChannel([&](int i, int col) {
            value(r, col, &m_shadow[i].nTuneCode1, KIND_LIST, 0, nullptr, 0, nullptr, GCT_LIST);
            AddEnumTexts(r, col, IDS_TUNE_CODES);
        });
        r = NextRow(IDS_TUNE_PB1);
        perChannel([&](int i, int col) { value(r, col, &img.m_qv800[i].m_fCntr[1], KIND_FLOAT0 + 3); });
        r = NextRow(IDS_TUNE_TI1);
        perChannel([&](int i, int col) { value(r, col, &img.m_qv800[i].m_fCntr[2], KIND_FLOAT0 + 3); });
        static uint8_t s_absent = 0;
        // The second result set depends on an entry of each channel, so the flag is looked up per
        // channel; a missing entry yields the zero byte, as for the heating current.
        auto xp2 = [&](int i) {
            uint8_t* f = FindEnabledFlag("par_xp2_0", i + 1);
            return f ? f : &s_absent;
        };
        r = NextRow(IDS_TUNE_RESULT2);
        perChannel([&](int i, int col) {
            value(r, col, &m_shadow[i].nTuneCode2, KIND_LIST, 0, nullptr, 0, xp2(i), GCT_LIST);
            AddEnumTexts(r, col, IDS_TUNE_CODES);
        });
        r = NextRow(IDS_TUNE_PB2);
        perChannel([&](int i, int col) { value(r, col, &img.m_qv800[i].m_fCntr[5], KIND_FLOAT0 + 3, 0, nullptr, 0, xp2(i)); });
        r = NextRow(IDS_TUNE_TI2);
        perChannel([&](int i, int col) { value(r, col, &img.m_qv800[i].m_fCntr[6], KIND_FLOAT0 + 3, 0, nullptr, 0, xp2(i)); });
        Separator();
    }
    // Runs for all three types, type 19 included, and comes last, so the tuning rows above may
    // vary without disturbing the distances inside the section.
    Correction(type);
}

// The order of the row calls must match CORR_PHYSICAL to CORR_RESET. With the group row at 40, the
// apply-to boxes are in row 43 and the first take boxes in row 45; a row inserted between them
// would make the actions read the wrong cells.
void COperationView800::Correction(int)
{
    CImageQv800& img = *Image();
    Group(IDS_CORRECTION, "XKorr", true);
    m_nCorrRow = m_nRow;
    // Also passes the channel's first two-point flag, which the rows from the apply-to boxes down
    // use as their enable byte.
    auto row = [&](unsigned text, auto&& make) {
        const int r = NextRow(text);
        for (int i = 0; i < m_nChannels; ++i) {
            CMultiChannel& ch = img.m_multi.m_channels[i];
            make(r, i + 2, ch, &ch.m_display.m_bTwoPoint[0]);
        }
    };
    row(IDS_PHYSICAL, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        // The measured values are shown, never typed over: no edit may change the image.
        (void)two;
        // The suffix in 0u makes the argument match the address overload of AddItem exactly, not
        // the one taking a call-back.
        SetItem(r, col, AddItem(&ch.m_head.m_fXeff, nullptr, nullptr, 0, 0u, KIND_FLOAT0 + 2), GCT_TEXT);
    });
    row(IDS_PROCESS_VALUE, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        (void)two;
        SetItem(r, col, AddItem(&ch.m_display.m_fX, nullptr, nullptr, 0, 0u, KIND_FLOAT0 + 2), GCT_TEXT);
    });
    row(IDS_APPLY_TO, [&](int r, int col, CMultiChannel&, uint8_t* two) {
        // There is no value behind this box. The tick lives only in the grid cell, where
        // ApplicableColumns reads it.
        SetItem(r, col, AddItem(nullptr, nullptr, two, 1, 0u, KIND_CHECK), GCT_CHECK);
    });
    row(IDS_POINT1_VALUE, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        // An edited point value goes to OnPointValue, which keeps it in the image; the device gets
        // it only when the take box below is used.
        SetItem(r, col, AddItem(&ch.m_display.m_fPoint[0][0], nullptr, two, 1, &OnPointValue, KIND_FLOAT0 + 2),
                GCT_TEXT);
    });
    row(IDS_TAKE_POINT1, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        SetItem(r, col, AddItem(&ch.m_display.m_bPointCmd[0][0], nullptr, two, 1, &OnTakePoint1, KIND_CHECK),
                GCT_CHECK);
    });
    row(IDS_POINT2_VALUE, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        SetItem(r, col, AddItem(&ch.m_display.m_fPoint[0][1], nullptr, two, 1, &OnPointValue, KIND_FLOAT0 + 2),
                GCT_TEXT);
    });
    row(IDS_TAKE_POINT2, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        SetItem(r, col, AddItem(&ch.m_display.m_bPointCmd[0][1], nullptr, two, 1, &OnTakePoint2, KIND_CHECK),
                GCT_CHECK);
    });
    row(IDS_RESET_CORR, [&](int r, int col, CMultiChannel& ch, uint8_t* two) {
        SetItem(r, col, AddItem(&ch.m_display.m_bPointCmd[0][2], nullptr, two, 1, &OnResetCorrection, KIND_CHECK),
                GCT_CHECK);
    });
}

// Runs under the engine's data lock held by the caller, so the copies of one refresh belong
// together and no lock is taken here.
void COperationView800::PrepareRefresh()
{
    CImageQv800* img = Image();
    if (!img)
        return;
    for (int i = 0; i < m_nChannels; ++i) {
        const CMultiChannel& ch = img->m_multi.m_channels[i];
        const CQv800Channel& q = img->m_qv800[i];
        SShadow& s = m_shadow[static_cast<size_t>(i)];
        for (int k = 0; k < 4; ++k)
            s.nLamp[k] = ch.m_display.m_nLimState[k];
        s.nLamp[4] = q.m_nLimHc;
        // A single state bit is turned into one of the limit states, so this lamp can share the
        // item kind of the limit lamps.
        s.nLamp[5] = q.m_bStateBits[0][0] ? onlineimage::LIM_STATE_2 : onlineimage::LIM_OK;
        // The codes arrive as floats and the cast cuts off the fraction: 3.0 gives code 3, and so
        // would 3.9.
        s.nOptState = static_cast<int16_t>(q.m_fCntr[9]);
        s.nTuneCode1 = static_cast<int16_t>(q.m_fCntr[4]);
        s.nTuneCode2 = static_cast<int16_t>(q.m_fCntr[8]);
        // The inverse of the tuning bit, kept as a byte of its own so that an item can point to it
        // as its enable flag.
        s.bTuneIdle = q.m_bCntrBits[0] == 0;
    }
    // The device's status: type 13 the second status-bit group of channel 1, the others
    // the bits of channel 1's state word.
    const CQv800Channel& q1 = img->m_qv800[0];
    // For types 14 and 19, bit k of the word is byte k: a state word of 5 sets bytes 0 and 2 and
    // clears the others.
    for (int k = 0; k < 7; ++k)
        m_bDeviceStatus[k] = m_nType == kTypeQv800 ? q1.m_bStateBits[1][k] : (q1.m_wState >> k & 1);
}

// The index counts from 0 and is checked against the channels that have rows, not against the size
// of the image.
uint8_t* COperationView800::ChannelGroupFlag(int nChannel)
{
    CImageQv800* img = Image();
    if (!img || nChannel < 0 || nChannel >= m_nChannels)
        return nullptr;
    return &img->m_multi.m_channels[nChannel].m_display.m_bGroup;
}

uint8_t* COperationView800::GroupStartByte()
{
    CImageQv800* img = Image();
    return img ? &img->m_multi.m_bGroupStart : nullptr;
}

// Returns the first match from the top, or 0, which is no caption row. IDS_PROCESS_VALUE appears
// in the overview and again in the correction section, so it yields the overview row; the other
// one is m_nCorrRow + CORR_PROCESS.
int COperationView800::FindCaptionRow(unsigned nTextId) const
{
    for (const auto& [row, id] : m_captions)
        if (id == nTextId)
            return row;
    return 0;
}

// Channels count from 1 here. With 4 used channels and 8 with rows, channels 1 to 4 are written.
// This only queues; the wait is up to the caller.
void COperationView800::WriteAll(const char* key, int16_t value)
{
    if (!m_pOnline || !m_pShownSet)
        return;
    const int n = std::min(m_pShownSet->GetUsedChannels(), m_nChannels);
    for (int c = 1; c <= n; ++c)
        m_pOnline->QueueWriteInt(EntryId(key, c), value);
}

// Queues two writes per channel, first 0 to "sig_a_m", then 0 to "sig_coff", so it also takes back
// what AllChannelsOff wrote.
void COperationView800::AllChannelsAutoOn()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_pOnline && m_pShownSet) {
        const int n = std::min(m_pShownSet->GetUsedChannels(), m_nChannels);
        for (int c = 1; c <= n; ++c) {
            m_pOnline->QueueWriteInt(EntryId("sig_a_m", c), 0);
            m_pOnline->QueueWriteInt(EntryId("sig_coff", c), 0);
        }
    }
    // The wait follows the queuing and happens even if nothing was queued. Qt stacks override
    // cursors, so each set needs its restore after the wait.
    WaitPumping(kPulseMs, false);
    QApplication::restoreOverrideCursor();
}

void COperationView800::AllChannelsOff()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only "sig_coff" is written; the automatic/manual setting of the channels stays as it was.
    WriteAll("sig_coff", 1);
    WaitPumping(kPulseMs, false);
    QApplication::restoreOverrideCursor();
}

void COperationView800::OnAllAuto(COperationView* pView, int, int, unsigned)
{
    static_cast<COperationView800*>(pView)->AllChannelsAutoOn();
}

void COperationView800::OnAllOff(COperationView* pView, int, int, unsigned)
{
    static_cast<COperationView800*>(pView)->AllChannelsOff();
}

void COperationView800::OnSetpoint(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationView800*>(pView);
    COperationItem* item = self->GetItem(nRow, nCol);
    // Column 2 is channel 1, so the entry's channel number is the column less one.
    const int channel = nCol - 1;
    SWriteBack w;
    if (!item || !self->m_pOnline || !ParseWriteBack(item->m_nKind, self->m_grid.GetTextMatrix(nRow, nCol), &w) ||
        w.type != SWriteBack::FLOAT) {
        // Nothing reaches the device; the next refresh shows its value again.
        return;
    }
    const float f = w.fValue;
    // Both entries get the same number.
    self->m_pOnline->QueueWriteFloat(self->EntryId("sig_wnvol", channel), f);
    self->m_pOnline->QueueWriteFloat(self->EntryId("sig_wvol", channel), f);
    if (item->m_pValue) {
        // The typed value also goes into the image, so a refresh that comes before new device data
        // does not bring back the old setpoint. The lock is needed because the engine shares this
        // memory.
        const auto lock = self->m_pOnline->LockData();
        *static_cast<float*>(item->m_pValue) = f;
    }
}

// An action in an unticked column stays in that column. If columns 2, 3 and 5 are ticked, an
// action in 3 gives 2, 3, 5, while one in the unticked 4 gives only 4. Hidden columns are left out
// even when ticked.
std::vector<int> COperationView800::ApplicableColumns(int nCorrGroupRow, int nCol) const
{
    std::vector<int> cols{nCol};
    const int apply = nCorrGroupRow + CORR_APPLY;
    if (!m_grid.GetCellCheck(apply, nCol))
        return cols;
    for (int j = 2; j < m_nChannels + 2; ++j)
        if (j != nCol && !m_grid.GetColHidden(j) && m_grid.GetCellCheck(apply, j))
            cols.push_back(j);
    std::sort(cols.begin(), cols.end());
    return cols;
}

void COperationView800::OnPointValue(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationView800*>(pView);
    const std::string typed = self->m_grid.GetTextMatrix(nRow, nCol);
    SWriteBack w;
    if (!ParseWriteBack(KIND_FLOAT0 + 2, typed, &w) || w.type != SWriteBack::FLOAT)
        return; // no number: nothing is stored, the refresh shows the kept value again
    const double v = w.fValue;
    // Held over the whole loop, so the columns change together for the engine. Without an engine
    // the lock is an empty one that owns nothing.
    const auto lock = self->m_pOnline ? self->m_pOnline->LockData() : std::unique_lock<std::recursive_mutex>();
    for (int j : self->ApplicableColumns(self->m_nCorrRow, nCol)) {
        COperationItem* item = self->GetItem(nRow, j);
        if (!item || !item->m_pValue)
            continue;
        *static_cast<float*>(item->m_pValue) = static_cast<float>(v);
        // The cell text is set directly below, so the item's record of what it last showed no
        // longer counts.
        item->m_shown.bValid = false;
        self->m_grid.SetCellText(nRow, j, typed);
    }
}

// Pairs the measured value nMeasuredAbove rows up with the typed value one row up. With the group
// row at 40, the first take box is in row 45 and reads rows 41 and 44; the second is in row 47 and
// reads rows 41 and 46.
void COperationView800::TakePoint(int nRow, int nCol, int nMeasuredAbove, const char* inKey, const char* outKey)
{
    CImageQv800* img = Image();
    if (!m_pOnline || !img)
        return;
    // The column list is complete before the first pass, so changes made inside the loop cannot
    // alter which channels are handled.
    for (int j : ApplicableColumns(m_nCorrRow, nCol)) {
        const int channel = j - 1;
        float m = 0, t = 0;
        // Both cells must hold numbers, or neither write is queued; half a pair would shift the
        // correction. The measured value goes to the "in" entry, the typed one to the "out" entry.
        if (CellNumber(m_grid, nRow - nMeasuredAbove, j, &m) && CellNumber(m_grid, nRow - 1, j, &t)) {
            m_pOnline->QueueWriteFloat(EntryId(inKey, channel), m);
            m_pOnline->QueueWriteFloat(EntryId(outKey, channel), t);
        }
        m_grid.SetCellEditable(nRow, j, false);
        m_grid.SetCellCheck(nRow, j, true);
        const auto lock = m_pOnline->LockData();
        // The image counts channels from 0, hence j - 2 here against j - 1 for the entry ids.
        img->m_multi.m_channels[j - 2].m_display.m_bTwoPoint[0] = 0;
    }
}

void COperationView800::OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned)
{
    // The distance is 5 - 1 = 4 rows up to the measured value.
    static_cast<COperationView800*>(pView)->TakePoint(nRow, nCol, CORR_TAKE1 - CORR_PHYSICAL, "par_x1in", "par_x1out");
}

void COperationView800::OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned)
{
    // The distance is 7 - 1 = 6 rows, up to the same measured row as for point 1.
    static_cast<COperationView800*>(pView)->TakePoint(nRow, nCol, CORR_TAKE2 - CORR_PHYSICAL, "par_x2in", "par_x2out");
}

void COperationView800::OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationView800*>(pView);
    if (!self->m_pOnline)
        return;
    // Writes 0 to 0 for the first point and 100 to 100 for the second. Input equals output at
    // both, so the line through them changes nothing: 50 stays 50. The point values in the image
    // are left as they are.
    for (int j : self->ApplicableColumns(self->m_nCorrRow, nCol)) {
        const int channel = j - 1;
        self->m_pOnline->QueueWriteFloat(self->EntryId("par_x1in", channel), 0.0f);
        self->m_pOnline->QueueWriteFloat(self->EntryId("par_x1out", channel), 0.0f);
        self->m_pOnline->QueueWriteFloat(self->EntryId("par_x2in", channel), kCorrHigh);
        self->m_pOnline->QueueWriteFloat(self->EntryId("par_x2out", channel), kCorrHigh);
        self->m_grid.SetCellCheck(nRow, j, true);
    }
}
