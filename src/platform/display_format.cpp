/*
 * Turns numbers, dates and text from elsewhere into what is shown to the user. Numbers and times
 * take their separators from a DisplaySeparators, by default the one System reads from the locale
 * on first use and then keeps. An OLE date is first split into a calendar day and milliseconds and
 * then goes through FormatDateTime, so both kinds of date look the same. The last two functions
 * work on text alone: one writes control characters out, the other wraps text that could reorder
 * its surroundings.
 */
#include "platform/display_format.h"

#include <QDate>
#include <QLocale>
#include <cmath>
#include <cstdint>

namespace {

QChar TimeSeparatorOf(const QLocale& locale) {
    // The separator between hours and minutes in the locale's short time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // With "HH.mm" the scan passes both letters and returns the full stop. A letter, digit or
    // space after the hours, or a format without hours, gives a colon.
    const qsizetype h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (h >= 0) {
        for (qsizetype i = h; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c.toLower() != QLatin1Char('h'))
                return c.isLetterOrNumber() || c.isSpace() ? QLatin1Char(':') : c;
        }
    }
    return QLatin1Char(':');
}

QString GroupDigits(QString digits, QChar thousands) {
    // Works from the right, so an insertion does not shift the places still to come: 1234567 gets
    // a separator at 4, then at 1, giving 1,234,567. Expects digits only, since a sign would be
    // counted as one.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, thousands);
    return digits;
}

QString Fixed2(double value, const DisplaySeparators& sep, bool grouped) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Two decimals, half away from zero; std::round rounds exactly that way.
    const long double scaled = std::round(static_cast<long double>(value) * 100.0L);
    // Tested after rounding, so that -0.004, which rounds to minus zero, is shown as 0.00 without
    // a sign.
    const bool negative = scaled < 0;
    const long double magnitude = negative ? -scaled : scaled;
    // Keeps the conversion to a 64-bit integer below in range; larger numbers are written
    // ungrouped and with a plain point.
    if (magnitude >= 9.0e18L)
        return QString::number(value, 'f', 2);
    // 1234.5 becomes 123450 cents, split into 1234 and 50. The fraction is padded to two digits,
    // so 5 cents stay 05.
    const auto cents = static_cast<std::uint64_t>(magnitude);
    QString whole = QString::number(cents / 100);
    if (grouped)
        whole = GroupDigits(whole, sep.thousands);
    const QString fraction = QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + whole + sep.decimal + fraction;
}

} // namespace

const DisplaySeparators& DisplaySeparators::System() {
    static const DisplaySeparators separators = [] {
        const QLocale locale = QLocale::system();
        DisplaySeparators s;
        const QString group = locale.groupSeparator();
        const QString point = locale.decimalPoint();
        // A separator that is not exactly one QChar does not fit the field, so the default stays.
        if (group.size() == 1)
            s.thousands = group.at(0);
        if (point.size() == 1)
            s.decimal = point.at(0);
        s.time = TimeSeparatorOf(locale);
        return s;
    }();
    return separators;
}

QString FormatGroupedInteger(qint64 value, const DisplaySeparators& sep) {
    if (value < 0) {
        // Negating the smallest qint64 directly would overflow. Adding 1 first gives 2^63 - 1, and
        // the 1 is put back in unsigned arithmetic.
        const auto magnitude = static_cast<quint64>(-(value + 1)) + 1;
        return QLatin1Char('-') + GroupDigits(QString::number(magnitude), sep.thousands);
    }
    return GroupDigits(QString::number(value), sep.thousands);
}

QString FormatGroupedFixed2(double value, const DisplaySeparators& sep) {
    return Fixed2(value, sep, true);
}

QString FormatFixed2(double value, const DisplaySeparators& sep) {
    return Fixed2(value, sep, false);
}

namespace {

const QDate kOleEpoch(1899, 12, 30);

} // namespace

double OleDateFromDateTime(const QDate& date, const QTime& time) {
    const double days = static_cast<double>(kOleEpoch.daysTo(date));
    // An invalid time counts as midnight. 06:00 on 1899-12-29 is day -1 with fraction 0.25, which
    // gives -1.25.
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + fraction : days - fraction;
}

bool SplitOleDate(double oleDate, QDate* date, qint64* msecs) {
    // Days since 1899-12-30 in the whole part; the time of day is the
    // magnitude of the fraction, also for dates before the epoch.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6)
        return false;
    double days = std::trunc(oleDate);
    // For -1.25 the whole part is -1 and the fraction 0.25, so the time is 21600000 ms, or 06:00,
    // on 1899-12-29.
    auto ms = static_cast<qint64>(std::llround(std::fabs(oleDate - days) * 86400000.0));
    if (ms >= 86400000) { // rounding reached midnight of the next day
        ms -= 86400000;
        days += oleDate < 0 ? -1 : 1;
    }
    const QDate day = kOleEpoch.addDays(static_cast<qint64>(days));
    // The outputs are written only after this check, so a caller's variables keep their values on
    // failure.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return false;
    *date = day;
    *msecs = ms;
    return true;
}

QString FormatDateTime(const QDate& date, const QTime& time, const DisplaySeparators& sep) {
    if (!date.isValid())
        return QString();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = QStringLiteral("%1-%2-%3")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(two(date.month()), two(date.day()));
    if (time.isValid())
        text +=
            QStringLiteral(" %1%4%2%4%3")
                .arg(two(time.hour()), two(time.minute()), two(time.second()), QString(sep.time));
    return text;
}

QString FormatOleDateTime(double oleDate, const DisplaySeparators& sep) {
    QDate date;
    qint64 msecs = 0;
    if (!SplitOleDate(oleDate, &date, &msecs))
        return QString();
    // Part seconds are cut off, not rounded: 23:59:59.900 is shown as 23:59:59.
    return FormatDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs / 1000 * 1000)), sep);
}

namespace {

// Characters that can change the order of what follows them: right-to-left
// scripts and the explicit marks. Everything below U+0590 is left-to-right
// or neutral, which covers almost every text at a glance.
bool TakesPartInBidi(char16_t c) {
    if (c < 0x0590)
        return false;
    // U+200E has the direction of an ordinary left-to-right letter, so the direction test below
    // would miss it.
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true;
    const QChar::Direction d = QChar::direction(c);
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
           d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirPDF || d == QChar::DirRLI ||
           d == QChar::DirLRI || d == QChar::DirFSI || d == QChar::DirPDI;
}

} // namespace

QString EscapedControls(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool lineBreak = u == u'\n' || u == u'\r';
        // A tab becomes \x09 and an escape character \x1b. Backslashes already in the text are not
        // doubled.
        if ((u < 0x20 && !(keepLineBreaks && lineBreak)) || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString BidiIsolated(const QString& text) {
    for (const QChar c : text) {
        if (TakesPartInBidi(c.unicode()))
            return QChar(0x2068) + text + QChar(0x2069);
    }
    return text;
}
