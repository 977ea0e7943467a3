#include "catalogue/server/server_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTextStream>
#include <atomic>

namespace {

std::atomic<int> connectionSerial{0};

QString OdbcBraced(const QString& value) {
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) +
           QLatin1Char('}');
}

// Microsoft's ODBC driver where it is registered, else FreeTDS.
QString SqlServerOdbcDriver() {
    QFile ini(QStringLiteral("/etc/odbcinst.ini"));
    if (ini.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&ini);
        QString best;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1String("[ODBC Driver")) &&
                line.contains(QLatin1String("for SQL Server")))
                best = line.mid(1, line.size() - 2);
        }
        if (!best.isEmpty())
            return OdbcBraced(best);
    }
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
                             "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return QStringLiteral("{FreeTDS}");
}

QString SqlErrorText(const QSqlError& e) {
    QString text = e.databaseText();
    if (!e.driverText().isEmpty() && !text.contains(e.driverText()))
        text = text.isEmpty() ? e.driverText() : e.driverText() + QStringLiteral(": ") + text;
    text = text.trimmed();
    // A server killed part-way may leave the driver with nothing to say.
    if (text.isEmpty())
        return QStringLiteral("the server gave no reason; the connection may have been lost");
    return text;
}

// Tells a statement the server refused for the values it was given from one
// that failed for any other reason, by the codes each server gives.
ServerFailure FailureOf(ServerBackend backend, const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    switch (backend) {
    case ServerBackend::PostgreSql:
        // SQLSTATE: 23505 unique violation; class 22 data exception, class 23
        // integrity constraint, class 54 program limit (a value too large
        // for an index).
        if (code == QLatin1String("23505"))
            return ServerFailure::Duplicate;
        if (code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23")) ||
            code.startsWith(QLatin1String("54")))
            return ServerFailure::Refused;
        return ServerFailure::Other;
    case ServerBackend::Sqlite: {
        // Extended result codes: the low byte is the primary code.
        const int number = code.toInt();
        if (number == 2067 /* CONSTRAINT_UNIQUE */ || number == 1555 /* PRIMARYKEY */)
            return ServerFailure::Duplicate;
        const int primary = number & 0xFF;
        if (primary == 18 /* TOOBIG */ || primary == 19 /* CONSTRAINT */ ||
            primary == 20 /* MISMATCH */)
            return ServerFailure::Refused;
        return ServerFailure::Other;
    }
    case ServerBackend::SqlServer:
    case ServerBackend::Odbc: {
        // SQL Server's error numbers: 2627 and 2601 duplicate key; 8152 and
        // 2628 string truncated, 245 and 8114 conversion, 515 NULL, 547
        // constraint.
        const int number = code.toInt();
        if (number == 2627 || number == 2601)
            return ServerFailure::Duplicate;
        if (number == 8152 || number == 2628 || number == 245 || number == 8114 ||
            number == 515 || number == 547)
            return ServerFailure::Refused;
        return ServerFailure::Other;
    }
    }
    return ServerFailure::Other;
}

} // namespace

ServerConnection::ServerConnection(const QString& settingText, Mode mode, const QString& baseDir)
    : setting_(ConnectionSetting::Parse(settingText, baseDir)),
      name_(QStringLiteral("quillaby-server-%1").arg(connectionSerial.fetch_add(1))) {
    QSqlDatabase db;
    switch (setting_.backend) {
    case ServerBackend::Sqlite:
        // Opening a missing file would quietly create an empty database.
        if (mode == Mode::ExistingDatabase && !QFileInfo::exists(setting_.database))
            throw ServerError(QStringLiteral("Cannot open the catalogue server: %1 does not exist")
                                  .arg(setting_.database)
                                  .toStdString());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(setting_.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        break;
    case ServerBackend::PostgreSql:
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(setting_.host);
        db.setPort(setting_.port);
        db.setDatabaseName(setting_.database);
        db.setUserName(setting_.user);
        db.setPassword(setting_.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        break;
    case ServerBackend::SqlServer:
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        db.setDatabaseName(QStringLiteral("DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=%6;"
                                          "TDS_Version=7.4;ClientCharset=UTF-8")
                               .arg(SqlServerOdbcDriver(), setting_.host)
                               .arg(setting_.port)
                               .arg(OdbcBraced(setting_.database), OdbcBraced(setting_.user),
                                    OdbcBraced(setting_.password)));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
        break;
    case ServerBackend::Odbc:
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        db.setDatabaseName(setting_.odbc);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
        break;
    }
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw ServerError("The database driver for this connection setting is not installed");
    }
    if (!db.open()) {
        const QString reason = SqlErrorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw ServerError(
            setting_
                .Redact(QStringLiteral("Cannot connect to %1: %2").arg(setting_.Describe(), reason))
                .toStdString());
    }
}

ServerConnection::~ServerConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery ServerConnection::Run(const QString& sql, const QVariantList& values) {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    // Statements without values run directly: PostgreSQL cannot prepare
    // utility statements such as CREATE TABLE.
    const auto fail = [&] {
        Fail(sql, SqlErrorText(query.lastError()),
             FailureOf(setting_.backend, query.lastError()));
    };
    if (values.isEmpty()) {
        if (!query.exec(sql))
            fail();
        return query;
    }
    if (!query.prepare(sql))
        fail();
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        fail();
    return query;
}

bool ServerConnection::Next(QSqlQuery& query) const {
    if (query.next())
        return true;
    if (query.lastError().isValid())
        Fail(QStringLiteral("Reading a row of \"%1\"").arg(query.lastQuery()),
             SqlErrorText(query.lastError()));
    return false;
}

void ServerConnection::Fail(const QString& what, const QString& reason, ServerFailure kind) const {
    throw ServerError(
        setting_.Redact(QStringLiteral("%1 failed: %2").arg(what.simplified(), reason))
            .toStdString(),
        kind);
}
