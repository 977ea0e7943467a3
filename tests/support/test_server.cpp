/*
 * Creates a database for one test, fills it with fixtures and drops it again. The constructor
 * either makes a SQLite file in a temporary folder, or creates a database through an
 * administrative connection and derives a setting for it by swapping the database name. Each
 * fixture method then opens a connection of its own from that setting, so calls share the database
 * but no session.
 */
#include "support/test_server.h"

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/maintenance/schema.h"
#include "catalogue/server/connection/server_connection.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>

namespace {

// Together with the process id this keeps names apart within a program and between programs
// running side by side: qtest_4711_0, then qtest_4711_1.
std::atomic<int> serial{0};

// Replaces the text from "database=" up to the next semicolon: "host=h;database=postgres;user=u"
// keeps its host and user. A setting without that field comes back unchanged.
QString WithDatabase(QString connection, const QString& database) {
    // Both the postgresql form and the ODBC form name the database in one field.
    static const QRegularExpression field(QStringLiteral("(database=)[^;]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    return connection.replace(field, QStringLiteral("\\1") + database);
}

} // namespace

QStringList TestServer::Backends() {
    QStringList backends{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("QUILLABY_TEST_PG"))
        backends << QStringLiteral("postgresql");
    if (!qEnvironmentVariableIsEmpty("QUILLABY_TEST_ODBC"))
        backends << QStringLiteral("odbc");
    return backends;
}

TestServer::TestServer(const QString& backend, bool withSchema, const QString& adminSetting)
    : backend_(backend) {
    if (backend == QLatin1String("sqlite")) {
        dir_ = std::make_unique<QTemporaryDir>();
        connection_ = QStringLiteral("driver=sqlite;database=%1").arg(dir_->filePath("server.db"));
        ServerConnection create(connection_, ServerConnection::Mode::CreateDatabase);
        if (withSchema)
            CreateCatalogueSchema(create);
        // databaseName_ stays empty on this path, so the destructor drops nothing and the file
        // goes with its temporary folder.
        return;
    }
    adminConnection_ =
        !adminSetting.isEmpty()
            ? adminSetting
            : qEnvironmentVariable(backend == QLatin1String("odbc") ? "QUILLABY_TEST_ODBC"
                                                                    : "QUILLABY_TEST_PG");
    databaseName_ =
        QStringLiteral("qtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial++);
    {
        // Scoped, so that the administrative connection is gone before the new database is opened.
        ServerConnection admin(adminConnection_);
        admin.Run(QStringLiteral("create database %1").arg(databaseName_));
    }
    connection_ = WithDatabase(adminConnection_, databaseName_);
    if (withSchema) {
        ServerConnection server(connection_);
        CreateCatalogueSchema(server);
    }
}

TestServer::~TestServer() {
    if (databaseName_.isEmpty())
        return;
    // An exception must not leave a destructor, so a failed drop becomes a warning and the
    // database stays behind.
    try {
        ServerConnection admin(adminConnection_);
        // PostgreSQL refuses to drop a database with open sessions; `force` ends them first.
        admin.Run(QStringLiteral("drop database if exists %1 with (force)").arg(databaseName_));
    } catch (const std::exception& e) {
        qWarning("could not drop %s: %s", qPrintable(databaseName_), e.what());
    }
}

void TestServer::Exec(const QString& sql, const QVariantList& values) const {
    ServerConnection server(connection_);
    server.Run(sql, values);
}

void TestServer::AddType(quint32 id, const QString& name) const {
    ServerConnection server(connection_);
    server.Run(sql::InsertProductType(server.Dialect()), {qlonglong(id), name});
}

void TestServer::AddName(quint32 id, quint32 typeId, const QString& name) const {
    ServerConnection server(connection_);
    server.Run(sql::InsertProductName(server.Dialect()), {qlonglong(id), qlonglong(typeId), name});
}

void TestServer::AddItem(const ItemRow& r) const {
    AddItems({r});
}

void TestServer::AddItems(const QList<ItemRow>& rows) const {
    ServerConnection server(connection_);
    const SqlDialect d = server.Dialect();
    // Bounds the values bound to one statement: 450 rows go in as 200, 200 and 50, and at 12
    // values a row no statement binds more than 2400.
    constexpr qsizetype kRowsPerStatement = 200;
    for (qsizetype from = 0; from < rows.size(); from += kRowsPerStatement) {
        const QList<ItemRow> some = rows.mid(from, kRowsPerStatement);
        QVariantList values;
        for (const ItemRow& r : some) {
            const QVariant posted = sql::DateTimeValue(r.posted);
            // The order must match the placeholders of sql::InsertItems. `posted` is bound twice,
            // the second time as LastUpdate, and an empty fileId becomes a null that still has the
            // string type.
            values << qlonglong(r.id) << r.detailsName << r.fileName << posted << r.sha1 << r.isoCrc
                   << qlonglong(r.lcid) << r.fileSize
                   << (r.fileId.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                          : QVariant(r.fileId))
                   << qlonglong(r.typeId) << qlonglong(r.nameId) << posted;
        }
        server.Run(sql::InsertItems(d, int(some.size())), values);
    }
}

void TestServer::SetDatabaseUpdate(const QDateTime& update) const {
    ServerConnection server(connection_);
    server.Run(sql::SetDatabaseUpdate(server.Dialect()), {sql::DateTimeValue(update)});
}

QString UnreachableConnection() {
    return QStringLiteral(
        "driver=postgresql;host=127.0.0.1;port=1;database=none;user=nobody;password=NotShown42");
}
