// CVSFlexGridX: the one table widget of the program. A QTableWidget with fixed rows
// and columns that stay in place, per-cell records (type, editable flag, user data),
// typed cells (text, check box, drop-down list, ellipsis button, bar, lamp), outline
// group rows, merged rows, column widths in twips kept in the profile, and three
// call-backs to the owner.
//
// GUI thread only. The grid owns its delegate, panes and records (Qt children and
// members); m_pModel is the table's own model. The call-backs' data pointers
// (m_pCellData, m_pRightClickData, m_pToolTipData) are borrowed from the owner that set
// them, which outlives the grid. m_pEditor keeps its name but is a QPointer: null once
// the in-place editor is gone.
#pragma once

#include "ui/gridcellinfo.h"
#include "ui/gridprofile.h"
#include "ui/gridrecords.h"

#include <QFont>
#include <QPointer>
#include <QTableWidget>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CGridCellDelegate;
class CGridCellItem;
class CGridFixedPane;
class QImage;
class QStyleOptionViewItem;

class CVSFlexGridX : public QTableWidget
{
    Q_OBJECT

public:
    using CellCallback = std::function<void(int nRow, int nCol, unsigned nType, void* pData)>;
    using RightClickCallback = std::function<void(int nRow, int nCol, void* pData)>;
    using ToolTipCallback = std::function<void(int nRow, int nCol, std::string* pText, void* pData)>;
    // Delivers a command id to the grid's parent window (F1 sends 9, the Help button's id).
    using ParentCommandHandler = std::function<bool(QWidget* pParent, unsigned nCommand)>;

    // Cell settings of the control (the numbers of its per-cell settings).
    enum ECellSetting {
        flexcpAlignment = 2,
        flexcpPicture = 3,
        flexcpChecked = 5,
        flexcpBackColor = 6,
        flexcpForeColor = 7,
        flexcpFontName = 11,
        flexcpFontBold = 13,
        flexcpData = 20,
    };
    // Alignment codes of the control.
    enum EAlignment {
        flexAlignLeftTop = 0,
        flexAlignLeftCenter,
        flexAlignLeftBottom,
        flexAlignCenterTop,
        flexAlignCenterCenter,
        flexAlignCenterBottom,
        flexAlignRightTop,
        flexAlignRightCenter,
        flexAlignRightBottom,
        flexAlignGeneral,
    };
    // Properties the owners set by number. Those with a behaviour here are named after
    // it; the others are display settings that are kept and read back only.
    enum EDispProperty {
        DISP_FIXEDROWS = 11,
        DISP_FIXEDCOLS = 12,
        DISP_REDRAW = 31,
    };

    // Model roles of the cells.
    enum ERole {
        RoleRecord = Qt::UserRole + 1, // record number (the control's per-cell data value)
        RoleChecked,                   // 0 no box, 1 checked, 2 unchecked
        RolePicture,                   // QImage
        RoleBackColor,                 // COLORREF as unsigned
        RoleForeColor,                 // COLORREF as unsigned
        RoleAlignment,                 // alignment code
    };

    explicit CVSFlexGridX(QWidget* pParent = nullptr);
    ~CVSFlexGridX() override;

    // Places the grid: with a control id, in the place of the parent's child widget that
    // carries that id (property "ctrlId" or object name); with 0, hidden in the parent.
    bool Attach(unsigned nCtrlId, QWidget* pParent);
    bool IsAttached() const { return m_bAttached; }

    // Resolution used for twips (logical pixels per inch); 0 restores the screen's.
    static void SetPixelsPerInch(int dpi);
    int GetPixelsPerInch() const;
    static void SetParentCommandHandler(ParentCommandHandler handler);

    // ---- the control's own properties -------------------------------------------------
    int GetRows() const { return rowCount(); }
    int GetCols() const { return columnCount(); }
    void SetRows(int n);
    void SetCols(int n);
    int GetFixedRows() const { return m_nFixedRows; }
    int GetFixedCols() const { return m_nFixedCols; }
    void SetFixedRows(int n);
    void SetFixedCols(int n);
    int GetRow() const;
    int GetCol() const;
    void SetRow(int nRow);
    void SetCol(int nCol);
    bool GetRedraw() const { return m_bRedraw; }
    // Redraw off holds back the cell changes: the views hear of them in one change
    // when redraw is turned on again.
    void SetRedraw(bool bRedraw);
    int GetTopRow() const;
    void SetTopRow(int nRow);
    // Row selection: extended (Ctrl/Shift) selection of whole rows.
    void SetExtendedRowSelection(bool bOn);
    int GetSelectedRows() const;
    int GetSelectedRow(int i) const;
    bool IsRowSelected(int nRow) const;
    void SelectRow(int nRow, bool bAdd);
    void SetMergeCells(int nMode);
    int GetMergeCells() const { return m_nMergeCells; }
    void SetMergeRow(int nRow, bool bMerge);
    bool GetMergeRow(int nRow) const;
    void SetRowHidden(int nRow, bool bHidden);
    // The hidden flags of the rows from nFirst on, applied in one pass.
    void SetRowsHidden(int nFirst, const std::vector<bool>& hidden);
    bool GetRowHidden(int nRow) const;
    void SetColHidden(int nCol, bool bHidden);
    bool GetColHidden(int nCol) const;
    void SetRowHeight(int nRow, int nTwips);
    int GetRowHeight(int nRow) const;
    int GetColWidth(int nCol) const;
    bool RowIsVisible(int nRow) const;
    bool ColIsVisible(int nCol) const;
    std::string GetTextMatrix(int nRow, int nCol) const;
    void SetTextMatrix(int nRow, int nCol, const std::string& text);
    int GetMouseRow() const { return m_nMouseRow; }
    int GetMouseCol() const { return m_nMouseCol; }
    void SetOutlineBar(int nMode);
    void SetIsSubtotal(int nRow, bool bOn);
    bool GetIsSubtotal(int nRow) const;
    void SetRowOutlineLevel(int nRow, int nLevel);
    int GetRowOutlineLevel(int nRow) const;
    // 0 expanded, 2 collapsed (as the control reports it).
    void SetIsCollapsed(int nRow, int nState);
    int GetIsCollapsed(int nRow) const;
    // A property by number; unknown numbers are kept and otherwise ignored.
    void SetDispProperty(int nId, long nValue);
    void SetDispPropertyIdx(int nId, long nIndex, long nValue);
    long GetDispProperty(int nId) const;
    long GetDispPropertyIdx(int nId, long nIndex) const;
    // Raw cell settings by number.
    unsigned GetCellBackColor(int nRow, int nCol) const;
    int GetCellChecked(int nRow, int nCol) const;
    QImage GetCellPicture(int nRow, int nCol) const;

    // ---- cell records ---------------------------------------------------------------
    void SetCellType(int nRow, int nCol, unsigned nType);
    unsigned GetCellType(int nRow, int nCol);
    void SetCellEditable(int nRow, int nCol, bool bEditable);
    bool IsCellEditable(int nRow, int nCol);
    void SetCellData(int nRow, int nCol, uintptr_t nData);
    uintptr_t GetCellData(int nRow, int nCol);
    // The record of a cell, created on first use; null outside the grid.
    CGridCellInfo* GetCellRecord(int nRow, int nCol);
    const CGridRecords& GetRecords() const { return m_records; }

    // ---- appearance -----------------------------------------------------------------
    bool SetCellBackColor(int nRow, int nCol, COLORREF color);
    bool SetCellForeColor(int nRow, int nCol, COLORREF color);
    void SetCellFont(int nRow, int nCol, const char* face, bool bBold);
    void SetCellAlignment(int nRow, int nCol, int nAlign);
    void SetCellPicture(int nRow, int nCol, const QImage& picture);
    void SetColWidth(int nCol, int nTwips);

    // ---- text -------------------------------------------------------------------------
    void SetCellText(int nRow, int nCol, const std::string& text);
    void SetCellTextRes(int nRow, int nCol, unsigned nId);
    void SetCellTextFormat(int nRow, int nCol, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    void SetCellTextRange(int nRow, int nColFrom, int nColTo, const std::string& text);
    void SetCellTextRangeRes(int nRow, int nColFrom, int nColTo, unsigned nId);
    void SetRowTexts(int nRow, int nCol, const std::string& text, int nStep, int nField, bool bMerge);
    void SetRowTextsRes(int nRow, int nCol, unsigned nId, bool bMerge);
    float GetCellFloat(int nRow, int nCol) const;

    // ---- check boxes and lists --------------------------------------------------------
    void SetCellCheck(int nRow, int nCol, bool bChecked);
    bool GetCellCheck(int nRow, int nCol) const;
    void AddListItem(int nRow, int nCol, uint32_t nId, const std::string& text);
    void AddListItemRes(int nRow, int nCol, uint32_t nId, unsigned nTextId);
    void ClearList(int nRow, int nCol);
    // The whole list of a list cell at once, its items built with
    // CGridCellInfo::AppendListItem: as ClearList and AddListItem for each item.
    void SetListItems(int nRow, int nCol, std::string_view items);
    int GetListCount(int nRow, int nCol);
    void SetListSelection(int nRow, int nCol, uint32_t nId, bool bFallback);
    // A list cell in one lookup: the cell made a list (as SetCellType), its whole list
    // (as SetListItems) and its choice (as SetListSelection). The cell's record, for the
    // caller's further settings; null for a cell outside the grid.
    CGridCellInfo* SetListCell(int nRow, int nCol, std::string_view items, uint32_t nId, bool bFallback);
    uint32_t GetListSelection(int nRow, int nCol);

    // ---- bars and lamps ----------------------------------------------------------------
    void SetBarValue(int nRow, int nCol, double dValue);
    void SetBarRange(int nRow, int nCol, double dMin, double dMax, double dRef);
    void SetBarColor(int nRow, int nCol, COLORREF color);
    void DrawBarCell(int nRow, int nCol);
    void DrawLampCell(int nRow, int nCol);

    // ---- call-backs and editing ----------------------------------------------------------
    void SetCellCallback(CellCallback fn, void* pData);
    void SetRightClickCallback(RightClickCallback fn, void* pData);
    void SetToolTipCallback(ToolTipCallback fn, void* pData);
    // The grid takes F1 itself while it has the focus (its parent's command 9), before a
    // window shortcut on the same key; off by default.
    void SetTakesHelpKey(bool bTakes) { m_bTakesHelpKey = bTakes; }
    // Ends a running in-place edit; the after-edit handling runs.
    void CommitEdit();
    // Starts the in-place editor on a cell as a user would (permission asked first).
    bool EditCell(int nRow, int nCol);
    QWidget* GetEditor() const { return m_pEditor; }
    // An in-place editor is open.
    bool IsEditing() const { return m_pEditor || state() == QAbstractItemView::EditingState; }
    int GetEditRow() const { return m_nEditRow; }
    int GetEditCol() const { return m_nEditCol; }
    const std::string& GetToolTipText() const { return m_strTipText; }

    // ---- persistence and group rows ---------------------------------------------------
    void SetProfileKey(const char* section, const char* keyPrefix);
    const CGridProfile& GetProfile() const { return m_profile; }
    void SaveColWidths();
    bool LoadColWidths();
    void SetColWidths(const char* list);
    // Columns are never narrower than the texts of their cells: a column whose width the
    // code set (or left at the default) widens to its widest text whenever texts change
    // or its width is set; a width of 0 (a column kept out of sight) and a width the user
    // dragged stay as they are. Cells of merged rows and spanning cells take part in no
    // column.
    // The width in pixels the cell's text needs to show whole (0: no text, or a cell of a
    // merged row). With `nFitsIn` >= 0 a text that plainly fits in that many pixels is
    // not laid out: the result is then a width no less than the need and no more than
    // `nFitsIn`.
    int CellTextNeed(int nRow, int nCol, int nFitsIn = -1) const;
    // The cells of shown rows and columns whose text is cut at its column's width.
    std::vector<std::pair<int, int>> ElidedCells() const;
    void SaveOutlineState(int nRow);
    void LoadOutlineState();
    void SetGroupRow(int nRow, int nLevel, const char* text, const char* key, bool bCollapsed, bool bAcrossRow);
    void SetGroupRowRes(int nRow, int nLevel, unsigned nTextId, const char* key, bool bCollapsed, bool bAcrossRow);

Q_SIGNALS:
    // A command for the parent window (F1 gives 9).
    void ParentCommand(unsigned nCommand);

protected:
    // The control's events, in the order they arrive.
    void OnBeforeEdit(int nRow, int nCol, bool* pCancel);
    void OnStartEdit(int nRow, int nCol, bool* pCancel);
    void OnChangeEdit(int nRow, int nCol, uint32_t nChosenId);
    void OnAfterEdit(int nRow, int nCol);
    void OnCellButtonClick(int nRow, int nCol);
    void OnAfterUserResize(int nRow, int nCol);
    virtual void OnAfterCollapse(int nRow, int nState);
    void OnKeyDown(int nKey);
    void OnMouseMove();
    void OnMouseDown(Qt::MouseButton button);

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class CGridCellDelegate;
    friend class CGridCellItem;
    friend class CGridFixedPane;

    struct SRowInfo
    {
        bool m_bSubtotal = false;
        bool m_bUserHidden = false;
        bool m_bMerge = false;
        uint8_t m_nLevel = 0;
        uint8_t m_nCollapsed = 0;
        int m_nTwips = -1; // -1: default height
    };

    // Cells and ranges
    // Row and column counts as the row and column lists hold them: in step with the
    // model, and cheaper to ask than the table.
    int RowCount() const { return static_cast<int>(m_vRows.size()); }
    int ColCount() const { return static_cast<int>(m_vColTwips.size()); }
    bool IsValidCell(int nRow, int nCol, bool bAllowAll) const;
    bool GetCellRange(int nRow, int nCol, int& r0, int& c0, int& r1, int& c1) const;
    // The cell's item, made on first use, with the text when one is given; the model
    // is not told (see CellsChanged).
    CGridCellItem* CellItem(int nRow, int nCol, const QString* pText = nullptr);
    // The item at the cell (null when none), the grid's own items found through the
    // cell index (m_cellIndex) once they were looked up.
    QTableWidgetItem* ItemAt(int nRow, int nCol) const;
    // The cell index forgets every item it holds (the model reported a change).
    void ForgetItems();
    // The same for the item the caller found at the cell (null when none).
    CGridCellItem* CellItemOf(int nRow, int nCol, QTableWidgetItem* it, const QString* pText);
    const CGridCellItem* FindItem(int nRow, int nCol) const;
    uint32_t RecordNumber(int nRow, int nCol) const;
    CGridCellInfo* FindRecord(int nRow, int nCol) const;
    // The record of a cell inside the grid and its item, both made when missing.
    CGridCellInfo* CellRecord(int nRow, int nCol, CGridCellItem*& cell);
    void SetRoleRange(int nRow, int nCol, int nRole, const QVariant& value);
    // A back or fore colour (RoleBackColor, RoleForeColor) for the cell or range.
    void SetColorRange(int nRow, int nCol, int nRole, COLORREF color);
    void GiveBackRecords(int r0, int c0, int r1, int c1);
    // it: the item at the cell now (null when none); pUtf8: the UTF-8 bytes the text was
    // made from, kept with it (null: not known).
    void WriteText(int nRow, int nCol, const QString& text, QTableWidgetItem* it,
                   std::string_view* pUtf8 = nullptr);
    void SetCheckedState(int nRow, int nCol, int nChecked, QTableWidgetItem* it);

    // Cell changes. The grid writes its items with the model's signals held and then
    // reports the cells it changed: at once as one range change, or, while redraw is
    // off, added to a held range that is reported when redraw is turned on.
    void CellsChanged(int r0, int c0, int r1, int c1);
    void ReportCells(int r0, int c0, int r1, int c1);
    void FlushHeldChanges();

    // Layout (vsflexgridx_layout.cpp)
    int ColPixels(int nCol) const;
    int RowPixels(int nRow) const;
    void ApplyColWidth(int nCol);
    // Widens the columns c0..c1 to the texts of rows r0..r1 (see CellTextNeed).
    void FitColumnsToText(int r0, int c0, int r1, int c1);
    // A width no text of characters U+0000..U+00FF in the grid's font exceeds when laid out
    // (-1 for a text with other characters).
    int LatinTextBound(const QString& text) const;
    // What a cell shows before its text: outline box, picture, check box (pixels).
    int BeforeTextPixels(const QModelIndex& index, int nRow, int nCol) const;
    // The columns c0..c1 fitted to the texts of every row: at once with redraw on; with
    // redraw off, when it comes back on (the texts are mostly about to be written, and
    // measuring them twice is the dearest part of a refill).
    void FitColumnsToTextNowOrHeld(int c0, int c1);
    void ApplyRowHeight(int nRow);
    void ApplyAllSizes();
    void ApplyRowVisibility(int nFirst = 0);
    void UpdateMergeRow(int nRow);
    // Sets the spans of row nRow in one view (the grid or a fixed pane) to groups of the
    // given widths from column 0.
    void ApplyRowSpans(QTableView& view, int nRow, const std::vector<int>& widths);
    // Sizes, hidden columns and rows to all views; rows before nFirstNewRow have theirs.
    void SyncPanes(int nFirstNewRow = 0);
    CGridFixedPane* MakePane(int nKind);
    void LayoutPanes();
    int FixedHeightPixels() const;
    int FixedWidthPixels() const;
    void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QRect OutlineButtonRect(const QRect& cellRect, int nRow) const;
    bool HitCell(QObject* viewport, const QPoint& pos, int& nRow, int& nCol, QRect* pCellRect = nullptr) const;
    void DrawCellPicture(int nRow, int nCol, CGridCellItem* cell, uint8_t nKind, const CGridBarValues& values);

    // Events (vsflexgridx_events.cpp)
    void FireCellCallback(int nRow, int nCol, unsigned nType);
    void RunWhenNoEditor(std::function<void()> call);
    void FlushPending();
    void ToggleCheck(int nRow, int nCol);
    void ToggleOutline(int nRow);
    void ListChosen(QWidget* editor, int nRow, int nCol, uint32_t nId, const QString& text);
    void ButtonClicked(QWidget* editor, int nRow, int nCol);
    void EditorCreated(QWidget* editor);
    bool ColumnResizeFilter(QObject* watched, QEvent* event);
    void SendParentCommand(unsigned nCommand);

    CGridRecords m_records;
    CGridProfile m_profile;
    CellCallback m_fnCell;
    RightClickCallback m_fnRightClick;
    ToolTipCallback m_fnToolTip;
    void* m_pCellData = nullptr;
    void* m_pRightClickData = nullptr;
    bool m_bTakesHelpKey = false;
    void* m_pToolTipData = nullptr;
    int m_nEditRow = -1;
    int m_nEditCol = -1;
    int m_nHoverRow = -1;
    int m_nHoverCol = -1;
    int m_nMouseRow = -1;
    int m_nMouseCol = -1;
    bool m_bAttached = false;

    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
    bool m_bRedraw = true;
    int m_nMergeCells = 0;
    int m_nOutlineBar = 0;
    // Advances of the characters U+0000..U+00FF in the grid's font (for a bound of a
    // text's width without laying it out), made for m_advanceFont.
    mutable std::array<float, 256> m_latinAdvance{};
    mutable QFont m_advanceFont;
    mutable bool m_bLatinAdvance = false;
    int m_nDefaultColTwips = 960;
    int m_nDefaultRowTwips = 300;
    int m_nDefaultRowPixels = -1; // the default row height last given to the views
    std::vector<int> m_vColTwips; // -1: the user resized it, width kept in pixels
    std::vector<int> m_vColPixels;
    std::vector<bool> m_vColHidden;
    std::vector<SRowInfo> m_vRows;
    std::map<int, long> m_dispProps;

    // Cells changed while redraw was off (rows r0..r1, columns c0..c1).
    struct SHeldRange
    {
        bool m_bAny = false;
        int r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    };
    SHeldRange m_held;
    // A merged row's text changed while redraw was off: its groups are joined again
    // when redraw is turned on, once instead of on every text.
    bool m_bMergesStale = false;
    // The last list selection looked up: the items it was asked in (from the first bar
    // on; empty without one), the id and fallback asked, and the answer.
    struct SListLookup
    {
        bool bValid = false;
        uint32_t nAsked = 0;
        bool bFallback = false;
        std::string strItems;
        bool bFound = false;
        uint32_t nId = 0;
        QString text;
    };
    SListLookup m_lastListLookup;
    // SetListSelection on the cell and record found already.
    void ChooseListItem(int nRow, int nCol, CGridCellItem* cell, CGridCellInfo* record, uint32_t nId, bool bFallback);
    // Makes the cell of that type as SetCellType does; true when its check mark changed.
    static bool TurnCellInto(CGridCellItem* cell, CGridCellInfo* record, unsigned nType);
    QAbstractItemModel* m_pModel = nullptr;
    // The grid's own items by cell (row by row, ColCount() a row), so that the calls an
    // owner makes for the cells of a row find them without asking the model each time.
    // A place holds an item while its stamp is m_nIndexStamp; every change the model
    // reports (items replaced, taken or deleted through the table's own interface, rows
    // and columns inserted, removed or moved, a new layout, a reset) moves the stamp on,
    // so that all places are forgotten at once. The grid's own writes, made with the
    // model's signals held, never replace an item it keeps without setting its place.
    struct SCellPlace
    {
        CGridCellItem* pItem = nullptr;
        uint32_t nStamp = 0;
    };
    mutable std::vector<SCellPlace> m_cellIndex;
    // The index's place of a cell inside the grid, the index first sized to the grid.
    SCellPlace& PlaceOf(int nRow, int nCol) const;
    mutable uint32_t m_nIndexStamp = 1;
    // Set while the grid reports its own cell changes, until that report is heard; with
    // the cells it names (a report of other cells heard meanwhile is someone else's).
    bool m_bOwnReport = false;
    int m_ownReport[4] = {0, 0, 0, 0}; // first row, first column, last row, last column

    std::string m_strComboList;
    std::string m_strTipText;
    // Named as a pointer, held as a QPointer: null once the in-place editor is gone.
    QPointer<QWidget> m_pEditor;
    std::vector<std::function<void()>> m_pending;
    bool m_bClosingEditor = false;
    bool m_bSuppressAfterEditCallback = false;

    int m_nResizeCol = -1;
    int m_nResizeStartX = 0;
    int m_nResizeStartWidth = 0;
    int m_nPressRow = -1;
    int m_nPressCol = -1;

    CGridCellDelegate* m_pDelegate = nullptr;
    // Made when first needed on screen; null until then.
    CGridFixedPane* m_pRowPane = nullptr;
    CGridFixedPane* m_pColPane = nullptr;
    CGridFixedPane* m_pCornerPane = nullptr;
};
