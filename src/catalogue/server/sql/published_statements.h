#pragma once

#include "catalogue/server/sql/statements.h"

// The row that tells clients where the catalogue is published as a cache
// file: a table of its own, which clients older than it never read.
namespace sql {

inline constexpr const char* kPublishedTable = "PublishedCache";

// DatabaseVersion, DatabaseUpdate: the catalogue the file holds; FileSize,
// SHA256 (64 lower-case hexadecimal digits) and Address (http or https).
QString CreatePublishedTable(SqlDialect dialect);
QString SelectPublishedFile(SqlDialect dialect);
QString DeletePublishedFiles(SqlDialect dialect);
QString InsertPublishedFile(SqlDialect dialect); // the five columns, in that order

} // namespace sql
