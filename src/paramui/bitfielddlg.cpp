// The bit-field dialog: one check box per position of a bit-field value.
#include "paramui/bitfielddlg.h"

#include "devmodel/paramentry.h"
#include "paramui/bitfieldeditor.h"
#include "ui/gridcellinfo.h"
#include "ui/vsflexgridx.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kColPixels = 19;  // one position of the grid
// At 15 twips to the pixel, 285 twips are the 19 pixels above; change both together.
constexpr int kColTwips = 285;  // the same in twips
constexpr int kAlignCentre = 4; // alignment code of the grid

int32_t PowerOfTen(int n)
{
    // An int32_t holds powers up to 10^9, so n must not exceed 9. For n = 0 the result is 1, which
    // lets OnOK leave the value unchanged when no digit is shown.
    int32_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

CBitFieldDlg::CBitFieldDlg(QWidget* pParent) : CDialog(IDD_BIT_FIELD, pParent) {}

// Takes caption, mode, number of positions and value from the entry. Of the limits only the
// maximum matters here: it decides how many positions are shown.
CBitFieldDlg::CBitFieldDlg(const CParamEntry& entry, QWidget* pParent) : CDialog(IDD_BIT_FIELD, pParent)
{
    std::string name;
    entry.GetNameTexts(name, m_strCaption);
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    entry.GetLimits(fMin, fMax, bOff);
    m_bFloatEntry = entry.m_bFloat != 0;
    if (m_bFloatEntry) {
        // The mode has to be set before SetDigits, which picks its upper bound by it.
        m_bDecimal = true;
        SetDigits(DecimalDigitsOf(fMax));
        // Drops the fraction and clamps before the cast, because converting a double outside the
        // range of int is undefined. A value of 1e10 becomes 2147483647.
        m_nValue =
            static_cast<int>(std::clamp(std::trunc(static_cast<double>(entry.m_fValue)), -2147483648.0, 2147483647.0));
    } else {
        m_bDecimal = false;
        SetDigits(
            BinaryDigitsOf(static_cast<int32_t>(std::clamp(static_cast<double>(fMax), -2147483648.0, 2147483647.0))));
        m_nValue = entry.m_nValue;
    }
}

int CBitFieldDlg::DecimalDigitsOf(double maximum)
{
    // Written as a negated comparison so that NaN lands here too and gives 0. A maximum between 0
    // and 1 still gets one digit.
    if (!(maximum >= 1.0))
        return maximum > 0 ? 1 : 0;
    // For 999 the sum is just under 4, giving 3 digits; for 1000 it is 4. The cap is applied while
    // the number is still a double, so an infinite maximum can be converted as well.
    const double n = std::floor(std::log10(maximum) + 1.0);
    return static_cast<int>(std::min<double>(n, kMaxDecimalDigits));
}

int CBitFieldDlg::BinaryDigitsOf(int32_t maximum)
{
    int n = 0;
    // Counts the shifts until nothing is left: 5 is binary 101 and gives 3. Zero and negative
    // maxima give no positions.
    for (uint32_t m = maximum > 0 ? static_cast<uint32_t>(maximum) : 0u; m; m >>= 1)
        ++n;
    return std::min(n, static_cast<int>(kMaxDigits));
}

namespace {

bool EditInDialog(QWidget* pParent, const std::string& caption, int nDigits, bool bDecimal, uint32_t& value)
{
    // Runs the dialog on a plain value instead of an entry. The caller's value is written only
    // after OK, so any other ending leaves it untouched.
    CBitFieldDlg dlg(pParent);
    dlg.m_strCaption = caption;
    dlg.m_bDecimal = bDecimal;
    dlg.SetDigits(nDigits);
    dlg.m_nValue = static_cast<int>(value);
    if (dlg.DoModal() != IDOK)
        return false;
    value = static_cast<uint32_t>(dlg.m_nValue);
    return true;
}

} // namespace

void CBitFieldDlg::RegisterAsEditor()
{
    // EditInDialog is local to this file; registering its address is how code outside gets to use
    // it.
    SetBitFieldEditor(&EditInDialog);
}

void CBitFieldDlg::SetDigits(int n)
{
    m_nDigits = static_cast<int16_t>(std::clamp(n, 0, m_bDecimal ? kMaxDecimalDigits : kMaxDigits));
}

void CBitFieldDlg::StoreInto(CParamEntry& entry) const
{
    // The entry's own type decides which field is written, not the mode of the dialog. A float
    // holds whole numbers exactly only up to 16777216; larger ones may be rounded.
    if (entry.m_bFloat)
        entry.m_fValue = static_cast<float>(m_nValue);
    else
        entry.m_nValue = m_nValue;
}

void CBitFieldDlg::CreateControls()
{
    m_grid = AddControl(new CVSFlexGridX, IDC_BIT_FIELD_GRID);
    auto* text = AddControl(new QLabel, IDC_BIT_FIELD_TEXT);
    text->setWordWrap(true);
    auto* left = new QVBoxLayout;
    left->addWidget(text);
    left->addWidget(m_grid);
    left->addStretch(1);
    // OK and Cancel stand to the right of the grid, one above the other.
    auto* buttons = new QVBoxLayout;
    QPushButton* ok = AddButton(IDOK);
    QPushButton* cancel = AddButton(IDCANCEL);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    // Created with the dialog as parent, so it becomes the layout that Layout() later fetches. The
    // order of the items matters there, as extra space is inserted by index.
    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addSpacing(8);
    row->addLayout(buttons);
    // Ties the dialog to the layout's size hint, so it follows the grid and text widths and cannot
    // be resized by hand.
    row->setSizeConstraint(QLayout::SetFixedSize);
}

bool CBitFieldDlg::OnInitDialog()
{
    // The mode may have changed since the count was given.
    SetDigits(m_nDigits);
    const int n = m_nDigits;
    m_bits.fill(0);
    int32_t v = m_nValue;
    if (m_bDecimal) {
        // Fills from the last column, which holds the lowest digit, so the boxes read like the
        // written number: 1020 with four positions gives 1, 0, 1, 0. Any digit above 0 ticks its
        // box.
        for (int i = n - 1; i >= 0; --i) {
            m_bits[static_cast<size_t>(i)] = v % 10 > 0 ? 1 : 0;
            v /= 10;
        }
    } else {
        // Here the order is the reverse of decimal mode: the first column is the lowest bit, so a
        // value of 5 ticks positions 1 and 3.
        for (int i = 0; i < n; ++i)
            m_bits[static_cast<size_t>(i)] = (static_cast<uint32_t>(m_nValue) >> i) & 1u;
    }

    setWindowTitle(QString::fromStdString(m_strCaption));
    if (auto* text = GetItem<QLabel>(IDC_BIT_FIELD_TEXT)) {
        text->setText(QString::fromStdString(m_strText));
        text->setVisible(!m_strText.empty());
    }

    m_grid->SetRows(2);
    // The grid always has the full number of columns; those beyond the count are hidden and get no
    // check box.
    m_grid->SetCols(kMaxDigits);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    std::string widths;
    for (int c = 0; c < kMaxDigits; ++c)
        widths += (c ? "," : "") + std::to_string(kColTwips);
    m_grid->SetColWidths(widths.c_str());
    for (int c = 0; c < kMaxDigits; ++c) {
        m_grid->SetColHidden(c, c >= n);
        m_grid->SetCellAlignment(0, c, kAlignCentre);
        m_grid->SetCellAlignment(1, c, kAlignCentre);
        if (c < n) {
            m_grid->SetCellText(0, c, std::to_string(c + 1));
            m_grid->SetCellType(1, c, GCT_CHECK);
            m_grid->SetCellCheck(1, c, m_bits[static_cast<size_t>(c)] != 0);
            m_grid->SetCellEditable(1, c, true);
        }
    }
    // Keeps m_bits in step with the boxes, which matters because OnOK builds the value from m_bits
    // and never asks the grid.
    m_grid->SetCellCallback(
        [this](int nRow, int nCol, unsigned nType, void*) {
            if (nType == GCT_CHECK)
                OnCellClicked(nRow, nCol);
        },
        nullptr);
    // Comes last because it measures the columns, the text and the caption set above.
    Layout();
    return true;
}

void CBitFieldDlg::Layout()
{
    const int n = m_nDigits;
    // The grid shows every position: a column the grid widened for a two-digit number
    // widens the grid with it.
    int columns = n > 0 ? 0 : kColPixels;
    for (int c = 0; c < n; ++c)
        columns += m_grid->columnWidth(c);
    // The frame takes room on both sides, so it is added twice, here and in the height.
    const int gridWidth = columns + 2 * m_grid->frameWidth();
    m_grid->setFixedWidth(gridWidth);
    m_grid->setFixedHeight(m_grid->rowHeight(0) + m_grid->rowHeight(1) + 2 * m_grid->frameWidth());
    if (auto* text = GetItem<QLabel>(IDC_BIT_FIELD_TEXT))
        text->setFixedWidth(gridWidth + 3);
    // Wide enough for the caption as well: the room goes between the grid and the buttons.
    layout()->activate();
    // Measured after the layout was activated, so that sizeHint already reflects the new fixed
    // widths.
    const int captionWidth = QFontMetrics(font()).horizontalAdvance(windowTitle()) + 30;
    const int extra = captionWidth - sizeHint().width();
    if (extra > 0)
        if (auto* row = dynamic_cast<QHBoxLayout*>(layout()))
            row->insertSpacing(1, extra);
    adjustSize();
}

void CBitFieldDlg::OnCellClicked(int nRow, int nCol)
{
    // Ignores the header row and hidden columns, which also keeps the index inside m_bits. The
    // state is read from the grid and not toggled, so a repeated call does no harm.
    if (nRow == 1 && nCol >= 0 && nCol < m_nDigits)
        m_bits[static_cast<size_t>(nCol)] = m_grid->GetCellCheck(nRow, nCol) ? 1 : 0;
}

void CBitFieldDlg::OnOK()
{
    const int n = m_nDigits;
    if (m_bDecimal) {
        // The digits above the shown ones stay as they were.
        const int32_t scale = PowerOfTen(n);
        int32_t shown = 0;
        // Builds the number from the highest digit down; each ticked box contributes the digit 1.
        for (int i = 0; i < n; ++i)
            shown = shown * 10 + (m_bits[static_cast<size_t>(i)] ? 1 : 0);
        // The integer division cuts off the shown digits: with three positions, 52010 becomes
        // 52000, and ticks 1, 0, 1 make it 52101.
        m_nValue = m_nValue / scale * scale + shown;
    } else {
        // So do the bits above the shown ones.
        const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
        uint32_t shown = 0;
        for (int i = 0; i < n; ++i)
            if (m_bits[static_cast<size_t>(i)])
                shown |= 1u << i;
        // With four positions, 0xF5 keeps 0xF0, and ticks at positions 1 and 2 make it 0xF3. The
        // mask treats 32 positions separately because shifting a 32-bit value by 32 is undefined.
        m_nValue = static_cast<int32_t>((static_cast<uint32_t>(m_nValue) & ~mask) | shown);
    }
    // The value must be complete before this, since EditInDialog reads m_nValue as soon as DoModal
    // returns IDOK.
    EndDialog(IDOK);
}
