#pragma once

#include "catalogue/server/connection/connection_setting.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

// Reads the columns of the current row by name (the first column of that name
// in a joined result) and converts them, throwing ServerError for a missing
// column, a NULL where none is allowed or a value that does not convert.
class RowReader {
public:
    explicit RowReader(const QSqlQuery& query) : query_(query) {}

    quint32 U32(const char* column) const;
    qint64 I64(const char* column) const;
    QString Text(const char* column) const;
    QString TextOrEmpty(const char* column) const; // NULL reads as empty
    double Date(const char* column) const;
    double DateOrZero(const char* column) const; // NULL reads as 0

private:
    QVariant Value(const char* column, bool nullAllowed) const;

    const QSqlQuery& query_;
    // The result's column names, read once: QSqlQuery::record() copies every
    // value of the current row, so calling it per column made reading a row
    // cost columns x columns conversions.
    mutable QSqlRecord columns_;
    mutable bool haveColumns_ = false;
    // Indexes found so far, by the address of the caller's column literal.
    mutable std::vector<std::pair<const char*, int>> indexes_;
};

// A date-time value of a row as an OLE Automation date, its wall-clock fields
// as stored; nothing when it is not a date-time.
std::optional<double> OleDateOf(const QVariant& value);

// A date-time as stored (UTC wall-clock fields) from an OLE Automation date
// (see SplitOleDate); invalid for a value no calendar holds.
QDateTime DateTimeFromOleDate(double oleDate);

// The server's date-time text form "YYYY-MM-DD HH:MM:SS" (SQLite stores it so).
QString DateTimeText(const QDateTime& dateTime);
