// CGridCellItem: a cell of a CVSFlexGridX. Besides what a table item holds (colours,
// font, alignment, a picture the owner set) it keeps the cell's text, record number,
// check-box state and the recipe of its bar or lamp picture as plain fields, so that
// the grid sets them without a model change per value and paints the picture only
// when the cell is painted.
//
// GUI thread only. The item owns its picture; the table widget owns the item. m_nKind
// and m_nBackColor keep their names but hold an EKind and a COLORREF.
//
// The back and fore colours are fields as well: a fill sets them on every cell, and a
// table item's own value list would report each one to the model.
#pragma once

#include "ui/gridcellinfo.h"

#include <QString>
#include <QTableWidgetItem>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;
class QPainter;
class QPoint;

// A bar or lamp picture as drawn for a cell: the values, the cell size in pixels
// and the cell's back colour at the time of drawing; the pixels follow from these.
struct CGridCellPicture
{
    enum EKind : uint8_t { None, Bar, Lamp };
    EKind m_nKind = None;
    int m_nCellWidth = 0;      // pixels
    int m_nCellHeight = 0;     // pixels
    COLORREF m_nBackColor = 0; // 0: the window colour
    CGridBarValues m_values;

    int Width() const { return m_nCellWidth > 1 ? m_nCellWidth - 1 : 0; }
    int Height() const { return m_nCellHeight > 1 ? m_nCellHeight - 1 : 0; }
    bool operator==(const CGridCellPicture&) const = default;
    CGridPictureLayout Layout() const;
    // Draws the picture with its top left corner at the point.
    void Paint(QPainter& painter, const QPoint& at) const;
    QImage ToImage() const;
};

class CGridCellItem : public QTableWidgetItem
{
public:
    static constexpr int kType = QTableWidgetItem::UserType + 1;

    CGridCellItem() : QTableWidgetItem(kType) {}
    CGridCellItem(const CGridCellItem& other);
    CGridCellItem& operator=(const CGridCellItem&) = delete;

    QTableWidgetItem* clone() const override { return new CGridCellItem(*this); }
    // The text and the grid's roles read the fields; a bar or lamp picture is given
    // as an image.
    QVariant data(int role) const override;
    // The text and the grid's roles set the fields and report the cell to its grid.
    void setData(int role, const QVariant& value) override;

    // The shown text, set by the grid, which reports the change itself.
    void SetDisplay(const QString& text)
    {
        m_text = text;
        m_bHasText = true;
        m_bUtf8 = false;
    }
    // Remembers the UTF-8 bytes the shown text was made from, so that the same bytes
    // written again are found equal without converting them.
    void KeepUtf8(std::string_view utf8)
    {
        m_utf8.assign(utf8);
        m_bUtf8 = true;
    }
    // The shown text is the one made from these UTF-8 bytes (false when unknown).
    bool ShowsUtf8(std::string_view utf8) const { return m_bHasText && m_bUtf8 && m_utf8 == utf8; }
    // The shown text; null when there is none or the shown value is no text.
    const QString* GetText() const { return m_bHasText ? &m_text : nullptr; }

    // Takes what a plain table item holds, the grid's roles into the fields.
    void TakeOver(const QTableWidgetItem& other);

    // Sets the back (RoleBackColor) or fore colour (RoleForeColor); false when the cell
    // had that colour already.
    bool SetColor(int role, COLORREF color);

    const CGridCellPicture* GetPicture() const { return m_pPicture.get(); }
    // Sets the bar or lamp picture; false when it was that picture already.
    bool SetPicture(const CGridCellPicture& picture);
    void ClearPicture() { m_pPicture.reset(); }

    uint32_t m_nRecord = 0; // 0: no record
    uint8_t m_nChecked = 0; // 0 no box, 1 checked, 2 unchecked

private:
    // Display and edit role when it is text; another kind of value stays with the
    // table item's own values.
    bool m_bHasText = false;
    QString m_text;
    // The UTF-8 bytes m_text was made from, valid with m_bUtf8.
    bool m_bUtf8 = false;
    std::string m_utf8;
    // The cell's own colours; a flag bit (1 back, 2 fore) says it is set.
    uint8_t m_nColorsSet = 0;
    COLORREF m_nBack = 0;
    COLORREF m_nFore = 0;
    // Only bar and lamp cells have one; the others stay small.
    std::unique_ptr<CGridCellPicture> m_pPicture;
};
