// The property grid: rows bound to the caller's variables, moved by Transfer.
#include "ui/propertygrid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// Checks a grid that edits a caller's variables through cells: loading with Transfer(false, ...)
// fills column 1 from the variables, and saving with Transfer(true, ...) writes the cells back.
// The grid stores raw addresses, so a bound variable has to be alive whenever its row is
// transferred. Tests add rows, load, change cells by code or by key events, save, and then compare
// the variables. Row 0 is the header, so added rows count from 1, and -1 as the row means the
// whole grid.
constexpr unsigned kGridId = 1166;

// A parent window with the control the grid takes the place of.
class PropertyGrid : public ::testing::Test
{
protected:
    // The placeholder must be in the layout under the id's decimal text, "1166", before Attach is
    // called with that id. A failed ASSERT here makes gtest skip the test body, so tests can use
    // m_grid without checking it.
    void SetUp() override
    {
        m_parent = std::make_unique<QWidget>();
        auto* pLayout = new QVBoxLayout(m_parent.get());
        auto* pPlaceholder = new QWidget(m_parent.get());
        pPlaceholder->setObjectName(QString::number(kGridId));
        pLayout->addWidget(pPlaceholder);
        m_grid = new CPropertyGrid(m_parent.get());
        ASSERT_TRUE(m_grid->Attach(kGridId, m_parent.get(), true));
    }

    std::unique_ptr<QWidget> m_parent;
    // Not owned here: the grid is a Qt child of m_parent and is deleted with it.
    CPropertyGrid* m_grid = nullptr;
};

} // namespace

TEST_F(PropertyGrid, LayoutGivesAHeaderRowAndThreeColumnsWithTheCallersColumnHidden)
{
    // Attach alone produces this row; no test row has been added yet, and the single row is the
    // fixed header.
    EXPECT_EQ(m_grid->GetRows(), 1);
    EXPECT_EQ(m_grid->GetFixedRows(), 1);
    EXPECT_EQ(m_grid->GetCols(), 3);
    EXPECT_EQ(m_grid->GetFixedCols(), 0);
    EXPECT_TRUE(m_grid->GetColHidden(CPropertyGrid::COL_USER));
    EXPECT_FALSE(m_grid->GetColHidden(CPropertyGrid::COL_VALUE));
    EXPECT_EQ(m_grid->parentWidget(), m_parent.get());
}

TEST_F(PropertyGrid, RowsKeepTheirKindAndTheAddressOfTheirVariable)
{
    int check = 0, list = 0;
    double value = 0;
    const int group = m_grid->AddGroup("Group", 0, true, "Key");
    const int checkRow = m_grid->AddCheckRow("Check", &check, true);
    const int listRow = m_grid->AddListRow("List", &list, false);
    // Items go to the row added last, so this call has to come before AddDoubleRow.
    m_grid->AddListItem(7, "seven");
    const int doubleRow = m_grid->AddDoubleRow("Double", &value, true);

    // The header plus four added rows; the list item adds no row.
    EXPECT_EQ(m_grid->GetRows(), 5);
    EXPECT_EQ(m_grid->GetRowKind(group), CPropertyGrid::ROW_GROUP);
    EXPECT_EQ(m_grid->GetRowKind(checkRow), CPropertyGrid::ROW_CHECK);
    EXPECT_EQ(m_grid->GetRowKind(listRow), CPropertyGrid::ROW_LIST);
    EXPECT_EQ(m_grid->GetRowKind(doubleRow), CPropertyGrid::ROW_DOUBLE);
    // A group row is bound to no variable, so its stored address is 0.
    EXPECT_EQ(m_grid->GetCellData(group, 1), 0u);
    EXPECT_EQ(m_grid->GetCellData(checkRow, 1), reinterpret_cast<uintptr_t>(&check));
    EXPECT_EQ(m_grid->GetCellData(listRow, 1), reinterpret_cast<uintptr_t>(&list));
    EXPECT_EQ(m_grid->GetCellData(doubleRow, 1), reinterpret_cast<uintptr_t>(&value));

    EXPECT_TRUE(m_grid->GetIsSubtotal(group));
    EXPECT_EQ(m_grid->GetTextMatrix(group, 0), "Group");
    EXPECT_EQ(m_grid->GetTextMatrix(group, 1), "Group");
    EXPECT_EQ(m_grid->GetCellType(checkRow, 1), unsigned(GCT_CHECK));
    EXPECT_EQ(m_grid->GetCellType(listRow, 1), unsigned(GCT_LIST));
    EXPECT_EQ(m_grid->GetListCount(listRow, 1), 1);
    EXPECT_FALSE(m_grid->IsCellEditable(checkRow, 0)) << "labels are read-only";
    EXPECT_TRUE(m_grid->IsCellEditable(checkRow, 1));
    EXPECT_FALSE(m_grid->IsCellEditable(listRow, 1));
    // Editable values on light yellow, read-only ones like the labels.
    EXPECT_EQ(m_grid->GetCellBackColor(checkRow, 1), CPropertyGrid::kEditableBackColor);
    EXPECT_EQ(m_grid->GetCellBackColor(listRow, 1), kSysColorWindow);
    EXPECT_EQ(m_grid->GetCellBackColor(checkRow, 0), kSysColorWindow);
}

TEST_F(PropertyGrid, TransferOfOneRowTouchesOnlyThatRow)
{
    int a = 1, b = 5;
    double c = 2.5;
    const int rowA = m_grid->AddCheckRow("a", &a, true);
    const int rowB = m_grid->AddListRow("b", &b, true);
    m_grid->AddListItem(5, "five");
    m_grid->AddListItem(6, "six");
    const int rowC = m_grid->AddDoubleRow("c", &c, true);
    m_grid->Transfer(false, -1);
    EXPECT_TRUE(m_grid->GetCellCheck(rowA, 1));
    EXPECT_EQ(m_grid->GetTextMatrix(rowB, 1), "five");
    EXPECT_EQ(m_grid->GetTextMatrix(rowC, 1), "2.500");

    // Save: the user changed all three cells; only row b goes back.
    m_grid->SetCellCheck(rowA, 1, false);
    // The selection is given by item value, not by position: 6 picks "six", the second item.
    m_grid->SetListSelection(rowB, 1, 6, false);
    m_grid->SetCellText(rowC, 1, "9");
    m_grid->Transfer(true, rowB);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 2.5);

    // Load: the variables changed; only row c shows it.
    a = 1;
    b = 5;
    c = 0.25;
    m_grid->Transfer(false, rowC);
    // Variable a is 1 but its cell still holds the unchecked state set above, which shows that row
    // a was not loaded; row b likewise keeps "six" while b is 5.
    EXPECT_FALSE(m_grid->GetCellCheck(rowA, 1));
    EXPECT_EQ(m_grid->GetTextMatrix(rowB, 1), "six");
    EXPECT_EQ(m_grid->GetTextMatrix(rowC, 1), "0.250");

    // A row outside the grid touches nothing.
    m_grid->Transfer(true, 99);
    // Row 0 is the header and 99 lies past the last row. The cells still differ from the
    // variables, so a stray save would turn a into 0 and b into 6.
    m_grid->Transfer(true, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
    EXPECT_TRUE(m_grid->GetRedraw()) << "drawing is on again after a transfer";
}

TEST_F(PropertyGrid, SavingAllRowsGoesFromTheLastRowUp)
{
    // Two rows bound to one variable: the row nearer the top is saved last and wins.
    int shared = 0;
    const int top = m_grid->AddCheckRow("top", &shared, true);
    const int bottom = m_grid->AddCheckRow("bottom", &shared, true);
    m_grid->Transfer(false, -1);
    m_grid->SetCellCheck(top, 1, true);
    m_grid->SetCellCheck(bottom, 1, false);
    // The bottom row writes 0 first, then the top row writes 1 over it. The second round swaps the
    // two states and ends at 0, so the result follows the row order and not a preference for
    // checked cells.
    m_grid->Transfer(true, -1);
    EXPECT_EQ(shared, 1);
    m_grid->SetCellCheck(top, 1, false);
    m_grid->SetCellCheck(bottom, 1, true);
    m_grid->Transfer(true, -1);
    EXPECT_EQ(shared, 0);
}

TEST_F(PropertyGrid, AReadOnlyRowKeepsItsVariableOnSave)
{
    int readOnly = 0, editable = 0;
    double fixed = 3.0;
    const int rowRo = m_grid->AddCheckRow("ro", &readOnly, false);
    const int rowEd = m_grid->AddCheckRow("ed", &editable, true);
    const int rowFixed = m_grid->AddDoubleRow("fixed", &fixed, false);
    m_grid->Transfer(false, -1);
    m_grid->SetCellCheck(rowRo, 1, true);
    m_grid->SetCellCheck(rowEd, 1, true);
    // Setting the cell from code changes what is shown, but the save skips the row because it was
    // added as not editable, so fixed stays 3.0.
    m_grid->SetCellText(rowFixed, 1, "7");
    m_grid->Transfer(true, -1);
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(editable, 1);
    EXPECT_EQ(fixed, 3.0);
}

TEST_F(PropertyGrid, DoubleRowsShowTheGridsFormatAndReadCommaOrPoint)
{
    double value = 0.5;
    const int row = m_grid->AddDoubleRow("value", &value, true);
    m_grid->Transfer(false, row);
    EXPECT_EQ(m_grid->GetTextMatrix(row, 1), "0.500");
    // The second argument sets the decimals: -12.375 becomes "-12.4" at the next load, where the
    // default gave three, as in "0.500".
    m_grid->SetDoubleFormat(6, 1);
    value = -12.375;
    m_grid->Transfer(false, row);
    EXPECT_EQ(m_grid->GetTextMatrix(row, 1), "-12.4");

    const struct
    {
        const char* text;
        // The expected fractions are exact in binary, so they can be compared with plain equality.
        double expected;
    } cases[] = {{"1,25", 1.25}, {"1.25", 1.25}, {"-3,5", -3.5}, {"abc", 0.0}, {"", 0.0}, {"1,2,3", 0.0}};
    for (const auto& c : cases) {
        // A value no case expects, so a result of 0.0 proves that unreadable text was saved as
        // zero and the variable was not just left alone.
        value = 99;
        m_grid->SetCellText(row, 1, c.text);
        m_grid->Transfer(true, row);
        EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

TEST_F(PropertyGrid, AListValueWithoutItemShowsNoSelectionAndSavesAsNone)
{
    int value = 2;
    const int row = m_grid->AddListRow("list", &value, true);
    m_grid->AddListItem(1, "one");
    m_grid->AddListItem(2, "two");
    m_grid->Transfer(false, row);
    // Returns the selected item's value, 2, although that item is at index 1.
    EXPECT_EQ(m_grid->GetListSelection(row, 1), 2u);
    EXPECT_EQ(m_grid->GetTextMatrix(row, 1), "two");

    value = 42; // no item has it, and the list falls back to none
    m_grid->Transfer(false, row);
    EXPECT_EQ(m_grid->GetTextMatrix(row, 1), "");
    // Loading 42 cleared the selection, so saving straight away replaces 42 with -1, which is
    // 0xFFFFFFFF stored in an int.
    m_grid->Transfer(true, row);
    EXPECT_EQ(value, -1) << "nothing selected saves 0xFFFFFFFF";
}

TEST_F(PropertyGrid, ListItemsGoToTheLastRowOnlyWhenItIsAList)
{
    int check = 0, list = 0;
    const int listRow = m_grid->AddListRow("list", &list, true);
    m_grid->AddListItem(1, "one");
    const int checkRow = m_grid->AddCheckRow("check", &check, true);
    m_grid->AddListItem(2, "two"); // the last row is a check row: ignored
    EXPECT_EQ(m_grid->GetListCount(listRow, 1), 1);
    // A cell without a list reports -1, which keeps it distinct from an empty list.
    EXPECT_EQ(m_grid->GetListCount(checkRow, 1), -1);
}

TEST_F(PropertyGrid, WhatTheUserEntersReachesTheVariablesOfEditableRowsOnly)
{
    int editable = 0, readOnly = 0;
    double value = 0.5;
    const int rowEd = m_grid->AddCheckRow("editable", &editable, true);
    const int rowRo = m_grid->AddCheckRow("read-only", &readOnly, false);
    const int rowValue = m_grid->AddDoubleRow("value", &value, true);
    m_grid->Transfer(false, -1);
    m_parent->resize(400, 300);
    m_parent->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_parent.get()));

    m_grid->setFocus();
    // Space acts on the current cell, so each row is made current before its key press.
    m_grid->setCurrentCell(rowRo, 1);
    QTest::keyClick(m_grid, Qt::Key_Space);
    m_grid->setCurrentCell(rowEd, 1);
    QTest::keyClick(m_grid, Qt::Key_Space);
    EXPECT_TRUE(m_grid->GetCellCheck(rowEd, 1));
    EXPECT_FALSE(m_grid->GetCellCheck(rowRo, 1));

    ASSERT_TRUE(m_grid->EditCell(rowValue, 1));
    auto* pEditor = qobject_cast<QLineEdit*>(m_grid->GetEditor());
    ASSERT_TRUE(pEditor);
    // Typing then replaces the loaded "0.500" instead of adding to it.
    pEditor->selectAll();
    QTest::keyClicks(pEditor, "1,25");
    // Ends the edit so that the typed text is in the cell before the save reads it.
    m_grid->CommitEdit();

    m_grid->Transfer(true, -1);
    EXPECT_EQ(editable, 1);
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(value, 1.25);
}
