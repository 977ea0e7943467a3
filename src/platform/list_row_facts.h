#pragma once

#include <QtGlobal>

// What a flat list model can tell of a row without forming a variant or a
// text: its group ID (the same as its group role gives) and the length of
// its texts. A view of a million rows then files them under their groups and
// finds its widest rows in one cheap pass each (see GroupedListModel).
// Optional: without it the roles and texts themselves are read.
class ListRowFacts {
public:
    virtual ~ListRowFacts() = default;
    virtual int GroupId(int row) const = 0;
    virtual int TextLength(int row, int column) const = 0;

    // A column that sorts by a number the source holds (a size, a text's
    // place in an order worked out once) rather than by its text.
    virtual bool SortsByNumber(int /*column*/) const { return false; }
    virtual qint64 SortNumber(int /*row*/, int /*column*/) const { return 0; }
};
