// The grid widget under the offscreen platform: cell records and their rules, bar
// pictures on a rendered image, editors and call-backs, fixed rows, tooltips, F1, and
// the column widths and outline states kept in the profile.
#include "ui/gridbuttoneditor.h"
#include "ui/gridfixedpane.h"
#include "ui/vsflexgridx.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

namespace {

// One entry per cell call-back. The fixture fills it by brace initialisation in member order, so a
// member that is moved or inserted silently changes what the tests read.
struct SCall
{
    int row, col;
    unsigned type;
    // Sampled by asking IsEditing() inside the call-back, so it shows whether the grid had already
    // closed its editor when it reported.
    bool editorOpen;
};

// Fixture with a 6 by 4 grid whose row 0 and column 0 are fixed, which leaves rows 1 to 5 and
// columns 1 to 3 as ordinary cells. Mouse input goes in as Qt events sent straight to a widget,
// and what the grid reports is collected in calls. Some tests call TearDown and SetUp themselves
// to get a fresh grid for each table row.
class GridTest : public ::testing::Test
{
protected:
    // Runs once before a test, and again wherever a test rebuilds the grid by hand, so it must not
    // rely on state from an earlier run.
    void SetUp() override
    {
        // The pixel numbers in the tests need a fixed resolution: at 96 dots per inch one pixel is
        // 1440 / 96 = 15 twips. The value is static and shared by all grids, so it is set before
        // the grid is made.
        CVSFlexGridX::SetPixelsPerInch(96);
        grid = std::make_unique<CVSFlexGridX>();
        grid->SetRows(6);
        grid->SetCols(4);
        grid->SetFixedRows(1);
        grid->SetFixedCols(1);
        // The grid hands back the pointer given as last argument. Passing the fixture itself lets
        // each report check that this pointer arrives unchanged.
        grid->SetCellCallback(
            [this](int r, int c, unsigned type, void* data) {
                EXPECT_EQ(data, this);
                calls.push_back({r, c, type, grid->IsEditing()});
            },
            this);
    }
    void TearDown() override
    {
        // The grid goes first, while the shared resolution still has the value it was built with.
        // The collected calls stay, so a test that rebuilds the grid and counts reports would have
        // to clear them itself.
        grid.reset();
        CVSFlexGridX::SetPixelsPerInch(0);
    }

    // Brings the grid on screen at a known size and waits for the window, which the tests that
    // send mouse events or compare pixels depend on. A failed ASSERT leaves only this helper, so
    // the calling test goes on running.
    void Show(int w = 400, int h = 200)
    {
        grid->resize(w, h);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    // The point is in viewport coordinates and follows the scroll position. It can be sent to
    // grid->viewport() as it is; for a fixed pane or the grid itself it has to be mapped first.
    QPoint CellCentre(int r, int c) const { return grid->visualRect(grid->model()->index(r, c)).center(); }

    // Delivers one mouse event directly and synchronously, so its effect can be checked in the
    // next statement. Qt makes no further events out of it: a double click, for instance, must be
    // sent as its own event type.
    static void Send(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                     Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // This is the set of buttons held after the event. It is empty for a release, as in Qt
        // with a single button, and also for every move, so even the column drag in
        // WidthsStayInTwipsUntilTheUserResizes sends its move with no button held.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                             ? Qt::MouseButtons()
                                             : Qt::MouseButtons(button);
        QMouseEvent ev(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(target, &ev);
    }
    // A press and a release at the same point. Two calls in a row are two single clicks, never a
    // double click, which is why a check box can be toggled twice without a wait between.
    static void Click(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Send(target, QEvent::MouseButtonPress, pos, button, mods);
        Send(target, QEvent::MouseButtonRelease, pos, button, mods);
    }

    // Reads the record number from the table item and not through the grid's getters, because a
    // getter such as GetCellType may itself give the cell a record. The result is 0 both for a
    // cell without an item and for an item without a record.
    uint32_t RecordNumber(int r, int c) const
    {
        const QTableWidgetItem* it = grid->item(r, c);
        return it ? it->data(CVSFlexGridX::RoleRecord).toUInt() : 0;
    }

    std::unique_ptr<CVSFlexGridX> grid;
    // Reports in the order they came. Tests compare the size before and after a step to show that
    // something was reported once, or not at all.
    std::vector<SCall> calls;
};

// ---- records ---------------------------------------------------------------------------

TEST_F(GridTest, ListCellsKeepItemsAndSelection)
{
    // The type has to come first: items are taken by list cells only, and a cell that is no list
    // answers -1 as its count.
    grid->SetCellType(1, 1, GCT_LIST);
    grid->AddListItem(1, 1, 1, "Off");
    grid->AddListItem(1, 1, 2, "On");
    EXPECT_EQ(grid->GetListCount(1, 1), 2);
    // Two different answers mean "no choice": 0xFFFFFFFF from a list cell without a selection and
    // 0 from a cell that is no list. Since 0 can also be the id of an item, a caller must check
    // the type or the count to tell them apart.
    EXPECT_EQ(grid->GetListSelection(1, 1), 0xFFFFFFFFu) << "items but nothing selected";
    EXPECT_EQ(grid->GetListSelection(1, 2), 0u) << "a text cell";
    EXPECT_EQ(grid->GetListCount(1, 2), -1);

    grid->SetListSelection(1, 1, 2, false);
    // The record keeps the choice and the items in one string: the chosen id in eight digits, then
    // "|#id;text" for each item. Choosing id 2 gives 00000002 in front, while the label "On" is
    // kept apart as the text the cell shows.
    EXPECT_EQ(grid->GetCellRecord(1, 1)->m_strText, "00000002|#1;Off|#2;On");
    EXPECT_EQ(grid->GetTextMatrix(1, 1), "On");

    // Id 7 is not in the list. The last argument decides what happens then: with false the old
    // choice 2 stays, with true the first item, id 1, is taken.
    grid->SetListSelection(1, 1, 7, false);
    EXPECT_EQ(grid->GetListSelection(1, 1), 2u) << "an unknown id without fallback changes nothing";
    EXPECT_EQ(grid->GetTextMatrix(1, 1), "On");
    grid->SetListSelection(1, 1, 7, true);
    EXPECT_EQ(grid->GetListSelection(1, 1), 1u) << "the fallback selects the first item";
    EXPECT_EQ(grid->GetTextMatrix(1, 1), "Off");

    grid->SetCellType(1, 1, GCT_LIST);
    EXPECT_EQ(grid->GetListCount(1, 1), 2) << "the same type again keeps the items";
    EXPECT_EQ(grid->GetListSelection(1, 1), 1u);
    // Clearing removes the items and the choice but not the type, so the count falls to 0 and not
    // to -1.
    grid->ClearList(1, 1);
    EXPECT_EQ(grid->GetListCount(1, 1), 0);
    EXPECT_EQ(grid->GetListSelection(1, 1), 0xFFFFFFFFu);
}

// A list built aside and given whole to many cells holds what clearing each cell's list
// and adding the items one by one gives: the same items, nothing selected until a
// selection is asked, and a cell that is no list is left as it is.
TEST_F(GridTest, AListGivenWholeEqualsItsItemsAddedOneByOne)
{
    // The ids are picked for their edges: 0 is a valid id, and 70000 does not fit in 16 bits,
    // where it would turn into 70000 - 65536 = 4464. The second text has a character of two UTF-8
    // bytes.
    const std::vector<std::pair<uint32_t, std::string>> items = {{0, "0: off"}, {3, "3: \xC3\xA4nderung"}, {70000, "x"}};
    std::string built;
    for (const auto& [id, text] : items)
        CGridCellInfo::AppendListItem(built, id, text);
    struct Case
    {
        const char* what;
        int row;
        bool before; // the cell had another list with a selection first
    };
    // Column 1 of the row is filled step by step and column 2 in one call. The second case starts
    // both from an old list with a selection, to show that nothing of it is left over.
    const Case cases[] = {{"fresh list cell", 1, false}, {"list cell with an old list and selection", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->SetCellType(c.row, 1, GCT_LIST);
        grid->SetCellType(c.row, 2, GCT_LIST);
        if (c.before)
            for (int col : {1, 2}) {
                grid->AddListItem(c.row, col, 9, "old");
                grid->SetListSelection(c.row, col, 9, false);
            }
        // Only the step by step column is cleared by hand. SetListItems has to drop the old items
        // itself, or column 2 would still hold id 9 and the comparison below would fail.
        grid->ClearList(c.row, 1);
        for (const auto& [id, text] : items)
            grid->AddListItem(c.row, 1, id, text);
        grid->SetListItems(c.row, 2, built);
        // Compares the stored strings whole, so the selection in front, the ids, the texts and
        // their order must all agree. The next line reads the string back into pairs and so checks
        // the parser as well.
        EXPECT_EQ(grid->GetCellRecord(c.row, 2)->m_strText, grid->GetCellRecord(c.row, 1)->m_strText);
        EXPECT_EQ(grid->GetCellRecord(c.row, 2)->GetListItems(), items);
        EXPECT_EQ(grid->GetListSelection(c.row, 2), 0xFFFFFFFFu) << "nothing selected yet";
        grid->SetListSelection(c.row, 2, 3, false);
        EXPECT_EQ(grid->GetTextMatrix(c.row, 2), "3: \xC3\xA4nderung");
    }
    // For a cell that is no list the call must be a no-op: the text stays, and the count of -1
    // shows that the cell was not turned into a list on the way.
    grid->SetCellText(3, 2, "plain");
    grid->SetListItems(3, 2, built);
    EXPECT_EQ(grid->GetTextMatrix(3, 2), "plain");
    EXPECT_EQ(grid->GetListCount(3, 2), -1) << "a text cell takes no list";
}

// A list cell set in one call holds what the steps one by one give (made a list, the
// whole list, the choice): from a text cell, a check box cell and a list cell with
// another list and choice, with a choice in the list, one missing and one missing with
// the first item taken instead.
TEST_F(GridTest, AListCellSetInOneCallEqualsItsSteps)
{
    // The list holds ids 4 and 7. The cases also use 9 for the old list and 5 as an id that is in
    // neither list.
    std::string built;
    CGridCellInfo::AppendListItem(built, 4, "4: vier");
    CGridCellInfo::AppendListItem(built, 7, "7: sieben \xC3\xA4");
    struct Case
    {
        const char* what;
        unsigned before; // the cells' type first
        uint32_t id;
        bool fallback;
    };
    // The order matters for the check after the loop, which reads what the last case left in cell
    // (2, 2). The case with the fallback must therefore stay last.
    const Case cases[] = {
        {"text cell, item in the list", GCT_TEXT, 7, false},
        {"check box cell, item in the list", GCT_CHECK, 4, false},
        {"list cell with another list, item in the list", GCT_LIST, 7, false},
        {"list cell with another list, item missing", GCT_LIST, 5, false},
        {"text cell, item missing, first taken", GCT_TEXT, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both columns get the same past, so a difference found later can only come from the way
        // the list was set. Each round first goes back to a text cell showing "was", because the
        // cells are used again from one case to the next.
        for (int col : {1, 2}) {
            grid->SetCellType(2, col, GCT_TEXT);
            grid->SetCellText(2, col, "was");
            grid->SetCellType(2, col, c.before);
            if (c.before == GCT_LIST) {
                grid->AddListItem(2, col, 9, "9: old");
                grid->SetListSelection(2, col, 9, false);
            }
        }
        // The reference in column 1: type, items, then choice. The choice must come last, as it is
        // looked up among the items already there.
        grid->SetCellType(2, 1, GCT_LIST);
        grid->SetListItems(2, 1, built);
        grid->SetListSelection(2, 1, c.id, c.fallback);
        // The returned pointer must be the cell's own record, which the next checks compare with
        // GetCellRecord, so a caller can go on with it without looking the cell up again.
        CGridCellInfo* record = grid->SetListCell(2, 2, built, c.id, c.fallback);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record, grid->GetCellRecord(2, 2));
        EXPECT_EQ(grid->GetCellType(2, 2), GCT_LIST);
        EXPECT_EQ(record->m_strText, grid->GetCellRecord(2, 1)->m_strText);
        EXPECT_EQ(grid->GetListSelection(2, 2), grid->GetListSelection(2, 1));
        EXPECT_EQ(grid->GetTextMatrix(2, 2), grid->GetTextMatrix(2, 1));
        // Matters for the case that starts as a check box: the box has to go in the single call
        // just as it goes in the steps.
        EXPECT_EQ(grid->GetCellChecked(2, 2), grid->GetCellChecked(2, 1));
    }
    EXPECT_EQ(grid->GetTextMatrix(2, 2), "4: vier") << "the first item taken for a missing one";
    // The row count is one past the last valid row. An invalid cell and a header cell both give
    // null, so a caller must test the result before using it.
    EXPECT_EQ(grid->SetListCell(grid->GetRows(), 2, built, 4, false), nullptr);
    EXPECT_EQ(grid->SetListCell(0, 2, built, 4, false), nullptr) << "a header cell is no list";
}

TEST_F(GridTest, BarValuesSurviveSameTypeAndBadRangesAreIgnored)
{
    grid->SetCellType(2, 2, GCT_BAR);
    // The arguments are start, end and reference. With the value set next, the record begins
    // "17;10;20;15;", that is value, start, end and reference.
    grid->SetBarRange(2, 2, 10, 20, 15);
    grid->SetBarValue(2, 2, 17);
    // Only the first 12 characters are compared below, three for each of the four numbers, which
    // leaves the rest of the record free. The full string is kept to show later that nothing in it
    // changed.
    const std::string before = grid->GetCellRecord(2, 2)->m_strText;
    EXPECT_EQ(before.substr(0, 12), "17;10;20;15;");
    grid->SetCellType(2, 2, GCT_BAR);
    EXPECT_EQ(grid->GetCellRecord(2, 2)->m_strText, before);
    // Three ranges that are refused: one only 0.0005 wide, one whose reference 100 lies on the
    // end, and one whose reference -1 lies before the start. A reference on the start is allowed,
    // as BarPixelsOnTheRenderedGrid uses 0 in 0 to 100. A refused call leaves the old record whole
    // and does not store part of it.
    grid->SetBarRange(2, 2, 0, 0.0005, 0);
    grid->SetBarRange(2, 2, 0, 100, 100);
    grid->SetBarRange(2, 2, 0, 100, -1);
    EXPECT_EQ(grid->GetCellRecord(2, 2)->m_strText, before);
    grid->SetBarValue(2, 3, 5); // a text cell: no bar values
    EXPECT_TRUE(grid->GetCellRecord(2, 3)->m_strText.empty());
}

TEST_F(GridTest, HeaderCellsTakeTextOnly)
{
    // Text is the one thing a single header cell accepts here. The setters for the edit flag, user
    // data, type and list items run without effect, and their getters answer with the neutral
    // values false, 0 and -1.
    grid->SetCellText(0, 2, "Value");
    EXPECT_EQ(grid->GetTextMatrix(0, 2), "Value");
    grid->SetCellEditable(0, 2, true);
    EXPECT_FALSE(grid->IsCellEditable(0, 2));
    grid->SetCellData(0, 2, 42);
    EXPECT_EQ(grid->GetCellData(0, 2), 0u);
    grid->SetCellType(0, 2, GCT_LIST);
    grid->AddListItem(0, 2, 1, "x");
    EXPECT_EQ(grid->GetListCount(0, 2), -1);
    // The cell does have a table item, because a text was written to it, so the 0 really says that
    // the item carries no record number.
    EXPECT_EQ(RecordNumber(0, 2), 0u) << "no record for a header cell";

    // A column of -1 means the whole row without its fixed columns. The header row accepts a
    // colour only in this form; ColoursFontsAndSystemColours shows that the same call for one
    // header cell is refused.
    EXPECT_TRUE(grid->SetCellBackColor(0, -1, RGBColor(1, 2, 3))) << "a whole header row takes a colour";
    EXPECT_EQ(grid->GetCellBackColor(0, 2), RGBColor(1, 2, 3));
    EXPECT_EQ(grid->GetCellBackColor(0, 0), 0u) << "the fixed column of a -1 range is left alone";
    // With -1 for both row and column the type goes to the ordinary cells only. GetCellChecked
    // tells the states apart: 0 is a cell without a box, 2 a box that is not checked.
    grid->SetCellType(-1, -1, GCT_CHECK);
    for (int c = 0; c < grid->GetCols(); ++c)
        EXPECT_EQ(grid->GetCellChecked(0, c), 0) << "header " << c;
    for (int r = 1; r < grid->GetRows(); ++r) {
        EXPECT_EQ(grid->GetCellChecked(r, 0), 0) << "fixed column, row " << r;
        for (int c = 1; c < grid->GetCols(); ++c)
            EXPECT_EQ(grid->GetCellChecked(r, c), 2) << r << "," << c;
    }
    grid->SetCellCheck(3, 2, true);
    EXPECT_TRUE(grid->GetCellCheck(3, 2));
    // Changing the row's type takes the box away together with its check mark, and a later
    // SetCellCheck must not bring either back.
    grid->SetCellType(3, -1, GCT_TEXT);
    EXPECT_EQ(grid->GetCellChecked(3, 2), 0);
    grid->SetCellCheck(3, 2, true);
    EXPECT_FALSE(grid->GetCellCheck(3, 2)) << "no box, nothing to check";

    // The value needs 45 bits, so on a 64-bit build a detour through a 32-bit field would lose its
    // upper part.
    grid->SetCellData(2, 1, static_cast<uintptr_t>(0x123456789ABCull));
    EXPECT_EQ(grid->GetCellData(2, 1), static_cast<uintptr_t>(0x123456789ABCull)) << "pointer-sized data";
    // Unlike type and colour, user data knows no -1 range: the call is ignored, and the cells of
    // the column still answer 0.
    grid->SetCellData(-1, 1, 5);
    EXPECT_EQ(grid->GetCellData(3, 1), 0u) << "user data takes one cell only";
}

TEST_F(GridTest, RemovedRowsGiveTheirRecordsBackLastInFirstOut)
{
    // Exactly three cells get a record here: (4, 1), (5, 2) and (5, 3). The counts further down
    // rest on that, so another call touching a new cell in this part would shift them.
    grid->SetCellType(4, 1, GCT_LIST);
    grid->SetCellEditable(5, 2, true);
    grid->SetCellData(5, 3, 9);
    const uint32_t n41 = RecordNumber(4, 1);
    const uint32_t n53 = RecordNumber(5, 3);
    ASSERT_NE(n41, 0u);
    ASSERT_NE(n53, 0u);

    // Both counts are refused, 0 because the fixed row would not fit and 0x8000 = 32768 as too
    // large. A refused count leaves the grid as it was, with 6 rows.
    grid->SetRows(0); // below the fixed rows
    grid->SetRows(0x8000);
    EXPECT_EQ(grid->GetRows(), 6);

    // Rows 4 and 5 go, and their three record numbers move to the free list in the order of the
    // cells, so the number of (5, 3) ends up at the back, where the next one is taken from.
    grid->SetRows(4);
    const auto& freeNumbers = grid->GetRecords().GetFreeNumbers();
    ASSERT_EQ(freeNumbers.size(), 3u);
    EXPECT_EQ(freeNumbers.back(), n53) << "the last cell removed gives its number last";

    grid->SetRows(6);
    EXPECT_EQ(RecordNumber(4, 1), 0u) << "new cells have no record until touched";
    // This read is what gives cell (5, 1) a record, so it has to stand before the next line. The
    // number it gets is the one freed last.
    EXPECT_EQ(grid->GetCellType(5, 1), GCT_TEXT);
    EXPECT_EQ(RecordNumber(5, 1), n53) << "the most recently freed number is taken first";
    // Cells (4, 2) and (4, 3) are new and must not show flags or data left in the reused records.
    // The record count then stays at 3, as the freed numbers cover what is needed.
    EXPECT_FALSE(grid->IsCellEditable(4, 2));
    EXPECT_EQ(grid->GetCellData(4, 3), 0u);
    EXPECT_EQ(grid->GetRecords().GetRecordCount(), 3u) << "no new records while numbers are free";
}

TEST_F(GridTest, RowsInsertedByTheTableStayConsistent)
{
    // Worked through: the group starts in row 2, the row inserted at 1 moves it to row 3, and the
    // collapse then hides row 4 below it. Once row 0 is removed the group is in row 2 again.
    grid->SetGroupRow(2, 0, "Group", "G", false, false);
    grid->insertRow(1); // through the table's own interface
    EXPECT_TRUE(grid->GetIsSubtotal(3)) << "row data moves with its row";
    EXPECT_FALSE(grid->GetIsSubtotal(2));
    grid->SetIsCollapsed(3, 2);
    EXPECT_TRUE(grid->isRowHidden(4));
    // The row taken away was the fixed one. The number of fixed rows is a property of the grid and
    // not of that row, so it stays 1 and the next row takes its place.
    grid->removeRow(0);
    EXPECT_EQ(grid->GetFixedRows(), 1);
    grid->insertColumn(0);
    // 1440 twips are one inch, so 96 pixels. Column 1 is the former column 0 and still has its 960
    // twips: the stored widths have to move along with the inserted column.
    grid->SetColWidth(0, 1440);
    EXPECT_EQ(grid->columnWidth(0), 96);
    EXPECT_EQ(grid->GetColWidth(1), 960);
    // Three rows keep the collapsed group in row 2, so the rows 3 to 7 added afterwards come in
    // hidden.
    grid->SetRows(3);
    grid->SetRows(8);
    EXPECT_TRUE(grid->isRowHidden(7)) << "rows added below a collapsed group belong to it";
    // Two rows cut the group row off. The new row 2 is a plain row, and without a group above it
    // row 7 must be visible again.
    grid->SetRows(2);
    grid->SetRows(8);
    EXPECT_FALSE(grid->GetIsSubtotal(2)) << "a removed row takes its outline state with it";
    EXPECT_FALSE(grid->isRowHidden(7));
}

TEST_F(GridTest, CellsChangedThroughTheTableItselfAreFoundAgain)
{
    // The grid writes a cell, the table's own interface then changes what lies there;
    // the grid's next calls for that cell must reach what the table holds now.
    struct Row
    {
        const char* what;
        std::function<void(CVSFlexGridX&)> change;
        // A null pointer means that no item lies at (2, 1) after the change, which the test shows
        // as "(none)".
        const char* textAtTwoOne; // (2, 1) after the change, before the grid writes again
        const char* textAtThreeOne;
    };
    // The old text moves only in some cases: a row inserted at 1 carries it to (3, 1), removing
    // row 1 carries it to (1, 1), and a column inserted at 1 carries it to (2, 2). In the other
    // cases the item is gone. An item deleted in place tells the table itself, so the cell is left
    // empty.
    const Row rows[] = {
        {"taken and deleted", [](CVSFlexGridX& g) { delete g.takeItem(2, 1); }, nullptr, nullptr},
        {"deleted in place", [](CVSFlexGridX& g) { delete g.item(2, 1); }, nullptr, nullptr},
        {"replaced by a plain item", [](CVSFlexGridX& g) { g.setItem(2, 1, new QTableWidgetItem("plain")); }, "plain",
         nullptr},
        {"row inserted above", [](CVSFlexGridX& g) { g.insertRow(1); }, nullptr, "old"},
        {"row removed above", [](CVSFlexGridX& g) { g.removeRow(1); }, nullptr, nullptr},
        {"column inserted before", [](CVSFlexGridX& g) { g.insertColumn(1); }, nullptr, nullptr},
        {"contents cleared", [](CVSFlexGridX& g) { g.clearContents(); }, nullptr, nullptr},
        {"rows counted down and up", [](CVSFlexGridX& g) { g.setRowCount(2); g.setRowCount(6); }, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // gtest runs SetUp once for the whole test, so a fresh grid for each case has to be made
        // by hand. Otherwise inserted rows and replaced items would pile up from case to case.
        TearDown();
        SetUp();
        // Several writes to one cell, so that the grid has every occasion to remember the item
        // before the table changes it.
        grid->SetCellText(2, 1, "old");
        grid->SetCellType(2, 1, GCT_CHECK);
        grid->SetCellCheck(2, 1, true);
        r.change(*grid);
        // Asked from the table before the grid writes again, which shows the bare result of the
        // change.
        const QTableWidgetItem* now = grid->item(2, 1);
        EXPECT_EQ(now ? now->text().toStdString() : std::string("(none)"),
                  r.textAtTwoOne ? std::string(r.textAtTwoOne) : std::string("(none)"));
        EXPECT_EQ(grid->GetTextMatrix(3, 1), r.textAtThreeOne ? r.textAtThreeOne : "");
        EXPECT_FALSE(grid->GetCellCheck(2, 1)) << "the check box went with the old cell";

        grid->SetCellText(2, 1, "new");
        grid->SetCellType(2, 1, GCT_BAR);
        grid->SetBarValue(2, 1, 40);
        grid->SetCellData(2, 1, 77);
        // The texts are read from the table's own item, so a write that went to an item no longer
        // in the cell would be noticed here.
        ASSERT_NE(grid->item(2, 1), nullptr);
        EXPECT_EQ(grid->item(2, 1)->text(), "new");
        EXPECT_EQ(grid->GetCellType(2, 1), unsigned{GCT_BAR});
        EXPECT_EQ(grid->GetCellData(2, 1), uintptr_t{77});
        // Guards the item that moved away: after the row insertion (3, 1) must still say "old" and
        // must not have received "new".
        EXPECT_EQ(grid->GetTextMatrix(3, 1), r.textAtThreeOne ? r.textAtThreeOne : "");
    }
}

// The grid finds the items of all cells it wrote without asking the table again; once
// the table moves, replaces or drops items, every write must still land on the item
// that lies at the cell now, in every row and column, not only the last one written.
TEST_F(GridTest, EveryCellWrittenIsFoundAgainAfterTheTableMovedItsItems)
{
    struct Row
    {
        const char* what;
        std::function<void(CVSFlexGridX&)> change;
    };
    // The changes differ in what they leave behind: shifted rows or columns, a new order, a cell
    // without an item, or two items in exchanged places. The loops after the change read the row
    // and column counts again because some of the changes alter them.
    const Row rows[] = {
        {"row inserted in the middle", [](CVSFlexGridX& g) { g.insertRow(3); }},
        {"row removed in the middle", [](CVSFlexGridX& g) { g.removeRow(2); }},
        {"column inserted in the middle", [](CVSFlexGridX& g) { g.insertColumn(2); }},
        {"column removed in the middle", [](CVSFlexGridX& g) { g.removeColumn(2); }},
        {"rows sorted backwards", [](CVSFlexGridX& g) { g.sortItems(1, Qt::DescendingOrder); }},
        {"an item moved to another cell",
         [](CVSFlexGridX& g) {
             // takeItem leaves (4, 3) empty and hands the item over. Setting it at (1, 1) deletes
             // the item that was there, so one cell loses its item and another gets a different
             // one.
             QTableWidgetItem* it = g.takeItem(4, 3);
             g.setItem(1, 1, it);
         }},
        {"items swapped by the owner with signals on",
         [](CVSFlexGridX& g) {
             // Both items are taken out before either is put back. The table deletes an item it
             // replaces and refuses one that it still owns, so swapping them in place would not
             // work.
             QTableWidgetItem* a = g.takeItem(2, 1);
             QTableWidgetItem* b = g.takeItem(3, 1);
             g.setItem(2, 1, b);
             g.setItem(3, 1, a);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        // Fills the 15 ordinary cells. Text and data are different for each one, with data from 11
        // for (1, 1) to 53 for (5, 3), so a mix-up between two cells cannot go unseen.
        for (int row = 1; row < 6; ++row)
            for (int col = 1; col < 4; ++col) {
                grid->SetCellText(row, col, "r" + std::to_string(row) + "c" + std::to_string(col));
                grid->SetCellData(row, col, static_cast<uintptr_t>(row * 10 + col));
            }
        r.change(*grid);
        // Every cell is written anew; the table itself then says what each cell shows.
        for (int row = 1; row < grid->GetRows(); ++row)
            for (int col = 1; col < grid->GetCols(); ++col) {
                // New data starts at 1011 and the old data ended at 53, so a value left from the
                // first filling can never pass for a new one.
                grid->SetCellText(row, col, "new " + std::to_string(row) + "/" + std::to_string(col));
                grid->SetCellData(row, col, static_cast<uintptr_t>(1000 + row * 10 + col));
            }
        // Reading waits until all the writes are done. A write that hit the wrong item would
        // damage another cell, and that shows only when the cells are looked at together.
        for (int row = 1; row < grid->GetRows(); ++row)
            for (int col = 1; col < grid->GetCols(); ++col) {
                SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(col));
                const QTableWidgetItem* it = grid->item(row, col);
                ASSERT_NE(it, nullptr);
                EXPECT_EQ(it->text().toStdString(), "new " + std::to_string(row) + "/" + std::to_string(col));
                EXPECT_EQ(grid->GetCellData(row, col), static_cast<uintptr_t>(1000 + row * 10 + col));
            }
    }
}

// The grid's own report of a change is heard by the owner's slots; a slot that replaces
// an item meanwhile must not be taken for the grid's own report.
TEST_F(GridTest, AnItemReplacedWhileTheGridReportsIsFoundAgain)
{
    for (int col = 1; col < 4; ++col)
        grid->SetCellText(2, col, "before");
    bool bSwapped = false;
    // The slot runs inside the grid's own SetCellText, between the write and its return. The
    // setItem in it reports a change too and so calls the slot again; the flag stops that after
    // the first swap.
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, grid.get(), [&] {
        if (bSwapped)
            return;
        bSwapped = true;
        grid->setItem(2, 1, new QTableWidgetItem("swapped in"));
    });
    // The write goes to (2, 3) while the slot replaces the item of (2, 1). The grid must notice
    // this foreign change even though it is itself in the middle of a report.
    grid->SetCellText(2, 3, "reported");
    ASSERT_TRUE(bSwapped);
    ASSERT_EQ(grid->item(2, 1)->text(), "swapped in");
    // This is the real check: the text has to reach the item swapped in, not the one that was
    // deleted. The neighbours are read afterwards to show that they were not touched.
    grid->SetCellText(2, 1, "after");
    grid->SetCellData(2, 1, 5);
    EXPECT_EQ(grid->item(2, 1)->text(), "after");
    EXPECT_EQ(grid->GetCellData(2, 1), uintptr_t{5});
    EXPECT_EQ(grid->GetTextMatrix(2, 2), "before");
    EXPECT_EQ(grid->GetTextMatrix(2, 3), "reported");
}

// A text written again in the same bytes changes nothing and reports nothing; once the
// cell shows another text, by whatever way it came, the same bytes are written again.
TEST_F(GridTest, ATextWrittenAgainIsComparedWithWhatTheCellShowsNow)
{
    struct Row
    {
        const char* what;
        std::function<void(CVSFlexGridX&)> change;
    };
    // Each entry makes the cell show something else by another route: through the item, through
    // the model, through two of the grid's own calls, with a value that is no string, and with
    // another item. A remembered text that misses one of these routes would wrongly suppress the
    // write that follows.
    const Row rows[] = {
        {"the item's own text set", [](CVSFlexGridX& g) { g.item(2, 1)->setText("other"); }},
        {"the model's data set", [](CVSFlexGridX& g) { g.model()->setData(g.model()->index(2, 1), "other"); }},
        {"the grid's matrix text", [](CVSFlexGridX& g) { g.SetTextMatrix(2, 1, "other"); }},
        {"a number as the shown value", [](CVSFlexGridX& g) { g.item(2, 1)->setData(Qt::DisplayRole, 42); }},
        {"a list choice",
         [](CVSFlexGridX& g) {
             g.SetCellType(2, 1, GCT_LIST);
             g.AddListItem(2, 1, 7, "other");
             g.SetListSelection(2, 1, 7, false);
         }},
        {"replaced by a plain item", [](CVSFlexGridX& g) { g.setItem(2, 1, new QTableWidgetItem("other")); }},
    };
    // Plain ASCII and a text with other characters (compared in different ways).
    for (const std::string& text : {std::string("Plain 1"), std::string("Gr\xC3\xBC\xC3\x9F") + "e 1"}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what + (" / " + text));
            TearDown();
            SetUp();
            int reports = 0;
            // Connected anew in each round because SetUp made a new grid and with it a new model;
            // the connection of the previous round went with the old one.
            QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, grid.get(), [&] { ++reports; });
            grid->SetCellText(2, 1, text);
            EXPECT_EQ(reports, 1);
            // The copy has its own buffer, so the texts must be compared by content. A comparison
            // of addresses would see a change and report a second time.
            grid->SetCellText(2, 1, std::string(text)); // the same bytes from another string
            EXPECT_EQ(reports, 1) << "the same text again is no change";
            r.change(*grid);
            // Makes sure the route really changed the text. Without that, the write below could
            // rightly be skipped and the count of 1 would say nothing.
            ASSERT_NE(grid->GetTextMatrix(2, 1), text);
            // The change itself was reported as well, so the counter starts again at 0 before the
            // write that is under test.
            reports = 0;
            grid->SetCellText(2, 1, text);
            EXPECT_EQ(grid->GetTextMatrix(2, 1), text);
            EXPECT_EQ(reports, 1);
            grid->SetCellText(2, 1, text);
            EXPECT_EQ(reports, 1);
        }
    }
}

TEST_F(GridTest, GridsFilledInTurnsKeepTheirOwnCells)
{
    // Several rounds, since both grids are destroyed and made again at the end of each one.
    // Whatever the grids remembered about a cell must not be found again under the address of a
    // new grid.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A grid made after another one went may take its place in memory.
        auto other = std::make_unique<CVSFlexGridX>();
        other->SetRows(6);
        other->SetCols(4);
        // The calls change from one grid to the other for the same row and column. If they shared
        // what they remember of the last cell, a text, a box or a data value would end up in the
        // wrong grid.
        for (int r = 1; r < 4; ++r) {
            grid->SetCellText(r, 1, "mine " + std::to_string(r));
            other->SetCellText(r, 1, "other " + std::to_string(r));
            grid->SetCellType(r, 1, GCT_CHECK);
            other->SetCellData(r, 1, static_cast<uintptr_t>(r));
            grid->SetCellCheck(r, 1, true);
        }
        for (int r = 1; r < 4; ++r) {
            ASSERT_NE(grid->item(r, 1), nullptr);
            ASSERT_NE(other->item(r, 1), nullptr);
            EXPECT_EQ(grid->item(r, 1)->text().toStdString(), "mine " + std::to_string(r));
            EXPECT_EQ(other->item(r, 1)->text().toStdString(), "other " + std::to_string(r));
            EXPECT_TRUE(grid->GetCellCheck(r, 1));
            // The negative half of the test: the other grid was given data but no check, and the
            // fixture's grid a check but no data.
            EXPECT_FALSE(other->GetCellCheck(r, 1));
            EXPECT_EQ(other->GetCellData(r, 1), static_cast<uintptr_t>(r));
            EXPECT_EQ(grid->GetCellData(r, 1), uintptr_t{0});
        }
        other.reset();
        TearDown();
        SetUp();
    }
}

// ---- bar pictures ------------------------------------------------------------------------

TEST_F(GridTest, BarPixelsOnTheRenderedGrid)
{
    // 1500 and 300 twips are 100 and 20 pixels. Cell and picture come out one pixel smaller in
    // each direction, 99 by 19, which is the size the checks below expect.
    grid->SetColWidth(1, 1500);
    grid->SetRowHeight(1, 300);
    grid->SetCellType(1, 1, GCT_BAR);
    grid->SetBarColor(1, 1, RGBColor(255, 0, 0));
    Show(400, 200);

    // Each pair in red is the first and last red pixel column, both included and counted from the
    // left edge of the cell.
    struct SCase
    {
        double ref, value;
        std::vector<std::pair<int, int>> red;
    };
    const SCase cases[] = {
        {0, 50, {{3, 47}}},
        {50, 25, {{25, 48}, {50, 50}}}, // bar 25..48, marks at 48 and 50
        {50, 75, {{48, 48}, {50, 72}}}, // mark at 48, bar 50..72 over the mark at 50
    };
    for (const SCase& tc : cases) {
        // The range has to be set before the value, because value and reference are painted in
        // proportion to it. The same cell is used for all the cases, so each one also shows that
        // the picture is made anew.
        grid->SetBarRange(1, 1, 0, 100, tc.ref);
        grid->SetBarValue(1, 1, tc.value);
        const QImage picture = grid->GetCellPicture(1, 1);
        ASSERT_EQ(picture.size(), QSize(99, 19));
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        ASSERT_EQ(cell.size(), QSize(99, 19));
        // Goes along the row of pixels at height 9, the middle of the 19, and demands red inside
        // the spans and no red anywhere else. A bar that is one pixel too long fails just as one
        // that is too short.
        for (int x = 0; x < 99; ++x) {
            bool expectRed = false;
            for (auto [from, to] : tc.red)
                expectRed = expectRed || (x >= from && x <= to);
            const QColor px = shot.pixelColor(cell.left() + x, cell.top() + 9);
            EXPECT_EQ(px == QColor(255, 0, 0), expectRed) << "ref " << tc.ref << " value " << tc.value << " x " << x;
        }
        // rows 3 to 15 carry the bar, rows 2 and 16 are the frame
        const int barX = tc.red.back().second;
        // barX is the last red column of the case: 47, 50 or 72. In the second case that is the
        // mark and not the bar, so the height from 3 to 15 is checked for both.
        EXPECT_EQ(shot.pixelColor(cell.left() + barX, cell.top() + 3), QColor(255, 0, 0));
        EXPECT_EQ(shot.pixelColor(cell.left() + barX, cell.top() + 15), QColor(255, 0, 0));
        EXPECT_NE(shot.pixelColor(cell.left() + barX, cell.top() + 16), QColor(255, 0, 0));
    }
}

TEST_F(GridTest, WidthsStayInTwipsUntilTheUserResizes)
{
    // 1000 / 15 is 66.7, which gives a column of 67 pixels and a bar picture of 66. GetColWidth
    // must still answer 1000 and not 67 * 15 = 1005, otherwise saving and loading would shift the
    // width a little.
    grid->SetColWidth(2, 1000); // 66.7 pixels at 96 dpi
    grid->SetCellType(1, 2, GCT_BAR);
    grid->SetBarValue(1, 2, 50);
    EXPECT_EQ(grid->GetCellPicture(1, 2).width(), 66);
    EXPECT_EQ(grid->columnWidth(2), 67);
    EXPECT_EQ(grid->GetColWidth(2), 1000);
    // Set before the drag, because the resize saves the widths at once under this key.
    grid->SetProfileKey("WindowSettings", "Grid.Resize");
    Show(500, 200);
    // Drag the right edge of column 2 in the header row 30 pixels to the right.
    QWidget* header = grid->childAt(grid->viewport()->mapTo(grid.get(), QPoint(CellCentre(0, 2).x(), 3)));
    // The header row is painted by a separate widget that lies over the viewport. The drag must be
    // sent to that widget, so the test first proves that it did not find the viewport.
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header, grid->viewport()) << "the header row lies in its own fixed pane";
    const QRect c2 = grid->visualRect(grid->model()->index(0, 2));
    // The cell rectangle is in viewport coordinates, while the event needs those of the pane. The
    // point therefore goes from the viewport to the grid and from there to the pane; right() + 1
    // is the line between columns 2 and 3.
    const QPoint edge = header->mapFrom(grid.get(), grid->viewport()->mapTo(grid.get(), QPoint(c2.right() + 1, 5)));
    Send(header, QEvent::MouseButtonPress, edge, Qt::LeftButton);
    Send(header, QEvent::MouseMove, edge + QPoint(30, 0), Qt::NoButton);
    Send(header, QEvent::MouseButtonRelease, edge + QPoint(30, 0), Qt::LeftButton);
    // 67 + 30 = 97 pixels, and 97 * 15 = 1455 twips. From here on the width follows the pixels and
    // the 1000 set earlier is gone.
    EXPECT_EQ(grid->columnWidth(2), 97);
    EXPECT_EQ(grid->GetColWidth(2), 1455) << "after a user resize the width comes from pixels";
    EXPECT_EQ(grid->GetCellPicture(1, 2).width(), 96) << "bars are painted again at the new size";
    EXPECT_EQ(CRegistry::Instance().GetProfileString("WindowSettings", "Grid.Resize.ColWidth"), "960,960,1455,960")
        << "a user resize saves the widths";
}

// ---- redraw off ------------------------------------------------------------------------------

// A table of every kind of cell, fixed row and column included.
void FillSample(CVSFlexGridX& g)
{
    // Sets sizes and fixed parts itself, so it gives the same table on a new grid and on the
    // fixture's grid, which has other counts. The image comparison depends on that.
    g.SetRows(12);
    g.SetCols(5);
    g.SetFixedRows(1);
    g.SetFixedCols(1);
    g.SetColWidth(3, 1500);
    g.SetRowTexts(0, 0, "Name|Value|Unit|Bar|On", 1, 0, false);
    for (int r = 1; r < 12; ++r) {
        g.SetCellText(r, 0, "P" + std::to_string(r));
        g.SetCellText(r, 1, std::to_string(r * 7));
        g.SetCellType(r, 2, GCT_LIST);
        g.AddListItem(r, 2, 1, "Off");
        g.AddListItem(r, 2, 2, "On");
        // Gives 2, "On", in odd rows and 1, "Off", in even rows. The check boxes follow the same
        // pattern, so neighbouring rows always show both states.
        g.SetListSelection(r, 2, 1 + r % 2, false);
        g.SetCellType(r, 3, GCT_BAR);
        g.SetBarColor(r, 3, RGBColor(255, 0, 0));
        // 9 in row 1 up to 99 in row 11, which stays inside the bar's range of 0 to 100 without a
        // call to set it.
        g.SetBarValue(r, 3, r * 9);
        g.SetCellType(r, 4, GCT_CHECK);
        g.SetCellCheck(r, 4, r % 2 == 1);
    }
    g.SetCellBackColor(5, -1, RGBColor(255, 255, 192));
}

using ChangeList = std::vector<std::pair<QModelIndex, QModelIndex>>;

// The list is held by reference and the connection has no context object to end it. The list must
// therefore live for as long as the grid can still report a change.
void RecordChanges(CVSFlexGridX& g, ChangeList& changes)
{
    QObject::connect(g.model(), &QAbstractItemModel::dataChanged,
                     [&changes](const QModelIndex& tl, const QModelIndex& br) { changes.emplace_back(tl, br); });
}

// Both corners of a reported range belong to it, hence the comparisons with <= on either side.
bool Covers(const ChangeList& changes, int r, int c)
{
    for (const auto& [tl, br] : changes)
        if (tl.row() <= r && r <= br.row() && tl.column() <= c && c <= br.column())
            return true;
    return false;
}

// Counts the pixels that differ from the background, enough to tell that something was drawn
// without tying the test to a font. The rectangle must be in the coordinates of the image.
int InkPixels(const QImage& shot, const QRect& rect, const QColor& background)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += shot.pixelColor(x, y) != background;
    return n;
}

TEST_F(GridTest, RedrawOffHoldsCellChangesUntilRedrawOn)
{
    // The same table filled with redraw on, each change told to the views as it is made.
    CVSFlexGridX reference;
    FillSample(reference);
    // Only one window can have the focus, and a focus frame around a cell in one of the two would
    // make the images differ.
    for (CVSFlexGridX* g : {grid.get(), &reference})
        g->setFocusPolicy(Qt::NoFocus); // no focus frame on either
    reference.resize(500, 300);
    reference.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference));
    Show(500, 300);

    ChangeList changes;
    // Recording starts after the grid is shown and before redraw goes off, so the list holds just
    // what the filling causes.
    RecordChanges(*grid, changes);
    grid->SetRedraw(false);
    FillSample(*grid);
    EXPECT_TRUE(changes.empty()) << "no cell change reaches the views while redraw is off";
    // Only the reports are held back. A reader in the middle of the filling already gets 4 * 7 =
    // 28 for row 4.
    EXPECT_EQ(grid->GetTextMatrix(4, 1), "28") << "the cells themselves hold the values at once";
    EXPECT_TRUE(grid->GetCellCheck(3, 4));

    grid->SetRedraw(true);
    // The held changes are joined into one range from (0, 0) to (11, 4), the whole table of 12
    // rows and 5 columns.
    ASSERT_EQ(changes.size(), 1u) << "one range change when redraw is turned on";
    EXPECT_EQ(changes[0].first, grid->model()->index(0, 0));
    EXPECT_EQ(changes[0].second, grid->model()->index(11, 4));
    QApplication::processEvents();

    // Equal images alone would also come from two empty grids. That is why the checks after this
    // one look for particular parts of the table.
    const QImage shot = grid->grab().toImage();
    EXPECT_EQ(shot, reference.grab().toImage()) << "the views show what a grid filled with redraw on shows";

    // And that is the filled table: texts in the fixed row and column and in the
    // cells, check boxes in both states, the bars painted with the cells.
    const QPoint origin = grid->viewport()->mapTo(grid.get(), QPoint(0, 0));
    // visualRect counts from the viewport, but the image shows the whole grid with its frame, so
    // the rectangles have to be moved by the viewport's origin.
    auto cellRect = [&](int r, int c) { return grid->visualRect(grid->model()->index(r, c)).translated(origin); };
    const QColor base = QApplication::palette().color(QPalette::Base);
    const QColor button = QApplication::palette().color(QPalette::Button);
    // The rectangle is made smaller on all sides so that grid lines and cell edges are not counted
    // as text.
    EXPECT_GT(InkPixels(shot, cellRect(0, 1).adjusted(1, 1, -2, -2), button), 0) << "header text";
    EXPECT_GT(InkPixels(shot, cellRect(3, 0).adjusted(1, 1, -2, -2), button), 0) << "fixed column text";
    EXPECT_GT(InkPixels(shot, cellRect(2, 1).adjusted(1, 1, -2, -2), base), 0) << "cell text";
    EXPECT_GT(InkPixels(shot, cellRect(2, 2).adjusted(1, 1, -2, -2), base), 0) << "chosen list text";
    const QRect box1 = cellRect(1, 4).adjusted(1, 1, -2, -2);
    const QRect box2 = cellRect(2, 4).adjusted(1, 1, -2, -2);
    EXPECT_GT(InkPixels(shot, box2, base), 0) << "unchecked box";
    EXPECT_NE(shot.copy(box1), shot.copy(box2)) << "checked and unchecked boxes differ";
    const QRect bar = cellRect(4, 3); // value 36 of 0..100 from the left edge
    // The column is 100 pixels wide, so a value of 36 ends somewhat past a third of it: pixel 10
    // lies well inside the bar and pixel 80 well outside.
    EXPECT_EQ(shot.pixelColor(bar.left() + 10, bar.top() + 9), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(bar.left() + 80, bar.top() + 9), QColor(255, 0, 0));
    // Taken close to the right edge, where the short text "On" does not reach and the bare
    // background shows.
    EXPECT_EQ(shot.pixelColor(cellRect(5, 2).right() - 2, cellRect(5, 2).center().y()), QColor(255, 255, 192))
        << "a range colour";
}

// Widths set with redraw off are fitted to the cells' texts when redraw returns, the texts
// written after the widths included: the columns end as wide as with redraw on.
TEST_F(GridTest, WidthsSetWithRedrawOffFitTheTextsWhenRedrawReturns)
{
    const std::string longText = "a text far wider than three hundred twips";
    struct SCase
    {
        const char* what;
        bool bTextFirst; // the long text written before the widths are set (else after)
        bool bSingle;    // SetColWidth of the one column (else SetColWidths of all)
    };
    for (const SCase& tc : {SCase{"text, then widths", true, false}, SCase{"widths, then text", false, false},
                            SCase{"text, then one width", true, true}, SCase{"one width, then text", false, true}}) {
        SCOPED_TRACE(tc.what);
        // The same calls serve both grids, which then differ only in whether redraw was on while
        // the calls were made.
        auto fill = [&](CVSFlexGridX& g) {
            if (tc.bTextFirst)
                g.SetTextMatrix(2, 1, longText);
            if (tc.bSingle)
                g.SetColWidth(1, 300);
            else
                g.SetColWidths("300,300,300,300");
            if (!tc.bTextFirst)
                g.SetTextMatrix(2, 1, longText);
        };
        CVSFlexGridX reference;
        reference.SetRows(6);
        reference.SetCols(4);
        fill(reference);
        // 300 twips are 20 pixels. If the text did not widen the column here, the comparison below
        // would hold without proving anything.
        ASSERT_GT(reference.columnWidth(1), 20) << "the text widens its column";

        CVSFlexGridX held;
        held.SetRows(6);
        held.SetCols(4);
        // Off before the first text or width is written and on again before the widths are read,
        // since the fitting takes place only when redraw returns.
        held.SetRedraw(false);
        fill(held);
        held.SetRedraw(true);
        EXPECT_EQ(held.columnWidth(1), reference.columnWidth(1));
        EXPECT_EQ(held.GetColWidth(1), reference.GetColWidth(1));
        EXPECT_EQ(held.columnWidth(0), reference.columnWidth(0)) << "a column without a long text keeps its width";
    }
}

// A column fitted to its texts cuts none of them, whatever their letters (wide, narrow,
// kerned pairs, accented, other scripts) and however wide the column was set: the cells
// whose text plainly fits are not laid out, and that shortcut must never leave a text cut.
TEST_F(GridTest, FittedColumnsCutNoText)
{
    // The letters were chosen because their widths cannot be judged from the number of characters:
    // ten W need far more room than sixteen i, pairs such as "AV" move together, and some
    // characters may come from another font.
    const std::vector<std::string> texts = {
        "WWWWWWWWWW", "iiiiiiiiiiiiiiii", "AVAVAVAVAV To Ty Yo", "mmmmm MMMMM", "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa9\xc3\xa8 \xc3\x86\xc3\x86",
        "\xe6\xb8\xa9\xe5\xba\xa6 \xce\xa9\xce\xa9", "1,234.5678 degC", "fi fl ff ffi", "W", "i", "Q90P controller 12"};
    for (const int widthTwips : {0, 150, 300, 600, 900, 1500, 2400}) {
        SCOPED_TRACE(widthTwips);
        CVSFlexGridX g;
        g.SetRows(static_cast<int>(texts.size()) + 1);
        g.SetCols(3);
        g.SetFixedRows(1);
        g.SetRedraw(false);
        // A width of 0 would end the list, as ColumnWidthsInTheProfile shows, so the smallest
        // value used is 15 twips, one pixel.
        const std::string w = std::to_string(std::max(widthTwips, 15));
        g.SetColWidths((w + "," + w + "," + w).c_str());
        for (size_t i = 0; i < texts.size(); ++i) {
            // Three columns with the same set width but different needs: the text, the text
            // doubled, and the texts in reverse order. The widest text thus stands in different
            // rows and not always in the same place.
            g.SetTextMatrix(static_cast<int>(i) + 1, 0, texts[i]);
            g.SetTextMatrix(static_cast<int>(i) + 1, 1, texts[i] + texts[i]);
            g.SetTextMatrix(static_cast<int>(i) + 1, 2, texts[texts.size() - 1 - i]);
        }
        g.SetRedraw(true);
        // ElidedCells names the cells whose text does not fit. It is asked right after redraw
        // returns, when the columns have just been fitted.
        EXPECT_TRUE(g.ElidedCells().empty());
        // And one text changed with redraw on, the short shortcut's other way in.
        g.SetTextMatrix(1, 2, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
        EXPECT_TRUE(g.ElidedCells().empty());
    }
}

TEST_F(GridTest, HeldChangesLeaveTheOpenEditorAlone)
{
    grid->SetCellEditable(2, 2, true);
    Show();
    // The editor must be open before redraw goes off, since the test is about held changes that
    // meet an edit already under way.
    ASSERT_TRUE(grid->EditCell(2, 2));
    auto* edit = qobject_cast<QLineEdit*>(grid->GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText("typed");

    ChangeList changes;
    RecordChanges(*grid, changes);
    grid->SetRedraw(false);
    // The cells lie around the editor's cell on purpose. One range over them would run from (1, 1)
    // to (4, 3) and take in (2, 2), which would make the view load the cell's old text into the
    // editor. The grid has to report several ranges that leave this cell out.
    const std::vector<std::pair<int, int>> written = {{1, 1}, {4, 3}, {2, 1}, {2, 3}, {3, 2}};
    for (auto [r, c] : written)
        grid->SetCellText(r, c, "new");
    grid->SetCellText(2, 2, "refresh"); // the user is typing there: skipped, as with redraw on
    EXPECT_TRUE(changes.empty());
    grid->SetRedraw(true);

    EXPECT_EQ(edit->text(), "typed") << "the held changes around the editor do not reload it";
    for (auto [r, c] : written)
        EXPECT_TRUE(Covers(changes, r, c)) << r << "," << c;
    EXPECT_FALSE(Covers(changes, 2, 2)) << "the editor's cell is left out";
    // The typed text reaches the cell only now. "refresh" must not have been stored meanwhile, or
    // kept for later.
    grid->CommitEdit();
    EXPECT_EQ(grid->GetTextMatrix(2, 2), "typed");
    EXPECT_EQ(grid->GetTextMatrix(4, 3), "new");
}

// ---- editing and call-backs -----------------------------------------------------------------

TEST_F(GridTest, UneditableCellRefusesTheEditor)
{
    Show();
    EXPECT_FALSE(grid->EditCell(1, 1));
    EXPECT_EQ(grid->GetEditor(), nullptr);
    // -1 is the edit row while no edit is open, and CommitEdit brings it back to that value.
    EXPECT_EQ(grid->GetEditRow(), -1);
    EXPECT_FALSE(grid->EditCell(0, 1)) << "fixed cells are never edited";
    // The four events Qt sends for a double click, in their order: press, release, double click,
    // release. The double click alone would leave out what the grid does on the first press.
    Send(grid->viewport(), QEvent::MouseButtonPress, CellCentre(1, 1), Qt::LeftButton);
    Send(grid->viewport(), QEvent::MouseButtonRelease, CellCentre(1, 1), Qt::LeftButton);
    Send(grid->viewport(), QEvent::MouseButtonDblClick, CellCentre(1, 1), Qt::LeftButton);
    Send(grid->viewport(), QEvent::MouseButtonRelease, CellCentre(1, 1), Qt::LeftButton);
    EXPECT_EQ(grid->GetEditor(), nullptr) << "a double click on it opens nothing";
    grid->SetCellEditable(1, 1, true);
    Send(grid->viewport(), QEvent::MouseButtonDblClick, CellCentre(1, 1), Qt::LeftButton);
    Send(grid->viewport(), QEvent::MouseButtonRelease, CellCentre(1, 1), Qt::LeftButton);
    EXPECT_NE(qobject_cast<QLineEdit*>(grid->GetEditor()), nullptr) << "once editable, a double click edits";
    EXPECT_EQ(grid->GetEditRow(), 1);
    EXPECT_EQ(grid->GetEditCol(), 1);
}

TEST_F(GridTest, TextEditReportsWhenTheEditEnds)
{
    grid->SetCellEditable(2, 2, true);
    grid->SetCellData(2, 2, 5);
    Show();
    ASSERT_TRUE(grid->EditCell(2, 2));
    auto* edit = qobject_cast<QLineEdit*>(grid->GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText("12,5");
    // For a cell that is being edited the call is dropped and not put off, as the committed text
    // below shows.
    grid->SetCellText(2, 2, "refresh"); // a refresh must not overwrite what is typed
    EXPECT_TRUE(calls.empty()) << "nothing is reported while typing";
    // Ending the edit stores the text, closes the editor and then reports, in that order. The
    // call-back may therefore read the new text from the cell and find no edit open.
    grid->CommitEdit();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].row, 2);
    EXPECT_EQ(calls[0].col, 2);
    EXPECT_EQ(calls[0].type, GCT_TEXT);
    EXPECT_FALSE(calls[0].editorOpen);
    EXPECT_EQ(grid->GetTextMatrix(2, 2), "12,5");
    // A comma counts as the decimal sign, so "12,5" is read as 12.5 while the text stays as it was
    // typed.
    EXPECT_FLOAT_EQ(grid->GetCellFloat(2, 2), 12.5f);
    EXPECT_EQ(grid->GetEditRow(), -1);
    grid->CommitEdit(); // nothing open: nothing reported
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(GridTest, ListChoiceReportsAtOnceAfterTheEditorClosed)
{
    grid->SetCellType(1, 2, GCT_LIST);
    grid->AddListItem(1, 2, 1, "Off");
    grid->AddListItem(1, 2, 2, "On");
    grid->SetCellEditable(1, 2, true);
    Show();
    ASSERT_TRUE(grid->EditCell(1, 2));
    auto* combo = qobject_cast<QComboBox*>(grid->GetEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "On");
    combo->hidePopup();
    // Moving the index from code is not a choice. The grid listens to activated, which a combo box
    // sends when the user picks an entry, and the test emits it by hand.
    combo->setCurrentIndex(1);
    EXPECT_TRUE(calls.empty());
    Q_EMIT combo->activated(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].type, GCT_LIST);
    EXPECT_FALSE(calls[0].editorOpen) << "the call-back runs after the editor closed";
    EXPECT_EQ(grid->GetListSelection(1, 2), 2u);
    EXPECT_EQ(grid->GetTextMatrix(1, 2), "On");
    // The editor is gone already although CommitEdit was not called: the choice itself ended the
    // edit.
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(calls.size(), 1u) << "the end of a list edit is not reported again";
}

TEST_F(GridTest, EmptyListShowsOneBlankItem)
{
    grid->SetCellType(2, 1, GCT_LIST);
    grid->SetCellEditable(2, 1, true);
    Show();
    ASSERT_TRUE(grid->EditCell(2, 1));
    auto* combo = qobject_cast<QComboBox*>(grid->GetEditor());
    ASSERT_NE(combo, nullptr);
    // One blank entry stands in for the empty list in the editor only. It is no item, so ending
    // the edit chooses nothing.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), " ");
    grid->CommitEdit();
    EXPECT_TRUE(calls.empty()) << "nothing chosen, nothing reported";
}

TEST_F(GridTest, ButtonCellReportsTheClickOnce)
{
    grid->SetCellType(3, 1, GCT_BUTTON);
    grid->SetCellEditable(3, 1, true);
    Show();
    ASSERT_TRUE(grid->EditCell(3, 1));
    auto* editor = dynamic_cast<CGridButtonEditor*>(grid->GetEditor());
    ASSERT_NE(editor, nullptr);
    editor->GetLineEdit()->setText("typed");
    // The click ends the edit before it reports, so the text typed in the line edit is in the cell
    // when the call-back runs. Storing that text must not add a second report of type GCT_TEXT.
    editor->GetButton()->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].type, GCT_BUTTON);
    EXPECT_FALSE(calls[0].editorOpen);
    EXPECT_EQ(grid->GetTextMatrix(3, 1), "typed");
}

TEST_F(GridTest, CheckBoxTogglesOnlyWhenEditable)
{
    grid->SetCellType(2, 1, GCT_CHECK);
    grid->SetCellType(3, 1, GCT_CHECK);
    grid->SetCellEditable(2, 1, true);
    Show();
    // For a check box cell a single click is enough, no editor is involved, and each change of
    // state is reported at once.
    Click(grid->viewport(), CellCentre(2, 1));
    EXPECT_TRUE(grid->GetCellCheck(2, 1));
    Click(grid->viewport(), CellCentre(2, 1));
    EXPECT_FALSE(grid->GetCellCheck(2, 1));
    ASSERT_EQ(calls.size(), 2u) << "each toggle is reported";
    EXPECT_EQ(calls[1].type, GCT_CHECK);
    EXPECT_EQ(calls[1].row, 2);

    Click(grid->viewport(), CellCentre(3, 1));
    EXPECT_FALSE(grid->GetCellCheck(3, 1)) << "not editable: the user cannot toggle it";
    // The space bar acts on the current cell and goes its own way through the grid, so the edit
    // flag is tested again for the keyboard.
    grid->setCurrentCell(3, 1);
    QTest::keyClick(grid.get(), Qt::Key_Space);
    EXPECT_FALSE(grid->GetCellCheck(3, 1));
    EXPECT_EQ(calls.size(), 2u);
    grid->setCurrentCell(2, 1);
    QTest::keyClick(grid.get(), Qt::Key_Space);
    EXPECT_TRUE(grid->GetCellCheck(2, 1));
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(GridTest, CallBackMayRebuildTheGrid)
{
    // Going down to the header row throws away all the ordinary cells with their items and
    // records, and the second SetRows makes new ones. Anything the grid still held from before the
    // call-back would then be stale.
    auto build = [this] {
        grid->SetRows(1);
        grid->SetRows(6);
        grid->SetCellType(1, 2, GCT_LIST);
        grid->AddListItem(1, 2, 1, "A");
        grid->AddListItem(1, 2, 2, "B");
        grid->SetCellEditable(-1, -1, true);
        for (int r = 1; r < 6; ++r)
            grid->SetCellText(r, 1, "row " + std::to_string(r));
    };
    build();
    int rebuilds = 0;
    // Replaces the fixture's call-back, so calls stays empty here and the rebuilds are counted
    // instead.
    grid->SetCellCallback(
        [&](int, int, unsigned, void*) {
            // The editor must be closed before the owner is called, because the rebuild deletes
            // the very cell it belonged to.
            EXPECT_EQ(grid->GetEditor(), nullptr);
            EXPECT_FALSE(grid->IsEditing());
            build();
            ++rebuilds;
        },
        nullptr);
    Show();
    ASSERT_TRUE(grid->EditCell(1, 2));
    auto* combo = qobject_cast<QComboBox*>(grid->GetEditor());
    ASSERT_NE(combo, nullptr);
    combo->hidePopup();
    Q_EMIT combo->activated(0);
    EXPECT_EQ(rebuilds, 1);
    ASSERT_TRUE(grid->EditCell(3, 1));
    auto* edit = qobject_cast<QLineEdit*>(grid->GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText("x");
    // Return ends the edit by way of the editor and not through CommitEdit, so the rebuild is also
    // tried from inside the handling of an editor's own event.
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents(); // the editor ends the edit through a queued call
    EXPECT_EQ(rebuilds, 2);
    // First "x" is stored, then the call-back rebuilds and writes "row 3". In the other order the
    // cell would show "x".
    EXPECT_EQ(grid->GetTextMatrix(3, 1), "row 3") << "the rebuild ran after the edit was stored";
    EXPECT_EQ(grid->GetRows(), 6);
}

// ---- view: fixed rows, tooltips, right click, F1, merging, selection ---------------------------

TEST_F(GridTest, FixedRowsStayVisibleWhenScrolled)
{
    grid->SetRows(200);
    grid->SetCellText(0, 1, "Header");
    for (int r = 1; r < 200; ++r)
        grid->SetCellText(r, 1, "cell");
    std::vector<std::pair<int, int>> asked;
    // Collects the cells asked for. The tests below use it as a probe: it tells which cell the
    // grid believes to be under the mouse.
    grid->SetToolTipCallback(
        [&](int r, int c, std::string* text, void*) {
            asked.emplace_back(r, c);
            *text = "tip " + std::to_string(r);
        },
        nullptr);
    Show(300, 200);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_FALSE(grid->RowIsVisible(1));
    EXPECT_TRUE(grid->RowIsVisible(199));
    EXPECT_TRUE(grid->RowIsVisible(0));
    EXPECT_GT(grid->GetTopRow(), 150);

    // The topmost strip of the grid still shows row 0, painted as a fixed cell.
    const int textFreeX = grid->visualRect(grid->model()->index(0, 1)).right() - 3;
    // The point lies near the right edge of column 1, where the short texts do not reach, so the
    // pixel there is plain background. Its height of 5 falls into the fixed row.
    const QPoint top = grid->viewport()->mapTo(grid.get(), QPoint(textFreeX, 5));
    QWidget* under = grid->childAt(top);
    ASSERT_NE(under, nullptr);
    // Sent to the widget on top, in that widget's own coordinates. The answer (0, 1) then shows
    // that the pane knows its cells although the table is scrolled to the end.
    Send(under, QEvent::MouseMove, under->mapFrom(grid.get(), top), Qt::NoButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(0, 1));
    EXPECT_EQ(grid->GetToolTipText(), "tip 0");
    const QImage shot = grid->grab().toImage();
    EXPECT_EQ(shot.pixelColor(top), QApplication::palette().color(QPalette::Button));

    // Below it the scrolled cells.
    const QPoint low = grid->viewport()->mapTo(grid.get(), QPoint(textFreeX, 60));
    // Here no pane may cover the cells, and the base colour instead of the button colour shows
    // that an ordinary cell is painted.
    EXPECT_EQ(grid->childAt(low), grid->viewport());
    EXPECT_EQ(shot.pixelColor(low), QApplication::palette().color(QPalette::Base));
    Send(grid->viewport(), QEvent::MouseMove, QPoint(textFreeX, 60), Qt::NoButton);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_GT(asked[1].first, 150);

    // A cell made current comes into view below the fixed rows, not under them.
    grid->setCurrentCell(5, 1);
    QApplication::processEvents();
    EXPECT_TRUE(grid->RowIsVisible(5));
    // Row 5 has to start at or below the lower edge of row 0. Scrolling it to the very top of the
    // viewport would put it under the fixed row, visible to the table but not to the user.
    EXPECT_GE(grid->rowViewportPosition(5), grid->rowHeight(0));

    // Fixed columns stay at the left edge when the cells scroll sideways.
    grid->SetCols(30);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_FALSE(grid->ColIsVisible(1));
    EXPECT_TRUE(grid->ColIsVisible(0));
    const QPoint left = grid->viewport()->mapTo(grid.get(), QPoint(3, 60));
    QWidget* fixedCol = grid->childAt(left);
    ASSERT_NE(fixedCol, nullptr);
    Send(fixedCol, QEvent::MouseMove, fixedCol->mapFrom(grid.get(), left), Qt::NoButton);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].second, 0);
    // The row under the point is compared with the one the table has at the same height, so the
    // pane must follow the vertical scrolling while it ignores the horizontal.
    EXPECT_EQ(asked[2].first, grid->rowAt(60)) << "the fixed column scrolls with the rows";
}

TEST_F(GridTest, TooltipIsAskedOncePerCell)
{
    int asked = 0;
    grid->SetToolTipCallback(
        [&](int, int, std::string* text, void*) {
            ++asked;
            *text = "t";
        },
        nullptr);
    Show();
    const QRect cell = grid->visualRect(grid->model()->index(2, 2));
    // Seven moves within the same cell, from dx = 1 to dx = 19. Only the first enters the cell and
    // asks for a text.
    for (int dx = 1; dx < 20; dx += 3)
        Send(grid->viewport(), QEvent::MouseMove, cell.topLeft() + QPoint(dx, 5), Qt::NoButton);
    EXPECT_EQ(asked, 1);
    Send(grid->viewport(), QEvent::MouseMove, CellCentre(3, 2), Qt::NoButton);
    EXPECT_EQ(asked, 2);
    Send(grid->viewport(), QEvent::MouseMove, CellCentre(3, 2) + QPoint(1, 1), Qt::NoButton);
    EXPECT_EQ(asked, 2);
    // A mouse press clears the hover cell: the same cell is asked again.
    Click(grid->viewport(), CellCentre(3, 2), Qt::RightButton);
    // No further move is sent, so the question comes out of the click itself.
    EXPECT_EQ(asked, 3);
}

TEST_F(GridTest, RightClickAndF1ReachTheOwner)
{
    QWidget parent;
    // The grid now has two owners, the parent widget and the fixture's pointer. It has to be
    // destroyed before the parent, which is a local variable and goes at the end of the test.
    grid->setParent(&parent);
    std::vector<std::pair<int, int>> clicks;
    grid->SetRightClickCallback([&](int r, int c, void*) { clicks.emplace_back(r, c); }, nullptr);
    std::vector<std::pair<QWidget*, unsigned>> commands;
    // The handler is static, so it serves all grids and outlasts this one. It holds a reference to
    // the local list and must be taken away again before the test ends.
    CVSFlexGridX::SetParentCommandHandler([&](QWidget* p, unsigned id) {
        commands.emplace_back(p, id);
        return true;
    });
    std::vector<unsigned> signalled;
    QObject::connect(grid.get(), &CVSFlexGridX::ParentCommand, [&](unsigned id) { signalled.push_back(id); });
    parent.resize(400, 200);
    grid->resize(400, 200);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    Click(grid->viewport(), CellCentre(4, 3), Qt::RightButton);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(4, 3));
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_F1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, &parent);
    EXPECT_EQ(commands[0].second, 9u);
    // The signal comes as well, although the handler has already answered true; an owner may use
    // either way.
    EXPECT_EQ(signalled, std::vector<unsigned>{9u});
    // Nothing may call the handler once the local list it writes to is gone.
    CVSFlexGridX::SetParentCommandHandler(nullptr);
    // Takes the grid out of the parent's children. Otherwise the parent would delete it, and the
    // fixture's pointer would delete it a second time in TearDown.
    grid.reset();
}

TEST_F(GridTest, MergedRowsJoinEqualNeighbours)
{
    grid->SetCols(6);
    // Three texts for the five columns 1 to 5 give Input, Input, Output, Output, Output. Merging
    // then makes a span of 2 from column 1 and one of 3 from column 3.
    grid->SetRowTexts(0, 1, "Input|Input|Output", 1, 0, true);
    EXPECT_EQ(grid->GetTextMatrix(0, 4), "Output") << "a missing field repeats the previous text";
    EXPECT_EQ(grid->columnSpan(0, 1), 2);
    EXPECT_EQ(grid->columnSpan(0, 3), 3);
    // The spans follow every change of text in a merged row, so an ordinary SetCellText is enough
    // to split the group.
    grid->SetCellText(0, 2, "Other");
    EXPECT_EQ(grid->columnSpan(0, 1), 1) << "a changed text splits the group again";
    grid->SetCellTextRange(2, 1, 5, "");
    EXPECT_EQ(grid->GetTextMatrix(2, 3), " ") << "an empty range text is one blank";
    EXPECT_EQ(grid->columnSpan(2, 1), 1) << "rows merge only when asked";
}

TEST_F(GridTest, MergedRowTextsWrittenWithRedrawOffJoinWhenRedrawReturns)
{
    grid->SetCols(6);
    // Starts from A, A, B, B, B with a span of 2. Changing the first two to B gives five equal
    // texts, hence the span of 5 after redraw returns.
    grid->SetRowTexts(0, 1, "A|A|B", 1, 0, true);
    ASSERT_EQ(grid->columnSpan(0, 1), 2);
    grid->SetRedraw(false);
    grid->SetCellText(0, 1, "B");
    grid->SetCellText(0, 2, "B");
    EXPECT_EQ(grid->GetTextMatrix(0, 2), "B") << "the cells hold their texts at once";
    grid->SetRedraw(true);
    EXPECT_EQ(grid->columnSpan(0, 1), 5) << "equal neighbours join when redraw is on again";

    grid->SetRedraw(false);
    // The row now reads B, B, C, B, B. The large span must fall apart into 2, 1 and 2, so spans
    // also have to be taken back when redraw returns, not only added.
    grid->SetCellText(0, 3, "C");
    grid->SetRedraw(true);
    EXPECT_EQ(grid->columnSpan(0, 1), 2) << "a changed text splits the group";
    EXPECT_EQ(grid->columnSpan(0, 3), 1);
    EXPECT_EQ(grid->columnSpan(0, 4), 2);

    grid->SetRedraw(false);
    grid->SetCellText(2, 1, "x");
    grid->SetCellText(2, 2, "x");
    grid->SetRedraw(true);
    EXPECT_EQ(grid->columnSpan(2, 1), 1) << "rows that are not merged stay apart";

    // What the user sees is what a grid given the same texts with redraw on shows.
    CVSFlexGridX reference;
    reference.SetRows(6);
    reference.SetCols(6);
    reference.SetFixedRows(1);
    reference.SetFixedCols(1);
    // The final texts of the steps above given in one call, so the image shows whether any earlier
    // span is left behind in the grid under test.
    reference.SetRowTexts(0, 1, "B|B|C|B|B", 1, 0, true);
    reference.SetCellText(2, 1, "x");
    reference.SetCellText(2, 2, "x");
    for (CVSFlexGridX* g : {grid.get(), &reference}) {
        g->setFocusPolicy(Qt::NoFocus);
        g->resize(500, 200);
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    }
    QApplication::processEvents();
    EXPECT_EQ(grid->grab().toImage(), reference.grab().toImage());
}

TEST_F(GridTest, CellsOfOneListShowTheirOwnChoice)
{
    // One list after another, many cells alike: each cell shows the item its own list
    // has for the id asked, or keeps what it showed when there is none.
    struct Case
    {
        // asked is the id wanted and fallback allows the first item instead. shown and selected
        // are what the cell must then hold, with 0xFFFFFFFF for no selection.
        int row, col;
        std::vector<std::pair<uint32_t, std::string>> items;
        uint32_t asked;
        bool fallback;
        const char* shown;
        uint32_t selected;
    };
    // The lists are alike on purpose. Cell (1, 3) has the ids of (1, 2) but other texts, so a
    // label remembered by id alone would show "On" instead of "Ein". Cell (3, 2) asks for 3 and
    // gets its only item, 5. Cell (3, 3) has no items, so even the fallback finds nothing to
    // choose.
    const Case cases[] = {
        {1, 1, {{1, "Off"}, {2, "On"}}, 2, false, "On", 2},
        {1, 2, {{1, "Off"}, {2, "On"}}, 2, false, "On", 2},
        {1, 3, {{1, "Aus"}, {2, "Ein"}}, 2, false, "Ein", 2},
        {2, 1, {{1, "Off"}, {2, "On"}}, 7, true, "Off", 1},
        {2, 2, {{1, "Off"}, {2, "On"}}, 7, false, "", 0xFFFFFFFFu},
        {2, 3, {{1, "Off"}, {2, "On"}}, 1, false, "Off", 1},
        {3, 1, {{1, "Off"}, {2, "On"}, {3, "Auto"}}, 3, false, "Auto", 3},
        {3, 2, {{5, "Auto"}}, 3, true, "Auto", 5},
        {3, 3, {}, 3, true, "", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        grid->SetCellType(c.row, c.col, GCT_LIST);
        for (const auto& [id, text] : c.items)
            grid->AddListItem(c.row, c.col, id, text);
        grid->SetListSelection(c.row, c.col, c.asked, c.fallback);
    }
    // The cells are read only after all of them were set, so that a later list cannot have changed
    // what an earlier cell shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(grid->GetTextMatrix(c.row, c.col), c.shown);
        EXPECT_EQ(grid->GetListSelection(c.row, c.col), c.selected);
    }
    // A list changed under the same id shows its new item.
    grid->ClearList(1, 2);
    grid->AddListItem(1, 2, 1, "Off");
    grid->AddListItem(1, 2, 2, "Half");
    grid->SetListSelection(1, 2, 2, false);
    EXPECT_EQ(grid->GetTextMatrix(1, 2), "Half");
    // Cell (1, 1) started with the same list as (1, 2). It must still find its own first item
    // after the other list was changed.
    grid->SetListSelection(1, 1, 1, false);
    EXPECT_EQ(grid->GetTextMatrix(1, 1), "Off");
}

TEST_F(GridTest, ColoursStayWithTheirCell)
{
    grid->SetCellBackColor(2, 1, RGBColor(1, 2, 3));
    grid->SetCellForeColor(2, 1, RGBColor(4, 5, 6));
    ASSERT_NE(grid->item(2, 1), nullptr);
    // Read through the item's roles, as the code that paints a cell could do it, and not only
    // through the grid's getter.
    EXPECT_EQ(grid->item(2, 1)->data(CVSFlexGridX::RoleBackColor).toUInt(), RGBColor(1, 2, 3));
    EXPECT_EQ(grid->item(2, 1)->data(CVSFlexGridX::RoleForeColor).toUInt(), RGBColor(4, 5, 6));
    EXPECT_FALSE(grid->item(2, 2) && grid->item(2, 2)->data(CVSFlexGridX::RoleBackColor).isValid())
        << "a cell never given a colour has none";
    // No table takes the copy, so the pointer has to delete it.
    const std::unique_ptr<QTableWidgetItem> copy(grid->item(2, 1)->clone());
    EXPECT_EQ(copy->data(CVSFlexGridX::RoleBackColor).toUInt(), RGBColor(1, 2, 3)) << "a copy keeps the colours";
    EXPECT_EQ(copy->data(CVSFlexGridX::RoleForeColor).toUInt(), RGBColor(4, 5, 6));

    // A plain item put in by the table keeps its colour when the grid takes it over, and
    // a colour the table clears is gone.
    auto* plain = new QTableWidgetItem("plain");
    plain->setData(CVSFlexGridX::RoleBackColor, QVariant::fromValue<uint>(RGBColor(7, 8, 9)));
    grid->setItem(3, 1, plain);
    // This write makes the grid take over an item it did not create. The colour lies in the item's
    // data already and has to survive that step.
    grid->SetCellText(3, 1, "taken");
    EXPECT_EQ(grid->GetCellBackColor(3, 1), RGBColor(7, 8, 9));
    // An invalid QVariant removes the value, after which the grid answers 0. Setting the old
    // colour again must then have an effect and must not be skipped as unchanged.
    grid->item(3, 1)->setData(CVSFlexGridX::RoleBackColor, QVariant());
    EXPECT_EQ(grid->GetCellBackColor(3, 1), 0u);
    grid->SetCellBackColor(3, 1, RGBColor(7, 8, 9));
    EXPECT_EQ(grid->GetCellBackColor(3, 1), RGBColor(7, 8, 9));

    // Only a change reaches the views.
    int reports = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, [&] { ++reports; });
    grid->SetCellBackColor(2, 1, RGBColor(1, 2, 3));
    EXPECT_EQ(reports, 0) << "the same colour again";
    grid->SetCellBackColor(2, 1, RGBColor(9, 9, 9));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(grid->GetCellBackColor(2, 1), RGBColor(9, 9, 9));
}

TEST_F(GridTest, ExtendedRowSelection)
{
    grid->SetExtendedRowSelection(true);
    Show();
    Click(grid->viewport(), CellCentre(2, 2));
    // The control key adds a row to the selection, so rows 2 and 4 are selected without row 3
    // between them. The columns clicked differ, as only the row counts.
    Click(grid->viewport(), CellCentre(4, 1), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(grid->GetSelectedRows(), 2);
    // The argument is a position in the selection, counted from 0, and the result is the row
    // number in the grid.
    EXPECT_EQ(grid->GetSelectedRow(0), 2);
    EXPECT_EQ(grid->GetSelectedRow(1), 4);
    EXPECT_TRUE(grid->IsRowSelected(4));
    EXPECT_FALSE(grid->IsRowSelected(3));
}

TEST_F(GridTest, NumberedPropertiesAndCounts)
{
    // Property 11 works as the number of fixed rows and property 31 as the redraw switch: setting
    // the number must do the same as calling the named method.
    grid->SetDispProperty(11, 2);
    EXPECT_EQ(grid->GetFixedRows(), 2);
    grid->SetDispProperty(31, 0);
    EXPECT_FALSE(grid->GetRedraw());
    grid->SetDispProperty(31, 1);
    EXPECT_TRUE(grid->GetRedraw());
    grid->SetDispProperty(4711, 3); // unknown: kept, no effect
    // Values with an index are kept apart for each index, and one that was never set reads as 0.
    grid->SetDispPropertyIdx(119, 0, 1);
    EXPECT_EQ(grid->GetDispPropertyIdx(119, 0), 1);
    EXPECT_EQ(grid->GetDispPropertyIdx(119, 1), 0);
    EXPECT_EQ(grid->GetDispProperty(4711), 3);
    EXPECT_EQ(grid->GetRows(), 6);
    EXPECT_EQ(grid->GetCols(), 4);
    // A count of 0 is refused like the row counts in
    // RemovedRowsGiveTheirRecordsBackLastInFirstOut, and the 4 columns stay.
    grid->SetCols(0);
    EXPECT_EQ(grid->GetCols(), 4);
}

TEST_F(GridTest, ColoursFontsAndSystemColours)
{
    EXPECT_FALSE(grid->SetCellBackColor(0, 1, RGBColor(0, 0, 255))) << "not on a header cell";
    // A range that reaches ordinary cells answers true. Cell (2, 3) further down shows that the
    // colour arrived in the last column as well.
    EXPECT_TRUE(grid->SetCellBackColor(2, -1, RGBColor(0, 0, 255)));
    EXPECT_TRUE(grid->SetCellBackColor(3, 1, kSysColorBtnFace));
    grid->SetCellFont(2, 1, "Courier", true);
    // A null face leaves the family alone but the bold flag is still applied, so bold can be
    // switched without knowing the font.
    grid->SetCellFont(2, 1, nullptr, false);
    const QFont font = grid->item(2, 1)->font();
    EXPECT_EQ(font.family(), "Courier") << "a null face keeps the face";
    EXPECT_FALSE(font.bold());
    // A bar on a cell with a system back colour takes that colour as its background.
    grid->SetCellType(3, 2, GCT_BAR);
    // The cell is a bar already when it gets its colour, so the picture must take up the
    // background that applies when it is painted.
    grid->SetCellBackColor(3, 2, kSysColorBtnFace);
    grid->SetBarValue(3, 2, 50);
    Show();
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect blue = grid->visualRect(grid->model()->index(2, 3));
    // Two pixels in from the right edge, clear of the grid line.
    EXPECT_EQ(shot.pixelColor(blue.right() - 2, blue.center().y()), QColor(0, 0, 255));
    const QRect face = grid->visualRect(grid->model()->index(3, 1));
    const QColor button = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(shot.pixelColor(face.right() - 2, face.center().y()), button);
    EXPECT_EQ(grid->GetCellPicture(3, 2).pixelColor(0, 0), button);
}

TEST_F(GridTest, AttachTakesThePlaceOfTheControl)
{
    QWidget dialog;
    auto* placeholder = new QWidget(&dialog);
    // Attach finds the control to replace by this property among the dialog's children.
    placeholder->setProperty("ctrlId", 1166);
    placeholder->setGeometry(10, 20, 300, 150);
    // Made without an owner. Attach makes the dialog its parent, and the dialog deletes it at the
    // end of the test.
    auto* table = new CVSFlexGridX;
    ASSERT_TRUE(table->Attach(1166, &dialog));
    EXPECT_TRUE(table->IsAttached());
    EXPECT_EQ(table->parentWidget(), &dialog);
    EXPECT_EQ(table->geometry(), QRect(10, 20, 300, 150));
    EXPECT_TRUE(placeholder->isHidden());
    auto* hidden = new CVSFlexGridX;
    // Id 0 names no control: the grid still gets the dialog as its parent, but it has no place to
    // take and stays hidden.
    ASSERT_TRUE(hidden->Attach(0, &dialog));
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(hidden->parentWidget(), &dialog);
}

// ---- persistence and group rows --------------------------------------------------------------

TEST_F(GridTest, ColumnWidthsInTheProfile)
{
    // The key is completed with ".ColWidth" when the widths are stored. The profile is shared by
    // the tests of this program, so the check that nothing is stored holds only while no other
    // test saves under the same key.
    grid->SetProfileKey("WindowSettings", "Grid.Parameter");
    EXPECT_FALSE(grid->LoadColWidths()) << "nothing stored yet";
    // The dots repeat the last width for the remaining columns, which gives 1500,800,800,800 for
    // four columns. The profile gets the widths written out, without the dots.
    grid->SetColWidths("1500,800,...");
    grid->SaveColWidths();
    EXPECT_EQ(CRegistry::Instance().GetProfileString("WindowSettings", "Grid.Parameter.ColWidth"), "1500,800,800,800");

    CRegistry::Instance().WriteProfileString("WindowSettings", "Grid.Parameter.ColWidth", "1200,...");
    CVSFlexGridX other;
    other.SetCols(4);
    // Widths that differ from the stored ones, so that the 1200 in all four columns can only come
    // from loading.
    other.SetColWidths("1500,3700,3700");
    other.SetProfileKey("WindowSettings", "Grid.Parameter");
    ASSERT_TRUE(other.LoadColWidths());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(other.GetColWidth(c), 1200) << c;
    // Column 0 takes 1300, then the 0 ends the reading. The 900 behind it is never used and column
    // 2 keeps its 1200.
    other.SetColWidths("1300,0,900");
    EXPECT_EQ(other.GetColWidth(0), 1300);
    EXPECT_EQ(other.GetColWidth(2), 1200) << "a 0 ends the list";

    CVSFlexGridX keyed;
    // A key that already ends in ".ColWidth" is used as it stands, and the ending is not added a
    // second time.
    keyed.SetProfileKey("WindowSettings", "ColWidth.ProfileSegmGrid.ColWidth");
    keyed.SetCols(2);
    keyed.SetColWidths("700,...");
    keyed.SaveColWidths();
    EXPECT_EQ(CRegistry::Instance().GetProfileString("WindowSettings", "ColWidth.ProfileSegmGrid.ColWidth"), "700,700");
    CVSFlexGridX noSection;
    noSection.SetProfileKey("", "Grid.None");
    noSection.SaveColWidths();
    EXPECT_EQ(CRegistry::Instance().GetProfileString("", "Grid.None.ColWidth", "unset"), "unset");
}

TEST_F(GridTest, CollapsedGroupRowsAreKeptAndRestored)
{
    // Used for two grids, so that the second one is built just like the first and differs only in
    // what the profile holds by then. The outline state is loaded last, since it applies to group
    // rows that exist.
    auto fill = [](CVSFlexGridX& g) {
        g.SetRows(7);
        g.SetCols(3);
        g.SetFixedRows(1);
        g.SetFixedCols(0);
        g.SetProfileKey("WindowSettings", "Grid.Diag");
        // The first flag is the default for collapsed and the second spreads the title across the
        // row. The group in row 6 sets only the first: it starts collapsed.
        g.SetGroupRow(1, 0, "Inputs", "In", false, false);
        g.SetCellText(2, 0, "in 1");
        g.SetCellText(3, 0, "in 2");
        g.SetGroupRow(4, 0, "Outputs", "Out", true, true);
        g.SetCellText(5, 0, "out 1");
        g.SetGroupRow(6, 0, "Free", "", true, false);
        g.LoadOutlineState();
    };
    fill(*grid);
    EXPECT_EQ(grid->GetIsCollapsed(1), 0);
    // The numbers are 2 for collapsed and 0 for open. Row 4 takes its default because nothing is
    // stored for it, and row 5 below is hidden.
    EXPECT_EQ(grid->GetIsCollapsed(4), 2) << "default flag without a stored state";
    EXPECT_TRUE(grid->isRowHidden(5));
    EXPECT_FALSE(grid->isRowHidden(2));
    EXPECT_EQ(grid->columnSpan(4, 0), 3) << "an across-row group spans the row";
    EXPECT_EQ(grid->GetTextMatrix(1, 2), " ");

    // The user collapses "Inputs" with its outline button.
    Show();
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    // Six pixels from the left edge lies the outline button. A click there switches the group and
    // stores its state at once, under the profile key, ".Collapsed." and the group's own key.
    Click(grid->viewport(), QPoint(cell.left() + 6, cell.center().y()));
    EXPECT_EQ(grid->GetIsCollapsed(1), 2);
    EXPECT_TRUE(grid->isRowHidden(2));
    EXPECT_TRUE(grid->isRowHidden(3));
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("WindowSettings", "Grid.Diag.Collapsed.In", -1), 2);

    CVSFlexGridX restored;
    fill(restored);
    // The default flag of this group says open, so the 2 must have come from the profile.
    EXPECT_EQ(restored.GetIsCollapsed(1), 2);
    EXPECT_TRUE(restored.isRowHidden(2));
    EXPECT_EQ(restored.GetIsCollapsed(6), 2) << "a group without key keeps its default";
}

} // namespace

// The fixed panes stay in front of the grid's other children, rows, columns and corner in
// that order, also after another child was raised above them.
TEST_F(GridTest, FixedPanesStayOnTopInTheirOrder)
{
    Show();
    // Qt keeps a widget's children in stacking order and moves a raised child to the end of the
    // list, so reading from the end gives the topmost widget first. Children that are no widgets
    // are passed over.
    auto topKinds = [this] {
        // The kinds of the three topmost child widgets (-1: not a pane).
        std::vector<int> kinds;
        const QObjectList& kids = grid->children();
        for (auto it = kids.rbegin(); it != kids.rend() && kinds.size() < 3; ++it)
            if ((*it)->isWidgetType()) {
                const auto* pane = dynamic_cast<const CGridFixedPane*>(*it);
                // Putting each kind in front turns the backward walk round again, so the result
                // runs from the lowest of the three to the topmost, as in panes.
                kinds.insert(kinds.begin(), pane ? pane->GetKind() : -1);
            }
        return kinds;
    };
    const std::vector<int> panes = {CGridFixedPane::Rows, CGridFixedPane::Cols, CGridFixedPane::Corner};
    EXPECT_EQ(topKinds(), panes);
    // Setting a width makes the grid arrange its panes again, which must not disturb an order that
    // is already right.
    grid->SetColWidth(1, 900);
    EXPECT_EQ(topKinds(), panes);

    auto* other = new QWidget(grid.get());
    other->show();
    other->raise();
    // Proves that the other child really lies above the panes. Otherwise the next check would pass
    // without the grid having done anything.
    ASSERT_NE(topKinds(), panes);
    grid->SetColWidth(2, 900);
    EXPECT_EQ(topKinds(), panes) << "the panes come back on top";

    // The rows pane alone in front when there are no fixed columns.
    grid->SetFixedCols(0);
    other->raise();
    grid->SetColWidth(1, 1200);
    const QObjectList& kids = grid->children();
    const QObject* top = nullptr;
    // Looks for the topmost child that is visible and not merely the last one, because a pane that
    // is not needed may still be in the list while hidden.
    for (auto it = kids.rbegin(); it != kids.rend() && !top; ++it)
        if ((*it)->isWidgetType() && static_cast<QWidget*>(*it)->isVisible())
            top = *it;
    const auto* pane = dynamic_cast<const CGridFixedPane*>(top);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetKind(), CGridFixedPane::Rows);
}
