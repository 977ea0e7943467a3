#pragma once

#include "catalogue/server/connection/server_connection.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The database's row for a cache file published on a web server.
struct PublishedFileRow {
    qint64 size = 0;
    QByteArray sha256; // 64 hexadecimal digits
    QString address;
};

// The published file that holds the catalogue of version `versionText` and
// date `databaseUpdate` (an OLE date, as the update check read it): nothing
// when none does, or when the database has no table for it (a server older
// than published files). Throws ServerError for any other failure.
std::optional<PublishedFileRow>
FindPublishedFile(ServerConnection& server, const QString& versionText, double databaseUpdate);
