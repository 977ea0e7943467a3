#pragma once

#include <QString>

class GroupedListView;

// The columns of `view` narrower than their header text or than their widest
// cell (text, picture and the view's margins, as its item delegate measures
// them); empty when every column can be read whole.
QString ColumnsCutShort(const GroupedListView& view);
