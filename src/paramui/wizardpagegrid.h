// CWizardPageGrid: the base of the grids on a system wizard's tabs. A grid is made when its
// tab is entered, set up on the document's current parameter set and deleted when the tab
// is left; edits of its cells come to OnCellEdited.
//
// GUI thread only. The wizard view owns the grid. m_pParamSet borrows the document's set.
#pragma once

#include "ui/vsflexgridx.h"

class CParamSet;
class CVaskoraDoc;

class CWizardPageGrid : public CVSFlexGridX
{
public:
    static constexpr COLORREF kEditBack = RGBColor(255, 255, 192);

    // Fills the grid anew from the set.
    virtual void Refresh() {}
    // Attaches the grid, takes the document's set and fills the grid; false without a set.
    virtual bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc);
    virtual void OnCellEdited(int, int, unsigned) {}

    CVaskoraDoc* m_pDoc = nullptr;
    CParamSet* m_pParamSet = nullptr;

protected:
    // Puts the grid on its control (nCtrlId != 0) or under pParent, routes cell edits to
    // OnCellEdited and takes the document's set. Without a document the grid keeps the set
    // it was given before (benchmarks).
    void AttachPage(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc);
    // The set is still the document's (false: it went, nothing is touched).
    bool HoldsSet() const;
};
