#pragma once

#include "catalogue/server/connection/connection_setting.h"

#include <QVector>

// The fields of a connection setting as each kind of server reads its own
// (kinds/): taken out one by one, so that what is left over is refused.
// Every failure throws ServerError naming the field by position (and by key
// when it is one of ours), never showing a value.
namespace setting_fields {

struct Field {
    QString key;   // lower case
    QString value; // braces and doubled closing braces undone
    QString raw;   // the value as written, braces and all
    int position;  // 1 for the first field
};
using Fields = QVector<Field>;

[[noreturn]] void Fail(const QString& why);
bool IsPasswordKey(const QString& key);

// The value of `key`, taken out of `fields`; empty when there is none.
QString Take(Fields& fields, const QString& key);
// The same, refused when missing or empty (`driver` names the kind).
QString Require(Fields& fields, const QString& key, const QString& driver);
// One of `choices` (any case, lower-cased) or nothing.
QString TakeChoice(Fields& fields, const QString& key, const QStringList& choices,
                   const char* allowed);
int TakePort(Fields& fields, int fallback);
int TakeTimeout(Fields& fields);
void TakeCaFile(ConnectionSetting& s, Fields& fields);
// A server's database and login (required), password, time limit and
// certificate authorities, as every networked kind takes them.
void TakeLogin(ConnectionSetting& s, Fields& fields, const QString& driver);
QString TakeSessionAttrs(Fields& fields);
void TakeHostsAndPorts(ConnectionSetting& s, Fields& fields);
// Refuses any field no kind took.
void RejectLeftovers(const Fields& fields, const QString& driver);

} // namespace setting_fields
