#pragma once

#include "catalogue/server/server_connection.h"

#include <QDateTime>
#include <QVariant>

// Creates the five catalogue tables and the one [Info] row with the built-in
// versions. Identifiers are quoted the ANSI way so that every backend keeps
// their letter case. Throws ServerError.
void CreateCatalogueSchema(ServerConnection& server);

// A date-time as the backend stores it: SQLite keeps ISO text
// "YYYY-MM-DD HH:MM:SS" as CURRENT_TIMESTAMP writes it; the others a date-time.
QVariant DateTimeValue(ServerBackend backend, const QDateTime& dateTime);
