// CPropertyGrid: a two-column name/value grid whose value rows are bound to variables
// of the caller (an int shown as a check box or a list, a double shown as text), under
// collapsible group rows. Transfer moves the values between the variables and the grid.
// GUI thread only. The rows borrow the caller's variables (int or double), which must
// outlive the grid or the last Transfer.
#pragma once

#include "ui/vsflexgridx.h"

#include <cstdint>
#include <string>

class CPropertyGrid : public CVSFlexGridX
{
public:
    // Row kinds, kept in the cell data of column 0.
    enum ERowKind : int {
        ROW_GROUP = 0,
        ROW_CHECK = 2,
        ROW_LIST = 3,
        ROW_DOUBLE = 4,
    };
    // The columns of a row: label, value, and one for the caller's own cell data.
    enum : int { COL_LABEL = 0, COL_VALUE = 1, COL_USER = 2 };
    static constexpr COLORREF kEditableBackColor = 0xC0FFFF; // a light yellow

    explicit CPropertyGrid(QWidget* pParent = nullptr);

    // Takes the place of the parent's control nCtrlId; with bLayout also sets up the
    // header row and the three columns (the caller's column hidden).
    bool Attach(unsigned nCtrlId, QWidget* pParent, bool bLayout);

    // Each Add appends one row and returns its index. The variables must outlive every
    // Transfer; the grid keeps only their addresses.
    int AddGroup(const std::string& text, int nLevel, bool bCollapsed, const char* key);
    int AddGroupRes(unsigned nTextId, int nLevel, bool bCollapsed, const char* key);
    int AddCheckRow(const std::string& label, int* pVariable, bool bEditable);
    int AddCheckRowRes(unsigned nLabelId, int* pVariable, bool bEditable);
    int AddListRow(const std::string& label, int* pVariable, bool bEditable);
    int AddListRowRes(unsigned nLabelId, int* pVariable, bool bEditable);
    // Items of the last row added (nothing when it is no list row).
    void AddListItem(uint32_t nId, const std::string& text);
    void AddListItemRes(uint32_t nId, unsigned nTextId);
    int AddDoubleRow(const std::string& label, double* pVariable, bool bEditable);

    void SetDoubleFormat(int nWidth, int nPrecision);
    int GetDoubleWidth() const { return m_nDoubleWidth; }
    int GetDoublePrecision() const { return m_nDoublePrecision; }

    // Save (grid to variables, editable rows only) or load (variables to grid), for one
    // row or, with -1, every row from the last up to the first below the header.
    void Transfer(bool bSave, int nRow);

    // The kind of a row (ROW_GROUP for the header and rows outside the grid).
    int GetRowKind(int nRow);

private:
    int AppendRow(const std::string& label, int nKind, uintptr_t variable, unsigned nValueType, bool bEditable);
    void TransferRow(bool bSave, int nRow);

    COLORREF m_clrLabelText;
    COLORREF m_clrLabelBack;
    COLORREF m_clrGrayText;
    COLORREF m_clrBack2;
    COLORREF m_clrEditText;
    COLORREF m_clrEditBack = kEditableBackColor;
    int m_nDoubleWidth = 4;
    int m_nDoublePrecision = 3;
};
