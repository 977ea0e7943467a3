#pragma once

#include "catalogue/server/sql/statements.h"

#include <QDateTime>

// The statements only the maintainers' commands run: the client never
// creates, fills or lists the catalogue, so it links none of them.
namespace sql {

// A date-time's wall-clock fields as the value of a DateParam (see
// statement_parts.h): "YYYY-MM-DD HH:MM:SS". Every date the maintainers'
// commands write is UTC.
QVariant DateTimeValue(const QDateTime& dateTime);

// The tables, the indexes and nothing else.
QStringList CreateSchema(SqlDialect dialect);
// ApplicationVersion, DatabaseVersion, DatabaseUpdate, ApplicationUpdateLink, HelpLink.
QString InsertInfo(SqlDialect dialect);

// The submitted lines, oldest first.
QString SelectSubmissions(SqlDialect dialect);

// The maintainers' commands.
enum class IdTable { ProductType, ProductName, Item };
QString MaxId(SqlDialect dialect, IdTable table);
QString FindProductType(SqlDialect dialect);   // ProductType
QString InsertProductType(SqlDialect dialect); // ID, ProductType
QString FindProductName(SqlDialect dialect);   // ProductTypeID, ProductName
QString InsertProductName(SqlDialect dialect); // ID, ProductTypeID, ProductName
// ID, DetailsName, FileName, DatePosted, SHA1, ISOCRC, LCID, FileSize,
// FileID, ProductTypeID, ProductNameID, LastUpdate; `rows` times.
QString InsertItems(SqlDialect dialect, int rows);
inline constexpr int kItemColumns = 12;
QString SelectDatabaseUpdate(SqlDialect dialect);
QString SetDatabaseUpdate(SqlDialect dialect); // DatabaseUpdate

// Every statement, the client's and the maintainers', named, for checks.
QList<QPair<QString, QString>> AllStatements(SqlDialect dialect);

} // namespace sql
