/*
 * Reads size texts into numbers and writes byte counts for display. Both display functions leave
 * digit grouping to the shared formatters, so the caller's separators apply throughout.
 */
#include "platform/size_text.h"

#include <limits>

qint64 DecimalToInt64(const QString& text) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            continue;
        const int digit = u - u'0';
        // Tested before multiplying, so the product cannot overflow: after 922337203685477580 a 7
        // still fits and gives exactly the maximum, while an 8 returns early.
        if (value > (max - digit) / 10)
            return max;
        value = value * 10 + digit;
    }
    return value;
}

QString StoredSizeText(const QString& stored, const DisplaySeparators& sep) {
    bool ok = !stored.isEmpty();
    for (const QChar c : stored)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // A value too large for 64 bits clears `ok` here, so the stored text is returned unchanged.
    const qint64 value = ok ? stored.toLongLong(&ok) : 0;
    return ok ? FormatGroupedInteger(value, sep) : stored;
}

QString FormatSize(qint64 bytes, const DisplaySeparators& sep) {
    const double n = static_cast<double>(bytes);
    constexpr double step = 1.0 / 1024.0;
    // Negative counts also end here, as plain bytes.
    if (n < 1024.0)
        return FormatGroupedInteger(bytes, sep) + QStringLiteral("Byte");
    if (n < 1048576.0)
        return FormatGroupedFixed2(n * step, sep) + QStringLiteral("KB");
    if (n < 1073741824.0)
        return FormatGroupedFixed2(n * step * step, sep) + QStringLiteral("MB");
    if (n < 1099511627776.0)
        return FormatGroupedFixed2(n * step * step * step, sep) + QStringLiteral("GB");
    return FormatGroupedFixed2(n * step * step * step * step, sep) + QStringLiteral("TB");
}
