/*
 * Translates numeric locale ids to language names and locale names to ids through ICU, and sorts
 * entries by name in the default locale's order. Both name functions first turn the number into an
 * ICU locale id and differ only in the language they display it in. ICU failures do not throw:
 * they end in an empty text, a 0 or a plain string comparison.
 */
#include "catalogue/server/language_names.h"

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <memory>

namespace {

QByteArray LocaleIdForLcid(quint32 lcid) {
    char id[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, id, sizeof id, &status);
    if (U_FAILURE(status) || length <= 0)
        return QByteArray();
    return QByteArray(id, length);
}

QString DisplayName(const QByteArray& localeId, const char* displayLocale) {
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(localeId.constData(), displayLocale, name, 256, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        return QString();
    // On overflow ICU returns the length the whole name would need, so the length is capped to
    // stay inside the array.
    return QString(reinterpret_cast<const QChar*>(name), qMin<int32_t>(length, 255));
}

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

} // namespace

QString LanguageNameForLcid(quint32 lcid) {
    const QByteArray id = LocaleIdForLcid(lcid);
    if (id.isEmpty())
        return QString();
    return DisplayName(id, uloc_getDefault());
}

QString NativeLanguageNameForLcid(quint32 lcid) {
    const QByteArray id = LocaleIdForLcid(lcid);
    if (id.isEmpty())
        return QString();
    return DisplayName(id, id.constData());
}

void SortLanguagesByName(QVector<LanguageEntry>& entries) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(uloc_getDefault(), &status));
    auto greater = [&](const QString& a, const QString& b) {
        if (!collator)
            return a > b;
        return ucol_strcoll(collator.get(), reinterpret_cast<const UChar*>(a.utf16()), a.size(),
                            reinterpret_cast<const UChar*>(b.utf16()), b.size()) == UCOL_GREATER;
    };
    // The lambda holds collator by reference, so this reset switches it to the plain QString
    // comparison.
    if (U_FAILURE(status))
        collator.reset();
    // Pairs past the last swap are already in order, so the next pass ends there: B A C D swaps
    // once at 0, bound becomes 0 and one pass is enough. Equal names are not swapped and keep
    // their order.
    qsizetype bound = entries.size() - 1;
    while (bound > 0) {
        qsizetype lastSwap = 0;
        for (qsizetype i = 0; i < bound; ++i) {
            if (greater(entries[i].LanguageName, entries[i + 1].LanguageName)) {
                std::swap(entries[i], entries[i + 1]);
                lastSwap = i;
            }
        }
        bound = lastSwap;
    }
}

// Returns 0 when no locale can be told. 'de_DE.UTF-8' is cut to de_DE before ICU looks it up.
quint32 LcidForLocaleName(const QString& localeName) {
    QString name = localeName;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot); // drop the codeset
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name.truncate(at);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return 0;
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.toLatin1().constData(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status))
        return 0;
    return uloc_getLCID(canonical);
}
