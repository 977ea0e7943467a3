#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A fresh, empty catalogue server database with the five tables, on one of
// the backends the tests can reach: "sqlite" always; "postgresql" and "odbc"
// (PostgreSQL through its ODBC driver) when the test script started a server
// and exported QUILLABY_TEST_PG / QUILLABY_TEST_ODBC. Dropped on destruction.
class TestServer {
public:
    // `admin`: for postgresql, another server's setting than QUILLABY_TEST_PG.
    explicit TestServer(const QString& backend, bool withSchema = true,
                        const QString& admin = QString());
    ~TestServer();

    // The backends available in this run.
    static QStringList Backends();

    const QString& Connection() const { return connection_; }
    const QString& Backend() const { return backend_; }

    // Runs statements with bound values on the test database (for fixtures).
    void Exec(const QString& sql, const QVariantList& values = {}) const;

    // Adds one product type, product name and item with the given fields.
    struct ItemRow {
        quint32 id = 1;
        QString detailsName = QStringLiteral("Item");
        QString fileName = QStringLiteral("item.iso");
        QString sha1 = QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D");
        QString isoCrc = QStringLiteral("352441C2");
        QString fileSize = QStringLiteral("1024");
        QString fileId = QStringLiteral("A448017AAF21D8525FC10AE87AA6729D"); // empty: NULL
        quint32 lcid = 1033;
        quint32 typeId = 1;
        quint32 nameId = 1;
        // Wall-clock time as stored; also the item's LastUpdate.
        QDateTime posted = QDateTime(QDate(2010, 7, 9), QTime(15, 57, 0), Qt::UTC);
    };
    void AddType(quint32 id, const QString& name) const;
    void AddName(quint32 id, quint32 typeId, const QString& name) const;
    void AddItem(const ItemRow& row) const;
    // Many at once, a few hundred rows to a statement.
    void AddItems(const QList<ItemRow>& rows) const;
    // Sets the [Info] row's DatabaseUpdate (wall-clock time as stored).
    void SetDatabaseUpdate(const QDateTime& update) const;

private:
    QString backend_;
    QString connection_;
    QString adminConnection_;
    QString databaseName_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// A connection setting that reaches nothing (a closed loopback port).
QString UnreachableConnection();
