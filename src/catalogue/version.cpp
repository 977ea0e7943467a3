/*
 * Turns a version text into four numbers and back. Parsing cuts the text at its first three dots
 * and passes each slice to a strict integer reader, whose refusal becomes a ConversionError naming
 * the part. Building from numbers rewrites the text too, so both agree.
 */
#include "catalogue/version.h"

#include <limits>

namespace {

// Optional sign, then one or more ASCII digits, within the signed 32-bit range.
bool ToInt32(QStringView s, qint32* value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    // Refuses an empty text and a lone sign.
    if (i == s.size())
        return false;
    qint64 magnitude = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        // Lets 2147483648 through, since it is valid after a minus sign; the positive case is
        // refused below. Stopping here also keeps the 64-bit magnitude from overflowing on long
        // texts.
        if (magnitude > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<qint32>::max())
        return false;
    *value = qint32(result);
    return true;
}

} // namespace

void Version::Parse(const QString& text) {
    // Stored before any check, so a malformed text stays readable after the throw.
    text_ = text;
    // Only the first three dots split; any further dot lands in part 4 and
    // makes it fail, as does a missing dot (an empty part).
    qsizetype dots[3] = {-1, -1, -1};
    int found = 0;
    for (qsizetype i = 0; i < text.size() && found < 3; ++i) {
        if (text[i] == u'.')
            dots[found++] = i;
    }
    const qsizetype end = text.size();
    for (int part = 0; part < 4; ++part) {
        const qsizetype from = part == 0 ? 0 : (dots[part - 1] < 0 ? end : dots[part - 1] + 1);
        const qsizetype to = part == 3 ? end : (dots[part] < 0 ? end : dots[part]);
        const QStringView digits =
            from < to ? QStringView(text).mid(from, to - from) : QStringView();
        qint32 value = 0;
        if (!ToInt32(digits, &value)) {
            throw ConversionError(
                QStringLiteral("'%1' is not a valid version: part %2 ('%3') is not an integer")
                    .arg(text, QString::number(part + 1), digits.toString())
                    .toStdString());
        }
        parts_[part] = quint32(value);
    }
}

void Version::Set(quint32 part1, quint32 part2, quint32 part3, quint32 part4) {
    parts_[0] = part1;
    parts_[1] = part2;
    parts_[2] = part3;
    parts_[3] = part4;
    text_ = QStringLiteral("%1.%2.%3.%4").arg(part1).arg(part2).arg(part3).arg(part4);
}
