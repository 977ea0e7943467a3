#pragma once

#include <QString>

class QSqlError;

// Why a statement or a login failed, for any message: the driver's words,
// the server's words and its error code. Never the statement, whole or in
// part: PostgreSQL quotes back the line it stopped at ("LINE 1: ..." with a
// caret under it) and a driver may repeat what it ran, which for a batch is
// hundreds of rows of parameters. Kept to one short line.
QString QueryFailureReason(const QSqlError& error, const QString& statement = QString());

// The same from the parts, for diagnostics read without Qt (an ODBC batch).
QString QueryFailureReason(const QString& driverText, const QString& serverText,
                           const QString& code, const QString& statement = QString());
