// The level-assignment table: the upper grid of a category's parameters, the lower grid
// of the list's slots, the layout and the button states.
#include "paramui/tableextoplview.h"

#include "appcore/uilibrary.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "ui/dialog.h"

#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

IMPLEMENT_DYNCREATE(CTableExtoplView)

namespace {

constexpr int kUpperCols = 4;
constexpr int kLowerCols = 6;
constexpr const char* kUpperWidths = "600,2200,800,1000";
constexpr const char* kLowerWidths = "380,720,2910,620,1900,750";
constexpr const char* kLowerWidthsHlm = "380,1,4000,1,1,1";

std::string Field(const std::string& text, int n)
{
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

std::string FormatRes(unsigned nId, int n)
{
    const std::string fmt = LoadResString(nId);
    const size_t at = fmt.find("%d");
    if (at == std::string::npos)
        return fmt;
    std::string text = fmt;
    text.replace(at, 2, std::to_string(n));
    return text;
}

void SetBoldMerged(CVSFlexGridX& g, int r, const std::string& text)
{
    for (int c = 0; c < g.GetCols(); ++c) {
        g.SetTextMatrix(r, c, text);
        g.SetCellFont(r, c, nullptr, true);
        g.SetCellData(r, c, 0);
    }
    g.SetMergeRow(r, true);
}

void DeselectRow(CVSFlexGridX& g, int r)
{
    if (r < 0 || r >= g.GetRows() || !g.IsRowSelected(r))
        return;
    const QItemSelection range(g.model()->index(r, 0), g.model()->index(r, g.GetCols() - 1));
    g.selectionModel()->select(range, QItemSelectionModel::Deselect);
}

} // namespace

CTableExtoplView::CTableExtoplView()
{
    ForwardPrinting();
    m_nChannel = 1;
    auto* lay = qobject_cast<QVBoxLayout*>(layout());
    auto line = [] {
        auto* f = new QFrame;
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };
    if (lay) {
        lay->setSpacing(4);
        lay->addWidget(line());
        lay->addWidget(&m_toolbar);
        lay->addWidget(line());
        lay->addWidget(&m_gridList);
    }
    m_toolbar.m_onCommand = [this](unsigned nCmd) { OnCommand(nCmd); };
    for (unsigned id : {kCmdAdd, kCmdDisplay1, kCmdDisplay2, kCmdDisplay3, kCmdMoveDown, kCmdDelete, kCmdMoveUp})
        CTableView::OnCommand(id, [this, id] { OnCommand(id); });
    CTableView::OnCommand(kCmdHelp, [this] { ShowHelp(m_nTableKind == 3 ? 1033 : 1035); });
}

bool CTableExtoplView::IsHlm() const
{
    return m_pParamSet && m_pParamSet->m_Device.m_bIsHlm;
}

bool CTableExtoplView::IsWko() const
{
    return m_pParamSet && m_pParamSet->m_Device.m_bIsWko;
}

int CTableExtoplView::ListOfKind(int nKind)
{
    switch (nKind) {
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 4;
    case 7:
        return 5;
    case 8:
        return 6;
    case 18:
        return 16;
    case 19:
        return 17;
    default:
        if (nKind >= 10 && nKind <= 17)
            return nKind - 2;
        return 2;
    }
}

int CTableExtoplView::ListLengthOfKind(int nKind) const
{
    if (!m_pParamSet)
        return 0;
    const CParamSet& set = *m_pParamSet;
    switch (nKind) {
    case 4:
    case 5:
        return set.m_nBusRefCount;
    case 7:
    case 8:
        return set.m_nIndexRefCount;
    default:
        if (nKind >= 10 && nKind <= 17)
            return set.m_nExtRefCount;
        return set.m_nScreenCount;
    }
}

void CTableExtoplView::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        m_grid.SetRows(0);
        m_grid.SetCols(0);
        m_gridList.SetRows(0);
        m_gridList.SetCols(0);
        m_grid.SetExtendedRowSelection(true);
        m_gridList.SetExtendedRowSelection(true);
        m_grid.setProperty("ctrlId", kUpperGrid);
        m_gridList.setProperty("ctrlId", kLowerGrid);
        m_grid.SetCellCallback(
            [](int nRow, int nCol, unsigned nType, void* pData) {
                static_cast<CTableExtoplView*>(pData)->OnUpperCellEdited(nRow, nCol, nType);
            },
            this);
        m_gridList.SetCellCallback(
            [](int nRow, int nCol, unsigned nType, void* pData) {
                static_cast<CTableExtoplView*>(pData)->OnListCellEdited(nRow, nCol, nType);
            },
            this);
        QObject::connect(m_grid.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                         [this] { SelectionChanged(); });
        QObject::connect(m_gridList.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                         [this] { SelectionChanged(); });
        TakeDocumentParamSet();
        for (unsigned id : {kCmdDisplay1, kCmdDisplay2, kCmdDisplay3, kCmdAdd, kCmdDelete, kCmdMoveUp, kCmdMoveDown})
            m_toolbar.AddButton(id);
        m_toolbar.CreateButtons(kToolbar);
    }
    SetupLowerColumns();
    Layout();
    FillList();
    ShowNode("");
}

void CTableExtoplView::SetupLowerColumns()
{
    CVSFlexGridX& g = m_gridList;
    g.SetCols(kLowerCols);
    if (g.GetRows() < 1)
        g.SetRows(1);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    g.SetColWidths(IsHlm() ? kLowerWidthsHlm : kLowerWidths);
    g.SetProfileKey("WindowSettings", "ColWidth.Extopl.Select");
    g.LoadColWidths();
    const std::string header = LoadResString(IsWko() ? 62522 : 62521);
    for (int c = 0; c < kLowerCols; ++c)
        g.SetTextMatrix(0, c, Field(header, c));
}

bool CTableExtoplView::SetTableKind(int nKind)
{
    m_nTableKind = nKind;
    m_nListNo = ListOfKind(nKind);
    m_nListLen = ListLengthOfKind(nKind);
    Layout();
    FillList();
    Layout();
    return true;
}

bool CTableExtoplView::SetChannel(int nChannel)
{
    m_nChannel = nChannel;
    ShowNode(m_strNode);
    return true;
}

void CTableExtoplView::OnUpdate(CView*, intptr_t)
{
    ShowNode(m_strNode);
}

int CTableExtoplView::RowSlot(int nRow) const
{
    const int slot = nRow - m_nListRowOffset;
    return slot >= 0 && slot < m_nListLen ? slot : -1;
}

// ---- upper grid ------------------------------------------------------------------------

bool CTableExtoplView::ShowNode(const std::string& node)
{
    if (node.empty()) {
        m_strNode.clear();
        FillList();
        Layout();
        return true;
    }
    if (!m_pParamSet)
        return true;
    Layout();
    CParamSet& set = *m_pParamSet;
    CVSFlexGridX& g = m_grid;
    g.SetRedraw(false);
    for (int r = 0; r < g.GetRows(); ++r)
        g.SetMergeRow(r, false);
    if (node != m_strNode) {
        m_strNode = node;
        g.SetRows(std::min(g.GetRows(), 1));
    }
    g.SetCols(kUpperCols);
    g.SetRows(std::max(g.GetRows(), 1));
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    g.SetColWidths(kUpperWidths);
    g.SetProfileKey("WindowSettings", "ColWidth.Extopl");
    g.LoadColWidths();
    const std::string header = LoadResString(IsHlm() ? 62953 : 62520);
    for (int c = 0; c < kUpperCols; ++c)
        g.SetTextMatrix(0, c, Field(header, c));
    m_nEntryCol = 0;

    CVyArchive& tree = set.m_DescTree;
    tree.PushSection();
    const bool bEntered = tree.EnterSection(node);
    int16_t channel = 0;
    std::vector<std::pair<std::string, std::string>> items;
    if (bEntered) {
        tree.GetShort("channel", channel);
        std::string key, value;
        while (tree.GetNextItem(key, value, "title|text|value"))
            items.emplace_back(platform::ToLowerAscii(key), value);
    }
    tree.PopSection();
    m_bChannelNode = channel != 0;
    const std::string suffix = m_bChannelNode ? "." + std::to_string(m_nChannel) : std::string();
    const CDeviceType& d = set.m_Device;
    const int type = d.m_nType;

    int row = 1;
    auto nextRow = [&] {
        if (g.GetRows() <= row)
            g.SetRows(row + 1);
        for (int c = 0; c < kUpperCols; ++c) {
            g.SetTextMatrix(row, c, "");
            g.SetCellData(row, c, 0);
            g.SetCellFont(row, c, nullptr, false);
        }
        g.SetMergeRow(row, false);
        return row++;
    };
    for (const auto& [key, value] : items) {
        if (key == "title") {
            m_bSourceCols = (m_nTableKind == 4 || m_nTableKind == 5) &&
                            (type == 21 || type == 30 || type == 31 || type == 32) &&
                            platform::ToUpperAscii(node).rfind("SIG_OUTPUT", 0) == 0;
            g.SetColHidden(2, !m_bSourceCols);
            g.SetColHidden(3, !m_bSourceCols);
            std::string title;
            set.QueryNameText(value, title);
            const int r = nextRow();
            g.SetTextMatrix(r, 0, Field(title, 0));
            g.SetTextMatrix(r, 1, Field(title, 1));
            for (int c = 0; c < kUpperCols; ++c)
                g.SetCellFont(r, c, nullptr, true);
        } else if (key == "text") {
            std::string shown = value;
            if (shown.empty() || shown == "\"\"")
                shown = " ";
            SetBoldMerged(g, nextRow(), shown);
        } else {
            CParamEntry* e = set.FindEntry(value + suffix);
            if (!e)
                continue;
            const bool ro = (e->m_nTypeWord & CParamEntry::kTypeReadOnly) != 0;
            if (ro && (m_nTableKind == 5 || m_nTableKind == 8 || (m_nTableKind >= 14 && m_nTableKind <= 17)))
                continue;
            if (d.m_bIsHlm && set.m_Server.Call(ECallFn::ScreenToStored, e->m_nId) == -1)
                continue;
            std::string nameText, description;
            e->GetNameTexts(nameText, description);
            if (d.m_bIsHlm) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(e->m_nId & 0xFFFF));
                nameText = buf;
            }
            const int r = nextRow();
            g.SetTextMatrix(r, 0, nameText);
            g.SetTextMatrix(r, 1, description);
            g.SetCellData(r, m_nEntryCol, reinterpret_cast<uintptr_t>(e));
            if (m_bSourceCols) {
                std::string moduleText, sourceText;
                set.GetSignalSourceTexts(*e, moduleText, sourceText);
                g.SetTextMatrix(r, 2, sourceText);
                g.SetTextMatrix(r, 3, moduleText);
            }
        }
    }
    g.SetRows(row);
    g.SetRedraw(true);
    FillList();
    Layout();
    UpdateButtonsA();
    return true;
}

// ---- lower grid ------------------------------------------------------------------------

int32_t CTableExtoplView::GetSlot(int nSlot)
{
    if (!m_pParamSet || nSlot < 0 || nSlot >= m_nListLen)
        return -1;
    CParamSet& set = *m_pParamSet;
    if (IsHlm() && (m_nListNo == 16 || m_nListNo == 17)) {
        const std::vector<int>& ids = m_nListNo == 16 ? set.m_pSupScreens : set.m_pExtScreens;
        return static_cast<size_t>(nSlot) < ids.size() ? ids[static_cast<size_t>(nSlot)] : -1;
    }
    std::string a, b, c, e;
    return set.GetReferenceTexts(m_nListNo, nSlot, a, b, c, e);
}

void CTableExtoplView::SetSlot(int nSlot, int32_t id)
{
    if (!m_pParamSet || nSlot < 0 || nSlot >= m_nListLen)
        return;
    CParamSet& set = *m_pParamSet;
    if (IsHlm() && (m_nListNo == 16 || m_nListNo == 17)) {
        std::vector<int>& ids = m_nListNo == 16 ? set.m_pSupScreens : set.m_pExtScreens;
        if (static_cast<size_t>(nSlot) < ids.size())
            ids[static_cast<size_t>(nSlot)] = id;
        return;
    }
    set.SetReference(m_nListNo, nSlot, id);
}

std::string CTableExtoplView::HlmEntryTitle(const std::string& entryName)
{
    CParamSet& set = *m_pParamSet;
    CVyArchive& tree = set.m_DescTree;
    auto children = [&](const std::string& section, const char* filter) {
        std::vector<std::string> out;
        tree.PushSection();
        if (tree.EnterSection(section)) {
            std::string key, value;
            while (tree.GetNextItem(key, value, filter))
                out.push_back(value);
        }
        tree.PopSection();
        return out;
    };
    for (const std::string& node : children("ROOT.DATA", "node"))
        for (const std::string& item : children(node, "item"))
            for (const std::string& value : children(item, "value"))
                if (platform::EqualsNoCase(value, entryName)) {
                    std::string titleKey, title;
                    tree.PushSection();
                    if (tree.EnterSection(item))
                        tree.GetString("title", titleKey);
                    tree.PopSection();
                    set.QueryNameText(titleKey, title);
                    return Field(title, 1);
                }
    return "???";
}

void CTableExtoplView::FillList()
{
    if (!m_pParamSet)
        return;
    CParamSet& set = *m_pParamSet;
    const CDeviceType& d = set.m_Device;
    CVSFlexGridX& g = m_gridList;
    g.SetRedraw(false);
    UpdateButtonsB();
    SetupLowerColumns();
    int row = 1;
    auto clearRow = [&](int r) {
        g.SetMergeRow(r, false);
        for (int c = 0; c < kLowerCols; ++c) {
            g.SetCellType(r, c, GCT_TEXT);
            g.SetTextMatrix(r, c, "");
            g.SetCellData(r, c, 0);
            g.SetCellFont(r, c, nullptr, false);
            g.SetCellEditable(r, c, false);
            g.SetCellForeColor(r, c, kSysColorWindowText);
            g.SetCellBackColor(r, c, kSysColorWindow);
        }
    };
    auto ensure = [&](int rows) {
        if (g.GetRows() < rows)
            g.SetRows(rows);
    };
    if (m_nTableKind == 3) {
        auto heading = [&](const std::string& text) {
            ensure(row + 1);
            clearRow(row);
            SetBoldMerged(g, row++, text);
        };
        auto displayRow = [&](int slot) {
            ensure(row + 1);
            clearRow(row);
            std::string name, unit, c3, c4;
            set.GetReferenceTexts(1, slot, name, unit, c3, c4);
            g.SetTextMatrix(row, 1, name);
            g.SetTextMatrix(row, 2, unit);
            g.SetCellData(row, 0, 1);
            g.SetCellData(row, 1, static_cast<uintptr_t>(slot));
            ++row;
        };
        if (d.m_nType == 20) {
            heading(LoadResString(62484));
            displayRow(1);
            heading(" ");
        }
        if (d.m_nType != 4 && d.m_nType != 20 && !d.m_bIsMultiChannel) {
            heading(FormatRes(62485, 2));
            displayRow(2);
            heading(" ");
        }
        if (d.m_bIsQv90Family) {
            heading(FormatRes(62485, 3));
            displayRow(3);
            heading(" ");
        }
        heading(LoadResString(62486));
    }
    m_nListRowOffset = row;
    ensure(m_nListRowOffset + m_nListLen);
    if (g.GetRows() > m_nListRowOffset + m_nListLen)
        g.SetRows(m_nListRowOffset + m_nListLen);

    const uint16_t base = d.m_wLayout[LW_FLOAT_BASE];
    (void)base;
    for (int slot = 0; slot < m_nListLen; ++slot) {
        const int r = SlotRow(slot);
        clearRow(r);
        g.SetTextMatrix(r, 0, std::to_string(slot + 1));
        g.SetCellData(r, 0, static_cast<uintptr_t>(m_nListNo));
        g.SetCellData(r, 1, static_cast<uintptr_t>(slot));
        if (IsHlm() && (m_nListNo == 16 || m_nListNo == 17)) {
            const int32_t id = GetSlot(slot);
            if (id == 0)
                continue;
            if (CParamEntry* e = set.FindEntryById(id)) {
                std::string nameText, description;
                e->GetNameTexts(nameText, description);
                g.SetTextMatrix(r, 2, HlmEntryTitle(e->m_strEntryName) + " - " + description);
            } else
                // In the column the Hlm list shows (its name column is hidden).
                g.SetTextMatrix(r, 2, kUndefinedEntry);
            continue;
        }
        std::string name, unit, target, value;
        const int32_t id = set.GetReferenceTexts(m_nListNo, slot, name, unit, target, value);
        if (id == 0 || id == -1)
            continue;
        g.SetTextMatrix(r, 1, name);
        g.SetTextMatrix(r, 2, unit);
        g.SetTextMatrix(r, 3, target);
        g.SetTextMatrix(r, 4, value);
        g.SetCellAlignment(r, 3, CVSFlexGridX::flexAlignLeftCenter);
        g.SetCellAlignment(r, 4, CVSFlexGridX::flexAlignLeftCenter);
        g.SetCellType(r, kIdModeCol, GCT_LIST);
        g.ClearList(r, kIdModeCol);
        g.AddListItemRes(r, kIdModeCol, 0, kIdAbsolute);
        g.AddListItemRes(r, kIdModeCol, 1, kIdRelative);
        g.SetListSelection(r, kIdModeCol, set.IsModuleRelativeId(id) ? 1 : 0, false);
        const bool bSpecial = (static_cast<uint32_t>(id) & 0xFFFF) > kSpecialIdLow;
        g.SetCellEditable(r, kIdModeCol, !bSpecial);
        g.SetCellBackColor(r, kIdModeCol, bSpecial ? kSysColorWindow : kEditBack);
    }

    // Upper rows: available entries in window text, the others grey.
    for (int r = 1; r < m_grid.GetRows(); ++r) {
        auto* e = reinterpret_cast<CParamEntry*>(m_grid.GetCellData(r, m_nEntryCol));
        if (!e)
            continue;
        const COLORREF fore = e->IsAvailable() ? kSysColorWindowText : kSysColorGrayText;
        for (int c = 0; c < kUpperCols; ++c) {
            m_grid.SetCellForeColor(r, c, fore);
            m_grid.SetCellBackColor(r, c, kSysColorWindow);
        }
    }

    // The modular family's lists beyond their maximum are red and show nothing more.
    const int k = m_nTableKind;
    if (d.m_bIsOrsolanModular && !d.m_bHasFieldbusData && (k == 7 || k == 8 || (k >= 10 && k <= 17))) {
        const int max = set.GetMaxReferences(m_nListNo);
        if (max != -1)
            for (int slot = 0; slot < m_nListLen; ++slot) {
                const int r = SlotRow(slot);
                const bool over = slot >= max;
                for (int c = 0; c < kLowerCols; ++c)
                    g.SetCellForeColor(r, c, over ? kOutOfLimits : kSysColorWindowText);
                if (over)
                    for (int c = 3; c <= 5; ++c) {
                        g.SetCellType(r, c, GCT_TEXT);
                        g.SetTextMatrix(r, c, "");
                        g.SetCellEditable(r, c, false);
                        g.SetCellBackColor(r, c, kSysColorWindow);
                    }
            }
    }
    g.SetRedraw(true);
}

// ---- layout ---------------------------------------------------------------------------

void CTableExtoplView::Layout()
{
    if (!m_pParamSet)
        return;
    const CDeviceType& d = m_pParamSet->m_Device;
    CVSFlexGridX& g = m_gridList;
    int extra = 1;
    if (m_nTableKind == 3)
        extra = d.m_bIsQv90Family ? 8 : d.m_nType == 4 ? 2 : 5;
    const int rows = m_nListLen + extra;
    if (g.GetRows() < rows)
        g.SetRows(rows);
    if (g.GetCols() != kLowerCols)
        g.SetCols(kLowerCols);

    // Columns of the lower grid.
    const int k = m_nTableKind;
    bool show3 = false, show4 = false, show5 = false, show1 = true;
    if (d.m_bIsOrsolanModular) {
        if (k == 4 || k == 5)
            show3 = show4 = true;
        else if (k == 7 || k == 8) {
            show3 = true;
            show4 = !d.m_bIsWko;
            show5 = d.m_bIsWko != 0;
        } else if (k >= 10 && k <= 17)
            show3 = show5 = true;
    } else {
        show3 = d.m_bIsQv800 != 0;
        show1 = !d.m_bIsHlm;
    }
    g.SetColHidden(1, !show1);
    g.SetColHidden(3, !show3);
    g.SetColHidden(4, !show4);
    g.SetColHidden(kIdModeCol, !show5);

    // The list grid is as high as its rows, at most half the view.
    int height = 2;
    for (int r = 0; r < g.GetRows(); ++r)
        if (!g.GetRowHidden(r))
            height += g.rowHeight(r) > 0 ? g.rowHeight(r) : g.verticalHeader()->defaultSectionSize();
    height += g.horizontalScrollBar()->isVisible() ? g.horizontalScrollBar()->height() : 0;
    g.setFixedHeight(std::max(40, std::min(height, std::max(40, this->height() / 2))));

    // Buttons by kind and device.
    const bool kind3 = k == 3;
    m_toolbar.HideButton(kCmdDisplay1, !(kind3 && d.m_nType == 20));
    m_toolbar.HideButton(kCmdDisplay2, !(kind3 && d.m_nType != 20 && d.m_nType != 4));
    m_toolbar.HideButton(kCmdDisplay3, !(kind3 && d.m_bIsQv90Family));
    m_grid.setVisible(!m_strNode.empty());
    update();
}

void CTableExtoplView::SelectionChanged()
{
    if (m_bInButtons)
        return;
    UpdateButtonsA();
}

std::vector<int> CTableExtoplView::SelectedRows(const CVSFlexGridX& grid) const
{
    std::vector<int> rows;
    for (int r = grid.GetFixedRows(); r < grid.GetRows(); ++r)
        if (grid.IsRowSelected(r))
            rows.push_back(r);
    return rows;
}

void CTableExtoplView::UpdateButtonsA()
{
    if (m_bInButtons)
        return;
    m_bInButtons = true;
    CVSFlexGridX& g = m_gridList;
    // Rows 0 and 1 and the headings are never selected.
    DeselectRow(g, 0);
    DeselectRow(g, 1);
    for (int r = 1; r < std::min(m_nListRowOffset, g.GetRows()); ++r)
        if (g.GetCellData(r, 0) == 0)
            DeselectRow(g, r);
    int n = 0;
    for (int r : SelectedRows(m_grid))
        if (m_grid.GetCellData(r, m_nEntryCol))
            ++n;
    m_toolbar.EnableButton(kCmdDisplay1, n == 1);
    m_toolbar.EnableButton(kCmdDisplay2, n == 1);
    m_toolbar.EnableButton(kCmdDisplay3, n == 1);
    m_bInButtons = false;
    UpdateButtonsB();
    bool add = n > 0 && n + m_nUsedSlots <= m_nListLen;
    if (add && m_nTableKind >= 10 && m_nTableKind <= 17 && m_pParamSet)
        add = m_pParamSet->GetMaxReferences(m_nListNo) != 1;
    m_toolbar.EnableButton(kCmdAdd, add);
}

void CTableExtoplView::UpdateButtonsB()
{
    if (m_bInButtons)
        return;
    m_bInButtons = true;
    CVSFlexGridX& g = m_gridList;
    m_nUsedSlots = 0;
    m_nLastUsedRow = 0;
    m_bBlocking = false;
    bool anySelected = false;
    bool firstSelected = false;
    for (int slot = 0; slot < m_nListLen; ++slot) {
        const int r = SlotRow(slot);
        if (r >= g.GetRows())
            break;
        if (GetSlot(slot) <= 0) {
            DeselectRow(g, r);
            continue;
        }
        ++m_nUsedSlots;
        m_nLastUsedRow = r;
    }
    for (int r = 1; r < std::min(m_nListRowOffset, g.GetRows()); ++r)
        if (g.IsRowSelected(r)) {
            m_bBlocking = true;
            anySelected = true;
        }
    bool lastSelected = false;
    for (int slot = 0; slot < m_nListLen; ++slot) {
        const int r = SlotRow(slot);
        if (r < g.GetRows() && g.IsRowSelected(r)) {
            anySelected = true;
            if (slot == 0)
                firstSelected = true;
            if (r == m_nLastUsedRow)
                lastSelected = true;
        }
    }
    m_toolbar.EnableButton(kCmdDelete, anySelected);
    m_toolbar.EnableButton(kCmdMoveUp, anySelected && !m_bBlocking && !firstSelected);
    m_toolbar.EnableButton(kCmdMoveDown, anySelected && !m_bBlocking && !lastSelected);
    m_bInButtons = false;
}

bool CTableExtoplView::IsButtonEnabled(unsigned nCmd) const
{
    const QAction* a = m_toolbar.GetButton(nCmd);
    return a && a->isEnabled();
}

bool CTableExtoplView::IsButtonHidden(unsigned nCmd) const
{
    const QAction* a = m_toolbar.GetButton(nCmd);
    return !a || !a->isVisible();
}
