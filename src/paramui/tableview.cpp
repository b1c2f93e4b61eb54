// CTableView: the shared part of the table views: node, channel and table kind, the
// parameter cell painter, tooltips and context help.
#include "paramui/tableview.h"

#include "appcore/options.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"

#include <QVBoxLayout>

CTableView::CTableView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_grid);
    m_grid.SetTakesHelpKey(true);
    OnCommand(kCmdContextHelp, [this] { OnContextHelp(); });
    // The device help command only where the family has device help and help is shown.
    OnUpdateCommand(kCmdContextHelp, [this](CCmdUI& ui) { ui.Enable(HasDeviceHelp()); });
    // F1 in the grid on a parameter's row opens that parameter's page of the device help
    // (the device help command, 32896); on any other row, or where the family has no device
    // help, the table's own help (its help command).
    connect(&m_grid, &CVSFlexGridX::ParentCommand, this, [this](unsigned nCommand) {
        if (nCommand != kCmdHelpButton)
            return;
        if (RowEntry(m_grid.GetRow()) && HasDeviceHelp())
            OnContextHelp();
        else
            OnCmdMsg(kCmdHelp, ECmdCode::Command, nullptr);
    });
}

CTableView::~CTableView()
{
    // The grid is a member: take it out of the layout before it goes.
    if (layout())
        layout()->removeWidget(&m_grid);
}

void CTableView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_grid.SetToolTipCallback([](int nRow, int nCol, std::string* pText,
                                 void* pData) { static_cast<CTableView*>(pData)->OnGridToolTip(nRow, nCol, pText); },
                              this);
}

bool CTableView::ShowNode(const std::string&)
{
    return false;
}

bool CTableView::SetChannel(int)
{
    return false;
}

bool CTableView::SetTableKind(int)
{
    return false;
}

void CTableView::TakeDocumentParamSet()
{
    if (auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument()))
        m_pParamSet = pDoc->m_pParamSet;
}

void CTableView::SetParamCell(CVSFlexGridX& grid, int nRow, int nCol, CParamEntry* pEntry)
{
    if (!pEntry)
        return;
    bool bOut = false;
    if (pEntry->GetServer()) {
        float fMin = 0, fMax = 0;
        int16_t bOff = 0;
        pEntry->GetLimits(fMin, fMax, bOff);
        const double v = pEntry->m_bFloat ? pEntry->m_fValue : static_cast<double>(pEntry->m_nValue);
        bOut = !pEntry->m_bUndefined && (v < fMin || v > fMax);
    }
    std::string text;
    pEntry->FormatValue(text);
    grid.SetCellData(nRow, nCol, reinterpret_cast<uintptr_t>(pEntry));
    grid.SetCellAlignment(nRow, nCol, CVSFlexGridX::flexAlignLeftCenter);
    if (!pEntry->GetServer()) {
        grid.SetCellEditable(nRow, nCol, false);
        grid.SetCellForeColor(nRow, nCol, kSysColorGrayText);
        grid.SetCellBackColor(nRow, nCol, kSysColorWindow);
    } else if (pEntry->IsAvailable()) {
        grid.SetCellEditable(nRow, nCol, true);
        grid.SetCellBackColor(nRow, nCol, kEditBack);
        grid.SetCellForeColor(nRow, nCol, bOut ? kOutOfLimits : kSysColorWindowText);
        grid.SetCellFont(nRow, nCol, nullptr, bOut);
    } else {
        grid.SetCellEditable(nRow, nCol, false);
        grid.SetCellForeColor(nRow, nCol, kSysColorWindowText);
        grid.SetCellBackColor(nRow, nCol, kSysColorWindow);
        text.clear();
    }
    grid.SetCellText(nRow, nCol, text);
}

CParamEntry* CTableView::RowEntry(int nRow)
{
    if (!m_bRowsHoldEntries || nRow < 0 || nRow >= m_grid.GetRows())
        return nullptr;
    for (int c = 0; c < m_grid.GetCols(); ++c)
        if (const uintptr_t data = m_grid.GetCellData(nRow, c))
            return reinterpret_cast<CParamEntry*>(data);
    return nullptr;
}

void CTableView::OnGridToolTip(int nRow, int nCol, std::string* pText)
{
    if (!pText || !m_bTooltips)
        return;
    CParamEntry* pEntry = RowEntry(nRow);
    if (!pEntry || !g_options.m_bTooltipsParameter)
        return;
    std::string unit, valueText;
    pEntry->GetValueTexts(&unit, &valueText);
    if (nCol < m_nValueCol)
        *pText = unit;
    else if (nCol == m_nValueCol && pEntry->m_bEnum)
        *pText = valueText;
    else
        pText->clear();
}

bool CTableView::HasDeviceHelp() const
{
    return IsDialogHelpAvailable() && m_pParamSet && m_pParamSet->m_Device.HasDeviceHelp();
}

std::string CTableView::ContextHelpTopic()
{
    std::string topic = "_Contents";
    if (!m_strNode.empty())
        topic = "item_" + m_strNode;
    if (CParamEntry* pEntry = RowEntry(m_grid.GetRow()))
        topic = "value_" + pEntry->m_strEntryName;
    return topic;
}

void CTableView::OnContextHelp()
{
    const std::string topic = ContextHelpTopic();
    if (m_pParamSet)
        m_pParamSet->m_Device.ShowDeviceHelp(topic.c_str());
}
