/*
 * Turns columns of a query's current row into checked C++ values, and converts date-times to and
 * from OLE dates, which count days from kOleEpoch with the time as a fraction. The readers go
 * through Value, so a missing column or an unexpected NULL ends in a ServerError that names the
 * column.
 */
#include "catalogue/server/server_values.h"

#include <QSqlRecord>
#include <cmath>

namespace {

[[noreturn]] void Fail(const char* column, const QString& why) {
    throw ServerError(QStringLiteral("Column %1: %2").arg(QLatin1String(column), why).toStdString());
}

const QDate kOleEpoch(1899, 12, 30);

} // namespace

QVariant RowReader::Value(const char* column, bool nullAllowed) const {
    const QSqlRecord record = query_.record();
    const int index = record.indexOf(QLatin1String(column));
    if (index < 0)
        Fail(column, QStringLiteral("no such column in the result"));
    const QVariant value = query_.value(index);
    if (value.isNull() && !nullAllowed)
        Fail(column, QStringLiteral("NULL where a value is required"));
    return value;
}

quint32 RowReader::U32(const char* column) const {
    const QVariant v = Value(column, false);
    bool ok = false;
    // Going through text accepts number and text columns alike. For example, -1 becomes
    // 4294967295, while empty text fails.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // A signed 32-bit value is kept as its unsigned bit pattern.
    if (!ok || n < -2147483648LL || n > 4294967295LL)
        Fail(column, QStringLiteral("'%1' is not a 32-bit integer").arg(v.toString()));
    return static_cast<quint32>(n);
}

QString RowReader::Text(const char* column) const { return Value(column, false).toString(); }

QString RowReader::TextOrEmpty(const char* column) const {
    const QVariant v = Value(column, true);
    return v.isNull() ? QString() : v.toString();
}

double RowReader::Date(const char* column) const {
    const QVariant v = Value(column, false);
    QDateTime dt;
    if (v.typeId() == QMetaType::QDateTime) {
        dt = v.toDateTime();
    } else if (v.typeId() == QMetaType::QDate) {
        dt = QDateTime(v.toDate(), QTime(0, 0));
    } else {
        // "2024-03-05 07:08:09" gets a T at index 10; the length test keeps that index in range
        // for a bare date, which counts as midnight.
        QString text = v.toString().trimmed();
        if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
            text[10] = QLatin1Char('T');
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    }
    if (!dt.isValid())
        Fail(column, QStringLiteral("'%1' is not a date-time").arg(v.toString()));
    return OleDateFromDateTime(dt.date(), dt.time());
}

// NULL gives 0.0, the same value as midnight on 1899-12-30, so callers cannot tell the two apart.
double RowReader::DateOrZero(const char* column) const {
    return Value(column, true).isNull() ? 0.0 : Date(column);
}

// 06:00 on 1899-12-29 is day -1 with fraction 0.25, giving -1.25. An invalid time counts as
// midnight.
double OleDateFromDateTime(const QDate& date, const QTime& time) {
    const double days = static_cast<double>(kOleEpoch.daysTo(date));
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeFromOleDate(double oleDate) {
    // Truncating, not flooring, undoes that sign rule: -1.25 splits into day -1 and 21600000 ms,
    // 06:00 on 1899-12-29. Rounding may reach a full day, which addMSecs carries into the next
    // date.
    const double days = std::trunc(oleDate);
    const auto msecs = static_cast<int>(std::llround(std::fabs(oleDate - days) * 86400000.0));
    QDateTime dt(kOleEpoch.addDays(static_cast<qint64>(days)), QTime(0, 0), Qt::UTC);
    return dt.addMSecs(msecs);
}

QString DateTimeText(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
