// CParameterGrid: a grid that lists and edits the parameters of one description section
// for one channel outside the parameter frame (name, description, value, off switch and
// limits per entry), with the quick-configuration guard and the parameter tooltips. Edits
// go straight into the document's parameter set through the entries' one text parser.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the document and its current set (m_pDoc, m_pParamSet), which outlive the dialog that
// holds the grid.
#pragma once

#include "ui/vsflexgridx.h"

#include <array>
#include <string>

class CParamEntry;
class CParamSet;
class CVaskoraDoc;

class CParameterGrid : public CVSFlexGridX
{
public:
    static constexpr int kCols = 8;
    static constexpr int kNameCol = 1;
    static constexpr int kDescCol = 2;
    static constexpr int kValueCol = 5;
    static constexpr int kOffCol = 6;
    static constexpr int kLimitsCol = 7;
    static constexpr unsigned kMsgQuickConfig = 62944;
    static constexpr const char* kDefaultWidths = "600,615,2700,585,765,1530,390,1350";
    static constexpr const char* kWidthKey = "Grid.Parameter";

    CParameterGrid();

    // Binds the grid to control nCtrlId of pParent, takes the document's current set and
    // prepares the columns. A null document keeps the set the caller put in m_pParamSet.
    bool Setup(unsigned nCtrlId, QWidget* pParent, CVaskoraDoc* pDoc);
    // Builds the rows of a section for a channel (an empty section leaves the grid empty).
    void Fill(const std::string& section, int nChannel);
    // Repaints every row from its entry.
    void Refresh();

    // The grid's cell call-back: a value typed, an off box clicked, a list item chosen.
    void OnCellEdited(int nRow, int nCol, unsigned nType);
    void OnToolTip(int nRow, int nCol, std::string* pText);
    // The entry of a row (null for headings and missing entries).
    CParamEntry* RowEntry(int nRow);

    CVaskoraDoc* m_pDoc = nullptr;
    CParamSet* m_pParamSet = nullptr;
    int m_nChannel = 0;
    int m_nSectionChannel = 0;
    std::array<bool, kCols> m_bColVisible{false, true, true, false, false, true, true, true};
    bool m_bAutoOffCol = true;
    bool m_bAutoLimitsCol = true;
    bool m_bShowUnavailValues = false;
    bool m_bShowUnavailRows = true;
    bool m_bHeader = true;
    unsigned m_nHeaderText = 62525;

private:
    void PaintRow(int nRow, CParamEntry& entry, bool& bOffNeeded, bool& bLimitsNeeded);
    void AfterEdit(CParamEntry& entry);
};
