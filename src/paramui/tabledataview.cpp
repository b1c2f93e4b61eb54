// CTableDataView: the data grid's layout, filling and painting of rows, and the cell edits
// written to the device-library server.
#include "paramui/tabledataview.h"

#include "devmodel/lostserver.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "devmodel/entrylistsink.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/bitfieldeditor.h"
#include "paramui/copychanneldlg.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "ui/dialog.h"
#include "ui/document.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Lets the view be created from its run-time class, the way the wizard creates its category tree.
IMPLEMENT_DYNCREATE(CTableDataView)

namespace {

// Name, description, value, off box and limits. The code reaches the last two as m_nValueCol + 1
// and + 2, so these three must stay side by side.
constexpr int kCols = 5;
// One width per column, in column order. The two lists differ only in the value column, which is
// wider for configuration tables.
constexpr const char* kConfWidths = "600,2800,2700,360,1100";
constexpr const char* kParaWidths = "600,2800,800,360,1100";

// Returns the "|" field with index n, counted from 0. "A|B" gives "B" for 1 and nothing for 2. A
// text without a bar is returned whole for each index, so a plain title can fill all columns.
std::string Field(const std::string& text, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            return i == 0 ? text : std::string();
        start = bar + 1;
    }
    const size_t end = text.find('|', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Entries PaintRow leaves open to edits while quick configuration is on; the names are compared
// without regard to case.
bool IsQuickConfigName(const std::string& name)
{
    static const char* const kNames[] = {"ConF_qUIC_QuicConf", "ConF_Tool_Con1_A", "ConF_Tool_Con1_B",
                                         "ConF_Tool_Con1_C", "ConF_Tool_Con1_D"};
    for (const char* n : kNames)
        if (platform::EqualsNoCase(name, n))
            return true;
    return false;
}

// Number of decimal 0/1 digits a float bit field shows: one per decade of its maximum,
// no more than a float holds exactly.
int DecimalBitDigits(float fMax)
{
    // Zero, negative and not-a-number maxima all fail this test. Otherwise 1000 gives 4 digits,
    // and 0.05 gives 0.
    if (!(fMax > 0))
        return 0;
    const int n = static_cast<int>(std::log10(static_cast<double>(fMax)) + 1);
    return std::clamp(n, 0, 8);
}

int BinaryBitDigits(float fMax)
{
    if (!(fMax > 0))
        return 0;
    // Cut to 65535 before the conversion, so a huge maximum still fits the integer and gives 16
    // digits.
    uint64_t m = static_cast<uint64_t>(std::min<double>(fMax, 65535.0));
    int n = 0;
    while (m) {
        ++n;
        m >>= 1;
    }
    return std::min(n, 16);
}

} // namespace

CTableDataView::CTableDataView()
{
    ForwardPrinting();
    m_nChannel = 1;
    m_nValueCol = 2;
    // Copy channel: on a channel's table of a device with more than one used channel.
    OnUpdateCommand(kCmdCopyChannel, [this](CCmdUI& ui) {
        ui.Enable(m_bChannelNode && m_pParamSet && m_pParamSet->GetUsedChannels() > 1);
    });
    OnCommand(kCmdCopyChannel, [this] { OnCopyChannel(); });
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpId); });
}

// Repeats the condition of the menu entry, so the command does nothing when it arrives by another
// way. After the dialog is confirmed the views are refreshed, and the message comes last, over the
// new values.
void CTableDataView::OnCopyChannel()
{
    if (!m_bChannelNode || !m_pParamSet || m_pParamSet->GetUsedChannels() <= 1)
        return;
    CCopyChannelDlg dlg(m_nChannel, m_pParamSet, this);
    if (dlg.DoModal() != IDOK)
        return;
    if (CDocument* pDoc = GetDocument()) {
        // No sender is named, so this view is updated too, through OnUpdate; without a document it
        // refreshes itself.
        pDoc->UpdateAllViews(nullptr, 1);
        pDoc->SetModifiedFlag(true);
    } else {
        Refresh();
    }
    if (CCorePrompts* prompts = GetCorePrompts())
        prompts->AskMessage(kMsgChannelCopied, CCorePrompts::kOk);
}

void CTableDataView::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    // The columns and the callback are set up once, even if the initial update comes again.
    if (!m_bGridReady) {
        m_bGridReady = true;
        m_grid.SetCols(kCols);
        m_grid.SetRows(1);
        m_grid.SetFixedRows(1);
        m_grid.SetFixedCols(0);
        // The callback takes a plain data pointer, so the view passes itself and casts it back
        // here.
        m_grid.SetCellCallback(
            [](int nRow, int nCol, unsigned nType, void* pData) {
                static_cast<CTableDataView*>(pData)->OnGridCellEdited(nRow, nCol, nType);
            },
            this);
    }
    LayoutGrid();
    TakeDocumentParamSet();
}

void CTableDataView::LayoutGrid()
{
    // The grid stays hidden until a node has been chosen.
    m_grid.setVisible(!m_strShownNode.empty());
}

bool CTableDataView::SetChannel(int nChannel)
{
    m_nChannel = nChannel;
    // Entry names carry the channel as a suffix, so the rows have to be built anew and not just
    // repainted.
    ShowNode(m_strShownNode);
    return true;
}

// Builds the rows of one node: column titles, a bold title row, then one row per item of its
// section. Only names and entry pointers are set here; Refresh at the end fills in values, off
// boxes and limits.
bool CTableDataView::ShowNode(const std::string& node)
{
    // Rebuilding the same node, as after a channel change, keeps the message of the last edit.
    if (node != m_strShownNode)
        ClearEditStatus();
    // Stored before the test for a set, so SetChannel and Refresh know the node even when no set
    // was there yet.
    m_strShownNode = node;
    LayoutGrid();
    if (node.empty() || !m_pParamSet) {
        m_bChannelNode = false;
        return true;
    }
    CParamSet& set = *m_pParamSet;
    m_grid.SetRedraw(false);
    m_grid.SetRows(1);
    for (int r = 0; r < m_grid.GetRows(); ++r)
        m_grid.SetMergeRow(r, false);

    CVyArchive& tree = set.m_DescTree;
    // Paired with the pop below, which also runs when the section is missing; the table then has
    // just its titles.
    tree.PushSection();
    const bool bEntered = tree.EnterSection(node);
    int16_t channel = 0;
    std::string header;
    if (bEntered) {
        tree.GetShort("channel", channel);
        tree.GetString("header", header);
    }
    m_bChannelNode = channel != 0;
    // On channel 2 an item "Name" is looked up as "Name.2". A section without a channel, or with
    // channel 0, uses the bare name.
    const std::string suffix = m_bChannelNode ? "." + std::to_string(m_nChannel) : std::string();
    header = platform::ToUpperAscii(header);

    m_grid.SetCols(kCols);
    const bool bConf = header.rfind("CONF", 0) == 0;
    m_grid.SetColWidths(bConf ? kConfWidths : kParaWidths);
    // Separate keys keep the column widths of configuration and parameter tables apart.
    m_grid.SetProfileKey("WindowSettings", bConf ? "ColWidth.Data.Conf" : "ColWidth.Data.Para");
    m_grid.LoadColWidths();

    std::string headerText;
    // A lost server is not asked: the text stays empty, and so do the column titles.
    if (!set.IsServerLost())
        set.QueryNameText("IDS_HEADER_DATA_" + header, headerText);
    for (int c = 0; c < kCols; ++c)
        m_grid.SetTextMatrix(0, c, Field(headerText, c));

    std::string title;
    set.GetNodeTitle(node, title);
    m_grid.SetRows(2);
    m_grid.SetMergeRow(1, true);
    // Column 0 takes the title's first field and the others its second. Equal neighbours join in a
    // merged row, so "3|Motor" shows as two blocks and a title without a bar as one.
    m_grid.SetTextMatrix(1, 0, Field(title, 0));
    for (int c = 1; c < kCols; ++c)
        m_grid.SetTextMatrix(1, c, Field(title, 1));
    for (int c = 0; c < kCols; ++c)
        m_grid.SetCellFont(1, c, nullptr, true);

    // The section's rows in stored order.
    std::vector<std::pair<std::string, std::string>> items;
    if (bEntered) {
        std::string key, value;
        // Items are collected before the tree is left, since building rows asks the set for texts
        // and entries. Keys are put in lower case for the comparison below.
        while (tree.GetNextItem(key, value, "text|etext|value|evalue"))
            items.emplace_back(platform::ToLowerAscii(key), value);
    }
    tree.PopSection();

    for (const auto& [key, value] : items) {
        const int row = m_grid.GetRows();
        m_grid.SetRows(row + 1);
        if (key == "text" || key == "etext") {
            std::string shown = value;
            std::string named;
            // When the text is the name of a stored text, that text's second field is shown, or
            // the first if the second is empty. Other text is shown as it stands.
            if (!shown.empty() && set.QueryNameText(shown, named) && !named.empty())
                shown = Field(named, 1).empty() ? Field(named, 0) : Field(named, 1);
            if (shown.empty() || shown == "\"\"")
                shown = " ";
            m_grid.SetMergeRow(row, true);
            for (int c = 0; c < kCols; ++c) {
                m_grid.SetTextMatrix(row, c, shown);
                m_grid.SetCellFont(row, c, nullptr, true);
            }
            continue;
        }
        CParamEntry* pEntry = set.FindEntry(value + suffix);
        // An unknown entry still gets a row showing the name that was looked for. It carries no
        // cell data, so Refresh and OnGridCellEdited pass over it.
        if (!pEntry) {
            m_grid.SetTextMatrix(row, 0, "?????");
            m_grid.SetTextMatrix(row, 1, value);
            continue;
        }
        std::string nameText = pEntry->m_strDisplayName, description = pEntry->m_strDescription;
        // The server's texts, or the ones the entry was built with when the server is gone.
        if (!set.IsServerLost())
            pEntry->GetNameTexts(nameText, description);
        if (set.m_Device.m_bIsHlm) {
            char buf[16];
            // Shows the low 16 bits of the id in place of the name: 0x0001002A becomes "0x002a".
            std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(pEntry->m_nId & 0xFFFF));
            nameText = buf;
        }
        m_grid.SetTextMatrix(row, 0, nameText);
        m_grid.SetTextMatrix(row, 1, description);
        // The value cell and the off box both carry the entry, so an edit in either one finds it.
        // The set owns the entry; the cells only borrow it.
        m_grid.SetCellData(row, m_nValueCol, reinterpret_cast<uintptr_t>(pEntry));
        m_grid.SetCellData(row, m_nValueCol + 1, reinterpret_cast<uintptr_t>(pEntry));
    }
    m_grid.SetRedraw(true);
    Refresh();
    LayoutGrid();
    return true;
}

void CTableDataView::OnUpdate(CView*, intptr_t)
{
    Refresh();
}

// Repaints the rows in place, without rebuilding them. A lost server leads to ShowServerLost
// instead, and the first refresh after its return goes through ShowNode.
void CTableDataView::Refresh()
{
    if (m_strShownNode.empty() || !m_pParamSet)
        return;
    if (m_pParamSet->IsServerLost()) {
        ShowServerLost();
        return;
    }
    if (m_bServerLostShown) {
        // The device support is back: the node is built afresh from it.
        m_bServerLostShown = false;
        ShowNode(m_strShownNode);
        return;
    }
    m_grid.SetRedraw(false);
    // PaintRow raises both flags as it meets rows that need the columns; the columns are hidden or
    // shown after the loop.
    m_bOffColumn = false;
    m_bLimitsColumn = false;
    bool bAnyOff = false;
    const int c = m_nValueCol;
    for (int r = 1; r < m_grid.GetRows(); ++r) {
        auto* pEntry = reinterpret_cast<CParamEntry*>(m_grid.GetCellData(r, c));
        // Text rows, the title and unknown entries carry no pointer and keep what ShowNode gave
        // them.
        if (!pEntry)
            continue;
        PaintRow(*pEntry, r, c);
        // A bit field clears the flag for the rows before it; the column still shows
        // whenever any shown row carries an off box.
        bAnyOff = bAnyOff || m_bOffColumn;
    }
    m_grid.SetColHidden(c + 1, !(bAnyOff || m_bOffColumn));
    m_grid.SetColHidden(c + 2, !m_bLimitsColumn);
    m_bOffColumn = bAnyOff || m_bOffColumn;
    m_grid.SetRedraw(true);
}

void CTableDataView::ShowServerLost()
{
    // Nothing is asked of a server that is gone: the title row says so, and the rows keep
    // their names with the value, off and limit cells empty and closed to edits.
    m_bServerLostShown = true;
    CVSFlexGridX& g = m_grid;
    g.SetRedraw(false);
    const std::string text = lostserver::LostViewText(*m_pParamSet);
    if (g.GetRows() > 1)
        for (int k = 0; k < g.GetCols(); ++k) {
            g.SetTextMatrix(1, k, text);
            g.SetCellForeColor(1, k, kOutOfLimits);
        }
    const int c = m_nValueCol;
    for (int r = 2; r < g.GetRows(); ++r) {
        // Rows without an entry have no value to clear and keep their look.
        if (!g.GetCellData(r, c))
            continue;
        for (int k = 0; k < g.GetCols(); ++k) {
            g.SetCellEditable(r, k, false);
            g.SetCellForeColor(r, k, kSysColorGrayText);
            g.SetCellBackColor(r, k, kSysColorWindow);
        }
        for (int k = c; k <= c + 2 && k < g.GetCols(); ++k) {
            g.SetCellType(r, k, GCT_TEXT);
            g.SetTextMatrix(r, k, "");
        }
    }
    g.SetColHidden(c + 1, true);
    g.SetColHidden(c + 2, true);
    g.SetRedraw(true);
}

// Paints one row in three stages: back to a plain editable value, then cell type and value by
// kind, then the locks for unavailable, read-only or quick-configuration entries. The locks come
// last because they override what the kind has set.
void CTableDataView::PaintRow(CParamEntry& entry, int r, int c)
{
    CVSFlexGridX& g = m_grid;
    CParamSet& set = *m_pParamSet;
    const int cols = g.GetCols();
    auto wholeRow = [&](bool bEditable, COLORREF fore, COLORREF back) {
        for (int k = 0; k < cols; ++k) {
            g.SetCellEditable(r, k, bEditable);
            g.SetCellForeColor(r, k, fore);
            g.SetCellBackColor(r, k, back);
        }
    };
    // The entry may have changed its kind or state since the last paint, so colours, cell types,
    // texts and fonts are reset first.
    wholeRow(false, kSysColorWindowText, kSysColorWindow);
    for (int k = c; k <= c + 2 && k < cols; ++k) {
        g.SetCellType(r, k, GCT_TEXT);
        g.SetTextMatrix(r, k, "");
    }
    for (int k = 0; k < cols; ++k)
        g.SetCellFont(r, k, nullptr, false);
    g.SetCellBackColor(r, c, kEditBack);
    g.SetCellEditable(r, c, true);
    // Read before the branches, so they go by the kind the entry has now.
    entry.ReadType();

    if (entry.m_bEnum) {
        g.SetCellType(r, c, GCT_LIST);
        CGridListSink sink(g);
        const int n = entry.FillList(sink, r, c, false);
        // A list without items offers no choice: the cell is closed and the row greyed up to the
        // value column.
        if (n == 0) {
            g.SetCellEditable(r, c, false);
            for (int k = 0; k <= c; ++k) {
                g.SetCellBackColor(r, k, kSysColorWindow);
                g.SetCellForeColor(r, k, kSysColorGrayText);
            }
        } else {
            CParamEntry::CRawValue raw;
            if (entry.ReadRaw(raw)) {
                // The raw number counts as a signed 16-bit value, so 0xFFFF becomes -1. The grid
                // keeps selections unsigned, so -1 is passed and compared as 0xFFFFFFFF.
                const int32_t value = static_cast<int16_t>(raw.nNumber);
                g.SetListSelection(r, c, static_cast<uint32_t>(value), false);
                // The selection does not take when the list lacks the value. The set is then
                // validated and stored, and the value is read again and selected.
                if (g.GetListSelection(r, c) != static_cast<uint32_t>(value)) {
                    set.ValidateValues();
                    set.StoreValues();
                    if (entry.ReadRaw(raw))
                        g.SetListSelection(r, c, static_cast<uint32_t>(static_cast<int16_t>(raw.nNumber)), false);
                }
                // Keeps the entry's own value in step with what was read last.
                entry.m_nValue = static_cast<int16_t>(raw.nNumber);
            }
        }
    } else if (entry.m_bBitField) {
        m_bOffColumn = false;
        std::string text;
        entry.FormatValue(text);
        g.SetTextMatrix(r, c, text);
        // Without an editor the cell stays a text cell, and the value is edited by typing.
        if (GetBitFieldEditor())
            g.SetCellType(r, c, GCT_BUTTON);
    } else {
        // One row with a value that is not a string is enough to show the limits column.
        if (!entry.m_bString)
            m_bLimitsColumn = true;
        float fMin = 0, fMax = 0;
        int16_t bOff = 0;
        entry.GetLimits(fMin, fMax, bOff);
        // Only an entry that can be switched off gets a check box; it is checked while the value
        // is defined.
        if (bOff) {
            m_bOffColumn = true;
            g.SetCellType(r, c + 1, GCT_CHECK);
            g.SetCellBackColor(r, c + 1, kEditBack);
            g.SetCellEditable(r, c + 1, true);
            g.SetCellCheck(r, c + 1, !entry.m_bUndefined);
        }
        std::string text;
        entry.FormatValue(text);
        g.SetTextMatrix(r, c, text);
        bool bOut = false;
        if (entry.m_bFloat)
            bOut = entry.m_fValue < fMin || entry.m_fValue > fMax;
        else if (entry.m_bString) {
            CParamEntry::CRawValue raw;
            // A string has no range to compare. It is marked when the raw text, converted from
            // code page 1252, differs from the formatted one.
            bOut = entry.ReadRaw(raw) && platform::Cp1252ToUtf8(raw.strText) != text;
        } else
            bOut = entry.m_nValue < fMin || entry.m_nValue > fMax;
        // With limits of 0 and 10 a value of 12 turns bold and changes colour; a value that is
        // switched off is never marked.
        if (bOut && !entry.m_bUndefined) {
            g.SetCellForeColor(r, c, kOutOfLimits);
            g.SetCellBackColor(r, c, kEditBack);
            g.SetCellFont(r, c, nullptr, true);
        }
        std::string limits;
        entry.FormatLimits(limits);
        g.SetTextMatrix(r, c + 2, limits);
    }

    g.SetRowHidden(r, false);
    const int type = set.m_Device.m_nType;
    if (!entry.IsAvailable()) {
        // Devices of these two types hide an entry that is not available; other types keep the
        // row, greyed and with value, off box and limits empty.
        if (type == 16 || type == 40) {
            g.SetRowHidden(r, true);
        } else {
            wholeRow(false, kSysColorGrayText, kSysColorWindow);
            for (int k = c; k <= c + 2 && k < cols; ++k) {
                g.SetCellType(r, k, GCT_TEXT);
                g.SetTextMatrix(r, k, "");
            }
        }
    } else if (entry.m_nTypeWord & CParamEntry::kTypeReadOnly) {
        // Only closes the row to edits; the value and limits stay visible.
        wholeRow(false, kSysColorWindowText, kSysColorWindow);
    } else if (set.GetValue(kQuickConfig) == 1.0 &&
               (entry.m_nAttributes == 0 ||
                (entry.GetClass() == CParamEntry::kClassConfig && !IsQuickConfigName(entry.m_strEntryName)))) {
        // Quick configuration locks entries whose attributes are 0, and configuration entries
        // other than those in IsQuickConfigName.
        wholeRow(false, kSysColorWindowText, kSysColorWindow);
        for (int k = c; k <= c + 2 && k < cols; ++k) {
            // The cell turns into plain text, so no list, check box or button is left; its text is
            // put back after the change of type.
            const std::string keep = g.GetTextMatrix(r, k);
            g.SetCellType(r, k, GCT_TEXT);
            g.SetTextMatrix(r, k, keep);
        }
    }
}

// Takes one edit from the grid: finds the entry by its cell, remembers the old value, changes the
// entry by the type of the cell, and leaves writing and refreshing to AfterEntryEdit. A branch
// that returns early writes nothing.
void CTableDataView::OnGridCellEdited(int nRow, int nCol, unsigned nType)
{
    if (!m_pParamSet || nRow < 0 || nRow >= m_grid.GetRows())
        return;
    auto* pEntry = reinterpret_cast<CParamEntry*>(m_grid.GetCellData(nRow, nCol));
    if (!pEntry)
        return;
    CParamEntry& e = *pEntry;
    // Limits, lists and the recalculation come from the server: without it the edit is
    // not taken, and the view shows why.
    if (m_pParamSet->IsServerLost()) {
        ReportServerLost();
        return;
    }
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e.GetLimits(fMin, fMax, bOff);
    // Asked again because the loss may only come to light while the limits are fetched.
    if (m_pParamSet->IsServerLost()) {
        ReportServerLost();
        return;
    }
    // The value before the edit: a server that goes away while the edit is written and
    // recalculated takes the edit back with it.
    m_editWas = {e.m_nValue, e.m_fValue, e.m_bUndefined, e.m_strValue};
    switch (nType) {
    case GCT_TEXT:
        if (!e.ParseText(m_grid.GetTextMatrix(nRow, nCol))) {
            // Text without a number: the value stays as it was and shows again.
            RefuseTypedText();
            Refresh();
            return;
        }
        break;
    case GCT_CHECK:
        e.ToggleUndefined(fMin);
        break;
    case GCT_LIST:
        e.m_nValue = static_cast<int16_t>(m_grid.GetListSelection(nRow, nCol));
        // Choosing an item also gives a value to an entry that was undefined.
        e.m_bUndefined = 0;
        break;
    case GCT_BUTTON: {
        BitFieldEditor edit = GetBitFieldEditor();
        if (!edit)
            return;
        std::string nameText, description;
        e.GetNameTexts(nameText, description);
        const bool bDecimal = e.m_bFloat != 0;
        // The maximum sets how many digits the editor shows: 1000 gives 4 decimal digits, 255
        // gives 8 binary ones.
        const int n = bDecimal ? DecimalBitDigits(fMax) : BinaryBitDigits(fMax);
        // A negative float cannot be converted to an unsigned number, so it starts the editor at
        // 0.
        uint32_t value =
            bDecimal ? static_cast<uint32_t>(std::max(0.0f, e.m_fValue)) : static_cast<uint32_t>(e.m_nValue);
        // When the editor is cancelled, the entry keeps its value and nothing is written.
        if (!edit(nullptr, description, n, bDecimal, value))
            return;
        if (bDecimal)
            e.m_fValue = static_cast<float>(value);
        else
            e.m_nValue = e.NarrowToKind(static_cast<double>(value));
        break;
    }
    default:
        return;
    }
    AfterEntryEdit(e);
}

void CTableDataView::RefuseTypedText()
{
    QApplication::beep();
    if (CMDIFrameWnd* pMain = AfxGetMainWnd())
        pMain->SetMessageText(LoadResString(kMsgEnterNumber));
}

// Undefined values, strings and lists have no range to leave, and without a server there are no
// limits to ask for; all of these count as inside.
bool CTableDataView::IsOutsideLimits(CParamEntry& e)
{
    if (e.m_bUndefined || e.m_bString || e.m_bEnum || !e.GetServer())
        return false;
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e.GetLimits(fMin, fMax, bOff);
    const double v = e.m_bFloat ? e.m_fValue : static_cast<double>(e.m_nValue);
    return v < fMin || v > fMax;
}

// Recognizes its own texts by comparing with the resources. The number prompt must match exactly.
// The limits message differs from edit to edit, so only the part before "%s" is compared.
void CTableDataView::ClearEditStatus()
{
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    if (!pMain)
        return;
    // Only the texts of the edits go; a text someone else put there stays.
    const std::string shown = pMain->GetMessageText();
    const std::string outside = LoadResString(kMsgOutsideLimits);
    const size_t cut = outside.find("%s");
    if (shown == LoadResString(kMsgEnterNumber) ||
        (cut != std::string::npos && !shown.empty() && shown.compare(0, cut, outside, 0, cut) == 0))
        pMain->SetMessageText(std::string());
}

void CTableDataView::ReportEditTaken(CParamEntry& e)
{
    // An earlier warning goes first, so a value inside its limits leaves the line empty.
    ClearEditStatus();
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    if (!pMain || !IsOutsideLimits(e))
        return;
    std::string limits;
    e.FormatLimits(limits);
    CLocString text;
    text.FormatResList(kMsgOutsideLimits, {limits});
    pMain->SetMessageText(text);
}

// Writes one edited entry and runs the follow-up steps that its class and the device call for. The
// result is false when the server was lost by the end, which tells the caller to take the edit
// back.
bool CTableDataView::WriteEntryEdit(CParamSet& set, CParamEntry& e)
{
    const CDeviceType& d = set.m_Device;
    if (platform::EqualsNoCase(e.m_strEntryName, kQuickConfig)) {
        if (e.m_nValue == 1) {
            CCorePrompts* prompts = GetCorePrompts();
            // Without prompts the answer counts as No, which is also the default button.
            const int answer =
                prompts ? prompts->AskMessage(kMsgQuickConfig, CCorePrompts::kYesNo | CCorePrompts::kDefButton2)
                        : CCorePrompts::kIdNo;
            if (answer == CCorePrompts::kIdYes) {
                // The values are packed before the switch is set, and validated once it is on.
                set.PackValues(true);
                set.SetValue(kQuickConfig, 1.0f, 0);
                set.ValidateValues();
            } else
                e.m_nValue = 0;
        } else {
            set.SetValue(kQuickConfig, 0.0f, 0);
            // Switching off resets the attributes of each entry, so PaintRow no longer finds a 0
            // there that would lock a row.
            for (auto& p : set.m_Entries)
                p->m_nAttributes = 1;
            set.StoreValues();
        }
    }
    e.Write();
    const bool bTrigger = e.GetClass() == CParamEntry::kClassConfig;
    if (bTrigger && e.m_bEnum) {
        // A configuration list can change what other entries offer, so the set is recalculated
        // before it is packed.
        set.Recalculate();
        set.PackValues(false);
    } else if (d.m_bIsQv800Or98 && ((e.m_nId >> 16) & 0xFF) == 0xFF) {
        // Reached for entries with 0xFF in bits 16 to 23 of the id, as in 0x00FF0012. The values
        // are packed in each case but recalculated only for a configuration entry.
        if (bTrigger)
            set.Recalculate();
        set.PackValues(false);
    }
    if (d.m_bIsNpx && platform::EqualsNoCase(e.m_strEntryName, "ConF_othr_MaxUsedChannels")) {
        // A new channel count concerns the whole set: it is recalculated, packed and validated in
        // this order, under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        set.Recalculate();
        set.PackValues(false);
        set.ValidateValues();
        QApplication::restoreOverrideCursor();
    }
    return !set.IsServerLost();
}

void CTableDataView::ReportServerLost()
{
    // The user is told first; the update then leads each table to ShowServerLost through Refresh.
    lostserver::ReportLostServer(*m_pParamSet);
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 1);
    else
        Refresh();
}

// Last step of an edit. On success the views are updated and the document is marked modified. On
// failure the four saved fields go back into the entry and the document's mark is left alone.
void CTableDataView::AfterEntryEdit(CParamEntry& e)
{
    if (!WriteEntryEdit(*m_pParamSet, e)) {
        e.m_nValue = m_editWas.nValue;
        e.m_fValue = m_editWas.fValue;
        e.m_bUndefined = m_editWas.bUndefined;
        e.m_strValue = m_editWas.strValue;
        ReportServerLost();
        return;
    }
    if (CDocument* pDoc = GetDocument()) {
        pDoc->UpdateAllViews(nullptr, 1);
        pDoc->SetModifiedFlag(true);
    } else
        Refresh();
    // Comes after the refresh and checks the value as it stands then, so the message fits what the
    // table shows.
    ReportEditTaken(e);
}
