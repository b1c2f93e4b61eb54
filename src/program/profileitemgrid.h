// CProfileItemGrid: a two-column grid (label, value) of the profile editor in which every
// row is bound to one member of the current profile through an item record; the base of
// the parameter grid and the segment grid. It shows the values by the items' kinds,
// colours the rows by their enable state, stores what the user enters and asks the
// chart to redraw after every change.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the frame's current profile and the chart view (m_pProfile, m_pGraphView).
#pragma once

#include "program/profileitems.h"
#include "ui/vsflexgridx.h"

#include <string>

class CProfile;
class CProfileGraphView;

class CProfileItemGrid : public CVSFlexGridX
{
public:
    static constexpr uint32_t kEditableBack = 0xC0FFFF;

    CProfileItemGrid();
    ~CProfileItemGrid() override;

    // Takes the form's grid control: columns, header texts, default and saved widths.
    bool Attach(unsigned nCtrlId, QWidget* pView, const char* pszWidthKey);
    void SetProfile(CProfile* pProfile) { m_pProfile = pProfile; }
    CProfile* GetProfile() const { return m_pProfile; }
    void SetGraphView(CProfileGraphView* pView) { m_pGraphView = pView; }

    // Appends (row 0) or inserts a heading row / an item row; the row counter advances.
    void AddHeadingRow(const std::string& text, int& nRow);
    void AddItemRow(const CProfileGridItem& item, int& nRow);
    void SetItemState(const void* pValue, bool bEnabled, bool bVisible);
    bool IsItemEnabled(const void* pValue) const;
    // Deletes every item and clears the cells' user data; only the header row stays.
    void FreeItems();
    const CProfileItemRows& GetItemRows() const { return m_rows; }

    // Shows every value (clamped into its limits first), then the states.
    virtual void FillValues();
    virtual void UpdateStates();
    // After the user changed the value cell of a row.
    virtual void OnItemChanged(int nRow);
    virtual void Validate() {}

protected:
    // Colours, editability and visibility of every row from the items' states.
    void ShowRowStates();
    void ShowValue(int nRow);
    void FillList(int nRow, unsigned nList);
    void RedrawChart();
    // The user changed the profile: it is marked modified and the frame's title shows it.
    void NoteModified();
    // The frame that holds the grid refreshes its title (name and changed mark).
    void UpdateFrameTitle();

    CProfile* m_pProfile = nullptr;
    CProfileGraphView* m_pGraphView = nullptr;
    CProfileItemRows m_rows;
};
