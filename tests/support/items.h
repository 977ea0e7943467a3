#pragma once

#include "catalogue/records.h"

// A catalogue item with what a list row and its download link are made of;
// every other field stays empty for the test to set.
inline ItemDetails CatalogueItem(quint32 id, const QString& name, const QString& fileName = {},
                                 const QString& fileSize = {}, const QString& fileId = {}) {
    ItemDetails item;
    item.ID = id;
    item.DetailsName = name;
    item.FileName = fileName;
    item.FileSize = fileSize;
    item.FileID = fileId;
    return item;
}
