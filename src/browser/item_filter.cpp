/*
 * Decides which catalogue items pass the browser's filters: download state, category and keyword.
 * A KeywordTest prepares its keyword once, upper-casing it and noting which kinds of value it
 * could be, and Matches then runs for each item, names first and exact fields after. A name is
 * searched in one of two ways: an ASCII name in place, folding its letters on the way, any other
 * through an upper-cased copy. SearchCopy makes that choice, and a null copy is the sign for the
 * first way, so the copies given to Matches must come from it.
 */
#include "browser/item_filter.h"

#include "hashing/ed2k_link.h"

#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Accepts ASCII digits and, with `letters`, all of A to Z, not just the hex letters. An empty text
// passes, so callers have to rule it out.
bool AllIn(const QString& text, bool letters) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool letter = letters && u >= u'A' && u <= u'Z';
        if (!digit && !letter)
            return false;
    }
    return true;
}

// Whether the needle's other characters follow at `h`, folding the
// haystack's lower-case ASCII letters.
bool RestMatches(const char16_t* h, const char16_t* u, qsizetype n) {
    // Starts at 1 because the caller has already matched the first character.
    for (qsizetype i = 1; i < n; ++i) {
        char16_t c = h[i];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != u[i])
            return false;
    }
    return true;
}

// Whether `upperNeedle` occurs in the upper-cased form of the ASCII text
// `haystack`; the needle holds no lower-case ASCII letter and no non-ASCII
// character, so only the haystack's letters need folding. A keystroke runs
// this over every name of the catalogue, so the first letter is looked for
// eight characters at a time where the processor can.
bool ContainsFoldedAscii(QStringView haystack, QStringView upperNeedle) {
    const qsizetype n = upperNeedle.size();
    const qsizetype m = haystack.size();
    if (n == 0)
        return true;
    if (n > m)
        return false;
    const char16_t* h = haystack.utf16();
    const char16_t* u = upperNeedle.utf16();
    const char16_t first = u[0];
    const char16_t firstLower = first >= u'A' && first <= u'Z' ? char16_t(first + 32) : first;
    // The number of places where the needle can begin. For 20 characters and a needle of 5 it is
    // 16, two rounds of eight; for 19 it is 15, one round and seven places for the plain loop. A
    // round of eight starts never loads beyond the haystack.
    const qsizetype starts = m - n + 1;
    qsizetype j = 0;
#ifdef __SSE2__
    const __m128i upper = _mm_set1_epi16(short(first));
    const __m128i lower = _mm_set1_epi16(short(firstLower));
    for (; j + 8 <= starts; j += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
        auto mask = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, upper), _mm_cmpeq_epi16(v, lower))));
        while (mask != 0) {
            // A hit at character 3 sets bits 6 and 7: 6 / 2 gives 3, and the mask below clears
            // both bits before the next candidate.
            const int k = std::countr_zero(mask) / 2; // two mask bits per character
            if (RestMatches(h + j + k, u, n))
                return true;
            mask &= ~(3u << (2 * k));
        }
    }
#endif
    // Takes the last places, fewer than eight, or all of them without SSE2.
    for (; j < starts; ++j)
        if ((h[j] == first || h[j] == firstLower) && RestMatches(h + j, u, n))
            return true;
    return false;
}

} // namespace

bool ItemHasLink(const ItemRecord& item) {
    return !item.FileID().isEmpty() && !item.FileSize().isEmpty() && !item.FileName().isEmpty();
}

QString ItemLink(const ItemRecord& item) {
    ed2k link;
    // FileName is not tested here: BuildLink leaves the link empty when a part is missing.
    if (!item.FileID().isEmpty() && !item.FileSize().isEmpty()) {
        link.Name = item.FileName().toString();
        link.Size = item.FileSize().toString();
        link.Hash = item.FileID().toString();
        link.BuildLink();
    }
    return link.Link;
}

// With both choices on everything passes, with both off nothing does.
bool PassesDownloadState(bool hasLink, bool canBeDownloaded, bool cannotBeDownloaded) {
    return hasLink ? canBeDownloaded : cannotBeDownloaded;
}

bool PassesCategory(const ItemRecord& item, quint32 typeId, quint32 nameId) {
    // A chosen product name decides alone and the type is then ignored; 0 means no choice.
    if (nameId != 0)
        return item.ProductNameID() == nameId;
    if (typeId != 0)
        return item.ProductTypeID() == typeId;
    return true;
}

bool IsAscii(QStringView text) {
    const char16_t* p = text.utf16();
    char16_t any = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        any |= p[i];
    // A single unit of 0x80 or more leaves a high bit in the union, so one comparison covers the
    // whole text. An empty text counts as ASCII.
    return any < 0x80;
}

QString SearchCopy(QStringView name) {
    return IsAscii(name) ? QString() : name.toString().toUpper();
}

KeywordTest::KeywordTest(const QString& keyword) : keyword_(keyword) {
    if (keyword_.isEmpty())
        return;
    upper_ = keyword_.toUpper();
    // Tests the upper-cased form, since that is what gets searched: "ß" becomes "SS" and can then
    // be found in ASCII names.
    asciiSearchable_ = IsAscii(upper_);
    for (const QChar c : upper_)
        asciiSearchable_ = asciiSearchable_ && !(c >= u'a' && c <= u'z');
    allDigits_ = AllIn(keyword_, false);
    // `upper_` is used so that a hash typed in lower case is recognised too. The digits and the
    // CRC below work alike: each is compared with the whole field, never with a part of it.
    shaShape_ = keyword_.size() == 40 && AllIn(upper_, true);
    crcShape_ = keyword_.size() == 8 && AllIn(upper_, true);
    if (keyword_.startsWith(QLatin1String(kEd2kFilePrefix))) {
        ed2k parsed;
        parsed.Link = keyword_;
        parsed.ParseLink();
        // Only size and hash are needed; the name inside a pasted link plays no part in the match.
        linkShape_ = !parsed.Size.isEmpty() && !parsed.Hash.isEmpty();
        linkSize_ = parsed.Size;
        linkHash_ = parsed.Hash.toUpper();
    }
}

bool KeywordTest::NameContains(QStringView name, QStringView copy) const {
    // Tests for null, not for empty, as null is what SearchCopy returns for ASCII. A keyword that
    // stays non-ASCII in upper case cannot occur in such a name, hence the plain false.
    if (!copy.isNull())
        return copy.contains(upper_);
    return asciiSearchable_ && ContainsFoldedAscii(name, upper_);
}

bool KeywordTest::Matches(const ItemRecord& item, QStringView detailsCopy,
                          QStringView fileCopy) const {
    if (NameContains(item.DetailsName(), detailsCopy) || NameContains(item.FileName(), fileCopy))
        return true;
    if (allDigits_ && item.FileSize() == keyword_)
        return true;
    if (shaShape_ && item.SHA1() == upper_)
        return true;
    if (crcShape_ && item.ISOCRC() == upper_)
        return true;
    return linkShape_ && item.FileSize() == linkSize_ && item.FileID() == linkHash_;
}

// Makes both copies anew on each call; a caller testing many keywords can keep them and use the
// other overload.
bool KeywordTest::Matches(const ItemRecord& item) const {
    return Matches(item, SearchCopy(item.DetailsName()), SearchCopy(item.FileName()));
}
