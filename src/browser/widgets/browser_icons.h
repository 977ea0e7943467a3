#pragma once

#include <QIcon>
#include <QList>

// The pictures of the first page. Some come from the user's icon theme when
// it has them; the rest, and the fallbacks, are the program's own SVG files
// (data/icons/ui), sharp at any scale.
namespace browser_icons {

// Tree and category lists: 0 current choice, 1 product type, 2 product name,
// 3 the tree root "All".
QList<QIcon> CategoryImages();

// A tree node's icon: its own picture, and the current-choice marker while
// the node is selected.
QIcon TreeNodeIcon(const QList<QIcon>& categoryImages, int image);

// Item list: 0 the "No results" row, 1 cannot be downloaded, 2 can be.
QList<QIcon> ItemImages();

// Tool buttons: 0 show the advanced view, 1 keyword search, 2 cancel the
// keyword, 3 show the standard view.
QList<QIcon> ToolImages();

} // namespace browser_icons
