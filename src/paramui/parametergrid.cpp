// CParameterGrid: filling and repainting the rows, cell edits into the parameter set and
// the tooltips.
#include "paramui/parametergrid.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "devmodel/entrylistsink.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/tabledataview.h"
#include "platform/paths.h"
#include "project/vaskoradoc.h"

#include <QApplication>
#include <QDialog>

namespace {

// Lists one section of the description tree as rows and lets the user edit the parameters in them.
// Setup prepares columns and callbacks, Fill builds the rows and stores an entry pointer in their
// cells, and Refresh paints values, limits and colours; they have to run in that order. An edit
// comes back through OnCellEdited, changes the entry, and AfterEdit writes it out and repaints.
// Rows without an entry pointer are headings or unknown names and are passed over.
constexpr COLORREF kEditBack = RGBColor(255, 255, 192);
constexpr COLORREF kOutOfLimits = RGBColor(255, 0, 0);
constexpr COLORREF kGrayText = kSysColorFlag | 17;
constexpr const char* kQuickConfig = "ConF_qUIC_QuicConf";

// Field n of a "|"-separated text (the whole text is field 0 when it has no bar).
std::string Field(const std::string& text, int n)
{
    // For "a|b|c" and n = 1, start moves to 2 and the next bar is at 3, which gives "b". With n =
    // 3 the bars run out and the result is empty.
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            return std::string();
        start = bar + 1;
    }
    const size_t end = text.find('|', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Names the configuration entries that PaintRow does not lock while quick configuration is on.
// Case is ignored.
bool IsQuickConfigName(const std::string& name)
{
    static const char* const kNames[] = {"ConF_qUIC_QuicConf", "ConF_Tool_Con1_A", "ConF_Tool_Con1_B",
                                         "ConF_Tool_Con1_C", "ConF_Tool_Con1_D"};
    for (const char* n : kNames)
        if (platform::EqualsNoCase(name, n))
            return true;
    return false;
}

} // namespace

CParameterGrid::CParameterGrid() = default;

bool CParameterGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    // A grid the dialog already laid out in its place keeps it.
    if (!pParent || parentWidget() != pParent)
        Attach(nCtrlId, pParent);
    setProperty("ctrlId", nCtrlId);
    m_pDoc = pDoc;
    // A document's set replaces one assigned beforehand; without a document the assigned set
    // stays.
    if (pDoc)
        m_pParamSet = pDoc->m_pParamSet;
    // The callbacks are plain functions without captures, so the grid passes itself as their data
    // pointer.
    SetCellCallback([](int nRow, int nCol, unsigned nType,
                       void* pData) { static_cast<CParameterGrid*>(pData)->OnCellEdited(nRow, nCol, nType); },
                    this);
    SetToolTipCallback([](int nRow, int nCol, std::string* pText,
                          void* pData) { static_cast<CParameterGrid*>(pData)->OnToolTip(nRow, nCol, pText); },
                       this);
    SetFixedCols(0);
    SetCols(kCols);
    SetExtendedRowSelection(false);
    // The defaults go in before LoadColWidths, so that stored widths can override them; the
    // profile key has to be set before loading.
    SetColWidths(kDefaultWidths);
    SetProfileKey("WindowSettings", kWidthKey);
    LoadColWidths();
    SetFixedRows(0);
    SetRows(0);
    for (int c = 0; c < kCols; ++c)
        SetColHidden(c, !m_bColVisible[static_cast<size_t>(c)]);
    return true;
}

CParamEntry* CParameterGrid::RowEntry(int nRow)
{
    // Fixed rows and rows out of range give null, so callers may pass any row number. The pointer
    // is borrowed from the parameter set, and the grid has to be filled again before it is used
    // with other entries.
    if (nRow < GetFixedRows() || nRow >= GetRows())
        return nullptr;
    return reinterpret_cast<CParamEntry*>(GetCellData(nRow, kValueCol));
}

void CParameterGrid::Fill(const std::string& section, int nChannel)
{
    SetRedraw(false);
    SetFixedRows(0);
    SetRows(0);
    if (section.empty() || !m_pParamSet) {
        // Redraw was switched off above, so this early exit has to switch it on again.
        SetRedraw(true);
        return;
    }
    CParamSet& set = *m_pParamSet;
    if (m_bHeader) {
        SetRows(1);
        SetFixedRows(1);
        const std::string header = LoadResString(m_nHeaderText);
        for (int c = 0; c < kCols; ++c)
            SetTextMatrix(0, c, Field(header, c));
    }

    CVyArchive& tree = set.m_DescTree;
    // The tree belongs to the set and has one current position. Push and pop put it back for other
    // users, also when the section is not found.
    tree.PushSection();
    const bool bEntered = tree.EnterSection(section);
    long channel = 0;
    if (bEntered)
        tree.GetLong("channel", channel);
    m_nSectionChannel = static_cast<int>(channel);
    // The requested channel counts only in a section whose own channel value is above 0. A call
    // with channel 3 looks up channel 3 there, but channel 0 in a section without that value.
    m_nChannel = channel > 0 ? nChannel : 0;
    std::vector<std::pair<std::string, std::string>> items;
    if (bEntered) {
        std::string key, value;
        // The items are collected first and the tree is released before any entry is looked up, so
        // the lookups cannot disturb this walk. Keys are lowered here because the row loop
        // compares them in lower case.
        while (tree.GetNextItem(key, value, "text|etext|value|evalue"))
            items.emplace_back(platform::ToLowerAscii(key), value);
    }
    tree.PopSection();

    // The title row.
    std::string title;
    set.GetNodeTitle(section, title);
    int row = GetRows();
    SetRows(row + 1);
    SetMergeRow(row, true);
    for (int c = 0; c < kCols; ++c) {
        // The name column shows the first field of the title; the other columns all repeat the
        // second.
        SetTextMatrix(row, c, c == kNameCol ? Field(title, 0) : Field(title, 1));
        SetCellFont(row, c, nullptr, true);
    }

    for (const auto& [key, value] : items) {
        row = GetRows();
        SetRows(row + 1);
        if (key == "text" || key == "etext") {
            std::string shown = value;
            std::string named;
            // A text that names an entry in the set is replaced by that entry's second field, or
            // by the first when the second is empty: "A|B" shows B, and "A" shows A.
            if (!shown.empty() && set.QueryNameText(shown, named) && !named.empty())
                shown = Field(named, 1).empty() ? Field(named, 0) : Field(named, 1);
            SetMergeRow(row, true);
            for (int c = 0; c < kCols; ++c) {
                SetTextMatrix(row, c, shown + " ");
                SetCellFont(row, c, nullptr, true);
            }
            continue;
        }
        CParamEntry* pEntry = set.FindEntry(value, m_nChannel);
        // An entry that does not exist for this channel may exist once for the whole device under
        // channel 0.
        if (!pEntry && m_nChannel != 0)
            pEntry = set.FindEntry(value, 0);
        // The unknown name stays visible in the description column. The row gets no entry pointer,
        // so Refresh skips it and it cannot be edited.
        if (!pEntry) {
            SetTextMatrix(row, kNameCol, "?????");
            SetTextMatrix(row, kDescCol, value);
            continue;
        }
        std::string nameText, description;
        pEntry->GetNameTexts(nameText, description);
        SetTextMatrix(row, kNameCol, nameText);
        SetTextMatrix(row, kDescCol, description);
        // Stored in both editable columns because OnCellEdited looks the entry up in the very cell
        // that was edited. RowEntry relies on the value column.
        SetCellData(row, kValueCol, reinterpret_cast<uintptr_t>(pEntry));
        SetCellData(row, kOffCol, reinterpret_cast<uintptr_t>(pEntry));
    }
    setFocus();
    SetRedraw(true);
}

void CParameterGrid::Refresh()
{
    if (!m_pParamSet)
        return;
    SetRedraw(false);
    // Both flags start false on each pass and can only turn true, so one row that needs a column
    // shows it for the whole grid, provided the matching m_bAuto flag is set.
    bool bOffNeeded = false;
    bool bLimitsNeeded = false;
    for (int r = GetFixedRows(); r < GetRows(); ++r) {
        CParamEntry* pEntry = RowEntry(r);
        if (!pEntry)
            continue;
        PaintRow(r, *pEntry, bOffNeeded, bLimitsNeeded);
        SetColHidden(kOffCol, !(bOffNeeded && m_bAutoOffCol));
        SetColHidden(kLimitsCol, !(bLimitsNeeded && m_bAutoLimitsCol));
        SetRowHidden(r, !m_bShowUnavailRows && !pEntry->IsAvailable());
    }
    SetRedraw(true);
}

void CParameterGrid::PaintRow(int r, CParamEntry& e, bool& bOffNeeded, bool& bLimitsNeeded)
{
    CParamSet& set = *m_pParamSet;
    e.ReadType();
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e.GetLimits(fMin, fMax, bOff);
    std::string text;
    e.FormatValue(text);
    const bool bAvailable = e.IsAvailable() != 0;
    // Read-only types are always locked. Quick configuration also locks entries without attributes
    // and configuration entries not on the list: ConF_Tool_Con1_A with attributes stays editable,
    // while another configuration entry does not.
    const bool bLocked =
        (e.m_nTypeWord & CParamEntry::kTypeReadOnly) != 0 ||
        (set.GetValue(kQuickConfig) == 1.0 &&
         (e.m_nAttributes == 0 || (e.GetClass() == CParamEntry::kClassConfig && !IsQuickConfigName(e.m_strEntryName))));
    // The limits themselves are allowed: with 0 to 10, the value 10 is inside and 11 is out.
    // Enumerations and strings are never out of limits.
    bool bOut = false;
    if (e.m_bFloat)
        bOut = e.m_fValue < fMin || e.m_fValue > fMax;
    else if (!e.m_bEnum && !e.m_bString)
        bOut = e.m_nValue < fMin || e.m_nValue > fMax;

    // Value.
    if (e.m_bEnum) {
        SetCellType(r, kValueCol, GCT_LIST);
        CGridListSink sink(*this);
        e.FillList(sink, r, kValueCol, false);
    } else {
        SetCellType(r, kValueCol, GCT_TEXT);
        SetCellAlignment(r, kValueCol, flexAlignLeftCenter);
        SetTextMatrix(r, kValueCol, text);
    }
    // Off switch.
    const bool bOffBox = bOff && (bAvailable || m_bShowUnavailValues);
    if (bOffBox) {
        SetCellType(r, kOffCol, GCT_CHECK);
        // A ticked box means that the parameter is in use, so an undefined value shows it empty.
        SetCellCheck(r, kOffCol, !e.m_bUndefined);
        bOffNeeded = true;
    } else {
        SetCellType(r, kOffCol, GCT_TEXT);
        SetTextMatrix(r, kOffCol, "");
    }
    // Limits.
    if (!GetColHidden(kLimitsCol) || m_bAutoLimitsCol) {
        std::string limits;
        if (!e.m_bEnum && !e.m_bString)
            e.FormatLimits(limits);
        // Written even when empty, so that an earlier text does not remain.
        SetTextMatrix(r, kLimitsCol, limits);
        if (!limits.empty() && (bAvailable || m_bShowUnavailValues))
            bLimitsNeeded = true;
    }
    // Colours and editing.
    for (int c = 0; c < kCols; ++c)
        SetCellFont(r, c, nullptr, false);
    // Three states follow: available but locked is plain and fixed, available has the edit
    // background, and unavailable is grey or invisible. Each sets colours and editability anew,
    // because a row can change state between two passes.
    if (bAvailable && bLocked) {
        for (int c : {kNameCol, kDescCol, kValueCol, kOffCol, kLimitsCol}) {
            SetCellForeColor(r, c, kSysColorWindowText);
            SetCellBackColor(r, c, kSysColorWindow);
        }
        SetCellEditable(r, kValueCol, false);
        SetCellEditable(r, kOffCol, false);
    } else if (bAvailable) {
        for (int c : {kNameCol, kDescCol, kLimitsCol}) {
            SetCellForeColor(r, c, kSysColorWindowText);
            SetCellBackColor(r, c, kSysColorWindow);
        }
        SetCellBackColor(r, kValueCol, kEditBack);
        // An undefined value is not marked red, whatever number it still holds.
        SetCellForeColor(r, kValueCol, bOut && !e.m_bUndefined ? kOutOfLimits : kSysColorWindowText);
        SetCellBackColor(r, kOffCol, bOff ? kEditBack : kSysColorWindow);
        SetCellEditable(r, kValueCol, true);
        SetCellEditable(r, kOffCol, bOff != 0);
    } else {
        for (int c : {kNameCol, kDescCol}) {
            SetCellForeColor(r, c, kGrayText);
            SetCellBackColor(r, c, kSysColorWindow);
        }
        for (int c : {kValueCol, kOffCol, kLimitsCol}) {
            // Window colour on window colour hides the text of an unavailable value without
            // removing it from the cell.
            SetCellForeColor(r, c, m_bShowUnavailValues ? kGrayText : kSysColorWindow);
            SetCellBackColor(r, c, kSysColorWindow);
        }
        SetCellEditable(r, kValueCol, false);
        SetCellEditable(r, kOffCol, false);
    }
}

void CParameterGrid::OnCellEdited(int nRow, int nCol, unsigned nType)
{
    if (!m_pParamSet || nRow < 0 || nRow >= GetRows())
        return;
    // Only value and off cells carry a pointer, so an edit reported for another column ends here.
    auto* pEntry = reinterpret_cast<CParamEntry*>(GetCellData(nRow, nCol));
    if (!pEntry)
        return;
    CParamEntry& e = *pEntry;
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e.GetLimits(fMin, fMax, bOff);
    switch (nType) {
    case GCT_TEXT:
        // The one parser of typed values (the data table's); text without a number
        // changes nothing and the value shows again.
        if (!e.ParseText(GetTextMatrix(nRow, nCol))) {
            CTableDataView::RefuseTypedText();
            // Repaints the old value and leaves before AfterEdit, so nothing is written and the
            // document is not marked as modified.
            Refresh();
            return;
        }
        break;
    case GCT_CHECK:
        e.ToggleUndefined(fMin);
        break;
    case GCT_LIST:
        e.m_nValue = static_cast<int16_t>(GetListSelection(nRow, nCol));
        // Choosing from the list also puts an undefined parameter back in use.
        e.m_bUndefined = 0;
        break;
    default:
        return;
    }
    AfterEdit(e);
}

void CParameterGrid::AfterEdit(CParamEntry& e)
{
    // A failed write is reported, but the entry keeps its new value, and the repaint and the
    // modified mark still follow.
    if (!CTableDataView::WriteEntryEdit(*m_pParamSet, e))
        lostserver::ReportLostServer(*m_pParamSet);
    // In a dialog, or without a document, the grid repaints only itself. Otherwise the document
    // updates its views, with no sender excluded, so that other windows follow the change.
    if (qobject_cast<QDialog*>(parentWidget()) || !m_pDoc)
        Refresh();
    else
        m_pDoc->UpdateAllViews(nullptr, 1);
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(true);
    CTableDataView::ReportEditTaken(e);
}

void CParameterGrid::OnToolTip(int nRow, int nCol, std::string* pText)
{
    // With the option off the caller's text is left untouched, whereas a column without a tip
    // clears it below.
    if (!pText || !g_options.m_bTooltipsParameter)
        return;
    CParamEntry* pEntry = RowEntry(nRow);
    if (!pEntry)
        return;
    std::string first, valueText;
    pEntry->GetValueTexts(&first, &valueText);
    if (nCol == kNameCol || nCol == kDescCol)
        *pText = first;
    else if (nCol == kValueCol && pEntry->m_bEnum)
        *pText = valueText;
    else
        pText->clear();
}
