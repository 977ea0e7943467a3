#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// Windows language identifiers (LCIDs) and language names through ICU.

// The LCID of the system's default locale, read from the environment the way
// the C library does (LC_ALL, then LC_MESSAGES, then LANG); 1033 when none is
// set or the locale is unknown.
quint32 SystemDefaultLcid();

// The LCID of a POSIX/ICU locale name such as "zh_CN.UTF-8"; 0 when unknown.
quint32 LcidForLocaleName(const QString& localeName);

// The LCID's locale as Qt names it (2052: zh_CN); the C locale when unknown.
QLocale LocaleForLcid(quint32 lcid);

// The name of the LCID's locale in the language of `displayLocale` (an ICU
// locale id), at most 255 characters; empty when the LCID is unknown.
QString LcidDisplayName(quint32 lcid, const char* displayLocale);

// The LCID's name in its own language, as the language menu shows it
// ("English (United States)", "中文（中国）"); empty when unknown.
QString NativeLanguageNameForLcid(quint32 lcid);

// With TZ unset glibc stats /etc/localtime on every local-time conversion, and
// the SQL drivers convert each date of each row: a large catalogue spent most
// of its reading time there. Naming the same file the same way lets glibc
// keep what it read. Called first thing in main, before any other thread.
void KeepLocalTimeZoneLoaded();
