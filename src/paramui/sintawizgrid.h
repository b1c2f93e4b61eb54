// CSintaWizGrid, the base of the Sinta system wizard's tab grids, and
// CSintaModuleParaGrid, tab 1: one row per module of the coupler with its type, function
// key and group parameter, the two last edited in lists and written at once.
//
// GUI thread only. A grid lives while its tab is current; the wizard view deletes it.
// m_pParamSet borrows the coupler's set from the document.
#pragma once

#include "ui/vsflexgridx.h"

class CParamSet;
class CVaskoraDoc;

class CSintaWizGrid : public CVSFlexGridX
{
public:
    static constexpr COLORREF kEditBack = RGBColor(255, 255, 192);

    virtual void Refresh() {}
    virtual bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc);
    virtual void OnCellEdited(int, int, unsigned) {}

    CVaskoraDoc* m_pDoc = nullptr;
    CParamSet* m_pParamSet = nullptr;

protected:
    // The set is still the document's (false: it went, nothing is touched).
    bool HoldsSet() const;
};

class CSintaModuleParaGrid : public CSintaWizGrid
{
public:
    static constexpr unsigned kTitles = 62957;

    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc) override;
    void Refresh() override;
    void OnCellEdited(int nRow, int nCol, unsigned nType) override;
};
