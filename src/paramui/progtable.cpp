// CProgTable: filling the program and segment grids, the computed time and gradient
// column, the preview graph, cell edits and the clipboard commands.
#include "paramui/progtable.h"

#include "appcore/locstring.h"
#include "devmodel/clipboardhelper.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "online/trendgrafview.h"
#include "paramui/tabledataview.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "ui/document.h"
#include "ui/mdichildwnd.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>

IMPLEMENT_DYNCREATE(CProgTable)

namespace {

constexpr const char* kSegWidths = "600,1995,1995,1485,375,1095,285,...";
constexpr const char* kParaWidths = "600,1800,800,360,1100";
constexpr COLORREF kSysColorHighlight = kSysColorFlag | 13;
constexpr COLORREF kSysColorHighlightText = kSysColorFlag | 14;
constexpr COLORREF kSysColorBtnText = kSysColorFlag | 18;
// The longest time and the steepest gradient the columns show.
constexpr double kTimeCap = 599940.0;
constexpr double kGradientCap = 9999.0;
// Device type whose times and gradients are per minute already.
constexpr int kTypeMinuteBase = 10;
constexpr int kTypeCarbon = 47;

} // namespace

CProgTable::CProgTable()
{
    ForwardPrinting();
    // The base's grid is not used: the table has two of its own.
    if (layout())
        layout()->removeWidget(&m_grid);
    m_grid.hide();
    m_paraGrid.Attach(kParaGridId, this);
    m_segGrid.Attach(kSegGridId, this);
    m_segGrid.SetCols(kSegCols);
    m_segGrid.SetRows(1);
    m_segGrid.SetFixedRows(1);
    m_segGrid.SetFixedCols(0);
    m_segGrid.SetExtendedRowSelection(true);
    m_paraGrid.SetCols(kParaCols);
    m_paraGrid.SetRows(1);
    m_paraGrid.SetFixedRows(1);
    m_paraGrid.SetFixedCols(0);
    // The grid calls back through a plain function with a user pointer, so the lambda captures
    // nothing and gets the table back from p.
    m_segGrid.SetCellCallback(
        [](int r, int c, unsigned kind, void* p) { static_cast<CProgTable*>(p)->OnSegCellChanged(r, c, kind); }, this);
    m_paraGrid.SetCellCallback(
        [](int r, int c, unsigned kind, void* p) { static_cast<CProgTable*>(p)->OnParaCellChanged(r, c, kind); }, this);
    connect(m_segGrid.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateRowNumbers(); });
    OnCommand(kCmdCopy, [this] { OnEditCopy(); });
    OnCommand(kCmdCut, [this] { OnEditCut(); });
    OnCommand(kCmdPaste, [this] { OnEditPaste(); });
    OnUpdateCommand(kCmdPaste, [this](CCmdUI& ui) { ui.Enable(CanPaste()); });
}

CProgTable::~CProgTable()
{
    // Nothing is drawn from the graph's recorder once the table goes.
    if (m_graph.m_pView)
        m_graph.m_pView->m_pRecorder = nullptr;
}

void CProgTable::CommitEdit()
{
    m_segGrid.CommitEdit();
    m_paraGrid.CommitEdit();
}

void CProgTable::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    // The set has to be taken first, because ShowNode returns false without one; m_bShowParaGrid
    // must also be set before it, as its call to Layout reads the flag.
    TakeDocumentParamSet();
    m_bShowParaGrid = true;
    ShowNode("1");
}

// Only the cell contents are refreshed. The shown program, the parameter rows and the column setup
// stay as the last ShowNode left them.
void CProgTable::OnUpdate(CView*, intptr_t)
{
    TakeDocumentParamSet();
    FillTable();
}

std::string CProgTable::SegmentKey(const std::string& prefix, int nSegment) const
{
    return CProgramKeys::SegmentKey(prefix, nSegment, m_nProgram);
}

// The key patterns depend on the device type, so this runs at the start of ShowNode, before any
// segment key is built.
void CProgTable::ChooseKeys()
{
    const int type = m_pParamSet ? m_pParamSet->m_Device.m_nType : 0;
    m_keys = CProgramKeys::ForType(type);
    m_graph.m_nVariant = type == kTypeCarbon ? 2 : 1;
}

// Switches the table to a node: empty text clears the segment grid area and the graph, "0" shows
// the general parameters alone, and a positive number shows that program. It builds rows and
// columns and leaves the values to FillTable.
bool CProgTable::ShowNode(const std::string& node)
{
    ChooseKeys();
    if (node.empty()) {
        m_nProgram = 0;
        m_segGrid.setGeometry(0, 0, 0, 0);
        m_graph.m_nPoints = 0;
        m_graph.Update(this);
        return true;
    }
    if (!m_pParamSet)
        return false;
    // Text that is no number gives 0 and so ends up on the parameters page.
    m_nProgram = std::atoi(node.c_str());
    // Node "3" reads the section "PRG_PROG3". The rows must exist before Layout runs, since it
    // adds up their heights to place the segment grid.
    FillParaGrid(m_nProgram == 0 ? std::string("PAR_PROGEDIT") : "PRG_PROG" + node);
    Layout();

    const bool carbon = m_pParamSet->m_Device.m_nType == kTypeCarbon;
    CVSFlexGridX& g = m_segGrid;
    g.SetCols(kSegCols);
    g.SetRowTextsRes(0, 0, carbon ? kHeaderCarbon : kHeaderSegments, false);
    g.SetColWidths(kSegWidths);
    g.SetProfileKey("WindowSettings", "ColWidth.Progedit");
    g.LoadColWidths();
    // Row 0 is the header and row 1 the track reset, so segment s stands in row s + 1. The row
    // loops and the conversions between rows and segments rely on this offset.
    m_nFirstRow = 2;
    g.SetRows(m_pParamSet->m_nSegCount + m_nFirstRow);
    for (int i = 0; i < m_pParamSet->m_nSegCount; ++i)
        g.SetCellTextFormat(m_nFirstRow + i, 0, "%d", i + 1);
    for (int r = 0; r < g.GetRows(); ++r)
        for (int c : {0, 6, 7, 8, 9})
            g.SetCellAlignment(r, c, CVSFlexGridX::flexAlignCenterCenter);
    FillTable();
    return true;
}

// Counts with the same key patterns the table uses for its cells, so the row count and the entries
// looked up for the rows agree.
int CProgTable::CountSegments() const
{
    CProgramSegments prog(m_pParamSet, m_nProgram);
    prog.m_keys = m_keys;
    return prog.CountSegments();
}

// The four columns are the four lowest bits of one entry's value: a value of 5 checks columns 6
// and 8. All four cells point to that same entry, and OnSegCellChanged works out the bit from the
// column.
void CProgTable::CheckCells(int nRow, CParamEntry* pEntry)
{
    CVSFlexGridX& g = m_segGrid;
    for (int c = 6; c <= 9; ++c) {
        g.SetCellType(nRow, c, GCT_CHECK);
        g.SetCellEditable(nRow, c, true);
        g.SetCellForeColor(nRow, c, kSysColorWindowText);
        g.SetCellBackColor(nRow, c, kEditBack);
        g.SetCellData(nRow, c, reinterpret_cast<uintptr_t>(pEntry));
        g.SetCellCheck(nRow, c, (pEntry->m_nValue >> (c - 6)) & 1);
    }
}

// Repaints both grids and rebuilds the graph points from the parameter set. It walks the segments
// in order, because each computed time or gradient needs the setpoint of the segment before. It
// ends by notifying the frame, which refills its program list.
void CProgTable::FillTable()
{
    if (!m_pParamSet)
        return;
    CParamSet& set = *m_pParamSet;
    const int type = set.m_Device.m_nType;
    const bool carbon = type == kTypeCarbon;
    CVSFlexGridX& g = m_segGrid;
    g.SetRedraw(false);
    const int n = CountSegments();
    // ShowNode made rows for the largest possible number of segments; here they are cut or
    // extended to the ones counted for this program.
    g.SetRows(n + m_nFirstRow);
    for (int r = 0; r < g.GetRows(); ++r)
        g.SetRowHeight(r, kMinRowHeight);
    m_graph.SetCapacity(set.m_nSegCount);

    if (m_nProgram == 0) {
        m_graph.m_nPoints = 0;
    } else {
        if (CParamEntry* reset = set.FindEntry(m_keys.m_strKeyTrackReset, m_nProgram)) {
            std::string name, description;
            // The label is taken from program 1's entry, while the check boxes show and edit the
            // entry of the program on display.
            if (CParamEntry* first = set.FindEntry(m_keys.m_strKeyTrackReset, 1))
                first->GetNameTexts(name, description);
            g.SetTextMatrix(1, 1, name);
            CheckCells(1, reset);
        }
        // The current setpoint value is the graph's starting point and also the value from which
        // the first segment's change is measured.
        const float start = static_cast<float>(set.GetValue("Signal_SEtP_SetpInterface"));
        m_graph.SetPoint(0, 2, 0, start, 0, 0);
        m_graph.m_nPoints = 1;
        float prevSp = start;
        const double base = set.GetValue("ConF_ProG_ProgTbas");
        for (int s = 1; s <= n; ++s) {
            const int r = s + m_nFirstRow - 1;
            const int k = m_graph.m_nPoints;
            g.SetCellTextFormat(r, 0, "%d", s);
            // A missing or unavailable segment type ends the program: neither cells nor graph
            // points are filled from this segment on.
            CParamEntry* typ = set.FindEntry(SegmentKey(m_keys.m_strKeySegTyp, s));
            if (!typ || !typ->IsAvailable())
                break;
            g.SetCellData(r, 1, reinterpret_cast<uintptr_t>(typ));
            const int segType = typ->m_nValue;
            g.SetCellType(r, 1, GCT_LIST);
            g.SetCellEditable(r, 1, true);
            g.SetCellForeColor(r, 1, kSysColorWindowText);
            g.SetCellBackColor(r, 1, kEditBack);
            // The choices are added only when the cell has none, so a repeated fill does not
            // append them a second time.
            if (g.GetListCount(r, 1) == 0) {
                CGridListSink sink(g);
                typ->FillList(sink, r, 1, false);
            }
            g.SetListSelection(r, 1, static_cast<uint32_t>(typ->m_nValue), false);

            // Without an available setpoint the segment holds the previous one, which makes its
            // change 0.
            float sp = prevSp;
            if (CParamEntry* e = set.FindEntry(SegmentKey(m_keys.m_strKeySP, s))) {
                SetParamCell(g, r, 2, e);
                if (e->IsAvailable())
                    sp = e->m_fValue;
            }
            float v2 = 0;
            if (carbon)
                if (CParamEntry* e = set.FindEntry(SegmentKey(m_keys.m_strKeyTempSp, s))) {
                    SetParamCell(g, r, 3, e);
                    v2 = e->m_fValue;
                }

            float time = 0;
            CParamEntry* pt = set.FindEntry(SegmentKey(m_keys.m_strKeyPt, s));
            if (pt && pt->IsAvailable()) {
                // The type is read before m_bTime is tested, because that flag decides which of
                // the two columns holds the entry and which is computed.
                pt->ReadType();
                // The lower bound keeps the division below defined when the time or gradient is
                // zero or negative.
                const double rate = pt->m_fValue > 0.0001f ? pt->m_fValue : 0.0001;
                const double d = static_cast<double>(sp) - prevSp;
                // The factor turns per-second results into per-minute ones and the reverse. A
                // change from 100 to 200 with an entry of 50 gives 100 / 50 * 60 = 120, or 2 for
                // type 10. The same formula serves both directions, as time and gradient are each
                // the change divided by the other.
                const double perMinute = type == kTypeMinuteBase ? 1.0 : 60.0;
                // The computed column is painted from an entry that lives only while
                // the cell is filled; the cell keeps no pointer to it.
                CParamEntry computed;
                computed.m_bFloat = 1;
                int col = 5;
                // A time entry goes to column 4 with the computed gradient in column 5; a gradient
                // entry goes to column 5 with the computed time in column 4.
                if (pt->m_bTime) {
                    SetParamCell(g, r, 4, pt);
                    computed.m_fValue = static_cast<float>(std::min(std::fabs(d / rate) * perMinute, kGradientCap));
                    // An undefined time counts as 0 in the graph, while its cell is still painted
                    // from the entry itself.
                    time = pt->m_bUndefined ? 0.0f : pt->m_fValue;
                } else {
                    const double t = std::min(std::fabs(d / rate * perMinute), kTimeCap);
                    computed.m_bTime = 1;
                    computed.m_fValue = static_cast<float>(t);
                    SetParamCell(g, r, 5, pt);
                    time = static_cast<float>(t);
                    col = 4;
                }
                SetParamCell(g, r, col, &computed);
                // SetParamCell has already written a text; a computed gradient is written again
                // with the decimals of the real entry, held between 0 and 3.
                if (!computed.m_bTime) {
                    CLocString text;
                    text.FormatDouble(computed.m_fValue, 1, std::clamp(pt->GetDecimals(), 0, 3));
                    g.SetCellText(r, col, text);
                }
                // The temporary entry ends with this block, so its address must not stay in the
                // cell. The zero also makes OnSegCellChanged ignore the computed cell.
                g.SetCellData(r, col, 0);
                // With a time base other than 0 the graph gets the time divided by 60, so 90
                // becomes 1.5. The cells were painted before this and keep the unscaled value.
                if (base != 0)
                    time *= 0.016666668f;
            } else if (pt) {
                SetParamCell(g, r, 4, pt);
                SetParamCell(g, r, 5, pt);
            }

            CParamEntry* tracks = set.FindEntry(SegmentKey(m_keys.m_strKeyTracks, s));
            const int mask = tracks ? tracks->m_nValue : 0;
            if (tracks && tracks->IsAvailable()) {
                CheckCells(r, tracks);
                // Only a segment with available tracks gets a graph point. Otherwise m_nPoints
                // stays as it is and the next segment uses the same index.
                m_graph.SetPoint(k, segType, time, sp, v2, mask);
                m_graph.m_nPoints = static_cast<int16_t>(std::min(k + 1, m_graph.GetCapacity()));
            } else {
                for (int c = 6; c <= 9; ++c) {
                    // The cells keep the entry's address but lose their check box and become
                    // read-only, so boxes left from an earlier fill disappear.
                    g.SetCellData(r, c, reinterpret_cast<uintptr_t>(tracks));
                    g.SetCellType(r, c, GCT_TEXT);
                    g.SetCellEditable(r, c, false);
                    g.SetCellForeColor(r, c, kSysColorGrayText);
                    g.SetCellBackColor(r, c, kSysColorWindow);
                    g.SetTextMatrix(r, c, "");
                }
            }
            // Carried forward for segments without a graph point too, so the next change is
            // measured from this segment's setpoint.
            prevSp = sp;
        }

        for (int r = 1; r < m_paraGrid.GetRows(); ++r) {
            auto* e = reinterpret_cast<CParamEntry*>(m_paraGrid.GetCellData(r, m_nParaValueCol));
            // Rows whose parameter was not found carry no entry and are passed over.
            if (!e)
                continue;
            std::string name, description;
            e->GetNameTexts(name, description);
            m_paraGrid.SetTextMatrix(r, 0, name);
            m_paraGrid.SetTextMatrix(r, 1, description);
            ShowParaRow(e, r, m_nParaValueCol);
        }
        // Column 5 and column 3 replace each other: devices of type 47 show the second setpoint,
        // the others the gradient.
        g.SetColHidden(5, carbon);
        g.SetColHidden(3, !carbon);
    }
    // On the parameters page the names written by FillParaGrid stay, and only the value, off box
    // and limits are painted again.
    if (m_nProgram == 0)
        for (int r = 1; r < m_paraGrid.GetRows(); ++r)
            if (auto* e = reinterpret_cast<CParamEntry*>(m_paraGrid.GetCellData(r, m_nParaValueCol)))
                ShowParaRow(e, r, m_nParaValueCol);
    g.SetRedraw(true);
    // Done after the fill, because the number cells of rows that were just added need their
    // colours as well.
    UpdateRowNumbers();
    m_graph.Update(this);
    // The view draws the new samples now (its paint only redraws what it has made).
    if (m_graph.m_pView && m_graph.m_nPoints > 0)
        m_graph.m_pView->Rebuild();
    if (CMDIChildWnd* pFrame = GetParentFrame())
        pFrame->SendMessage(platform::WM_REFRESH_DATA, 0, 0);
}

// Creates one row for each parameter listed in the section, with its name, description and entry
// address. The values are painted later by ShowParaRow, which FillTable calls for each row that
// has an entry.
void CProgTable::FillParaGrid(const std::string& section)
{
    CVSFlexGridX& g = m_paraGrid;
    g.SetCols(kParaCols);
    g.SetColWidths(kParaWidths);
    g.SetProfileKey("WindowSettings", "ColWidth.Data.Para");
    g.SetRowTextsRes(0, 0, kHeaderParameters, false);
    g.LoadColWidths();
    for (int r = 0; r < g.GetRows(); ++r)
        g.SetCellAlignment(r, 2, CVSFlexGridX::flexAlignLeftCenter);
    g.SetRedraw(false);
    m_nParaValueCol = 2;
    g.SetRows(1);
    for (int r = 0; r < g.GetRows(); ++r)
        g.SetMergeRow(r, false);
    if (!m_pParamSet) {
        g.SetRedraw(true);
        return;
    }
    CParamSet& set = *m_pParamSet;
    CVyArchive& tree = set.m_DescTree;
    // The list is read completely and the tree position restored before the entries are looked up,
    // so the lookups do not run inside the pushed section.
    std::vector<std::string> values;
    tree.PushSection();
    if (tree.EnterSection(section)) {
        std::string key, value;
        while (tree.GetNextItem(key, value, "print|value|evalue")) {
            // A "print" item, in upper or lower case, ends the list; what follows it is not shown
            // in the grid.
            if (platform::ToLowerAscii(key) == "print")
                break;
            values.push_back(value);
        }
    }
    tree.PopSection();
    for (const std::string& value : values) {
        const int row = g.GetRows();
        g.SetRows(row + 1);
        CParamEntry* e = set.FindEntry(value, m_nProgram);
        // The second attempt puts the program number into the text first and looks up the result
        // as a complete name.
        if (!e) {
            char name[160];
            std::snprintf(name, sizeof name, value.c_str(), m_nProgram);
            e = set.FindEntry(name);
        }
        // An unknown parameter still takes up its row, without texts or an entry.
        if (!e)
            continue;
        std::string nameText, description;
        e->GetNameTexts(nameText, description);
        g.SetTextMatrix(row, 0, nameText);
        g.SetTextMatrix(row, 1, description);
        g.SetCellData(row, 2, reinterpret_cast<uintptr_t>(e));
        // The off box cell shares the value cell's entry, so a click on it finds the parameter in
        // OnParaCellChanged.
        g.SetCellData(row, 3, reinterpret_cast<uintptr_t>(e));
    }
    g.SetRedraw(true);
}

// Paints the value in column c, the off box in c + 1 and the limits in c + 2. The row is first
// reset to plain read-only text, and then only the cells this kind of parameter needs are opened
// for editing.
void CProgTable::ShowParaRow(CParamEntry* pEntry, int r, int c)
{
    if (!pEntry || !m_pParamSet)
        return;
    CParamEntry& e = *pEntry;
    CVSFlexGridX& g = m_paraGrid;
    const int cols = g.GetCols();
    for (int k = c; k <= c + 2 && k < cols; ++k) {
        g.SetCellType(r, k, GCT_TEXT);
        g.SetTextMatrix(r, k, "");
    }
    for (int k = 0; k < cols; ++k) {
        g.SetCellEditable(r, k, false);
        g.SetCellForeColor(r, k, kSysColorWindowText);
        g.SetCellBackColor(r, k, kSysColorWindow);
        g.SetCellFont(r, k, nullptr, false);
    }
    g.SetCellBackColor(r, c, kEditBack);
    g.SetCellEditable(r, c, true);
    // Must come before m_bEnum is tested, since that flag chooses between the list and the typed
    // value.
    e.ReadType();
    if (e.m_bEnum) {
        g.SetCellType(r, c, GCT_LIST);
        CGridListSink sink(g);
        // A list without choices offers nothing to select, so the cell is locked and the row is
        // greyed up to the value column.
        if (e.FillList(sink, r, c, false) == 0) {
            g.SetCellEditable(r, c, false);
            for (int k = 0; k <= c; ++k) {
                g.SetCellForeColor(r, k, kSysColorGrayText);
                g.SetCellBackColor(r, k, kSysColorWindow);
            }
        } else {
            CParamEntry::CRawValue raw;
            if (e.ReadRaw(raw)) {
                const auto value = static_cast<int16_t>(raw.nNumber);
                g.SetListSelection(r, c, static_cast<uint32_t>(value), false);
                // If the grid did not take the selection, the value is not among the choices. The
                // set is then validated and the value read a second time.
                if (g.GetListSelection(r, c) != static_cast<uint32_t>(value)) {
                    m_pParamSet->ValidateValues();
                    if (e.ReadRaw(raw))
                        g.SetListSelection(r, c, static_cast<uint32_t>(static_cast<int16_t>(raw.nNumber)), false);
                }
                e.m_nValue = static_cast<int16_t>(raw.nNumber);
            }
        }
    } else {
        float fMin = 0, fMax = 0;
        int16_t bOff = 0;
        e.GetLimits(fMin, fMax, bOff);
        if (bOff) {
            g.SetCellType(r, c + 1, GCT_CHECK);
            g.SetCellEditable(r, c + 1, true);
            g.SetCellBackColor(r, c + 1, kEditBack);
            // A checked box means the parameter has a value; an undefined one is shown unchecked.
            g.SetCellCheck(r, c + 1, !e.m_bUndefined);
        }
        std::string text;
        e.FormatValue(text);
        g.SetTextMatrix(r, c, text);
        const double v = e.m_bFloat ? e.m_fValue : static_cast<double>(e.m_nValue);
        // Texts and undefined values have no number to compare. Any other value outside the limits
        // is still displayed, but marked by colour and font.
        if (!e.m_bString && !e.m_bUndefined && (v < fMin || v > fMax)) {
            g.SetCellForeColor(r, c, kOutOfLimits);
            g.SetCellFont(r, c, nullptr, true);
        }
        if (!e.m_bString) {
            std::string limits;
            e.FormatLimits(limits);
            g.SetTextMatrix(r, c + 2, limits);
            g.SetCellAlignment(r, c + 2, CVSFlexGridX::flexAlignRightCenter);
        }
    }
    // Stands last because it has to override whatever the branches above opened: an unavailable
    // parameter keeps its name but shows no value, box or limits, and cannot be edited.
    if (!e.IsAvailable()) {
        for (int k = 0; k < cols; ++k) {
            g.SetCellEditable(r, k, false);
            g.SetCellForeColor(r, k, kSysColorGrayText);
            g.SetCellBackColor(r, k, kSysColorWindow);
        }
        for (int k = c; k <= c + 2 && k < cols; ++k) {
            g.SetCellType(r, k, GCT_TEXT);
            g.SetTextMatrix(r, k, "");
        }
    }
}

// With a document, updating all views includes this one, which refills through OnUpdate. Without a
// document nothing would call back, so the table is filled directly.
void CProgTable::AfterEdit(intptr_t lHint)
{
    if (CDocument* pDoc = GetDocument()) {
        pDoc->UpdateAllViews(nullptr, lHint);
        pDoc->SetModifiedFlag(true);
    } else {
        FillTable();
    }
}

// Takes an edit from the grid into the entry whose address the cell holds, writes it and has the
// views refreshed. Cells without an entry, such as the computed column, are ignored.
void CProgTable::OnSegCellChanged(int nRow, int nCol, unsigned nKind)
{
    if (!m_pParamSet || nRow < 0 || nRow >= m_segGrid.GetRows())
        return;
    auto* pEntry = reinterpret_cast<CParamEntry*>(m_segGrid.GetCellData(nRow, nCol));
    if (!pEntry)
        return;
    CParamEntry& e = *pEntry;
    switch (nKind) {
    case GCT_TEXT: {
        std::string text = m_segGrid.GetTextMatrix(nRow, nCol);
        // Trailing spaces are removed. For a text of spaces alone the search returns npos, npos +
        // 1 wraps to 0, and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        if (!ParseSegmentText(e, text)) {
            CTableDataView::RefuseTypedText();
            // The refused text is still in the cell; filling the table again brings back the
            // stored value.
            FillTable();
            return;
        }
        break;
    }
    case GCT_CHECK: {
        // Column 8 gives bit 2, the mask 4. Only this bit changes, so the other three tracks in
        // the same value are kept.
        const int bit = 1 << (nCol - 6);
        e.m_nValue =
            static_cast<int16_t>(m_segGrid.GetCellCheck(nRow, nCol) ? (e.m_nValue | bit) : (e.m_nValue & ~bit));
        e.m_bUndefined = 0;
        break;
    }
    case GCT_LIST:
        e.m_nValue = static_cast<int16_t>(m_segGrid.GetListSelection(nRow, nCol));
        e.m_bUndefined = 0;
        break;
    default:
        return;
    }
    e.Write();
    AfterEdit(0);
    CTableDataView::ReportEditTaken(e);
}

// Differs from the segment grid in that the check box switches the undefined state instead of a
// bit, and the entry is written through the set with WriteEntryEdit.
void CProgTable::OnParaCellChanged(int nRow, int nCol, unsigned nKind)
{
    if (!m_pParamSet || nRow < 0 || nRow >= m_paraGrid.GetRows())
        return;
    auto* pEntry = reinterpret_cast<CParamEntry*>(m_paraGrid.GetCellData(nRow, nCol));
    if (!pEntry)
        return;
    CParamEntry& e = *pEntry;
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e.GetLimits(fMin, fMax, bOff);
    switch (nKind) {
    case GCT_TEXT:
        if (!ParseSegmentText(e, m_paraGrid.GetTextMatrix(nRow, nCol))) {
            CTableDataView::RefuseTypedText();
            FillTable();
            return;
        }
        break;
    case GCT_CHECK:
        // The lower limit is passed along, which is why the limits are read before the switch.
        e.ToggleUndefined(fMin);
        break;
    case GCT_LIST:
        e.m_nValue = static_cast<int16_t>(m_paraGrid.GetListSelection(nRow, nCol));
        e.m_bUndefined = 0;
        break;
    default:
        return;
    }
    CTableDataView::WriteEntryEdit(*m_pParamSet, e);
    AfterEdit(1);
    CTableDataView::ReportEditTaken(e);
}

// Returns the first and last selected row, so unselected rows in between count as part of the
// range. It is the common source of the range for copying, cutting, pasting and the row number
// colours.
bool CProgTable::GetSelectedRows(int& nFirst, int& nLast) const
{
    nFirst = -1;
    nLast = -1;
    for (int r = 0; r < m_segGrid.GetRows(); ++r)
        if (m_segGrid.IsRowSelected(r)) {
            if (nFirst < 0)
                nFirst = r;
            nLast = r;
        }
    // With no whole row selected the current row serves as a range of one.
    if (nFirst < 0) {
        nFirst = nLast = m_segGrid.GetRow();
    }
    // The header is never part of the range: rows 0 to 3 become 1 to 3. If only the header was
    // chosen, nLast is 0 and the result is false.
    if (nFirst == 0)
        nFirst = 1;
    return nLast > 0;
}

void CProgTable::UpdateRowNumbers()
{
    int first = 0, last = -1;
    // A last row of -1 matches no row, so all numbers return to their normal colours.
    if (!GetSelectedRows(first, last))
        last = -1;
    for (int r = m_nFirstRow; r < m_segGrid.GetRows(); ++r) {
        const bool selected = r >= first && r <= last;
        m_segGrid.SetCellForeColor(r, 0, selected ? kSysColorHighlightText : kSysColorBtnText);
        m_segGrid.SetCellBackColor(r, 0, selected ? kSysColorHighlight : kSysColorBtnFace);
    }
}

std::string CProgTable::RowsText(int r1, int r2) const
{
    std::vector<std::vector<std::string>> rows;
    auto row = [&](int r) {
        std::vector<std::string> cells;
        for (int c = 0; c < kSegCols; ++c) {
            auto& g = const_cast<CVSFlexGridX&>(m_segGrid);
            if (g.GetCellType(r, c) == GCT_CHECK)
                cells.push_back(g.GetCellCheck(r, c) ? "1" : "0");
            else
                cells.push_back(g.GetTextMatrix(r, c));
        }
        rows.push_back(std::move(cells));
    };
    // The header row always leads the text, even when it was not selected. OnEditPaste depends on
    // this, since it treats the first line as a heading.
    row(0);
    for (int r = r1; r <= r2 && r < m_segGrid.GetRows(); ++r)
        row(r);
    return FormatClipboardRows(rows);
}

void CProgTable::OnEditCopy()
{
    int first = 0, last = 0;
    if (!GetSelectedRows(first, last))
        return;
    CWaitCursor wait;
    CTextMemFile file;
    const std::string text = RowsText(first, last);
    file.Write(text.data(), text.size());
    CClipboardHelper clip;
    clip.Empty();
    clip.SetData(kTextFormat, file.GetData().c_str(), 0);
}

void CProgTable::OnEditCut()
{
    int first = 0, last = 0;
    if (!m_pParamSet || !GetSelectedRows(first, last))
        return;
    // The copy must come before the deletion, because it reads the rows from the grid.
    OnEditCopy();
    CWaitCursor wait;
    int s1 = 0, s2 = 0;
    // The rows above the segments (header, track reset) are no segments.
    if (!SegmentRangeOfRows(first, last, m_nFirstRow, s1, s2))
        return;
    CProgramSegments prog(m_pParamSet, m_nProgram);
    prog.m_keys = m_keys;
    // Both ends of the range belong to it, hence the + 1: segments 2 to 4 are three segments.
    prog.DeleteSegments(s1, s2 - s1 + 1);
    AfterEdit(0);
}

bool CProgTable::CanPaste() const
{
    const std::optional<std::string> data = platform::Clipboard()->GetData(kTextFormat);
    // Nothing can be pasted on the parameters page, where the program number is 0, nor when the
    // clipboard holds no text recognised as segments.
    return m_nProgram > 0 && data && IsSegmentClipboardText(*data);
}

// Inserts the copied segments at the first selected row. The clipboard text is split into lines
// first, so unusable contents end the command before the program is changed.
void CProgTable::OnEditPaste()
{
    if (!m_pParamSet || m_nProgram <= 0)
        return;
    CTextMemFile file;
    {
        CClipboardHelper clip;
        size_t size = 0;
        const char* data = clip.GetData(kTextFormat, &size);
        if (!data)
            return;
        // The text is copied into the file so that the clipboard can be released and closed before
        // the segments are edited.
        file.Write(data, size);
        clip.ReleaseData();
        clip.Close();
    }
    std::vector<std::string> lines;
    std::string line;
    file.SeekToBegin();
    while (file.ReadLine(line)) {
        const std::string_view trimmed = platform::Trim(line, platform::kBlanks);
        // A zero byte ends the text.
        if (trimmed.find('\0') != std::string_view::npos)
            break;
        if (!trimmed.empty())
            lines.emplace_back(trimmed);
    }
    // One line is the heading, so at least one more is needed for a segment.
    if (lines.size() < 2)
        return;
    int first = 0, last = 0;
    if (!GetSelectedRows(first, last))
        return;
    CWaitCursor wait;
    // Row 4 gives segment 3. A selection beginning on the track reset row is moved down to the
    // first segment row and gives segment 1.
    const int s1 = std::max(first, m_nFirstRow) - m_nFirstRow + 1;
    CProgramSegments prog(m_pParamSet, m_nProgram);
    prog.m_keys = m_keys;
    // Room is made for all the new segments before any is written, so the pasted values do not
    // land on existing ones. Four lines at segment 3 insert three segments and fill 3, 4 and 5.
    prog.InsertSegments(s1, static_cast<int>(lines.size()) - 1);
    for (size_t i = 1; i < lines.size(); ++i)
        prog.PasteRow(s1 + static_cast<int>(i) - 1, lines[i]);
    AfterEdit(0);
}

void CProgTable::resizeEvent(QResizeEvent* pEvent)
{
    CTableView::resizeEvent(pEvent);
    Layout();
}

// Divides the view between the grids: parameters alone for program 0, segments alone when the
// parameter grid is switched off, otherwise parameters above segments.
void CProgTable::Layout()
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    if (m_nProgram == 0) {
        m_paraGrid.setGeometry(0, 0, w, h);
        m_paraGrid.show();
        m_segGrid.setGeometry(0, 0, 0, 0);
        return;
    }
    if (!m_bShowParaGrid) {
        m_paraGrid.hide();
        m_segGrid.setGeometry(0, 0, w, h);
        return;
    }
    // Row heights are in twips, 1440 to the inch: 3000 twips at 96 dpi make 200 pixels. Room for
    // the horizontal scroll bar is added so that it does not cover the last row, and the view's
    // height is the upper bound.
    int twips = 0;
    for (int r = 0; r < m_paraGrid.GetRows(); ++r)
        twips += m_paraGrid.GetRowHeight(r);
    const int dpi = m_paraGrid.GetPixelsPerInch();
    const int paraHeight = std::min(h, twips * dpi / 1440 + m_paraGrid.horizontalScrollBar()->sizeHint().height());
    m_paraGrid.show();
    m_paraGrid.setGeometry(0, 0, w, paraHeight);
    const int top = paraHeight + 5;
    // When the parameter grid fills the view, the remaining height would be negative after the gap
    // of 5 pixels, so it is held at 0.
    m_segGrid.setGeometry(0, top, w, std::max(0, h - top));
}
