/*
 * Translates between numeric language identifiers, POSIX locale names and displayable language
 * names, with ICU holding the tables. Lookups by number first turn it into an ICU locale id, and
 * an empty id is their shared sign of failure. The last function instead prepares the process
 * environment for local-time conversions.
 */
#include "platform/system_locale.h"

#include <unicode/uloc.h>

namespace {

QByteArray LocaleIdForLcid(quint32 lcid) {
    char id[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, id, sizeof id, &status);
    if (U_FAILURE(status) || length <= 0)
        return QByteArray();
    return QByteArray(id, length);
}

} // namespace

QLocale LocaleForLcid(quint32 lcid) {
    const QByteArray id = LocaleIdForLcid(lcid);
    return id.isEmpty() ? QLocale::c() : QLocale(QString::fromLatin1(id));
}

quint32 SystemDefaultLcid() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        const quint32 lcid = LcidForLocaleName(value);
        // The first variable that is set decides, even when its locale is unknown: LC_ALL=C gives
        // 1033 whatever LANG says.
        return lcid ? lcid : 1033;
    }
    return 1033;
}

quint32 LcidForLocaleName(const QString& localeName) {
    QString name = localeName;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot); // drop the codeset
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name.truncate(at);
    // Compared after the codeset and modifier are cut off, so "C.UTF-8" gives 0 as "C" does.
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return 0;
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.toLatin1().constData(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status))
        return 0;
    return uloc_getLCID(canonical);
}

QString LcidDisplayName(quint32 lcid, const char* displayLocale) {
    const QByteArray id = LocaleIdForLcid(lcid);
    if (id.isEmpty())
        return QString();
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(id.constData(), displayLocale, name, 256, &status);
    // An overflow is accepted because ICU has still filled the buffer. It then reports the full
    // length, so the result is cut to 255 units to stay inside the array.
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        return QString();
    return QString(reinterpret_cast<const QChar*>(name), qMin<int32_t>(length, 255));
}

QString NativeLanguageNameForLcid(quint32 lcid) {
    const QByteArray id = LocaleIdForLcid(lcid);
    return id.isEmpty() ? QString() : LcidDisplayName(lcid, id.constData());
}

void KeepLocalTimeZoneLoaded() {
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
}
