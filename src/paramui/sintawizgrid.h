// CSintaWizGrid, the base of the Sinta system wizard's tab grids, and
// CSintaModuleParaGrid, tab 1: one row per module of the coupler with its type, function
// key and group parameter, the two last edited in lists and written at once.
//
// GUI thread only. A grid lives while its tab is current; the wizard view deletes it.
// m_pParamSet borrows the coupler's set from the document.
#pragma once

#include "paramui/wizardpagegrid.h"

class CSintaWizGrid : public CWizardPageGrid
{
public:
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
};

class CSintaModuleParaGrid : public CSintaWizGrid
{
public:
    static constexpr unsigned kTitles = 62957;

    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Refresh() override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
};
