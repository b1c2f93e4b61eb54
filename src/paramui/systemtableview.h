// CSystemTableView: the base of a system wizard's table (right pane of its first tab): a
// palette of what the category tree's node offers, a toolbar between two lines, and the
// system table below with its title row. The palette keeps at most one row selected,
// and only a row that offers something.
//
// A table derives it: it puts its toolbar buttons, says what a "value" item of the node
// offers, and fills the system table.
//
// GUI thread only. Its grids and toolbar belong to it through Qt's parent chain.
// m_pParamSet borrows the document's set; the view lets go of it when the document no
// longer holds it.
#pragma once

#include "paramui/tableview.h"
#include "ui/dlgtoolbarctrl.h"

#include <functional>
#include <string>

class CSystemTableView : public CTableView
{
public:
    static constexpr unsigned kPaletteId = 1166;
    static constexpr unsigned kSystemTableId = 1170;
    static constexpr unsigned kPaletteTitle = 62529;
    static constexpr unsigned kSystemTitle = 62487;

    ~CSystemTableView() override;

    // Fills the palette from the node's section (empty: hides it).
    bool ShowNode(const std::string& node) override;
    bool IsButtonEnabled(unsigned nCmd) const;

    CVSFlexGridX m_gridSystem;
    bool m_bFirstUpdate = true;
    CDlgToolBarCtrl m_toolBar;

protected:
    CSystemTableView();

    // The set is still the document's; when it is not, the view lets go of it.
    virtual bool HoldsSet();
    // Adds the palette rows of one "value" item of the node: addRow gives a fresh row.
    virtual void AddPaletteValue(const std::string& node, const std::string& value,
                                 const std::function<int()>& addRow) = 0;
    // The palette was filled anew.
    virtual void OnPaletteFilled() = 0;

    // The first-update settings of the palette and the system table's selection.
    void SetupPalette();
    // The one palette row that offers something and is selected (0: none); deselects
    // every other selected row.
    int SinglePaletteRow();
    // The data of the first selected palette row below the title that carries some (0: none).
    int SelectedPaletteData();
    // Row 1 of the system table: the system title across every column.
    void FillTitleRow();
    void MarkModified();
    static void DeselectRow(CVSFlexGridX& g, int r);
};
