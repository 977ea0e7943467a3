/*
 * Turns the columns of a query's current row into typed values, and converts between OLE dates and
 * Qt's date-times. The RowReader methods all fetch through Value, which finds the column and
 * enforces the NULL rule, and then parse what it returns. A missing column, an unwanted NULL or an
 * unreadable number or date throws a ServerError naming the column.
 */
#include "catalogue/server/connection/server_values.h"

#include "catalogue/server/sql/statements.h"
#include "platform/display_format.h"

#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void Fail(const char* column, const QString& why) {
    throw ServerError(
        QStringLiteral("Column %1: %2").arg(QLatin1String(column), why).toStdString());
}

} // namespace

QVariant RowReader::Value(const char* column, bool nullAllowed) const {
    int index = -1;
    auto known = std::find_if(indexes_.begin(), indexes_.end(),
                              [column](const auto& entry) { return entry.first == column; });
    if (known != indexes_.end()) {
        index = known->second;
    } else {
        // The record is taken once and its column positions are reused for every later row, so the
        // query must keep the same columns for as long as this reader is used, as the pieces of
        // SelectedRows do.
        if (!haveColumns_) {
            columns_ = query_.record();
            haveColumns_ = true;
        }
        index = columns_.indexOf(QLatin1String(column));
        // A missing column is remembered as -1 too, so asking for it again fails without another
        // search.
        indexes_.emplace_back(column, index);
    }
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
    // Parsing the text form accepts an integer whichever variant type the driver chose for it.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // A signed 32-bit value is kept as its unsigned bit pattern.
    if (!ok || n < -2147483648LL || n > 4294967295LL)
        Fail(column, QStringLiteral("'%1' is not a 32-bit integer").arg(v.toString()));
    // -1 becomes 4294967295, the same result as a column that holds 4294967295; the range check
    // ensures that no higher bits are lost here.
    return static_cast<quint32>(n);
}

qint64 RowReader::I64(const char* column) const {
    const QVariant v = Value(column, false);
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        Fail(column, QStringLiteral("'%1' is not a 64-bit integer").arg(v.toString()));
    return n;
}

namespace {

// SQL Server's texts are read as their UTF-16 bytes (see sql::SelectItems).
QString TextOf(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray ? sql::TextFromUtf16Bytes(value.toByteArray())
                                                   : value.toString();
}

} // namespace

QString RowReader::Text(const char* column) const {
    return TextOf(Value(column, false));
}

// NULL and a stored empty text both come back empty, so a caller cannot tell them apart.
QString RowReader::TextOrEmpty(const char* column) const {
    const QVariant v = Value(column, true);
    return v.isNull() ? QString() : TextOf(v);
}

std::optional<double> OleDateOf(const QVariant& v) {
    QDateTime dt;
    if (v.typeId() == QMetaType::QDateTime) {
        dt = v.toDateTime();
    } else if (v.typeId() == QMetaType::QDate) {
        // A date without a time counts as midnight.
        dt = QDateTime(v.toDate(), QTime(0, 0));
    } else {
        // Date and time apart: a QDateTime would be converted through the
        // local time zone, which is slow and meaningless for stored text.
        QString text = v.toString().trimmed();
        // PostgreSQL's dates come with their era (see ReadDate).
        if (text.endsWith(QLatin1String(" BC")))
            return std::nullopt;
        if (text.endsWith(QLatin1String(" AD")))
            text.chop(3);
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        QTime time(0, 0);
        // "2024-03-05 14:30:00" splits into the first ten characters and the text from position
        // 11. With ten characters or fewer the time stays midnight.
        if (text.size() > 10) {
            const QChar sep = text.at(10);
            // Any other separator leaves the time invalid, which sends the text on to the
            // QDateTime parse below.
            time = (sep == QLatin1Char(' ') || sep == QLatin1Char('T'))
                       ? QTime::fromString(text.mid(11), Qt::ISODateWithMs)
                       : QTime();
        }
        if (date.isValid() && time.isValid())
            return OleDateFromDateTime(date, time);
        // Anything else (an offset, a bare date) the way QDateTime reads it.
        QString iso = text;
        if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
            iso[10] = QLatin1Char('T');
        dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
    }
    if (!dt.isValid())
        return std::nullopt;
    // The date and time are taken as the value states them, without conversion to UTC, so an
    // offset in the text does not shift the result.
    return OleDateFromDateTime(dt.date(), dt.time());
}

double RowReader::Date(const char* column) const {
    const QVariant v = Value(column, false);
    const std::optional<double> date = OleDateOf(v);
    if (!date)
        Fail(column, QStringLiteral("'%1' is not a date-time").arg(v.toString()));
    return *date;
}

// Only NULL gives 0.0, which is also the OLE date of 1899-12-30 at midnight; a text that is no
// date still throws through Date.
double RowReader::DateOrZero(const char* column) const {
    return Value(column, true).isNull() ? 0.0 : Date(column);
}

QDateTime DateTimeFromOleDate(double oleDate) {
    QDate date;
    qint64 msecs = 0;
    if (!SplitOleDate(oleDate, &date, &msecs))
        return QDateTime();
    // Counting from midnight in UTC keeps daylight saving out of the sum: 43,200,000 ms always
    // gives 12:00.
    return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(msecs);
}

// Fractions of a second are cut off, not rounded: 12:00:00.750 is written as 12:00:00. An invalid
// date-time gives an empty text.
QString DateTimeText(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
