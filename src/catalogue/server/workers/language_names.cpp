/*
 * Names languages and sorts them, both by ICU's default locale, so that the names and their order
 * follow the same language.
 */
#include "catalogue/server/workers/language_names.h"

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <memory>

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

} // namespace

QString LanguageNameForLcid(quint32 lcid) {
    return LcidDisplayName(lcid, uloc_getDefault());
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
    // `greater` holds the collator by reference, so this reset also takes effect there:
    // comparisons then use QString's own order.
    if (U_FAILURE(status))
        collator.reset();
    qsizetype bound = entries.size() - 1;
    while (bound > 0) {
        qsizetype lastSwap = 0;
        for (qsizetype i = 0; i < bound; ++i) {
            if (greater(entries[i].LanguageName, entries[i + 1].LanguageName)) {
                std::swap(entries[i], entries[i + 1]);
                lastSwap = i;
            }
        }
        // Nothing past the last swap is out of order any more. B, A, C, D swaps only at 0, so one
        // pass ends the sort.
        bound = lastSwap;
    }
}
