// The tab grids of the Sinta system wizard.
#include "paramui/sintawizgrid.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/tabledataview.h"
#include "project/sintamodulelist.h"
#include "project/vaskoradoc.h"
#include "ui/gridtitles.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The count is read without an index, while the type and the two list entries are read per module,
// with the row number as the module index.
constexpr const char* kCountEntry = "ConF_Cplr_MCnt";
constexpr const char* kTypeEntry = "ConF_Modl_HWTp";
// The order fixes the columns: index k fills column 2 + k, OnCellEdited turns a column back with
// nCol - 2, and Setup appends the titles in the same order.
constexpr const char* kListEntries[2] = {"PArA_Modl_FKen", "PArA_Modl_GPar"};
// Bounds the rows whatever the stored count says: a count of 80 gives 62 module rows, a negative
// one gives none.
constexpr int kMaxModules = 62;

} // namespace

// The page is attached first, then the grid is cut to four columns and one fixed title row.
// Refresh is virtual, so a derived grid fills its rows here, before its own Setup has set widths
// and titles. The result tells whether a parameter set is there.
bool CSintaWizGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    AttachPage(nCtrlId, pParent, pDoc);
    for (int id : {103, 65, 61, 30})
        SetDispProperty(id, 0);
    for (int id : {66, 28, 62, 11})
        SetDispProperty(id, 1);
    SetDispProperty(12, 0);
    SetDispProperty(189, 0);
    SetDispPropertyIdx(119, 0, 7);
    SetCols(4);
    SetRows(1);
    SetFixedRows(1);
    SetFixedCols(0);
    Refresh();
    return m_pParamSet != nullptr;
}

bool CSintaModuleParaGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    const bool ok = CSintaWizGrid::Setup(nCtrlId, pParent, pDoc);
    SetColWidths("400,3000,1000,1800");
    SetProfileKey("WindowSettings", "ColWidth.SystemPara");
    // Must follow the default widths and the profile key, since the stored widths are looked up
    // under that key and replace the defaults.
    LoadColWidths();
    std::string titles = LoadResString(kTitles);
    if (HoldsSet())
        for (const char* name : kListEntries) {
            std::string text;
            // Module 1's entry names the column for the whole grid. If it is missing, an empty
            // title is still appended, so the next title keeps its column.
            if (CParamEntry* e = m_pParamSet->FindEntry(name, 1)) {
                std::string name, description;
                e->GetNameTexts(name, description);
                text = description.empty() ? name : description;
            }
            titles += "|" + text;
        }
    SetRowTexts(0, 0, titles, 1, 0, false);
    // The widths are the least a column gets: a title never shows cut.
    WidenGridColsToRow(*this, 0);
    return ok;
}

void CSintaModuleParaGrid::Refresh()
{
    // Without a set only the title row stays, so no row is left that an edit could refer to.
    if (!HoldsSet()) {
        SetRows(1);
        return;
    }
    CParamSet& set = *m_pParamSet;
    const int n = std::clamp(static_cast<int>(set.GetValue(kCountEntry)), 0, kMaxModules);
    SetRedraw(false);
    SetRows(n + 1);
    // The lists of every row come from one facts request instead of a walk per entry, and
    // modules of one type share their type text; the facts are let go after the rows.
    std::vector<int32_t> ids;
    for (int i = 1; i <= n; ++i)
        for (const char* name : kListEntries)
            if (const CParamEntry* e = set.FindEntry(name, i))
                ids.push_back(e->m_nId);
    // Dropped again below only when facts were really held; with no ids, no request is made.
    const bool bFacts = !ids.empty() && set.m_Server.HoldEntryFacts(ids) > 0;
    std::unordered_map<int, std::string> typeTexts;
    for (int i = 1; i <= n; ++i) {
        SetCellTextFormat(i, 0, "%d", i);
        const int h = static_cast<int>(set.GetValue(kTypeEntry, i));
        std::string type;
        // Type 0 leaves the type cell empty and asks for no text.
        if (h != 0) {
            const auto known = typeTexts.find(h);
            type = known != typeTexts.end() ? known->second
                                            : typeTexts.emplace(h, SintaModuleTypeText(set, h, true)).first->second;
        }
        SetCellText(i, 1, type);
        for (int k = 0; k < 2; ++k) {
            const int c = 2 + k;
            CParamEntry* e = set.FindEntry(kListEntries[k], i);
            if (!e)
                continue;
            SetCellType(i, c, GCT_LIST);
            SetCellEditable(i, c, true);
            SetCellForeColor(i, c, kSysColorWindowText);
            SetCellBackColor(i, c, kEditBack);
            CGridListSink sink(*this);
            e->FillList(sink, i, c, false);
            // The cell borrows the entry pointer from the set. OnCellEdited does not use it but
            // finds the entry again by name and row.
            SetCellData(i, c, reinterpret_cast<uintptr_t>(e));
        }
    }
    if (bFacts)
        set.m_Server.DropEntryFacts();
    SetRedraw(true);
}

// Takes an edit only from the two list columns of a module row. An edit in row 3, column 3 goes to
// kListEntries[1] of module 3. The selection is stored as a 16-bit value and written at once, then
// the document is marked modified.
void CSintaModuleParaGrid::OnCellEdited(int nRow, int nCol, unsigned nType)
{
    if (nType != GCT_LIST || (nCol != 2 && nCol != 3) || nRow < 1 || nRow >= GetRows() || !HoldsSet())
        return;
    CParamEntry* e = m_pParamSet->FindEntry(kListEntries[nCol - 2], nRow);
    if (!e)
        return;
    e->m_nValue = static_cast<int16_t>(GetListSelection(nRow, nCol));
    e->Write();
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(true);
}
