// CConnWizGrid and its five grids: the pages of the Lumo system wizard.
#include "paramui/connwizgrid.h"

#include "appcore/apputil.h"
#include "appcore/uilibrary.h"
#include "devmodel/callprotocol.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/lumosystem.h"
#include "paramui/parameterdialog.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Shows and edits the wizard's connections as grids over the parameter set: cycle times, inputs,
// digital input functions, outputs and alarms. Each page's Setup first runs the base Setup, which
// attaches the page and finds the channel count, then sizes the grid and fills it. Apart from the
// cycle times, rows carry their origin as a number in the cell data, such as module * 100 + input,
// and OnCellEdited decodes it to know which entries to write. After an edit the cells are filled
// again from the set without rebuilding the rows, so a refill relies on the layout of the last
// rebuild. The wait cursor lasts as long as its scope.
struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

std::string Format(const std::string& format, int n)
{
    // Replaces just the first "%d" and leaves everything else as it is, so a resource text with
    // other percent signs, or with no placeholder, is harmless here. Indexed() below does use
    // printf rules and is meant for the fixed patterns in this code.
    std::string out = format;
    const size_t at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(n));
    return out;
}

std::string Indexed(const char* format, int n)
{
    char buf[96];
    // For example "ConF_Out%d_OutputModul" with 2 gives "ConF_Out2_OutputModul". A result longer
    // than 95 characters is cut to fit the buffer.
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// The slot names of the set, in slot order.
std::vector<std::string> SlotNames(CParamSet* pSet)
{
    std::vector<std::string> names;
    CLumoSystem sys(pSet);
    sys.Fill();
    // Slots count from 1 and the vector from 0, so names[i] belongs to slot i + 1. The Fill
    // methods derive their module number k from this.
    for (int s = 1; s <= sys.SlotCount(); ++s)
        names.push_back(sys.Slot(s)->strName);
    return names;
}

} // namespace

// ---- base -----------------------------------------------------------------------------------

bool CConnWizGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    AttachPage(nCtrlId, pParent, pDoc);
    // Reset first, so that without a set or a connected server the page has 0 channels rather than
    // those of an earlier setup. The server's answer is limited to 0 to 64, since it sizes columns
    // and loops.
    m_nChannels = 0;
    if (m_pParamSet) {
        auto ex = m_pParamSet->m_Server.Lock();
        if (ex.IsConnected())
            m_nChannels = std::clamp(ex.Call(ECallFn::ChannelCount, 0), 0, 64);
    }
    for (int id : {103, 65, 61, 30, 66})
        SetDispProperty(id, 0);
    SetDispProperty(28, 1);
    SetDispProperty(62, 1);
    SetFixedRows(0);
    SetFixedCols(0);
    SetDispProperty(189, 1);
    SetDispPropertyIdx(119, 0, 1);
    // False means there is no parameter set; the derived Setup methods then stop before building
    // anything.
    return m_pParamSet != nullptr;
}

int CConnWizGrid::ReadRaw(const std::string& name, int index, bool* pFound) const
{
    // A missing entry and a failed read both give 0, which is also a valid stored value meaning
    // "not assigned" on several pages. Callers that must tell these apart pass pFound.
    CParamEntry* e = m_pParamSet ? m_pParamSet->FindEntry(name, index) : nullptr;
    CParamEntry::CRawValue raw;
    const bool ok = e && e->ReadRaw(raw);
    if (pFound)
        *pFound = ok;
    return ok ? raw.nNumber : 0;
}

bool CConnWizGrid::WriteRaw(const std::string& name, int index, int value) const
{
    CParamEntry* e = m_pParamSet ? m_pParamSet->FindEntry(name, index) : nullptr;
    if (!e)
        return false;
    CParamEntry::CRawValue raw;
    // The raw value is at most four bytes wide: an entry of size 2 is written with 2, one of size
    // 8 with 4. A missing entry has already returned false without a write.
    raw.nSize = static_cast<int16_t>(std::min(e->m_nSize, 4));
    raw.nNumber = value;
    return e->WriteRaw(raw);
}

void CConnWizGrid::MarkModified()
{
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(true);
}

void CConnWizGrid::SetAvailable(int nRow, int nCol, bool bEditable)
{
    // Editability and background are changed together, so the colour shows the user which cells
    // accept input.
    SetCellEditable(nRow, nCol, bEditable);
    SetCellBackColor(nRow, nCol, bEditable ? kEditBack : kSysColorWindow);
}

void CConnWizGrid::FillChannelHeader(int nRow, int nFirstCol)
{
    SetCellTextRes(nRow, 0, kChannelTitle);
    // Channel c + 1 stands in column nFirstCol + c. The column check ends the loop when the grid
    // is narrower than the channel count.
    for (int c = 0; c < m_nChannels && nFirstCol + c < GetCols(); ++c) {
        SetCellText(nRow, nFirstCol + c, std::to_string(c + 1));
        SetCellAlignment(nRow, nFirstCol + c, flexAlignCenterCenter);
    }
    const int extra = nFirstCol + m_nChannels;
    // Exactly four columns behind the channels are taken as the extra inputs. With 8 channels and
    // 13 columns, extra is 9 and columns 9 to 12 get the texts. The output page has one column
    // left over and writes that heading itself.
    if (GetCols() - extra == 4) {
        const char* texts[4] = {"Tk", "L1", "L2", "L3"};
        for (int k = 0; k < 4; ++k) {
            SetCellText(nRow, extra + k, texts[k]);
            SetCellAlignment(nRow, extra + k, flexAlignCenterCenter);
        }
    }
}

void CConnWizGrid::HideUnusedChannelColumns(int nFirstCol)
{
    if (!m_pParamSet)
        return;
    // A cycle time of 0 hides the channel's column. The flag is set both ways, so the column
    // reappears once the channel has a cycle time again.
    for (int c = 1; c <= m_nChannels && nFirstCol + c - 1 < GetCols(); ++c)
        SetColHidden(nFirstCol + c - 1, m_pParamSet->GetValue("ConF_Cntr_Zykluszeit", c) == 0);
}

void CConnWizGrid::ModuleGroupRow(int nRow, int nSlot, CParamEntry* pSlot, const char* pszKey, int nLastCol,
                                  bool bFirstSlot)
{
    std::string description, shown;
    // Reading the texts and writing the row are separate steps because the output page collects
    // the texts of all modules first and makes the rows later.
    ModuleTexts(pSlot, bFirstSlot, description, shown);
    ModuleGroupRowOf(nRow, nSlot, pSlot, pszKey, nLastCol, description, shown);
}

void CConnWizGrid::ModuleTexts(CParamEntry* pSlot, bool bFirstSlot, std::string& description,
                               std::string& shown) const
{
    std::string name;
    pSlot->GetNameTexts(name, description);
    shown.clear();
    if (!pSlot->m_bEnum)
        return;
    CParamEntry::CRawValue raw;
    // Brings m_nValue up to date before FormatValue and the order code use it. If the read fails,
    // the entry's last known value is shown. A slot that is not an enumeration has already
    // returned with an empty text.
    if (pSlot->ReadRaw(raw))
        pSlot->m_nValue = raw.nNumber;
    std::string text;
    pSlot->FormatValue(text, '.');
    shown = GetEditionOrderCode(pSlot->m_nValue, text, bFirstSlot);
}

void CConnWizGrid::ModuleGroupRowOf(int nRow, int nSlot, const CParamEntry* pSlot, const char* pszKey, int nLastCol,
                                    const std::string& description, const std::string& shown)
{
    const std::string key = Indexed(pszKey, nSlot);
    // The slot number makes the row's key distinct: "AIModul.%d" with slot 3 gives "AIModul.3".
    SetGroupRow(nRow, 0, description.c_str(), key.c_str(), false, false);
    if (pSlot->m_bEnum) {
        for (int c = 1; c <= nLastCol && c < GetCols(); ++c)
            SetCellText(nRow, c, shown); // a cell showing it already is left alone
        SetMergeRow(nRow, true);
    }
    // Cells of a merged row join by equal text and take a font or colour as one block:
    // once per block. Each text is read once.
    const bool merged = GetMergeRow(nRow);
    std::string previous;
    for (int c = 0; c < GetCols(); ++c) {
        std::string text = merged && c > 0 ? GetTextMatrix(nRow, c) : std::string();
        // Columns 0 and 1 are styled in any case; from column 2 on, a cell with the same text as
        // its left neighbour belongs to a block already done. In a row where columns 1 to 12 share
        // one text, two cells are styled instead of 13.
        const bool joined = merged && c > 1 && text == previous;
        previous = std::move(text);
        if (joined)
            continue;
        SetCellFont(nRow, c, nullptr, true);
        SetCellBackColor(nRow, c, kGroupBack);
    }
}

// ---- cycle times --------------------------------------------------------------------------

bool CConnWizCycleGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    if (!CConnWizGrid::Setup(nCtrlId, pParent, pDoc))
        return false;
    // The size is fixed, whatever the channel count: rows 0 to 2 are merged, row 3 is the header
    // and rows 4 to 10 offer seven cycle times. Column 0 holds the label and columns 1 to 30 the
    // channels.
    SetRows(11);
    SetCols(31);
    SetColWidths("1000,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,"
                 "300,300,300,300,300,300,300");
    for (int r = 0; r < 3; ++r)
        SetMergeRow(r, true);
    FillChannelHeader(3, 1);
    m_nFirstRow = 4;
    const std::string rows = LoadResString(kRowTexts);
    for (int r = 4; r <= 10; ++r) {
        size_t from = 0;
        // Skips r - 4 fields of the '|' separated list. With "a|b|c" and r = 6, from moves from 0
        // to 2 and then to 4, which leaves "c". When the list has too few fields, from ends as
        // npos and the label is empty.
        for (int f = 0; f < r - 4 && from != std::string::npos; ++f)
            from = rows.find('|', from) == std::string::npos ? std::string::npos : rows.find('|', from) + 1;
        const std::string field =
            from == std::string::npos ? std::string() : rows.substr(from, rows.find('|', from) - from);
        SetCellText(r, 0, field);
        SetCellAlignment(r, 0, flexAlignRightBottom);
    }
    for (int r = 3; r <= 10; ++r)
        for (int c = 1; c <= 30; ++c) {
            // Cell types and alignment are set once here; Refresh changes just the ticks, the
            // availability and the text of row 1.
            SetCellAlignment(r, c, flexAlignCenterCenter);
            if (r >= 4)
                SetCellType(r, c, GCT_CHECK);
        }
    Refresh();
    setFocus();
    SetRow(0);
    SetCol(0);
    return true;
}

void CConnWizCycleGrid::Refresh()
{
    if (!HoldsSet())
        return;
    // Redrawing stays off while the cells change one by one and is switched on again at the end.
    SetRedraw(false);
    if (CParamEntry* load = m_pParamSet->FindEntry("Signal_Tool_Auslastung")) {
        load->Read();
        std::string name, description;
        load->GetNameTexts(name, description);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s = %-4.1f", description.c_str(), static_cast<double>(load->m_fValue));
        // The same text goes into columns 1 and up, so the merged row shows it as one wide cell.
        // If the entry is missing, the row keeps what it had.
        for (int c = 1; c < GetCols(); ++c)
            SetCellText(1, c, buf);
        SetMergeRow(1, true);
    }
    for (int c = 1; c <= m_pParamSet->m_iChannel && c < GetCols(); ++c) {
        CParamEntry* e = m_pParamSet->FindEntry("ConF_Cntr_Zykluszeit", c);
        // Marks which values the entry's list currently offers. Values outside 0 to 9 are passed
        // over, as they would not fit the array.
        bool allowed[10] = {};
        // -1 equals no row's value, so a channel without the entry shows no tick and no editable
        // cell.
        int current = -1;
        if (e) {
            for (const auto& [value, text] : e->EnumItems())
                if (value >= 0 && value <= 9)
                    allowed[value] = true;
            current = ReadRaw("ConF_Cntr_Zykluszeit", c);
        }
        for (int r = m_nFirstRow; r < GetRows(); ++r) {
            // The row is the value: with the first choice in row 4, row 6 stands for 2. The test v
            // <= 9 below must come before the array access.
            const int v = r - m_nFirstRow;
            SetCellCheck(r, c, current == v);
            SetAvailable(r, c, v <= 9 && allowed[v]);
        }
    }
    SetRedraw(true);
}

void CConnWizCycleGrid::OnCellEdited(int nRow, int nCol, unsigned)
{
    if (!HoldsSet() || nRow < m_nFirstRow)
        return;
    if (CParamEntry* e = m_pParamSet->FindEntry("ConF_Cntr_Zykluszeit", nCol)) {
        // Writes the value of the clicked row whether the click ticked or unticked the cell; row 7
        // gives 3. The boxes of a column thus act as a choice of one.
        e->m_nValue = nRow - m_nFirstRow;
        e->m_bUndefined = 0;
        e->Write();
        MarkModified();
    }
    // Reads the value back, which removes the tick from the previous row and restores one that was
    // clicked away. It also runs when the entry is missing.
    Refresh();
}

// ---- inputs -------------------------------------------------------------------------------

void CConnWizInputGrid::PairOf(int nCol, int nChannels, std::string& module, std::string& index, int& nIndex)
{
    static const char* const kExtra[4][2] = {{"ConF_ohnE_InputModulTk", "ConF_ohnE_InputIndexTk"},
                                             {"ConF_ohnE2_InputModulP1", "ConF_ohnE2_InputIndexP1"},
                                             {"ConF_ohnE3_InputModulP2", "ConF_ohnE3_InputIndexP2"},
                                             {"ConF_ohnE4_InputModulP3", "ConF_ohnE4_InputIndexP3"}};
    // Channel columns share one pair of names and differ by index; the four columns after them
    // have a pair each, with index 0. With 8 channels, column 3 gives "ConF_InP_InputModul" at
    // index 3 and column 10 gives k = 1, the pair ending in P1.
    if (nCol <= nChannels) {
        module = "ConF_InP_InputModul";
        index = "ConF_InP_InputIndex";
        nIndex = nCol;
    } else {
        const int k = std::clamp(nCol - nChannels - 1, 0, 3);
        module = kExtra[k][0];
        index = kExtra[k][1];
        nIndex = 0;
    }
}

bool CConnWizInputGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    if (!CConnWizGrid::Setup(nCtrlId, pParent, pDoc))
        return false;
    SetDispProperty(11, 1);
    SetRows(1);
    SetRowHeight(0, 15);
    // One name column, the channels and the four extra inputs, which is the remainder
    // FillChannelHeader looks for.
    SetCols(m_nChannels + 5);
    SetColWidths("1800,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,"
                 "300,300,300,300,300,300,300,300,300,300,300");
    SetProfileKey("WindowSettings", "Grid.ConnectionWizardInput");
    LoadColWidths();
    Fill(true);
    setFocus();
    if (GetRows() > 1)
        SetRow(1);
    SetCol(0);
    return true;
}

void CConnWizInputGrid::Fill(bool bRebuild)
{
    // With bRebuild the rows are made anew; without it the method walks the same rows and updates
    // ticks and availability. Both ways must therefore advance row identically.
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    SetRedraw(false);
    if (bRebuild)
        SetRows(1);
    CLumoSystem sys(m_pParamSet);
    std::vector<std::array<int, 4>> counts;
    sys.ConnectionCounts(counts);
    const std::vector<std::string> names = SlotNames(m_pParamSet);
    int row = 1;
    for (size_t i = 0; i < names.size() && i < counts.size(); ++i) {
        // k is the slot number, not a count of the modules shown: if slot 2 has no inputs, slot 3
        // still gets k = 3. A skipped slot takes up no rows.
        const int k = static_cast<int>(i) + 1, n = counts[i][0];
        CParamEntry* slot = m_pParamSet->FindEntry(names[i]);
        if (!slot || n <= 0)
            continue;
        if (bRebuild) {
            // A module takes a group row, a header row and n inputs. With n = 4 starting at row 1,
            // the inputs are rows 3 to 6 and the next group is row 7.
            SetRows(GetRows() + n + 2);
            ModuleGroupRow(row, k, slot, "AIModul.%d", m_nChannels + 4, row == 1);
            FillChannelHeader(row + 1, 1);
        }
        row += 2;
        for (int j = 1; j <= n; ++j, ++row) {
            if (bRebuild) {
                SetCellText(row, 0, Format(LoadResString(kInputText), j));
                SetCellType(row, 0, GCT_BUTTON);
            }
            bool anyTicked = false;
            for (int x = 1; x <= m_nChannels + 4 && x < GetCols(); ++x) {
                std::string module, index;
                int idx = 0;
                PairOf(x, m_nChannels, module, index, idx);
                if (bRebuild)
                    SetCellType(row, x, GCT_CHECK);
                bool hasModule = false, hasIndex = false;
                const int m = ReadRaw(module, idx, &hasModule);
                const int t = ReadRaw(index, idx, &hasIndex);
                // A channel assigned to another module stays available, because ticking it here
                // moves it to this input. When it is on this module already, its input number must
                // be readable too.
                const bool available = hasModule && (m != k || hasIndex);
                // Module and input number must both match: the pair 2 and 3 ticks the row of
                // module 2, input 3.
                const bool ticked = hasModule && hasIndex && m == k && t == j;
                SetCellCheck(row, x, ticked);
                SetAvailable(row, x, available || ticked);
                anyTicked = anyTicked || ticked;
            }
            // The button opens the settings of a ticked column, so it is available when the row
            // has at least one tick.
            SetAvailable(row, 0, anyTicked);
            SetCellForeColor(row, 0, kSysColorWindowText);
            // Input 3 of module 2 is stored as 203; OnCellEdited divides by 100 to get both parts
            // back.
            SetCellData(row, 0, static_cast<uintptr_t>(j + 100 * k));
        }
    }
    HideUnusedChannelColumns(1);
    LoadOutlineState();
    SetRedraw(true);
}

void CConnWizInputGrid::OnCellEdited(int nRow, int nCol, unsigned nType)
{
    if (!HoldsSet() || nRow < 1 || nRow >= GetRows())
        return;
    const int data = static_cast<int>(GetCellData(nRow, 0));
    const int k = data / 100, j = data % 100;
    if (k < 0 || k > 21 || j < 0 || j > 16)
        return;
    if (nType == GCT_CHECK) {
        std::string module, index;
        int idx = 0;
        PairOf(nCol, m_nChannels, module, index, idx);
        const bool ticked = GetCellCheck(nRow, nCol);
        // A channel has a single pair, so ticking it here overwrites its previous input, and the
        // refill clears the old tick. Unticking writes 0 to both parts. For row 203 a tick writes
        // module 2 and input 3.
        WriteRaw(module, idx, ticked ? k : 0);
        WriteRaw(index, idx, ticked ? j : 0);
        // Refreshes the pairs of all columns, not just the edited one, before Fill reads them.
        for (int x = 1; x <= m_nChannels + 4; ++x) {
            PairOf(x, m_nChannels, module, index, idx);
            m_pParamSet->RefreshEntry(module, idx);
            m_pParamSet->RefreshEntry(index, idx);
        }
        MarkModified();
        Fill(false);
        if (m_pDoc)
            m_pDoc->UpdateAllViews(nullptr, 1);
        return;
    }
    if (nType != GCT_BUTTON || nCol != 0)
        return;
    // Several columns can be ticked in one row; the button opens the settings of the leftmost. A
    // row without a tick has nothing to open.
    int first = 0;
    for (int x = 1; x < GetCols() && first == 0; ++x)
        if (GetCellCheck(nRow, x))
            first = x;
    if (first == 0)
        return;
    m_pParamSet->PackValues(false);
    m_pParamSet->ValidateValues();
    // The backup is taken after packing and validating, so a cancelled dialog returns to exactly
    // that state. The structure is copied first, since the values are copied into it.
    auto backup = std::make_unique<CParamSet>();
    backup->CopyStructure(*m_pParamSet);
    backup->CopyValues(*m_pParamSet);
    CParameterDialog dlg(this);
    dlg.m_pDoc = m_pDoc;
    dlg.m_nHelpId = kHelpDialog;
    std::string suffix;
    static const char* const kNodes[4] = {"CNFPAR_INPUT_TK", "CNFPAR_INPUT_P1", "CNFPAR_INPUT_P2", "CNFPAR_INPUT_P3"};
    static const char* const kSuffix[4] = {" (TK)", " (L1)", " (L2)", " (L3)"};
    // Channels share one section and are told apart by the channel number; the extra inputs have
    // their own sections and channel 0. With 8 channels, column 11 gives e = 2, which selects
    // "CNFPAR_INPUT_P2" and " (L2)".
    if (first <= m_nChannels) {
        dlg.m_strSection = "CNFPAR_INPUT";
        dlg.m_nChannel = first;
        suffix = " (" + Format(LoadResString(kChannelText), first) + ")";
    } else {
        const int e = std::clamp(first - m_nChannels - 1, 0, 3);
        dlg.m_strSection = kNodes[e];
        dlg.m_nChannel = 0;
        suffix = kSuffix[e];
    }
    std::string group;
    // Looks upward for the group row of the module, whose text opens the caption. The search ends
    // at the first group text found, or after row 1.
    for (int r = nRow; r >= 1 && group.empty(); --r)
        if (GetIsSubtotal(r))
            group = GetTextMatrix(r, 0);
    dlg.m_strCaption = group + " - " + GetTextMatrix(nRow, 0) + suffix;
    if (dlg.DoModal() != IDOK) {
        // Puts the values back in the set first, then stores them, which undoes what the dialog
        // has already written.
        m_pParamSet->CopyValues(*backup);
        m_pParamSet->StoreValues();
    }
    Fill(false);
}

// ---- digital input functions ----------------------------------------------------------------

namespace {
// Module and index entry per function. The order is that of the columns: column x uses pair x - 1,
// so it must stay in step with the headings in CConnWizLogicGrid::Fill.
const char* const kLogicPairs[5][2] = {{"ConF_ohnE_InpModulW2", "ConF_ohnE_InpIndexW2"},
                                       {"ConF_ohnE_InpModulPar2", "ConF_ohnE_InpIndexPar2"},
                                       {"ConF_ohnE_InpModulCoff", "ConF_ohnE_InpIndexCoff"},
                                       {"ConF_ohnE_InpModulBoost", "ConF_ohnE_InpIndexBoost"},
                                       {"ConF_ohnE_InpModulAH", "ConF_ohnE_InpIndexAH"}};
}

bool CConnWizLogicGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    if (!CConnWizGrid::Setup(nCtrlId, pParent, pDoc))
        return false;
    SetDispProperty(11, 1);
    SetRows(1);
    SetRowHeight(0, 15);
    // A name column and five functions; the channel count plays no part on this page.
    SetCols(6);
    SetColWidths("1800,600,600,600,600,600");
    SetProfileKey("WindowSettings", "Grid.ConnectionWizardLogi");
    LoadColWidths();
    Fill(true);
    setFocus();
    if (GetRows() > 1) {
        SetRow(0);
        SetCol(0);
    }
    return true;
}

void CConnWizLogicGrid::Fill(bool bRebuild)
{
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    SetRedraw(false);
    if (bRebuild)
        SetRows(1);
    CLumoSystem sys(m_pParamSet);
    std::vector<std::array<int, 4>> counts;
    sys.ConnectionCounts(counts);
    const std::vector<std::string> names = SlotNames(m_pParamSet);
    int row = 1;
    for (size_t i = 0; i < names.size() && i < counts.size(); ++i) {
        // Same walk over the slots as on the input page, but with the second of the module's four
        // counts.
        const int k = static_cast<int>(i) + 1, n = counts[i][1];
        CParamEntry* slot = m_pParamSet->FindEntry(names[i]);
        if (!slot || n <= 0)
            continue;
        if (bRebuild) {
            SetRows(GetRows() + n + 2);
            ModuleGroupRow(row, k, slot, "DIModul.%d", 5, false);
            SetCellTextRes(row + 1, 0, kFunctionTitle);
            const char* heads[5] = {"W2", "Par2", "Coff", "Boost", "Man"};
            for (int c = 1; c <= 5; ++c) {
                SetCellText(row + 1, c, heads[c - 1]);
                SetCellAlignment(row + 1, c, flexAlignCenterCenter);
            }
        }
        // Steps over the group and header rows in a refill as well, so that row meets the rows the
        // rebuild made.
        row += 2;
        for (int j = 1; j <= n; ++j, ++row) {
            if (bRebuild)
                SetCellText(row, 0, Format(LoadResString(CConnWizInputGrid::kInputText), j));
            for (int x = 1; x <= 5; ++x) {
                if (bRebuild)
                    SetCellType(row, x, GCT_CHECK);
                bool hasModule = false, hasIndex = false;
                const int m = ReadRaw(kLogicPairs[x - 1][0], 0, &hasModule);
                const int t = ReadRaw(kLogicPairs[x - 1][1], 0, &hasIndex);
                // A function is assigned to one input at most, because its pair holds one module
                // and one number. A pair of 2 and 0 ticks nothing, since j starts at 1.
                const bool ticked = hasModule && hasIndex && m == k && t == j;
                SetCellCheck(row, x, ticked);
                SetAvailable(row, x, hasModule && (m != k || hasIndex));
            }
            SetCellData(row, 0, static_cast<uintptr_t>(j + 100 * k));
        }
    }
    // row has not moved, so no module offered an input. The grid then gets a single row that says
    // so.
    if (row == 1) {
        SetRows(2);
        SetCellTextRes(1, 0, kNoInputs);
    }
    LoadOutlineState();
    SetRedraw(true);
}

void CConnWizLogicGrid::OnCellEdited(int nRow, int nCol, unsigned)
{
    if (!HoldsSet() || nRow < 1 || nRow >= GetRows() || nCol < 1 || nCol > 5)
        return;
    // Takes the stored number apart: 305 is module 3, input 5. Results outside 0 to 21 and 0 to 16
    // are ignored.
    const int data = static_cast<int>(GetCellData(nRow, 0));
    const int k = data / 100, j = data % 100;
    if (k < 0 || k > 21 || j < 0 || j > 16)
        return;
    const bool ticked = GetCellCheck(nRow, nCol);
    // The module stays when a function is unticked: only its input number goes.
    WriteRaw(kLogicPairs[nCol - 1][0], 0, k);
    // Input number 0 matches no row, so the tick is gone after the refill although the module is
    // still set.
    WriteRaw(kLogicPairs[nCol - 1][1], 0, ticked ? j : 0);
    // Refreshes all five pairs before the refill, which reads each of them again for each row.
    for (const auto& pair : kLogicPairs) {
        m_pParamSet->RefreshEntry(pair[0]);
        m_pParamSet->RefreshEntry(pair[1]);
    }
    MarkModified();
    Fill(false);
}

// ---- outputs --------------------------------------------------------------------------------

bool CConnWizOutputGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    if (!CConnWizGrid::Setup(nCtrlId, pParent, pDoc))
        return false;
    SetDispProperty(11, 1);
    SetRows(1);
    SetRowHeight(0, 15);
    // Name, channels and one tool column at m_nChannels + 1. With 8 channels that is 10 columns,
    // with the tool in column 9; the width list below is built to the same count.
    SetCols(m_nChannels + 2);
    std::string widths = "1800";
    for (int c = 0; c <= m_nChannels; ++c)
        widths += ",600";
    SetColWidths(widths.c_str());
    SetProfileKey("WindowSettings", "Grid.ConnectionWizardOutput");
    LoadColWidths();
    Fill(true);
    setFocus();
    if (GetRows() > 1)
        SetRow(1);
    SetCol(0);
    return true;
}

void CConnWizOutputGrid::Fill(bool bRebuild)
{
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    SetRedraw(false);
    m_nLastFillCalls = 0;
    if (bRebuild)
        SetRows(1);
    m_bFreeOutput = false;
    const int tool = m_nChannels + 1;
    CLumoSystem sys(m_pParamSet);
    std::vector<std::array<int, 4>> counts;
    sys.ConnectionCounts(counts);
    const std::vector<std::string> names = SlotNames(m_pParamSet);
    CParamEntry* selector = m_pParamSet->FindEntry("ConF_Tool_SignalSrc");
    // The entries of the 60 output pairs, found once (set s, index p; null: missing).
    struct SPair
    {
        CParamEntry* module = nullptr;
        CParamEntry* index = nullptr;
        CParamEntry* zone = nullptr;
        CParamEntry* signal = nullptr;
    };
    // Sized 3 by 31 so that set and pair can be used as indexes from 1; row 0 and column 0 stay
    // empty.
    std::array<std::array<SPair, 31>, 3> pairs{};
    for (int s = 1; s <= 2; ++s)
        for (int p = 1; p <= 30; ++p) {
            SPair& e = pairs[static_cast<size_t>(s)][static_cast<size_t>(p)];
            e.module = m_pParamSet->FindEntry(Indexed("ConF_Out%d_OutputModul", s), p);
            e.index = m_pParamSet->FindEntry(Indexed("ConF_Out%d_OutputIndex", s), p);
            e.zone = m_pParamSet->FindEntry(Indexed("ConF_Out%d_ZoneSrc", s), p);
            e.signal = m_pParamSet->FindEntry(Indexed("ConF_Out%d_SignalSrc", s), p);
        }
    // Follows the rules of ReadRaw but takes an entry already found, which saves a search by name
    // for each of the many reads below.
    auto readRaw = [](CParamEntry* e, bool* pFound = nullptr) {
        CParamEntry::CRawValue raw;
        const bool ok = e && e->ReadRaw(raw);
        if (pFound)
            *pFound = ok;
        return ok ? raw.nNumber : 0;
    };
    // The signal lists of a module, formatted once for all its cells: the items, and the
    // list record they make.
    using CItems = std::vector<std::pair<uint32_t, std::string>>;
    // Takes the items the selector offers at the moment of the call. The module and zone it
    // depends on must be written beforehand.
    auto listOf = [selector](std::string& record) {
        CItems items;
        for (const auto& [v, text] : selector->EnumItems())
            items.emplace_back(static_cast<uint32_t>(v), selector->FormatEnumItem(v, text));
        CGridCellInfo list;
        list.m_strText = CGridCellInfo::EmptyListText();
        for (const auto& [v, text] : items)
            list.AddListItem(v, text);
        record = list.m_strText;
        return items;
    };

    // First everything the server is asked and told, slot by slot in the order the rows
    // need it; then the rows, without a server call in between (the calls run back to
    // back instead of waiting on the grid's work).
    struct SHit
    {
        int t, z, v, pair;
    };
    struct SSlotFill
    {
        int k = 0, n = 0;
        CParamEntry* slot = nullptr;
        std::string description, shown;
        CItems deviceSignals, channelSignals;
        std::string deviceRecord, channelRecord;
        std::vector<SHit> hits;
    };
    std::vector<SSlotFill> modules;
    for (size_t i = 0; i < names.size() && i < counts.size(); ++i) {
        SSlotFill f;
        f.k = static_cast<int>(i) + 1;
        // Two of the counts are joined into one run of outputs: 4 and 2 give rows numbered 1 to 6.
        f.n = counts[i][2] + counts[i][3];
        f.slot = m_pParamSet->FindEntry(names[i]);
        if (!f.slot || f.n <= 0 || !selector)
            continue;
        // The texts are needed for the group row alone, which a refill does not touch. The first
        // module kept counts as the first slot.
        if (bRebuild)
            ModuleTexts(f.slot, modules.empty(), f.description, f.shown);
        // Sets the context for the signal lists: the module, then zone 0 for the tool list and
        // zone 1 for the channel list. The list read for zone 1 serves all channel columns. The
        // order matters, because listOf reads what the preceding write selected.
        WriteRaw("ConF_Tool_OutputModul", 0, f.k);
        WriteRaw("ConF_Tool_ZoneSrc", 0, 0);
        f.deviceSignals = listOf(f.deviceRecord);
        WriteRaw("ConF_Tool_ZoneSrc", 0, 1);
        f.channelSignals = listOf(f.channelRecord);
        for (int s = 1; s <= 2; ++s)
            for (int p = 1; p <= 30; ++p) {
                const SPair& e = pairs[static_cast<size_t>(s)][static_cast<size_t>(p)];
                bool has = false;
                const int m = readRaw(e.module, &has);
                if (!has)
                    continue;
                // Module 0 marks a pair nobody uses. One such pair is enough to keep rows without
                // a signal editable.
                if (m == 0) {
                    m_bFreeOutput = true;
                    continue;
                }
                if (m != f.k)
                    continue;
                const int t = readRaw(e.index);
                // An output number the module does not have, such as 7 on a module with 6, cannot
                // be shown. Module and index are set to 0, so filling the grid can itself change
                // the set.
                if (t < 1 || t > f.n) {
                    WriteRaw(Indexed("ConF_Out%d_OutputModul", s), p, 0);
                    WriteRaw(Indexed("ConF_Out%d_OutputIndex", s), p, 0);
                    continue;
                }
                const int z = readRaw(e.zone);
                if (z < 0 || z > 30)
                    break;
                // The pair is kept as one number: pair 5 of set 2 is 205. The row later stores it
                // in its cell data.
                f.hits.push_back({t, z, readRaw(e.signal), p + 100 * s});
            }
        modules.push_back(std::move(f));
    }

    // Puts the finished list record straight into the cell instead of adding the items again for
    // each cell. A cell without a record is left as it is.
    auto fillList = [this](int r, int c, const std::string& record) {
        SetCellType(r, c, GCT_LIST);
        if (CGridCellInfo* cell = GetCellRecord(r, c))
            cell->m_strText = record;
    };
    // A rebuild makes all rows at once: a group row, a header row and the outputs of each
    // module.
    if (bRebuild) {
        // Row 0 plus n + 2 rows per module: modules with 4 and 6 outputs give 1 + 6 + 8 = 15.
        int rows = 1;
        for (const SSlotFill& f : modules)
            rows += f.n + 2;
        SetRows(rows);
    }
    // Rows whose cells show a signal other than 0 (kept open when no pair is free).
    std::vector<bool> signalled(static_cast<size_t>(GetRows()), false);
    const std::string outputText = LoadResString(kOutputText);
    int row = 1;
    for (const SSlotFill& f : modules) {
        const int k = f.k, n = f.n;
        if (row + n + 2 > GetRows())
            break; // a refill of a grid made for other modules: only the rows it has
        if (bRebuild) {
            ModuleGroupRowOf(row, k, f.slot, "OutModul.%d", m_nChannels + 1, f.description, f.shown);
            FillChannelHeader(row + 1, 1);
            SetCellTextRes(row + 1, tool, kToolTitle);
        }
        const int first = row + 2;
        for (int j = 1; j <= n; ++j) {
            const int r = first + j - 1;
            if (bRebuild) {
                SetCellText(r, 0, Format(outputText, j));
                SetCellType(r, 0, GCT_BUTTON);
                SetCellData(r, 0, static_cast<uintptr_t>(j + 100 * k));
                fillList(r, tool, f.deviceRecord);
            }
            if (!f.deviceSignals.empty()) {
                // Selects the first item as the starting state, in a refill too, so that
                // selections of pairs since removed disappear. The hits below then overwrite the
                // cells in use.
                SetListSelection(r, tool, f.deviceSignals.front().first, true);
                signalled[static_cast<size_t>(r)] = f.deviceSignals.front().first != 0;
            }
            SetAvailable(r, tool, true);
            SetAvailable(r, 0, false);
            // Column 1's cell data holds the row's pair and column 0's the module and output. 0
            // means that the row has no pair yet.
            SetCellData(r, 1, 0);
            for (int c = 1; c <= m_nChannels; ++c) {
                if (bRebuild)
                    fillList(r, c, f.channelRecord);
                if (!f.channelSignals.empty()) {
                    SetListSelection(r, c, f.channelSignals.front().first, true);
                    if (f.channelSignals.front().first != 0)
                        signalled[static_cast<size_t>(r)] = true;
                }
                SetAvailable(r, c, true);
            }
        }
        for (const SHit& h : f.hits) {
            // Output number and zone give the cell: with first = 3, output 2 is row 4; zone 0 goes
            // to the tool column and zone 5 to column 5.
            const int r = first + h.t - 1;
            const int col = h.z == 0 ? tool : h.z;
            if (col < GetCols()) {
                SetListSelection(r, col, static_cast<uint32_t>(h.v), true);
                if (GetListSelection(r, col) != 0)
                    signalled[static_cast<size_t>(r)] = true;
            }
            // The settings button needs a pair with a signal. The pair is noted even when the zone
            // lies beyond the columns, so the row still knows its owner.
            SetAvailable(r, 0, h.v != 0);
            SetCellData(r, 1, static_cast<uintptr_t>(h.pair));
        }
        row += n + 2;
    }
    // No pair left to assign: rows without a signal cannot take one.
    if (!m_bFreeOutput)
        for (int r = 2; r < GetRows(); ++r) {
            // A row showing a signal already has a pair and must stay editable, or the user could
            // not release it. The other rows have just their list cells locked.
            if (r < static_cast<int>(signalled.size()) && signalled[static_cast<size_t>(r)])
                continue;
            for (int c = 1; c < GetCols(); ++c)
                if (GetCellType(r, c) == GCT_LIST)
                    SetAvailable(r, c, false);
        }
    HideUnusedChannelColumns(1);
    LoadOutlineState();
    SetRedraw(true);
}

void CConnWizOutputGrid::OnCellEdited(int nRow, int nCol, unsigned nType)
{
    if (!HoldsSet() || nRow < 1 || nRow >= GetRows())
        return;
    const int own = static_cast<int>(GetCellData(nRow, 0));
    // For example 205 is set 2, pair 5. A value of 0 passes the check below, because a row without
    // a pair may still receive one.
    int pair = static_cast<int>(GetCellData(nRow, 1));
    const int k = own / 100, j = own % 100;
    if (k < 0 || k > 21 || pair / 100 > 2 || pair % 100 > 30)
        return;
    if (nType == GCT_LIST) {
        // Takes the first free pair, going through set 1 before set 2. If all of set 1 is in use
        // and the first of set 2 is free, the result is 201. The has flag is needed because a
        // missing entry also reads as 0.
        if (pair == 0) {
            for (int s = 1; s <= 2 && pair == 0; ++s)
                for (int p = 1; p <= 30 && pair == 0; ++p) {
                    bool has = false;
                    if (ReadRaw(Indexed("ConF_Out%d_OutputModul", s), p, &has) == 0 && has)
                        pair = p + 100 * s;
                }
            if (pair == 0)
                return;
            SetCellData(nRow, 1, static_cast<uintptr_t>(pair));
        }
        const int s = pair / 100, p = pair % 100;
        const char* items[4] = {"ConF_Out%d_OutputModul", "ConF_Out%d_OutputIndex", "ConF_Out%d_SignalSrc",
                                "ConF_Out%d_ZoneSrc"};
        // All four entries are looked up before the first write, so a missing one cannot leave the
        // pair half assigned.
        for (const char* item : items)
            if (!m_pParamSet->FindEntry(Indexed(item, s), p))
                return;
        const int v = static_cast<int>(GetListSelection(nRow, nCol));
        const int zone = nCol == m_nChannels + 1 ? 0 : nCol;
        // Signal 0 releases the pair by writing 0 to all four entries. Otherwise signal 7 on
        // channel 5 for module 2, output 3 writes 2, 3, 7 and 5, in the order of items; the tool
        // column writes zone 0.
        const int values[4] = {v ? k : 0, v ? j : 0, v, v ? zone : 0};
        for (int i = 0; i < 4; ++i)
            WriteRaw(Indexed(items[i], s), p, values[i]);
        // The pair is free for other rows now, so this row must not hold on to it.
        if (v == 0)
            SetCellData(nRow, 1, 0);
        m_pParamSet->PackValues(false);
        MarkModified();
        Fill(false);
        if (m_pDoc)
            m_pDoc->UpdateAllViews(nullptr, 0);
        return;
    }
    if (nType != GCT_BUTTON || nCol != 0 || pair == 0)
        return;
    const int s = pair / 100, p = pair % 100;
    m_pParamSet->PackValues(false);
    m_pParamSet->ValidateValues();
    auto backup = std::make_unique<CParamSet>();
    backup->CopyStructure(*m_pParamSet);
    backup->CopyValues(*m_pParamSet);
    CParameterDialog dlg(this);
    dlg.m_pDoc = m_pDoc;
    dlg.m_nHelpId = 1056;
    // The set picks the section and the pair number goes into m_nChannel: 205 opens
    // "CNFPAR_OUTPUT_2" with 5. The channel itself appears in the caption alone.
    dlg.m_strSection = Indexed("CNFPAR_OUTPUT_%d", s);
    dlg.m_nChannel = p;
    const int zone = ReadRaw(Indexed("ConF_Out%d_ZoneSrc", s), p);
    std::string group;
    for (int r = nRow; r >= 1 && group.empty(); --r)
        if (GetIsSubtotal(r))
            group = GetTextMatrix(r, 0);
    dlg.m_strCaption = group + " - " + GetTextMatrix(nRow, 0) + " (" +
                       (zone == 0 ? LoadResString(62251) : Format(LoadResString(kChannelText), zone)) + ")";
    // The dialog's edits went to the server as they were made: a cancel takes the set
    // and the server back, as the input dialog does.
    if (dlg.DoModal() != IDOK) {
        m_pParamSet->CopyValues(*backup);
        m_pParamSet->StoreValues();
    }
    // Runs after OK and cancel alike, since the dialog may have changed the signal or the zone of
    // the pair.
    Fill(false);
}

// ---- alarms ---------------------------------------------------------------------------------

bool CConnWizAlarmGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    if (!CConnWizGrid::Setup(nCtrlId, pParent, pDoc))
        return false;
    SetDispProperty(11, 1);
    SetDispProperty(189, 0);
    SetRows(1);
    SetRowHeight(0, 15);
    // The name and the channels, with no extra columns, so FillChannelHeader writes channel
    // numbers alone.
    SetCols(m_nChannels + 1);
    std::string widths = "1800";
    for (int c = 0; c < m_nChannels; ++c)
        widths += ",300";
    SetColWidths(widths.c_str());
    SetProfileKey("WindowSettings", "Grid.ConnectionWizardAlarm");
    LoadColWidths();
    Fill(true);
    setFocus();
    if (GetRows() > 1)
        SetRow(1);
    SetCol(0);
    return true;
}

void CConnWizAlarmGrid::Fill(bool bRebuild)
{
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    SetRedraw(false);
    if (bRebuild)
        SetRows(1);
    int row = 1;
    bool any = false;
    for (int a = 1; a <= kAlarms; ++a) {
        CParamEntry* list = m_pParamSet->FindEntry("ConF_SamAlar_SrcSignal1", a);
        if (!list)
            continue;
        any = true;
        const auto items = list->EnumItems();
        // The first list item gets no row: six items give five rows, and row i shows item i + 1.
        // An empty list, or one with a single item, gives no signal rows, but the group and header
        // rows remain.
        const int n = items.size() > 1 ? static_cast<int>(items.size()) - 1 : 0;
        if (bRebuild) {
            SetRows(GetRows() + n + 2);
            const std::string text = Format(LoadResString(kAlarmText), a);
            SetGroupRow(row, 0, text.c_str(), text.c_str(), false, true);
            for (int c = 0; c < GetCols(); ++c) {
                SetCellFont(row, c, nullptr, true);
                SetCellBackColor(row, c, kGroupBack);
            }
            FillChannelHeader(row + 1, 1);
        }
        const int first = row + 2;
        for (int i = 0; i < n; ++i) {
            const int r = first + i, v = items[static_cast<size_t>(i) + 1].first;
            if (bRebuild) {
                SetCellText(r, 0, list->FormatEnumItem(v, items[static_cast<size_t>(i) + 1].second));
                // Signal 14 of alarm 2 is stored as 214. Taking it apart again works for signal
                // values from 0 to 99.
                SetCellData(r, 0, static_cast<uintptr_t>(v + 100 * a));
                for (int c = 1; c <= m_nChannels; ++c)
                    SetCellType(r, c, GCT_CHECK);
            }
            for (int c = 1; c <= m_nChannels; ++c) {
                // Clears ticks and source numbers before the sources are entered again; 0 in a
                // signal cell means that no source stands behind it.
                SetCellData(r, c, 0);
                SetCellCheck(r, c, false);
                SetAvailable(r, c, true);
            }
        }
        int used = 0;
        for (int j = 1; j <= kSources; ++j) {
            // Each alarm has kSources places for a signal and its channel; channel 0 marks a free
            // place. An occupied place counts as used even if it cannot be shown in the grid.
            const int z = ReadRaw(Indexed("ConF_SamAlar_SrcZone%d", j), a);
            if (z == 0)
                continue;
            ++used;
            const int v = ReadRaw(Indexed("ConF_SamAlar_SrcSignal%d", j), a);
            // The row of the signal by its value: a value outside the list ticks nothing.
            int r = 0;
            for (int i = 0; i < n && r == 0; ++i)
                if (items[static_cast<size_t>(i) + 1].first == v)
                    r = first + i;
            if (r == 0 || z > m_nChannels)
                continue;
            SetCellCheck(r, z, true);
            // Remembers which place made the tick, so that a click on it can free exactly that
            // one.
            SetCellData(r, z, static_cast<uintptr_t>(j));
        }
        // With no place left, unticked cells are locked. Ticked ones stay available, because
        // unticking them is how a place becomes free.
        if (used >= kSources)
            for (int i = 0; i < n; ++i)
                for (int c = 1; c <= m_nChannels; ++c)
                    if (GetCellData(first + i, c) == 0)
                        SetAvailable(first + i, c, false);
        row += n + 2;
    }
    if (!any && bRebuild)
        SetRows(2);
    HideUnusedChannelColumns(1);
    LoadOutlineState();
    SetRedraw(true);
}

void CConnWizAlarmGrid::OnCellEdited(int nRow, int nCol, unsigned)
{
    if (!HoldsSet() || nRow < 1 || nRow >= GetRows() || nCol < 1 || nCol > m_nChannels)
        return;
    const int data = static_cast<int>(GetCellData(nRow, 0));
    const int a = data / 100, v = data % 100;
    if (a < 1 || a > kAlarms)
        return;
    const int source = static_cast<int>(GetCellData(nRow, nCol));
    // A source number in the cell means the click removes that source; both of its entries go to
    // 0, which makes the place free again.
    if (source >= 1 && source <= kSources) {
        WriteRaw(Indexed("ConF_SamAlar_SrcSignal%d", source), a, 0);
        WriteRaw(Indexed("ConF_SamAlar_SrcZone%d", source), a, 0);
    } else {
        int free = 0;
        // The lowest free place is taken. If place 1 of alarm 2 is in use and 2 is free, ticking
        // signal 14 for channel 3 writes 14 and 3 to the entries numbered 2, at index 2.
        for (int j = 1; j <= kSources && free == 0; ++j)
            if (ReadRaw(Indexed("ConF_SamAlar_SrcZone%d", j), a) == 0)
                free = j;
        if (free == 0) {
            // Nothing was written, so the refill takes back the tick the click has set.
            Fill(false);
            return;
        }
        WriteRaw(Indexed("ConF_SamAlar_SrcSignal%d", free), a, v);
        // The column number is the channel. From this write on the place counts as taken.
        WriteRaw(Indexed("ConF_SamAlar_SrcZone%d", free), a, nCol);
    }
    // Refreshes the sources of all alarms before the refill, because Fill reads them all again and
    // not just those of the edited alarm.
    for (int b = 1; b <= kAlarms; ++b)
        for (int j = 1; j <= kSources; ++j) {
            m_pParamSet->RefreshEntry(Indexed("ConF_SamAlar_SrcZone%d", j), b);
            m_pParamSet->RefreshEntry(Indexed("ConF_SamAlar_SrcSignal%d", j), b);
        }
    MarkModified();
    Fill(false);
}
