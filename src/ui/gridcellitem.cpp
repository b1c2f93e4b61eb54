// CGridCellItem: the grid's per-cell fields and the bar and lamp pictures drawn from them.
#include "ui/gridcellitem.h"

#include "ui/gridcolors.h"
#include "ui/vsflexgridx.h"

#include <QImage>
#include <QPainter>

// ---- pictures ---------------------------------------------------------------------------

CGridPictureLayout CGridCellPicture::Layout() const
{
    if (m_nKind == Bar)
        return LayoutBarPicture(m_values, m_nCellWidth, m_nCellHeight);
    if (m_nKind == Lamp)
        return LayoutLampPicture(m_nCellWidth, m_nCellHeight);
    // Any other kind has an empty layout, which Paint and ToImage take as nothing to draw.
    return {};
}

void CGridCellPicture::Paint(QPainter& painter, const QPoint& at) const
{
    const CGridPictureLayout layout = Layout();
    if (layout.m_nWidth <= 0 || layout.m_nHeight <= 0)
        return;
    // A background of 0 stands for "none given" and becomes the window colour, so plain black
    // cannot be asked for with 0.
    const QColor background = GridColorToQColor(m_nBackColor == 0 ? kSysColorWindow : m_nBackColor);
    const QColor face = GridColorToQColor(kSysColorBtnFace);
    const QColor bar = GridColorToQColor(m_values.m_nColor);
    // Everything stays inside the picture, as on a bitmap of its size.
    const QRect bounds(0, 0, layout.m_nWidth, layout.m_nHeight);
    auto fill = [&](const CGridRect& rc, const QColor& color) {
        if (rc.right <= rc.left || rc.bottom <= rc.top)
            return;
        // The layout's right and bottom are exclusive, so their differences are the width and
        // height QRect takes. The cut against bounds is done before the shift to the cell's
        // position.
        const QRect r = QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top) & bounds;
        if (!r.isEmpty())
            painter.fillRect(r.translated(at), color);
    };
    // The order matters, as each step covers part of the one before: background, frame, inner
    // area, then marks and bars. A lamp has no inner rectangle, so that step draws nothing for it.
    painter.fillRect(bounds.translated(at), background);
    fill(layout.m_rcFrame, face);
    fill(layout.m_rcInner, background);
    for (const CGridRect& rc : layout.m_marks)
        fill(rc, bar);
    for (const CGridRect& rc : layout.m_bars)
        fill(rc, bar);
}

QImage CGridCellPicture::ToImage() const
{
    const CGridPictureLayout layout = Layout();
    if (layout.m_nWidth <= 0 || layout.m_nHeight <= 0)
        return QImage();
    // A new QImage has undefined pixels; Paint fills the whole area with the background first, so
    // none of them remain.
    QImage image(layout.m_nWidth, layout.m_nHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    Paint(painter, QPoint(0, 0));
    // Painting has to end before the image is handed out, since the painter would otherwise still
    // be active on it at the return.
    painter.end();
    return image;
}

// ---- item -------------------------------------------------------------------------------

CGridCellItem::CGridCellItem(const CGridCellItem& other)
    : QTableWidgetItem(other), m_nRecord(other.m_nRecord), m_nChecked(other.m_nChecked), m_bHasText(other.m_bHasText),
      m_text(other.m_text), m_nColorsSet(other.m_nColorsSet), m_nBack(other.m_nBack), m_nFore(other.m_nFore),
      m_pPicture(other.m_pPicture ? std::make_unique<CGridCellPicture>(*other.m_pPicture) : nullptr)
{
}

bool CGridCellItem::SetPicture(const CGridCellPicture& picture)
{
    // An equal picture gives false, so a caller can tell whether anything changed. Unlike setData,
    // this method does not notify the grid itself.
    if (m_pPicture && *m_pPicture == picture)
        return false;
    if (m_pPicture)
        *m_pPicture = picture;
    else
        m_pPicture = std::make_unique<CGridCellPicture>(picture);
    return true;
}

namespace {

// The flag bit of a colour role; 0 for the other roles.
uint8_t ColorBit(int role)
{
    return role == CVSFlexGridX::RoleBackColor ? 1 : role == CVSFlexGridX::RoleForeColor ? 2 : 0;
}

} // namespace

bool CGridCellItem::SetColor(int role, COLORREF color)
{
    const uint8_t bit = ColorBit(role);
    if (bit == 0)
        return false;
    COLORREF& field = bit == 1 ? m_nBack : m_nFore;
    // The flag is tested as well as the value, because a field whose flag is clear may happen to
    // hold the same number without being in force.
    if ((m_nColorsSet & bit) && field == color)
        return false;
    field = color;
    m_nColorsSet |= bit;
    return true;
}

QVariant CGridCellItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Only string values live in m_text; with the flag clear the lookup falls through to the
        // value kept by QTableWidgetItem.
        if (m_bHasText)
            return m_text;
        break;
    case CVSFlexGridX::RoleRecord:
        // Zero is reported as an invalid value, the same as a cell without a record.
        return m_nRecord != 0 ? QVariant(m_nRecord) : QVariant();
    case CVSFlexGridX::RoleChecked:
        return m_nChecked != 0 ? QVariant(static_cast<int>(m_nChecked)) : QVariant();
    case CVSFlexGridX::RolePicture:
        // The image is drawn afresh on each request; only the picture's values are stored.
        if (m_pPicture)
            return m_pPicture->ToImage();
        break;
    case CVSFlexGridX::RoleBackColor:
    case CVSFlexGridX::RoleForeColor:
        if (m_nColorsSet & ColorBit(role))
            return QVariant::fromValue<uint>(ColorBit(role) == 1 ? m_nBack : m_nFore);
        return QVariant();
    default:
        break;
    }
    return QTableWidgetItem::data(role);
}

void CGridCellItem::setData(int role, const QVariant& value)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (value.userType() == QMetaType::QString) {
            // Setting the same text again returns before the grid is notified.
            if (m_bHasText && m_text == value.toString())
                return;
            SetDisplay(value.toString());
            // This way does not reach QTableWidgetItem::setData, so the grid has to be told here.
            // An item that is not in a table has no tableWidget(), and the cast then gives null.
            if (auto* grid = qobject_cast<CVSFlexGridX*>(tableWidget()))
                grid->CellsChanged(row(), column(), row(), column());
            return;
        }
        m_bHasText = false; // another kind of value: kept by the table item
        m_text.clear();
        break;
    case CVSFlexGridX::RoleRecord:
        m_nRecord = value.toUInt();
        return; // not shown
    case CVSFlexGridX::RoleChecked: {
        const auto checked = static_cast<uint8_t>(value.toInt());
        if (checked == m_nChecked)
            return;
        m_nChecked = checked;
        if (auto* grid = qobject_cast<CVSFlexGridX*>(tableWidget()))
            grid->CellsChanged(row(), column(), row(), column());
        return;
    }
    case CVSFlexGridX::RoleBackColor:
    case CVSFlexGridX::RoleForeColor: {
        bool ok = false;
        const uint color = value.toUInt(&ok);
        bool changed;
        if (value.isValid() && ok)
            changed = SetColor(role, color);
        else {
            // An invalid value, or one that is no number, removes the colour. Clearing the flag is
            // enough, since data() ignores the field without it.
            changed = (m_nColorsSet & ColorBit(role)) != 0;
            m_nColorsSet &= static_cast<uint8_t>(~ColorBit(role));
        }
        if (changed)
            if (auto* grid = qobject_cast<CVSFlexGridX*>(tableWidget()))
                grid->CellsChanged(row(), column(), row(), column());
        return;
    }
    case CVSFlexGridX::RolePicture:
        // The item's own picture has to go first because data() prefers it to a value kept by the
        // table item. An invalid value only removes it; any other value is then stored by the base
        // class below.
        if (m_pPicture) {
            m_pPicture.reset();
            if (!value.isValid()) {
                if (auto* grid = qobject_cast<CVSFlexGridX*>(tableWidget()))
                    grid->CellsChanged(row(), column(), row(), column());
                return;
            }
        }
        break;
    default:
        break;
    }
    QTableWidgetItem::setData(role, value);
}

void CGridCellItem::TakeOver(const QTableWidgetItem& other)
{
    // Copies the base class's values and flags, while this item keeps its own place in the table.
    QTableWidgetItem::operator=(other);
    // data() is virtual, so other may be a plain table item or a CGridCellItem: either way its
    // values come through the roles.
    const QVariant display = other.data(Qt::DisplayRole);
    if (display.userType() == QMetaType::QString)
        SetDisplay(display.toString());
    m_nRecord = other.data(CVSFlexGridX::RoleRecord).toUInt();
    m_nChecked = static_cast<uint8_t>(other.data(CVSFlexGridX::RoleChecked).toInt());
    // The colours into the fields; the copied value list keeps none of them.
    m_nColorsSet = 0;
    for (const int role : {static_cast<int>(CVSFlexGridX::RoleBackColor), static_cast<int>(CVSFlexGridX::RoleForeColor)}) {
        const QVariant color = other.data(role);
        bool ok = false;
        const uint value = color.toUInt(&ok);
        if (!color.isValid())
            continue;
        if (ok)
            SetColor(role, value);
        // The base class is called by name on purpose: this class's own setData would take the
        // invalid value as a request to remove the colour just set.
        QTableWidgetItem::setData(role, QVariant());
    }
}
