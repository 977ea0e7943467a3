#pragma once

#include "platform/display_format.h"

#include <QString>
#include <limits>

// A decimal size text as a number. Characters other than the digits 0-9 are
// skipped (sizes are shown with thousands separators and read back from the
// list), and a value beyond the 64-bit range stops at INT64_MAX instead of
// wrapping into a negative size. An empty text gives 0.
qint64 DecimalToInt64(const QString& text);

// A size as the server keeps it (decimal text), as the lists show it: with
// thousands separators when it is a whole number of bytes that fits in 64
// bits; otherwise the server's own text, rather than a number it never said.
QString StoredSizeText(const QString& stored,
                       const DisplaySeparators& sep = DisplaySeparators::System());

// a + b for sizes (never negative): a sum past the largest number stays at
// it instead of wrapping to a negative size.
inline qint64 AddSizes(qint64 a, qint64 b) {
    qint64 sum;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

// A byte count in the largest fitting unit: "1,023Byte", "1.50KB", "700.00MB",
// "4.38GB", "1.00TB", with the user's separators.
QString FormatSize(qint64 bytes, const DisplaySeparators& sep = DisplaySeparators::System());
