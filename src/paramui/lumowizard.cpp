// CLumoWizardFrame and CLumoWizardView: the Lumo system wizard.
#include "paramui/lumowizard.h"

#include "appcore/options.h"
#include "devmodel/paramset.h"
#include "paramui/connwizgrid.h"
#include "paramui/tablesystemview.h"

// Builds the table, the page grids and the menu choice that the shared wizard base classes ask for
// through virtual calls. The view supplies the slot table and one grid per further tab. The frame
// keeps a typed pointer to that view and picks submenus from the device type and the QV108 option.
IMPLEMENT_DYNCREATE(CLumoWizardView)
IMPLEMENT_DYNCREATE(CLumoWizardFrame)

// ---- view ---------------------------------------------------------------------------------

CLumoWizardView::CLumoWizardView() : CSystemWizardView(IDD_LUMO_WIZARD, kTabTitle, kTabHelp, kTableKind) {}

CView* CLumoWizardView::CreateTable(CCreateContext* pContext, QWidget* pParent)
{
    // The cast leaves m_pTable null if creation fails or gives another class, and the caller then
    // gets null too.
    m_pTable = dynamic_cast<CTableSystemView*>(
        CView::CreateFromContext(RUNTIME_CLASS(CTableSystemView), pContext, pParent));
    return m_pTable;
}

CWizardPageGrid* CLumoWizardView::CreatePageGrid(int nTab)
{
    switch (nTab) {
    case 1:
        return new CConnWizCycleGrid;
    case 2:
        return new CConnWizInputGrid;
    case 3:
        return new CConnWizLogicGrid;
    case 4:
        return new CConnWizOutputGrid;
    default:
        return new CConnWizAlarmGrid;
    }
}

// ---- frame --------------------------------------------------------------------------------

CLumoWizardFrame::CLumoWizardFrame()
    : CSystemWizardFrame("WndCls:Vaskora:LumoWizardFrame", "LumoWizard", kTitle, RUNTIME_CLASS(CLumoWizardView),
                         CLumoWizardView::kTabCommand)
{
}

void CLumoWizardFrame::SetWizardView(CView* pView)
{
    m_pWizardView = dynamic_cast<CLumoWizardView*>(pView);
}

std::array<int, 7> CLumoWizardFrame::MergeSubMenus() const
{
    const int type = m_pParamSet ? m_pParamSet->m_Device.m_nType : 0;
    const bool t40 = g_options.m_bQv108Supported;
    // Types 27 and 32 share the first entry. Type 27 with the option on gives {4, 7, 4, 3, 0, 0,
    // 1}; no set counts as type 0 and starts with 2 or 9.
    const int first = (type == 27 || type == 32) ? (t40 ? 4 : 11) : (t40 ? 2 : 9);
    return {first, 7, 4, 3, 0, 0, type == 27 ? 1 : 0};
}
