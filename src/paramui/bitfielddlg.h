// CBitFieldDlg: edits a bit-field value as a row of up to 16 check boxes, one per
// position; in decimal mode the positions are the value's decimal digits (each 0 or 1),
// position 0 the highest shown digit, otherwise its bits, position 0 the lowest bit.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

#include <array>
#include <cstdint>
#include <string>

class CParamEntry;
class CVSFlexGridX;

class CBitFieldDlg : public CDialog
{
public:
    enum : unsigned { IDD_BIT_FIELD = 416 };
    enum : int { IDC_BIT_FIELD_GRID = 1364, IDC_BIT_FIELD_TEXT = 1391 };

    // The grid has room for this many positions; a float holds this many decimal digits
    // exactly.
    static constexpr int kMaxDigits = 16;
    static constexpr int kMaxDecimalDigits = 8;

    explicit CBitFieldDlg(QWidget* pParent = nullptr);
    // Set up for a bit-field entry as the data table opens it: the caption is the entry's
    // description; float entries show decimal digits (as many as the maximum has), the
    // others bits (as many as the maximum has in base 2); the value is the entry's.
    explicit CBitFieldDlg(const CParamEntry& entry, QWidget* pParent = nullptr);

    // Makes this dialog the editor the parameter data table opens from a bit-field cell.
    static void RegisterAsEditor();

    // Positions of a maximum: decimal digits of a float maximum (at most
    // kMaxDecimalDigits), base-2 digits of an integer one (at most kMaxDigits); 0 for a
    // maximum that is not positive.
    static int DecimalDigitsOf(double maximum);
    static int BinaryDigitsOf(int32_t maximum);
    // The number of positions, clamped to what the mode can show.
    void SetDigits(int n);
    int GetDigits() const { return m_nDigits; }
    // Stores the dialog's value into the entry (float value for float entries, else the
    // integer value); the caller writes it to the server.
    void StoreInto(CParamEntry& entry) const;

    bool GetPosition(int i) const { return i >= 0 && i < kMaxDigits && m_bits[static_cast<size_t>(i)] != 0; }
    CVSFlexGridX* GetGrid() const { return m_grid; }

    std::string m_strText;
    std::string m_strCaption;
    int m_nValue = 0;
    int16_t m_nDigits = 0;
    bool m_bDecimal = false;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnCellClicked(int nRow, int nCol);
    void Layout();

    CVSFlexGridX* m_grid = nullptr;
    std::array<int, kMaxDigits> m_bits{};
    bool m_bFloatEntry = false;
};
