#pragma once

#include <QString>
#include <QVector>

#include "platform/system_locale.h"

// The localized name of the language of a Windows LCID, in the language of
// the system locale (e.g. 2052 reads "Chinese (China)" on an English system),
// at most 255 characters; empty when the LCID is unknown.
QString LanguageNameForLcid(quint32 lcid);

struct LanguageEntry {
    quint32 LCID = 0;
    QString LanguageName;
};

// Orders the entries by name with the system locale's collation. A bubble
// sort that swaps only strictly greater neighbours, so entries with equal
// names keep their order.
void SortLanguagesByName(QVector<LanguageEntry>& entries);
