// COperationView: row items, refresh and write-back of the operation views.
#include "online/operationview.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/entrylistsink.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "platform/messages.h"
#include "project/onlineengine.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/dlgitem.h"

#include <QApplication>
#include <QVBoxLayout>

#include <bit>
#include <cstring>

namespace {

// The list cell of a grid as the entries fill it.
class CGridListSink : public CEntryListSink
{
public:
    // Keeps a reference to the grid, so a sink must not outlive it; FillEntryList makes one on the
    // stack for a single FillList call.
    explicit CGridListSink(CVSFlexGridX& grid) : m_grid(grid) {}
    void ClearList(int row, int column) override { m_grid.ClearList(row, column); }
    void AddListItem(int row, int column, const std::string& text, int32_t data) override
    {
        m_grid.AddListItem(row, column, static_cast<uint32_t>(data), text);
    }
    void SelectListItem(int row, int column, int32_t data) override
    {
        m_grid.SetListSelection(row, column, static_cast<uint32_t>(data), false);
    }

private:
    CVSFlexGridX& m_grid;
};

// Copies the bytes instead of dereferencing, so the pointer into the data image needs no
// particular alignment. The caller holds the engine's data lock, as for Write.
template <class T> T Read(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void Write(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The bytes of a text kind's value (0: a text, compared as text).
size_t RawWidth(int kind)
{
    using namespace opformat;
    // The widths must match what FormatKindText reads for the same kind. A width too small would
    // miss changes in ShowCell's comparison, one too large would read past the value. The 4 at the
    // end serves the 32-bit integer and the float kinds.
    if (kind == KIND_BYTE)
        return 1;
    if (kind == KIND_INT16 || kind == KIND_BITS8 || kind == KIND_BITS16 || kind == KIND_TENTHS ||
        (kind >= KIND_LOW16 && kind <= KIND_LOW4))
        return 2;
    if (kind == KIND_TEXT)
        return 0;
    return 4;
}

char UserDecimalSeparator()
{
    CLocString s;
    s.ReadDecimalSeparator(0);
    return s.GetSeparator();
}

} // namespace

COperationView::COperationView(unsigned nTemplateId) : COnlineView(nTemplateId)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_grid);
    SetDlgCtrlID(&m_grid, static_cast<int>(kGridId));
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpTopic); });
    // Print, preview and set-up print the project (the family views and the diagnosis
    // table with it).
    ForwardPrinting();
}

COperationView::~COperationView()
{
    // The layout refers to the grid without owning it, so the grid is taken out before the member
    // is destroyed.
    if (layout())
        layout()->removeWidget(&m_grid);
}

// Comes before the rows are built: it stores the sets that EntryId, HasEntry and FindEnabledFlag
// search, and it turns redrawing off until FinishRows turns it on again.
void COperationView::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    m_pOnline = pOnline;
    m_pShownSet = pShownSet;
    m_pProjectSet = pProjectSet;
    m_grid.Attach(kGridId, this);
    m_grid.SetRedraw(false);
    // Provisional room for the rows to be filled in; FinishRows cuts the grid to the rows used.
    m_grid.SetRows(100);
    // Two leading columns, then one for each channel, so channel c (from 0) sits in column c + 2:
    // four channels make six columns, and without a set one channel is assumed.
    m_grid.SetCols((pShownSet ? pShownSet->m_iChannel : 1) + 2);
    m_grid.SetFixedRows(1);
    m_grid.SetFixedCols(0);
    for (int c = 0; c < m_grid.GetCols(); ++c)
        m_grid.SetCellAlignment(0, c, CVSFlexGridX::flexAlignCenterCenter);
    UpdateChannelColumns();
}

namespace {
constexpr const char* kInterfaceSetpointKey = "Signal_SEtP_SetpInterface";
constexpr unsigned kIdsInterfaceSetpoint = 62716; // "Setpoint by interface"
constexpr int kMaxChannels = 16;
} // namespace

void COperationView::SetupGrid(const char* pszWidths, const char* pszProfileKey)
{
    // The grid takes plain function pointers, so the lambdas capture nothing and get the view back
    // through pData.
    m_grid.SetCellCallback([](int nRow, int nCol, unsigned nType,
                              void* pData) { static_cast<COperationView*>(pData)->OnCellEdit(nRow, nCol, nType); },
                           this);
    // The given widths go in first, so that stored ones loaded under the profile key can replace
    // them.
    m_grid.SetColWidths(pszWidths);
    m_grid.SetProfileKey("WindowSettings", pszProfileKey);
    m_grid.LoadColWidths();
    // The row of the interface setpoint reads "Setpoint" in most families; its tooltip
    // says which setpoint it is (the controller regulates to the effective one).
    m_grid.SetToolTipCallback(
        [](int nRow, int, std::string* pText, void* pData) {
            auto* pView = static_cast<COperationView*>(pData);
            if (!pText)
                return;
            for (int c = 0; c < pView->m_grid.GetCols(); ++c) {
                const COperationItem* pItem = pView->GetItem(nRow, c);
                // Address 0 has to be skipped: EntryId also returns 0 for a key or channel the set
                // lacks, and the two zeros would match and give a wrong tooltip.
                if (!pItem || pItem->m_dwAddress == 0)
                    continue;
                // The key of every channel (multi-channel views write channel n's).
                for (int n = 0; n < kMaxChannels; ++n)
                    if (pItem->m_dwAddress == pView->EntryId(kInterfaceSetpointKey, n)) {
                        *pText = LoadResString(kIdsInterfaceSetpoint);
                        return;
                    }
            }
        },
        this);
}

void COperationView::FinishRows(int nLastRow)
{
    m_grid.LoadOutlineState();
    // Row indices start at 0, so a last row of 24 means 25 rows.
    m_grid.SetRows(nLastRow + 1);
    m_grid.SetRedraw(true);
    m_grid.resize(size());
}

// Builds an item that is not yet tied to a cell; SetItem does that. m_items owns it on the heap,
// so the returned pointer stays valid while m_items grows.
COperationItem* COperationView::AddItem(void* pValue, uint8_t* pValid, uint8_t* pEnable, int nEnableSense,
                                        uint32_t dwAddress, int nKind)
{
    auto item = std::make_unique<COperationItem>();
    item->m_pValue = pValue;
    item->m_pValid = pValid;
    item->m_pEnable = pEnable;
    item->m_nEnableSense = nEnableSense;
    // The call-back flag is stripped from the stored kind: 0x4004 is kept as 4, and its address
    // stays 0, so such an item has no default write-back.
    item->m_nKind = static_cast<uint16_t>(nKind & opformat::kKindMask);
    if (!(nKind & opformat::kCallbackFlag))
        item->m_dwAddress = dwAddress;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

COperationItem* COperationView::AddItem(void* pValue, uint8_t* pValid, uint8_t* pEnable, int nEnableSense,
                                        COperationItem::EditCallback pfnEdit, int nKind)
{
    // The suffix in 0u matters: a plain 0 converts equally well to an address and to a null
    // call-back, which would make the overload ambiguous.
    COperationItem* item = AddItem(pValue, pValid, pEnable, nEnableSense, 0u, nKind | opformat::kCallbackFlag);
    item->m_pfnEdit = pfnEdit;
    return item;
}

// Records the item twice: in the grid's cell data, where GetItem finds it by position, and in
// m_cells, which the refresh walks. A second call for the same cell adds another m_cells record
// instead of replacing the first, so set a cell once. Going row by row lets OnOnlineData reuse its
// row check.
void COperationView::SetItem(int nRow, int nCol, COperationItem* pItem, unsigned nCellType)
{
    m_grid.SetCellData(nRow, nCol, reinterpret_cast<uintptr_t>(pItem));
    m_grid.SetCellType(nRow, nCol, nCellType);
    m_cells.push_back({nRow, nCol, pItem});
}

// Gives null outside the grid and for a cell whose data is 0, so callers have to test the result.
COperationItem* COperationView::GetItem(int nRow, int nCol)
{
    if (nRow < 0 || nCol < 0 || nRow >= m_grid.GetRows() || nCol >= m_grid.GetCols())
        return nullptr;
    return reinterpret_cast<COperationItem*>(m_grid.GetCellData(nRow, nCol));
}

void COperationView::AddEnumTexts(int nRow, int nCol, unsigned nStringId)
{
    // Negative ids keep their bits in the cast. ShowCell sign-extends the device's word the same
    // way, so a value of -31000 selects the "----" item.
    for (const auto& [id, text] : opformat::EnumTexts(LoadResString(nStringId)))
        m_grid.AddListItem(nRow, nCol, static_cast<uint32_t>(id), text);
}

// The texts come from the entry at index 0, whatever column is filled. The result is true even if
// the key has no entry; the list is then left as it was.
bool COperationView::FillEntryList(int nRow, int nCol, const char* pszKey)
{
    CParamEntry* entry = m_pShownSet ? m_pShownSet->FindEntry(pszKey, 0) : nullptr;
    if (entry) {
        entry->Select();
        CGridListSink sink(m_grid);
        entry->FillList(sink, nRow, nCol, false);
    }
    return true;
}

// Returns a pointer into the entry itself, so an item using it follows later changes of the
// availability without being rebuilt; the shown set must therefore outlive the item. Null for an
// unknown key makes the item fall back to its fixed m_nEnableSense.
uint8_t* COperationView::FindEnabledFlag(const char* pszKey, int nIndex)
{
    static_assert(std::endian::native == std::endian::little, "the flag's first byte carries its state");
    CParamEntry* entry = m_pShownSet ? m_pShownSet->FindEntry(pszKey, nIndex) : nullptr;
    return entry ? reinterpret_cast<uint8_t*>(&entry->m_bAvailable) : nullptr;
}

uint32_t COperationView::EntryId(const char* pszKey, int nIndex) const
{
    // An unknown key gives 0, the value an item reads as having no address.
    if (!m_pShownSet || !m_pShownSet->FindEntry(pszKey, nIndex))
        return 0;
    return static_cast<uint32_t>(m_pShownSet->GetEntryId(pszKey, nIndex));
}

bool COperationView::HasEntry(const char* pszKey) const
{
    return m_pShownSet && m_pShownSet->FindEntry(pszKey, 0) != nullptr;
}

// Runs on attaching and again at each refresh that is not skipped, because the channels in use can
// change while the view is open.
void COperationView::UpdateChannelColumns()
{
    if (!m_pShownSet)
        return;
    const CDeviceType& device = m_pShownSet->m_Device;
    const int channels = m_grid.GetCols() - 2;
    // Here the channels are judged one by one, so hidden columns may lie between shown ones. The
    // value index starts at 1: c = 0 is index 1 and column 2.
    if (device.m_bIsOrsolanModular) {
        for (int c = 0; c < channels; ++c)
            m_grid.SetColHidden(c + 2, m_pShownSet->GetValue("ConF_Cntr_Zykluszeit", c + 1) == 0);
        return;
    }
    if (device.m_nType == 100) {
        const auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
        // Without a document of this type the count is 0 and the channel columns are all hidden.
        m_nShownChannels = pDoc ? pDoc->m_devIdent.m_nHwOption : 0;
        for (int c = 0; c < channels; ++c)
            m_grid.SetColHidden(c + 2, c >= m_nShownChannels);
        return;
    }
    const int n = m_pShownSet->GetUsedChannels();
    // Channels are counted from the first one here, so an unchanged count means unchanged columns
    // and the grid is left alone.
    if (n == m_nShownChannels)
        return;
    m_nShownChannels = n;
    for (int c = 0; c < channels; ++c)
        m_grid.SetColHidden(c + 2, c >= n);
}

void COperationView::FormatTime(std::string& text, float minutes)
{
    text = opformat::FormatTime(minutes);
}

uint8_t* COperationView::ChannelGroupFlag(int nChannel)
{
    // This image has a group flag for channel 0 alone. Null for the other channels, or without an
    // image, is read by the callers as not belonging to the group.
    CImageQvx1* img = m_pOnline ? m_pOnline->GetImageQvx1() : nullptr;
    return img && nChannel == 0 ? &img->m_display.m_bGroup : nullptr;
}

uint8_t* COperationView::GroupStartByte()
{
    CImageQvx1* img = m_pOnline ? m_pOnline->GetImageQvx1() : nullptr;
    return img ? &img->m_bGroupStart : nullptr;
}

intptr_t COperationView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // The refresh message ends here and is not passed on to the base class.
    if (msg == platform::WM_REFRESH_DATA) {
        OnOnlineData();
        return 0;
    }
    return COnlineView::SendMessage(msg, wParam, lParam);
}

// Brings one cell up to date and returns whether it is editable. g is the selected group, 0 for
// none. The caller holds the data lock, as the value and its flags are read from the image.
// item.m_shown remembers what the grid was last given, so unchanged parts cost no grid call;
// bValid = false forces everything to be set again.
bool COperationView::ShowCell(int nRow, int nCol, COperationItem& item, uint32_t g)
{
    using namespace opformat;
    COperationItem::SShown& shown = item.m_shown;
    // A cell being edited keeps what the person types; it is shown afresh afterwards.
    if (m_grid.IsEditing() && m_grid.GetEditRow() == nRow && m_grid.GetEditCol() == nCol) {
        shown.bValid = false;
        return item.IsEditable();
    }
    const bool first = !shown.bValid;
    bool editable = item.IsEditable();
    // With a group selected the enable byte is compared as a number, not as a flag: for g = 2 a
    // cell with byte 2 is editable, one with byte 1 is not.
    if (item.m_nKind == KIND_TUNE_START)
        editable = g == 0 || (item.m_pEnable && g == *item.m_pEnable);
    auto text = [&](const std::string& t) {
        if (first || t != shown.strText) {
            m_grid.SetCellText(nRow, nCol, t);
            shown.strText = t;
        }
    };
    // check, lamp and the list case share nState. That works because an item has one kind; the
    // blank branch below has to respect it.
    auto check = [&](bool b) {
        if (first || shown.nState != static_cast<uint32_t>(b)) {
            m_grid.SetCellCheck(nRow, nCol, b);
            shown.nState = b;
        }
    };
    auto bar = [&](double v) {
        if (first || shown.dBar != v) {
            m_grid.SetBarValue(nRow, nCol, v);
            shown.dBar = v;
        }
    };
    auto lamp = [&](COLORREF c) {
        if (first || shown.nState != c) {
            m_grid.SetBarColor(nRow, nCol, c);
            shown.nState = c;
        }
    };
    // Taken before bBlank is changed, as the cases below need to know that the cell was empty
    // until now.
    const bool blanked = shown.bBlank;
    if (item.m_pValid && *item.m_pValid == 0) {
        shown.bBlank = true;
        text(std::string());
        // A lamp keeps its colour in nState, so check(false) would overwrite that with 0; it gets
        // the first lamp colour instead.
        if (item.m_nKind == KIND_LAMP)
            lamp(kLampColors[0]);
        else
            check(false);
        bar(0);
    } else if (item.m_pValue) {
        shown.bBlank = false;
        // Read once per run of the program; a separator changed later shows after a restart.
        static const char separator = UserDecimalSeparator();
        std::string t;
        switch (item.m_nKind) {
        case KIND_CHECK:
            check(*static_cast<uint8_t*>(item.m_pValue) != 0);
            break;
        case KIND_LIST: {
            const int16_t id = Read<int16_t>(item.m_pValue);
            const uint32_t wanted = static_cast<uint32_t>(static_cast<int32_t>(id));
            // Blanking has left 0 in nState, so a list returning with id 0 would look unchanged;
            // blanked forces the selection.
            if (first || blanked || shown.nState != wanted) {
                m_grid.SetListSelection(nRow, nCol, wanted, false);
                // Reading the selection back tells whether the id was among the items.
                if (m_grid.GetListSelection(nRow, nCol) != wanted) {
                    // A value outside the items joins the list and stays there.
                    m_grid.AddListItem(nRow, nCol, wanted, UnknownListText(id));
                    m_grid.SetListSelection(nRow, nCol, wanted, false);
                }
                shown.nState = wanted;
            }
            break;
        }
        case KIND_LAMP: {
            const uint16_t code = Read<uint16_t>(item.m_pValue);
            // Codes 0 to 3 have a colour of their own; higher ones, including negative words read
            // as unsigned, get the window colour.
            lamp(code < 4 ? kLampColors[code] : kSysColorWindow);
            break;
        }
        case KIND_BAR:
            bar(Read<float>(item.m_pValue));
            break;
        case KIND_TUNE_START: {
            uint8_t state = *static_cast<uint8_t*>(item.m_pValue);
            // Without a group, or on these two device types, the cell shows its own byte.
            // Otherwise a member channel shows the common start byte and the rest show off.
            const bool own = g == 0 || (m_pShownSet &&
                                        (m_pShownSet->m_Device.m_bIsNpx || m_pShownSet->m_Device.m_bIsOrsolanModular));
            if (!own) {
                const uint8_t* member = ChannelGroupFlag(nCol - 2);
                const uint8_t* start = GroupStartByte();
                state = member && *member && start ? *start : 0;
            }
            check(state != 0);
            break;
        }
        case KIND_PPM: {
            // The caption sits two columns to the left of the value, so columns 0 and 1 cannot
            // hold this kind.
            if (nCol < 2)
                break;
            const SConcentration c = Concentration(Read<float>(item.m_pValue), m_grid.GetTextMatrix(nRow, nCol - 2));
            // The unit written here is what Concentration reads at the next refresh to decide
            // between ppm and percent.
            m_grid.SetCellText(nRow, nCol - 2, c.strCaption);
            text(opformat::FormatValue(c.dValue, 3, separator));
            break;
        }
        default: {
            // A value whose bytes did not change keeps its text without formatting it.
            const size_t width = RawWidth(item.m_nKind);
            uint32_t raw = 0;
            if (width != 0) {
                // Fills as many bytes of raw as the kind has; the others stay 0, so equal values
                // compare equal. Texts have width 0, skip this test and are compared as strings.
                std::memcpy(&raw, item.m_pValue, width);
                // After a blank the bytes may be the same while the text is gone, hence the test
                // of blanked.
                if (!first && !blanked && raw == shown.nRaw)
                    break;
            }
            if (FormatKindText(item.m_nKind, item.m_pValue, separator, &t))
                text(t);
            shown.nRaw = raw;
            break;
        }
        }
    }
    // Has to follow the switch, since strText must already be the new text. An editable cell keeps
    // the edit colour even when it shows FAIL.
    const COLORREF back = editable ? kEditBack : shown.strText == "FAIL" ? kFailBack : kSysColorWindow;
    if (first || editable != shown.bEditable) {
        m_grid.SetCellEditable(nRow, nCol, editable);
        shown.bEditable = editable;
    }
    if (first || back != shown.nBack) {
        m_grid.SetCellBackColor(nRow, nCol, back);
        shown.nBack = back;
    }
    if (first)
        m_grid.SetCellForeColor(nRow, nCol, kSysColorWindowText);
    shown.bValid = true;
    return editable;
}

void COperationView::OnOnlineData()
{
    // Set by OnCellEdit: one refresh is dropped after an edit, so the cell is not at once
    // overwritten with older data.
    if (m_bSkipRefresh) {
        m_bSkipRefresh = false;
        return;
    }
    UpdateChannelColumns();
    // A negative m_nGroupRow means the view has no group list, which counts as no group.
    const uint32_t g = m_nGroupRow >= 0 ? m_grid.GetListSelection(m_nGroupRow, m_nGroupCol) : 0;
    // Stays empty without an engine; otherwise it is held to the end of the function, over
    // PrepareRefresh and the ShowCell calls. The mutex is recursive, so the same thread may lock
    // the data again inside.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pOnline)
        lock = m_pOnline->LockData();
    PrepareRefresh();
    // The cells that carry an item (SetItem), row by row; a row out of sight or hidden is
    // skipped whole, as is a hidden column.
    const int cols = m_grid.GetCols();
    // Starts out as not shown, and column 0 is left that way, so an item placed there is not
    // refreshed.
    std::vector<char> colShown(static_cast<size_t>(cols));
    for (int c = 1; c < cols; ++c)
        colShown[static_cast<size_t>(c)] = !m_grid.GetColHidden(c) && m_grid.ColIsVisible(c);
    int row = -1;
    bool rowShown = false;
    // Row visibility is asked once per run of cells in the same row. A skipped cell keeps its
    // m_shown, so it catches up at the first refresh that finds it in sight.
    for (const SCell& cell : m_cells) {
        if (cell.nRow != row) {
            row = cell.nRow;
            rowShown = row >= 1 && !m_grid.GetRowHidden(row) && m_grid.RowIsVisible(row);
        }
        if (rowShown && cell.nCol >= 1 && cell.nCol < cols && colShown[static_cast<size_t>(cell.nCol)])
            ShowCell(cell.nRow, cell.nCol, *cell.pItem, g);
    }
}

void COperationView::OnCellEdit(int nRow, int nCol, unsigned nType)
{
    COperationItem* item = GetItem(nRow, nCol);
    if (!item)
        return;
    // The cell now shows what the person did; the next refresh puts the device's value.
    item->m_shown.bValid = false;
    // A call-back replaces the default write-back entirely; it has to queue its own write.
    if (item->m_pfnEdit)
        item->m_pfnEdit(this, nRow, nCol, nType);
    else
        WriteBack(nRow, nCol, *item);
    m_bSkipRefresh = true;
}

// Sends an edited cell to the device by kind. Except for a pulse, the value is queued and also
// stored in the data image under the lock, so that a refresh before the device's next answer shows
// the new value and not the old one.
void COperationView::WriteBack(int nRow, int nCol, COperationItem& item)
{
    using namespace opformat;
    if (!m_pOnline)
        return;
    switch (item.m_nKind) {
    case KIND_CHECK: {
        const bool state = m_grid.GetCellCheck(nRow, nCol);
        m_pOnline->QueueWriteInt(item.m_dwAddress, state ? 1 : 0);
        if (item.m_pValue) {
            const auto lock = m_pOnline->LockData();
            *static_cast<uint8_t*>(item.m_pValue) = state ? 1 : 0;
        }
        return;
    }
    case KIND_LIST: {
        // The narrowing restores the sign of the id: 0xFFFF86E8 becomes -31000.
        const auto id = static_cast<int16_t>(m_grid.GetListSelection(nRow, nCol));
        m_pOnline->QueueWriteInt(item.m_dwAddress, id);
        if (item.m_pValue) {
            const auto lock = m_pOnline->LockData();
            Write<int16_t>(item.m_pValue, id);
        }
        return;
    }
    case KIND_PULSE:
        Pulse(item.m_dwAddress);
        return;
    case KIND_TUNE_START: {
        const uint8_t s = m_grid.GetCellCheck(nRow, nCol) ? 1 : 0;
        const uint32_t g = m_nGroupRow >= 0 ? m_grid.GetListSelection(m_nGroupRow, m_nGroupCol) : 0;
        // Held across the whole branch, so the member bytes and the group start byte change
        // together for anyone else taking the lock.
        const auto lock = m_pOnline->LockData();
        if (g != 0) {
            for (int j = 2; j < m_grid.GetCols(); ++j) {
                const uint8_t* member = ChannelGroupFlag(j - 2);
                if (!member || !*member)
                    continue;
                // The edit of one cell is carried over to the cells of all member channels in the
                // row and to their values.
                m_grid.SetCellCheck(nRow, j, s != 0);
                if (COperationItem* other = GetItem(nRow, j); other && other->m_pValue)
                    *static_cast<uint8_t*>(other->m_pValue) = s;
            }
            // A group is started through one common entry; the address of the edited cell is not
            // written.
            m_pOnline->QueueWriteInt(EntryId("sig_ostartg"), s);
            if (uint8_t* start = GroupStartByte())
                *start = s;
        } else {
            m_pOnline->QueueWriteInt(item.m_dwAddress, s);
            if (item.m_pValue)
                *static_cast<uint8_t*>(item.m_pValue) = s;
        }
        return;
    }
    default:
        break;
    }
    SWriteBack write;
    if (!ParseWriteBack(item.m_nKind, m_grid.GetTextMatrix(nRow, nCol), &write)) {
        // No number, or one the value cannot hold: nothing reaches the device and the cell
        // shows the device's value again.
        const auto lock = m_pOnline->LockData();
        // OnCellEdit has cleared bValid, so the cell is set afresh and not compared with the old
        // text. Group 0 will do, because ShowCell uses g for KIND_TUNE_START alone, which has
        // returned above.
        ShowCell(nRow, nCol, item, 0);
        return;
    }
    if (write.type == SWriteBack::WORD) {
        m_pOnline->QueueWriteInt(item.m_dwAddress, write.nWord);
        if (item.m_pValue) {
            const auto lock = m_pOnline->LockData();
            Write<int16_t>(item.m_pValue, write.nWord);
        }
    } else if (write.type == SWriteBack::FLOAT) {
        m_pOnline->QueueWriteFloat(item.m_dwAddress, write.fValue);
        if (item.m_pValue) {
            const auto lock = m_pOnline->LockData();
            Write<float>(item.m_pValue, write.fValue);
        }
    }
}

// Needs a non-null m_pOnline, which WriteBack has checked. It blocks the edit for kPulseMs under a
// wait cursor; the override cursors are stacked, so any new exit from here must restore the cursor
// too.
void COperationView::Pulse(uint32_t dwAddress)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pOnline->QueueWriteInt(dwAddress, 1);
    WaitPumping(kPulseMs, false);
    QApplication::restoreOverrideCursor();
}
