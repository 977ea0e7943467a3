#pragma once

#include "catalogue/info.h"

#include <QString>

// The update check, then the catalogue download into info.LocalCachePath,
// each step printed with its time. `publishedFile`: whether a cache file the
// server publishes may stand in for its rows. Returns 0, or 1 once the
// failure has been told as `command`'s.
int CheckAndDownload(const QString& command, Info& info, bool publishedFile);
