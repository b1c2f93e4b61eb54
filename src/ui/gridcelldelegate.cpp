// CGridCellDelegate: cell painting and the per-cell in-place editors of the grid.
#include "ui/gridcelldelegate.h"

#include "ui/gridbuttoneditor.h"
#include "ui/vsflexgridx.h"

#include "platform/numtext.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// Items of an editor list "#id;text|#id;text"; an element without "#" has id 0.
void FillCombo(QComboBox* combo, const std::string& list)
{
    size_t start = 0;
    for (;;) {
        const size_t bar = list.find('|', start);
        // A "|" at the end, or an empty list, still gives an element, so the combo gets an item
        // with empty text and id 0.
        std::string element = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        uint32_t id = 0;
        std::string text = element;
        if (!element.empty() && element.front() == '#') {
            const size_t semi = element.find(';');
            long long value = 0;
            // For "#12;On" semi is 3, so the id text is the 2 characters after "#" and the item
            // text is "On". An id that does not parse stays 0.
            if (platform::ParseLong(element.substr(1, semi == std::string::npos ? std::string::npos : semi - 1), value))
                id = static_cast<uint32_t>(value);
            text = semi == std::string::npos ? std::string() : element.substr(semi + 1);
        }
        combo->addItem(QString::fromStdString(text), QVariant::fromValue<uint>(id));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
}

} // namespace

CGridCellDelegate::CGridCellDelegate(CVSFlexGridX* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

void CGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    m_pGrid->PaintCell(painter, option, index);
}

QWidget* CGridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int row = index.row();
    const int col = index.column();
    const std::string& list = m_pGrid->m_strComboList;
    QWidget* editor = nullptr;
    if (list.empty()) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        editor = edit;
    } else if (list == "...") {
        auto* buttonEditor = new CGridButtonEditor(parent);
        // The guard turns null once the editor is destroyed, so a late click does not reach the
        // grid with a dead pointer. Row and column are those at creation and do not follow rows
        // inserted later.
        QPointer<CGridButtonEditor> guard(buttonEditor);
        CVSFlexGridX* grid = m_pGrid;
        buttonEditor->SetClickHandler([grid, guard, row, col] {
            if (guard)
                grid->ButtonClicked(guard, row, col);
        });
        editor = buttonEditor;
    } else {
        auto* combo = new QComboBox(parent);
        FillCombo(combo, list);
        QPointer<QComboBox> guard(combo);
        CVSFlexGridX* grid = m_pGrid;
        // QComboBox emits activated only for a choice by the user, so the setCurrentIndex call in
        // setEditorData does not count as choosing an item.
        QObject::connect(combo, &QComboBox::activated, combo, [grid, guard, row, col](int i) {
            if (guard && i >= 0)
                grid->ListChosen(guard, row, col, guard->itemData(i).toUInt(), guard->itemText(i));
        });
        editor = combo;
    }
    // The grid learns of the editor here, before the view fills it through setEditorData.
    m_pGrid->EditorCreated(editor);
    return editor;
}

void CGridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        edit->selectAll();
    } else if (auto* buttonEditor = dynamic_cast<CGridButtonEditor*>(editor)) {
        // CGridButtonEditor has no Q_OBJECT macro, so it is recognised by dynamic_cast;
        // qobject_cast needs the macro.
        buttonEditor->GetLineEdit()->setText(text);
        buttonEditor->GetLineEdit()->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findText matches the whole text and its case by default, and takes the first of equal
        // texts. Without a match the combo stays on the item it already shows, its first.
        const int i = combo->findText(text);
        if (i >= 0)
            combo->setCurrentIndex(i);
    }
}

void CGridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // A list cell takes its text when an item is chosen, never on commit.
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
    else if (auto* buttonEditor = dynamic_cast<CGridButtonEditor*>(editor))
        model->setData(index, buttonEditor->GetLineEdit()->text(), Qt::EditRole);
}

void CGridCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
