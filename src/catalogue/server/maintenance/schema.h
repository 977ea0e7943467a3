#pragma once

#include "catalogue/server/connection/server_connection.h"

#include <QDateTime>

// Creates the five catalogue tables, their indexes and the one [Info] row
// with the built-in versions, the links and `now` (UTC) as the catalogue's
// update date. Throws ServerError.
void CreateCatalogueSchema(ServerConnection& server,
                           const QDateTime& now = QDateTime::currentDateTimeUtc());
