#pragma once

#include <QString>
#include <QtGlobal>

// The tree control owns its nodes; records only point at them. Declared, not
// included, so that the catalogue library never depends on Qt Widgets.
class QTreeWidgetItem;

// Date-times are OLE Automation dates: days since 1899-12-30 00:00, the
// fraction being the time of day.

struct ProductTypeDetails {
    quint32 ID = 0;
    QString ProductType;
    QTreeWidgetItem* TreeNode = nullptr;
};

struct ProductNameDetails {
    quint32 ID = 0;
    quint32 ProductTypeID = 0;
    QString ProductName;
    QTreeWidgetItem* TreeNode = nullptr;
};

// An item with texts of its own: what is added to the item list, and what
// ItemRecord::Details() copies out of it (the list keeps items compactly).
struct ItemDetails {
    quint32 ID = 0;
    QString DetailsName;
    QString FileName;
    double DatePosted = 0;
    QString SHA1;
    QString ISOCRC;
    quint32 LCID = 0; // 0: multilingual item or language pack
    QString FileSize;
    QString FileID; // ed2k hash; empty when the server holds none
    quint32 ProductTypeID = 0;
    quint32 ProductNameID = 0;
    double LastUpdate = 0;
    QString ProductType;
    QString ProductName;
};

struct LocalNameDetails {
    QString LanguageName;
    quint32 LCID = 0;
};
