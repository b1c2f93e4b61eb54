// CVSFlexGridX: editing and the events of the grid turned into the owner's
// call-backs, tooltips, F1, column resizing by the user, persistence and group rows.
#include "ui/vsflexgridx.h"

#include "ui/gridfixedpane.h"

#include "appcore/uilibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace {

// Handles what the user does in the grid and tells the owner about it. eventFilter takes the mouse
// events of the grid's viewport and of the fixed panes, works out the cell and passes them on to
// column resizing, tooltips, outline buttons and check boxes. An edit runs through OnBeforeEdit,
// OnStartEdit and OnAfterEdit, and a check box toggle takes the same steps without an editor. Cell
// and right-click call-backs go through RunWhenNoEditor, so they wait in m_pending while an editor
// is open or closing. The last part saves and restores column widths and group states through
// m_profile.
constexpr int kToolTipHideMs = 20000; // a tip hides itself after 20 s

} // namespace

// ---- call-backs -------------------------------------------------------------------------

void CVSFlexGridX::SetCellCallback(CellCallback fn, void* pData)
{
    // Function and data are replaced together. A call already waiting in m_pending reads both
    // members when it runs, so it uses the new pair.
    m_fnCell = std::move(fn);
    m_pCellData = pData;
}

void CVSFlexGridX::SetRightClickCallback(RightClickCallback fn, void* pData)
{
    m_fnRightClick = std::move(fn);
    m_pRightClickData = pData;
}

void CVSFlexGridX::SetToolTipCallback(ToolTipCallback fn, void* pData)
{
    m_fnToolTip = std::move(fn);
    m_pToolTipData = pData;
}

void CVSFlexGridX::RunWhenNoEditor(std::function<void()> call)
{
    // An owner may rebuild the whole grid in a call-back; that never happens under a
    // live editor: the call waits until the editor has closed.
    if (m_pEditor || m_bClosingEditor) {
        m_pending.push_back(std::move(call));
        return;
    }
    call();
}

void CVSFlexGridX::FlushPending()
{
    if (m_pEditor || m_bClosingEditor)
        return;
    std::vector<std::function<void()>> calls;
    // The list is swapped out before the loop, because a call may add to m_pending and so upset a
    // loop running over it. Anything added meanwhile stays in m_pending for the next flush.
    calls.swap(m_pending);
    for (auto& call : calls)
        call();
}

void CVSFlexGridX::FireCellCallback(int nRow, int nCol, unsigned nType)
{
    if (!m_fnCell)
        return;
    RunWhenNoEditor([this, nRow, nCol, nType] {
        // Asked again because the call may have waited for an editor, and the owner can have
        // removed its call-back in the meantime.
        if (m_fnCell)
            m_fnCell(nRow, nCol, nType, m_pCellData);
    });
}

// ---- editing --------------------------------------------------------------------------

void CVSFlexGridX::OnBeforeEdit(int nRow, int nCol, bool* pCancel)
{
    *pCancel = false;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (!record) {
        *pCancel = true;
        return;
    }
    // m_strComboList is set from the cell type before the editable flag is looked at. Types
    // without a list or button clear it, so that the entries of the last list do not linger.
    switch (record->m_nType) {
    case GCT_LIST:
        m_strComboList = record->GetComboList();
        break;
    case GCT_BUTTON:
        m_strComboList = "...";
        break;
    default:
        m_strComboList.clear();
        break;
    }
    if (record->m_bEditable == 0)
        *pCancel = true;
}

// Remembers the cell being edited, which closeEditor later hands to OnAfterEdit. It leaves
// *pCancel false, but its callers still test the flag and reset both members to -1 if it is set.
void CVSFlexGridX::OnStartEdit(int nRow, int nCol, bool* pCancel)
{
    *pCancel = false;
    m_nEditRow = nRow;
    m_nEditCol = nCol;
}

void CVSFlexGridX::OnChangeEdit(int nRow, int nCol, uint32_t nChosenId)
{
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (!record || record->m_nType != GCT_LIST)
        return;
    if (!record->m_strText.empty()) {
        record->SetListSelectionId(nChosenId);
        // Puts a bar at index 8: a text of exactly 8 characters grows to 9 by the append, while
        // one of 9 or more has the character at index 8 overwritten.
        if (record->m_strText.size() < 9)
            record->m_strText += '|';
        else
            record->m_strText[8] = '|';
    }
    FireCellCallback(nRow, nCol, GCT_LIST);
}

// Ends an edit or a check box toggle. The remembered cell is cleared before the call-back, so an
// owner that starts another edit from there does not have its cell wiped afterwards.
void CVSFlexGridX::OnAfterEdit(int nRow, int nCol)
{
    m_nEditRow = -1;
    m_nEditCol = -1;
    const CGridCellInfo* record = FindRecord(nRow, nCol);
    const unsigned type = record ? static_cast<unsigned>(record->m_nType) : static_cast<unsigned>(GCT_TEXT);
    // A list choice has already been reported by OnChangeEdit, and ButtonClicked sets the flag
    // because it reports the click itself, so neither is told twice.
    if (type != GCT_LIST && !m_bSuppressAfterEditCallback)
        FireCellCallback(nRow, nCol, type);
}

void CVSFlexGridX::OnCellButtonClick(int nRow, int nCol)
{
    const CGridCellInfo* record = FindRecord(nRow, nCol);
    if (record && record->m_nType == GCT_BUTTON)
        FireCellCallback(nRow, nCol, GCT_BUTTON);
}

bool CVSFlexGridX::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid() || trigger == QAbstractItemView::NoEditTriggers)
        return QTableWidget::edit(index, trigger, event);
    if (state() == QAbstractItemView::EditingState && m_pEditor)
        return false;
    const int row = index.row();
    const int col = index.column();
    if (row < m_nFixedRows || col < m_nFixedCols)
        return false;
    if (GetCellChecked(row, col) != 0)
        return false; // check boxes toggle on click or space, without an editor
    bool cancel = false;
    OnBeforeEdit(row, col, &cancel);
    if (cancel)
        return false;
    OnStartEdit(row, col, &cancel);
    if (cancel) {
        m_nEditRow = m_nEditCol = -1;
        return false;
    }
    // OnStartEdit has already remembered the cell, so a failed start has to forget it, or a later
    // closeEditor would report an edit that did not happen.
    if (!QTableWidget::edit(index, trigger, event)) {
        m_nEditRow = m_nEditCol = -1;
        return false;
    }
    if (auto* combo = qobject_cast<QComboBox*>(m_pEditor.data())) {
        QPointer<QComboBox> guard(combo);
        // The list drops down on a later turn of the event loop, after this function has returned.
        // Nothing happens if the editor has gone or is hidden by then.
        QTimer::singleShot(0, combo, [guard] {
            if (guard && guard->isVisible())
                guard->showPopup();
        });
    }
    return true;
}

bool CVSFlexGridX::EditCell(int nRow, int nCol)
{
    if (nRow < 0 || nCol < 0 || nRow >= rowCount() || nCol >= columnCount())
        return false;
    setCurrentCell(nRow, nCol);
    return edit(model()->index(nRow, nCol), QAbstractItemView::EditKeyPressed, nullptr);
}

void CVSFlexGridX::EditorCreated(QWidget* editor)
{
    m_pEditor = editor;
    // An editor that goes without closing (its row removed) lets held call-backs run.
    connect(editor, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { FlushPending(); }); });
}

// Closes the editor, reports the edit, runs the held call-backs and then moves to the next or
// previous cell. The order matters: call-backs may change the grid, so the move starts from the
// current index as it stands after them.
void CVSFlexGridX::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Taken before the base class runs, so that nothing happening during the close can change the
    // cell that is reported.
    const int row = m_nEditRow;
    const int col = m_nEditCol;
    m_bClosingEditor = true;
    // NoHint keeps the base class from moving to another cell itself; that step is done at the end
    // of this method.
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (editor == m_pEditor)
        m_pEditor = nullptr;
    m_bClosingEditor = false;
    if (row >= 0 && col >= 0)
        OnAfterEdit(row, col);
    FlushPending();
    if ((hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) &&
        currentIndex().isValid()) {
        const QModelIndex next =
            moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
        if (next.isValid())
            setCurrentIndex(next);
    }
}

void CVSFlexGridX::CommitEdit()
{
    QWidget* editor = m_pEditor;
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CVSFlexGridX::ListChosen(QWidget* editor, int nRow, int nCol, uint32_t nId, const QString& text)
{
    // The choice is reported at once, after the editor has closed.
    if (nRow >= rowCount() || nCol >= columnCount())
        return;
    m_bClosingEditor = true; // holds the call-back until the editor is gone
    WriteText(nRow, nCol, text, item(nRow, nCol));
    OnChangeEdit(nRow, nCol, nId);
    m_bClosingEditor = false;
    // Closing the current editor also flushes the held call-back. If that editor is no longer the
    // current one, the flush is done directly.
    if (editor == m_pEditor)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    else
        FlushPending();
}

void CVSFlexGridX::ButtonClicked(QWidget* editor, int nRow, int nCol)
{
    // The edit ends with what was typed; the click is the one report of this edit.
    if (editor == m_pEditor) {
        commitData(editor);
        m_bSuppressAfterEditCallback = true;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        m_bSuppressAfterEditCallback = false;
    }
    OnCellButtonClick(nRow, nCol);
}

// Switches a check box with the steps of an edit: OnBeforeEdit may refuse, OnStartEdit notes the
// cell, OnAfterEdit reports it. A value of 0 means the cell has no box, and an open editor blocks
// the toggle. Otherwise 1 becomes 2 and 2 becomes 1.
void CVSFlexGridX::ToggleCheck(int nRow, int nCol)
{
    if (GetCellChecked(nRow, nCol) == 0 || m_pEditor)
        return;
    bool cancel = false;
    OnBeforeEdit(nRow, nCol, &cancel);
    if (cancel)
        return;
    OnStartEdit(nRow, nCol, &cancel);
    if (cancel) {
        m_nEditRow = m_nEditCol = -1;
        return;
    }
    SetCheckedState(nRow, nCol, GetCellChecked(nRow, nCol) == 1 ? 2 : 1, item(nRow, nCol));
    OnAfterEdit(nRow, nCol);
}

// ---- outline and user resizing --------------------------------------------------------

void CVSFlexGridX::ToggleOutline(int nRow)
{
    if (!GetIsSubtotal(nRow))
        return;
    // 0 opens the group and 2 collapses it. The state is set before OnAfterCollapse, since
    // SaveOutlineState reads it back from the row.
    const int state = GetIsCollapsed(nRow) ? 0 : 2;
    SetIsCollapsed(nRow, state);
    OnAfterCollapse(nRow, state);
}

void CVSFlexGridX::OnAfterCollapse(int nRow, int)
{
    SaveOutlineState(nRow);
}

void CVSFlexGridX::OnAfterUserResize(int, int)
{
    SaveColWidths();
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            const CGridCellInfo* record = FindRecord(r, c);
            if (!record)
                continue;
            if (record->m_nType == GCT_BAR)
                DrawBarCell(r, c);
            else if (record->m_nType == GCT_LAMP)
                DrawLampCell(r, c);
        }
    }
}

// Returns true when the event belongs to a column drag and must go no further. The caller passes
// mouse press, move and release only, which the cast to QMouseEvent depends on.
bool CVSFlexGridX::ColumnResizeFilter(QObject* watched, QEvent* event)
{
    // The user resizes a column by dragging its right edge in the fixed rows.
    auto* pane = qobject_cast<QWidget*>(watched);
    CGridFixedPane* owner = nullptr;
    for (CGridFixedPane* p : {m_pRowPane, m_pCornerPane})
        if (p && p->viewport() == pane)
            owner = p;
    if (!owner)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint pos = me->position().toPoint();
    // Finds the column whose right edge is within 2 pixels of x: for an edge at 100, 98 to 102
    // count. Columns are tried from the left, so of two columns ending at the same place the left
    // one wins.
    auto edgeAt = [&](int x) {
        for (int c = 0; c < columnCount(); ++c) {
            if (owner->isColumnHidden(c))
                continue;
            const int right = owner->columnViewportPosition(c) + owner->columnWidth(c);
            if (std::abs(x - right) <= 2)
                return c;
        }
        return -1;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
            const int c = edgeAt(pos.x());
            if (c >= 0) {
                // A drag is on while m_nResizeCol is 0 or more. Width and pointer position at the
                // press are kept, so moves count from the start and not from the last step.
                m_nResizeCol = c;
                m_nResizeStartX = pos.x();
                m_nResizeStartWidth = columnWidth(c);
                return true;
            }
        }
        return false;
    case QEvent::MouseMove:
        if (m_nResizeCol >= 0) {
            // A width of 80 pressed at x = 200 and dragged to 230 gives 110; dragging far to the
            // left stops at 0.
            const int px = std::max(0, m_nResizeStartWidth + pos.x() - m_nResizeStartX);
            // -1 tells ColPixels to use the pixel width, and FitColumnsToText to leave the column
            // as the user made it.
            m_vColTwips[m_nResizeCol] = -1;
            m_vColPixels[m_nResizeCol] = px;
            ApplyColWidth(m_nResizeCol);
            LayoutPanes();
            return true;
        }
        owner->viewport()->setCursor(edgeAt(pos.x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        return false;
    case QEvent::MouseButtonRelease:
        if (m_nResizeCol >= 0 && me->button() == Qt::LeftButton) {
            const int c = m_nResizeCol;
            m_nResizeCol = -1;
            OnAfterUserResize(-1, c);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- mouse, keys and tooltips ---------------------------------------------------------------

bool CVSFlexGridX::HitCell(QObject* viewportObject, const QPoint& pos, int& nRow, int& nCol, QRect* pCellRect) const
{
    // Both stay -1 when there is no cell under the point, and pCellRect is then left as it was. A
    // rectangle that is filled in uses the coordinates of the view that was hit.
    nRow = nCol = -1;
    const QTableView* view = nullptr;
    if (viewportObject == viewport())
        view = this;
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        if (pane && pane->viewport() == viewportObject)
            view = pane;
    if (!view)
        return false;
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return false;
    nRow = index.row();
    nCol = index.column();
    if (pCellRect)
        *pCellRect = view->visualRect(index);
    return true;
}

// Follows the cell under the pointer and asks the owner for its tip text on entering a cell, not
// for each pixel moved. The text waits in m_strTipText until eventFilter gets a tooltip event.
// Outside the cells the tip is hidden and forgotten.
void CVSFlexGridX::OnMouseMove()
{
    const int r = m_nMouseRow;
    const int c = m_nMouseCol;
    if (r >= 0 && r < rowCount() && c >= 0 && c < columnCount()) {
        if (r == m_nHoverRow && c == m_nHoverCol)
            return;
        m_nHoverRow = r;
        m_nHoverCol = c;
        if (!m_fnToolTip)
            return;
        std::string text;
        m_fnToolTip(r, c, &text, m_pToolTipData);
        QToolTip::hideText();
        m_strTipText = text;
        return;
    }
    if (m_fnToolTip) {
        QToolTip::hideText();
        m_strTipText.clear();
    }
    m_nHoverRow = m_nHoverCol = -1;
}

void CVSFlexGridX::OnMouseDown(Qt::MouseButton button)
{
    // The cell is copied, since the pointer may have moved on by the time a held call runs. A
    // right click on no cell is reported as -1, -1.
    if (button == Qt::RightButton && m_fnRightClick) {
        const int r = m_nMouseRow;
        const int c = m_nMouseCol;
        RunWhenNoEditor([this, r, c] {
            if (m_fnRightClick)
                m_fnRightClick(r, c, m_pRightClickData);
        });
    }
    // Forgetting the hover cell makes OnMouseMove ask for the tip text again even though the
    // pointer is still on the same cell.
    m_nHoverRow = m_nHoverCol = -1;
    OnMouseMove();
}

void CVSFlexGridX::OnKeyDown(int nKey)
{
    if (nKey == Qt::Key_F1)
        SendParentCommand(9);
}

void CVSFlexGridX::keyPressEvent(QKeyEvent* event)
{
    OnKeyDown(event->key());
    // F1 has gone to the parent as its help command: it goes no further (a dialog would
    // ask for its help a second time).
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        const int r = currentRow();
        const int c = currentColumn();
        if (r >= 0 && c >= 0 && GetCellChecked(r, c) != 0) {
            ToggleCheck(r, c);
            event->accept();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

bool CVSFlexGridX::event(QEvent* event)
{
    // Accepting the override makes Qt deliver F1 as a normal key press to keyPressEvent instead of
    // treating it as a shortcut.
    if (event->type() == QEvent::ShortcutOverride && m_bTakesHelpKey) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QTableWidget::event(event);
}

bool CVSFlexGridX::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    bool isViewport = watched == viewport();
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        isViewport = isViewport || (pane && watched == pane->viewport());
    if (!isViewport)
        return QTableWidget::eventFilter(watched, event);

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        if (ColumnResizeFilter(watched, event))
            return true;
        auto* me = static_cast<QMouseEvent*>(event);
        QRect cellRect;
        HitCell(watched, me->position().toPoint(), m_nMouseRow, m_nMouseCol, &cellRect);
        if (type == QEvent::MouseMove) {
            OnMouseMove();
        } else if (type == QEvent::MouseButtonPress) {
            const int r = m_nMouseRow;
            const int c = m_nMouseCol;
            m_nPressRow = r;
            m_nPressCol = c;
            // A right click ends the edit first; otherwise its call-back would be held until the
            // editor closed.
            if (me->button() == Qt::RightButton && m_pEditor)
                CommitEdit();
            OnMouseDown(me->button());
            // The button is tested with 2 pixels more on each side, so the 9 pixel box answers
            // within 13 by 13.
            if (me->button() == Qt::LeftButton && r >= 0 && c == 0 && m_nOutlineBar != 0 && GetIsSubtotal(r) &&
                OutlineButtonRect(cellRect, r).adjusted(-2, -2, 2, 2).contains(me->position().toPoint())) {
                ToggleOutline(r);
                return true;
            }
            if (m_pColPane && watched == m_pColPane->viewport() && r >= m_nFixedRows) {
                // A click on a fixed column picks the row.
                if (selectionBehavior() == QAbstractItemView::SelectRows)
                    SelectRow(r, me->modifiers() & Qt::ControlModifier);
                SetRow(r);
                return true;
            }
            if (watched != viewport())
                return true;
        } else if (type == QEvent::MouseButtonRelease) {
            if (me->button() == Qt::LeftButton && watched == viewport() && m_nMouseRow == m_nPressRow &&
                m_nMouseCol == m_nPressCol && m_nMouseRow >= m_nFixedRows && m_nMouseCol >= m_nFixedCols &&
                GetCellChecked(m_nMouseRow, m_nMouseCol) != 0) {
                const int r = m_nMouseRow;
                const int c = m_nMouseCol;
                // The base filter sees the release before the check value changes, and its answer
                // is what gets returned.
                const bool handled = QTableWidget::eventFilter(watched, event);
                ToggleCheck(r, c);
                return handled;
            }
            if (watched != viewport())
                return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && watched != viewport()) {
        return true;
    } else if (type == QEvent::Leave) {
        m_nMouseRow = m_nMouseCol = -1;
        OnMouseMove();
    } else if (type == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        // The cell is looked up again, so the text belongs to the place the tip is shown for, even
        // when no move came before.
        HitCell(watched, he->pos(), m_nMouseRow, m_nMouseCol);
        OnMouseMove();
        if (m_fnToolTip && !m_strTipText.empty())
            QToolTip::showText(he->globalPos(), QString::fromStdString(m_strTipText), qobject_cast<QWidget*>(watched),
                               QRect(), kToolTipHideMs);
        else
            QToolTip::hideText();
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}

// ---- persistence and group rows ---------------------------------------------------------------

void CVSFlexGridX::SetProfileKey(const char* section, const char* keyPrefix)
{
    m_profile.SetKey(section ? section : "", keyPrefix ? keyPrefix : "");
}

void CVSFlexGridX::SaveColWidths()
{
    if (m_profile.GetSection().empty())
        return;
    std::vector<int> widths;
    for (int c = 0; c < columnCount(); ++c)
        widths.push_back(GetColWidth(c));
    m_profile.SaveColWidths(widths);
}

bool CVSFlexGridX::LoadColWidths()
{
    const std::string list = m_profile.LoadColWidths();
    if (list.empty())
        return false;
    SetColWidths(list.c_str());
    return true;
}

void CVSFlexGridX::SetColWidths(const char* list)
{
    if (!list)
        return;
    // The widths go straight into m_vColTwips, which also ends the pixel width of a dragged
    // column. Columns beyond the list keep theirs.
    const std::vector<int> widths = CGridProfile::ParseColWidths(list, columnCount());
    for (size_t c = 0; c < widths.size(); ++c) {
        m_vColTwips[c] = widths[c];
        ApplyColWidth(static_cast<int>(c));
    }
    // Widths above 0 may be widened again to fit the text; a 0 in the list stays 0.
    FitColumnsToTextNowOrHeld(0, ColCount() - 1);
    LayoutPanes();
}

void CVSFlexGridX::SaveOutlineState(int nRow)
{
    // The record text in column 0 is the group's key, put there by SetGroupRow. A row without a
    // key has nothing to be stored under.
    const CGridCellInfo* record = FindRecord(nRow, 0);
    if (!record || record->m_strText.empty())
        return;
    m_profile.SaveOutlineState(record->m_strText, GetIsCollapsed(nRow));
}

void CVSFlexGridX::LoadOutlineState()
{
    for (int r = rowCount() - 1; r >= 1; --r) {
        if (!GetIsSubtotal(r))
            continue;
        const CGridCellInfo* keyRecord = FindRecord(r, 0);
        const CGridCellInfo* flagRecord = FindRecord(r, 1);
        // A text in column 1 is the default set by SetGroupRow. If the row has a key, the profile
        // is asked and gets this default passed along.
        bool collapsed = flagRecord && !flagRecord->m_strText.empty();
        if (keyRecord && !keyRecord->m_strText.empty())
            collapsed = m_profile.LoadOutlineState(keyRecord->m_strText, collapsed ? 1 : 0) != 0;
        SetIsCollapsed(r, collapsed ? 2 : 0);
    }
}

void CVSFlexGridX::SetGroupRow(int nRow, int nLevel, const char* text, const char* key, bool bCollapsed,
                               bool bAcrossRow)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    const std::string label = text ? text : "";
    SetOutlineBar(2);
    SetIsSubtotal(nRow, true);
    SetRowOutlineLevel(nRow, nLevel);
    if (bAcrossRow) {
        SetMergeCells(1);
        // The same label in each column lets SetMergeRow join them: with 6 columns and 1 fixed,
        // the row shows as cells of 1 and 5 columns. The texts must be in place before the merge,
        // which compares them.
        SetCellTextRange(nRow, 0, columnCount() - 1, label);
        SetMergeRow(nRow, true);
    } else {
        SetCellText(nRow, 0, label);
        SetRowTexts(nRow, 1, " ", 1, 0, true);
    }
    if (CGridCellInfo* keyRecord = GetCellRecord(nRow, 0))
        keyRecord->m_strText = key ? key : "";
    if (columnCount() > 1)
        if (CGridCellInfo* flagRecord = GetCellRecord(nRow, 1))
            flagRecord->m_strText = bCollapsed ? "C" : "";
}

void CVSFlexGridX::SetGroupRowRes(int nRow, int nLevel, unsigned nTextId, const char* key, bool bCollapsed,
                                  bool bAcrossRow)
{
    const std::string text = LoadResString(nTextId);
    SetGroupRow(nRow, nLevel, text.c_str(), key, bCollapsed, bAcrossRow);
}
