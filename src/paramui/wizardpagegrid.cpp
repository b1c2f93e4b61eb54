// CWizardPageGrid: the base of the system wizards' tab grids.
#include "paramui/wizardpagegrid.h"

#include "project/vaskoradoc.h"

// Binds a tab's grid to its control, its cell callback and the document's set, then has the
// derived class's Refresh fill it.
bool CWizardPageGrid::Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    AttachPage(nCtrlId, pParent, pDoc);
    Refresh();
    return m_pParamSet != nullptr;
}

void CWizardPageGrid::AttachPage(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc)
{
    if (nCtrlId != 0)
        Attach(nCtrlId, pParent);
    else if (pParent)
        setParent(pParent);
    SetCellCallback(
        [](int nRow, int nCol, unsigned nType, void* pData) {
            static_cast<CWizardPageGrid*>(pData)->OnCellEdited(nRow, nCol, nType);
        },
        this);
    m_pDoc = pDoc;
    if (pDoc)
        m_pParamSet = pDoc->m_pParamSet;
}

bool CWizardPageGrid::HoldsSet() const
{
    // Without a document a non-null set counts as held; otherwise the document is asked by pointer
    // value.
    return m_pParamSet && (!m_pDoc || m_pDoc->HoldsParamSet(m_pParamSet));
}
