#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>

// The cache as one UTF-8 JSON object, for inspecting a file by hand:
// "version", "databaseUpdate", "applicationUpdateLink", "helpLink", then the
// arrays "productTypes", "productNames", "items" and "languages". Records and
// their fields appear in file order, fields under their record field names.
//
// Dates are JSON numbers written in the shortest form that reads back to the
// same double. JSON has no NaN or infinity, so those dates are written as the
// strings "NaN", "Infinity" and "-Infinity". A text holding an unpaired
// surrogate keeps it as a \uXXXX escape rather than losing it.
QByteArray CacheToJson(const CatalogueCache& cache);
