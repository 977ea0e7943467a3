#pragma once

#include "catalogue/server/connection/connection_setting.h"

// Where the client finds its setting and its web address: the environment,
// then Quillaby.ini in the program folder, then in the user's config folder.

// Where the client's setting came from, for messages.
struct LocatedSetting {
    QString text;
    QString baseDir;
    QString source; // "QUILLABY_CONNECTION" or the ini file's path
};

// The client's setting: the environment variable QUILLABY_CONNECTION, else
// Quillaby.ini ([Server] Connection) in the program folder, else the same file
// in the user's config folder. Throws ServerError when none is set.
LocatedSetting LocateConnectionSetting(const QString& programDirectory);

// The web address shown in the window caption ([Product] WebAddress).
QString LocateWebAddress(const QString& programDirectory);
