// CSintaWizardFrame and CSintaWizardView: the Sinta system wizard.
#include "paramui/sintawizard.h"

#include "appcore/options.h"
#include "paramui/sintasystemview.h"
#include "paramui/sintawizgrid.h"
#include "platform/messages.h"

// Supplies the Sinta-specific parts of the shared system wizard: the table, the page grid, the
// refresh when the table is shown again and the frame's submenu values. A selected-device query
// passes from frame to view to table, and a null pointer on the way ends it with -1.
IMPLEMENT_DYNCREATE(CSintaWizardView)
IMPLEMENT_DYNCREATE(CSintaWizardFrame)

// ---- view ---------------------------------------------------------------------------------

CSintaWizardView::CSintaWizardView() : CSystemWizardView(IDD_SINTA_WIZARD, kTabTitle, kTabHelp, kTableKind) {}

CView* CSintaWizardView::CreateTable(CCreateContext* pContext, QWidget* pParent)
{
    // Null if creation yields no CSintaSystemView, so OnTableShown and SendMessage test the
    // pointer before using it.
    m_pTable = dynamic_cast<CSintaSystemView*>(
        CView::CreateFromContext(RUNTIME_CLASS(CSintaSystemView), pContext, pParent));
    return m_pTable;
}

CWizardPageGrid* CSintaWizardView::CreatePageGrid(int)
{
    // The tab number is ignored because tab 1 is the only page besides the table.
    return new CSintaModuleParaGrid;
}

void CSintaWizardView::OnTableShown()
{
    // What tab 1 changed shows in the module rows.
    if (m_pTable)
        m_pTable->FillModuleRows();
}

intptr_t CSintaWizardView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // Without a table the answer must be -1, since 0 stands for the coupler row.
    if (msg == platform::WM_GET_SELECTED_DEVICE)
        return m_pTable ? m_pTable->SendMessage(msg, wParam, lParam) : -1;
    return CView::SendMessage(msg, wParam, lParam);
}

// ---- frame --------------------------------------------------------------------------------

CSintaWizardFrame::CSintaWizardFrame()
    : CSystemWizardFrame("WndCls:Vaskora:SintaWizardFrame", "SintaWizard", kTitle, RUNTIME_CLASS(CSintaWizardView),
                         CSintaWizardView::kTabCommand)
{
}

void CSintaWizardFrame::SetWizardView(CView* pView)
{
    m_pWizardView = dynamic_cast<CSintaWizardView*>(pView);
}

std::array<int, 7> CSintaWizardFrame::MergeSubMenus() const
{
    const bool t40 = g_options.m_bQv108Supported;
    // Either edition flag outranks t40: the first entry is then 6 even if t40 is true.
    const int first = (g_options.m_bEditionBrisa || g_options.m_bEditionVkm400) ? 6 : (t40 ? 2 : 9);
    return {first, 11, 1, 0, 0, 0, 0};
}

intptr_t CSintaWizardFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == platform::WM_GET_SELECTED_DEVICE)
        return m_pWizardView ? m_pWizardView->SendMessage(msg, wParam, lParam) : -1;
    return CMDIChildWndX::SendMessage(msg, wParam, lParam);
}
