#pragma once

#include <QString>
#include <QVector>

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

// Windows LCID of a POSIX/ICU locale name such as "zh_CN.UTF-8"; 0 when unknown.
quint32 LcidForLocaleName(const QString& localeName);

// The native name of the LCID's language, as the language menu shows it
// ("English (United States)", "中文（中国）"); empty when unknown.
QString NativeLanguageNameForLcid(quint32 lcid);
