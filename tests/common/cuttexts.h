// The texts a grid or a tree cuts at its column widths, each named for a test's message.
#pragma once

#include "ui/vsflexgridx.h"

#include <QTreeWidget>

#include <string>
#include <vector>

namespace testutil {

// The cells of a grid whose text is cut, as "row/column: text".
inline std::vector<std::string> CutCells(const CVSFlexGridX& g)
{
    std::vector<std::string> cut;
    for (const auto& [r, c] : g.ElidedCells())
        cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g.GetTextMatrix(r, c));
    return cut;
}

// The items of a tree (every branch opened) whose text does not fit where the tree draws
// it: the item's picture and text against its place in the column, after the indentation.
inline std::vector<std::string> CutTreeItems(QTreeWidget& tree)
{
    tree.expandAll();
    std::vector<std::string> cut;
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        items.push_back(tree.topLevelItem(i));
    while (!items.empty()) {
        QTreeWidgetItem* item = items.back();
        items.pop_back();
        for (int i = 0; i < item->childCount(); ++i)
            items.push_back(item->child(i));
        if (item->isHidden())
            continue;
        for (int c = 0; c < tree.columnCount(); ++c) {
            const QModelIndex index = tree.indexFromItem(item, c);
            if (tree.visualRect(index).width() < tree.sizeHintForIndex(index).width())
                cut.push_back(item->text(c).toStdString());
        }
    }
    return cut;
}

} // namespace testutil
