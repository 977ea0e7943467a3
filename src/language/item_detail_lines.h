#pragma once

#include "language/text_numbers.h"

// The fields that describe an item, in the order every description of one
// uses (the item list's tip, the details copied to the clipboard, the
// catalogue matches of a hashed file), each with the number of its label.
enum class ItemField {
    ProductType,
    ProductName,
    DetailsName,
    FileName,
    FileSize,
    SHA1,
    ISOCRC,
    DatePosted
};

struct ItemDetailLine {
    int label;
    ItemField field;
};

inline constexpr ItemDetailLine kItemDetailLines[] = {
    {text::ProductType, ItemField::ProductType}, {text::ProductName, ItemField::ProductName},
    {text::Name, ItemField::DetailsName},        {text::FileName, ItemField::FileName},
    {text::FileSize, ItemField::FileSize},       {text::Sha1, ItemField::SHA1},
    {text::IsoCrc, ItemField::ISOCRC},           {text::DatePosted, ItemField::DatePosted},
};
