// Answers as SQL Server gives them, read through the real client stack (Qt's
// ODBC driver, unixODBC and FreeTDS): the scripted server must not be easier
// on the client than SQL Server is.

#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/sql/statements.h"
#include "support/tds_server.h"

#include <QtTest>

class TestSqlServerAnswers : public QObject {
    Q_OBJECT
private slots:
    void rowsThenAnErrorFailTheRead();
    void noRowsStillNameTheColumns();
    void valuesAsSqlServerSendsThem_data();
    void valuesAsSqlServerSendsThem();
};

// SQL Server may send rows and then the error that stopped the statement
// (an overflow in a later row): the read must fail, not end early as if
// the rows were all.
void TestSqlServerAnswers::rowsThenAnErrorFailTheRead() {
    QJsonObject reply = TdsRows("from [ProductType] order by",
                                {TdsColumn("ID", "bigint"), TdsColumn("ProductType", "text")},
                                {QJsonArray{1, "Servers"}, QJsonArray{2, "Tools"}});
    reply.insert("errors", QJsonArray{QJsonObject{
                               {"number", 8115},
                               {"class", 16},
                               {"message", "Arithmetic overflow error converting expression to "
                                           "data type int."}}});
    ScriptedTdsServer server({{"replies", QJsonArray{reply}}});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection());
    QStringList read;
    try {
        QSqlQuery q = c.Run(sql::SelectProductTypes(c.Dialect()));
        while (c.Next(q))
            read << RowReader(q).Text("ProductType");
        QFAIL(qPrintable("the rows passed for a whole result: " + read.join(", ")));
    } catch (const ServerError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("Arithmetic overflow"), e.what());
    }
}

void TestSqlServerAnswers::noRowsStillNameTheColumns() {
    ScriptedTdsServer server(
        {{"replies",
          QJsonArray{TdsRows("from [ProductType] order by",
                             {TdsColumn("ID", "bigint"), TdsColumn("ProductType", "text")}, {})}}});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection());
    QSqlQuery q = c.Run(sql::SelectProductTypes(c.Dialect()));
    QCOMPARE(q.record().count(), 2);
    QCOMPARE(q.record().fieldName(1), QString("ProductType"));
    QVERIFY(!c.Next(q));
}

// Each value as SQL Server sends its type: a NOT NULL bigint as INT8, a
// date as DATETIME2 or, read through CONVERT(varchar, ..., 121), as text.
void TestSqlServerAnswers::valuesAsSqlServerSendsThem_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QJsonObject>("column");
    QTest::addColumn<QJsonValue>("sent");
    QTest::addColumn<QVariant>("read");
    QJsonObject notNull = TdsColumn("ID", "bigint");
    notNull.insert("nullable", false);
    QTest::newRow("NOT NULL bigint") << "SELECT [ID] FROM [Item]" << notNull
                                     << QJsonValue(qint64(1) << 40) << QVariant(qint64(1) << 40);
    QTest::newRow("nullable bigint, NULL")
        << "SELECT [ID] FROM [Item]" << TdsColumn("ID", "bigint") << QJsonValue() << QVariant();
    const QJsonObject date = TdsColumn("DatePosted", "datetime2");
    QTest::newRow("datetime2") << "SELECT [DatePosted] FROM [Item]" << date
                               << QJsonValue("2026-12-01 08:30:05")
                               << QVariant(QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5)));
    QTest::newRow("datetime2 as style 121 text")
        << "SELECT CONVERT(varchar(27), [Item].[DatePosted], 121) AS [DatePosted] FROM [Item]"
        << date << QJsonValue("2026-12-01 08:30:05") << QVariant(QString("2026-12-01 08:30:05"));
    QTest::newRow("NULL date as text")
        << "SELECT CONVERT(varchar(27), [Item].[DatePosted], 121) AS [DatePosted] FROM [Item]"
        << date << QJsonValue() << QVariant();
}

void TestSqlServerAnswers::valuesAsSqlServerSendsThem() {
    QFETCH(QString, statement);
    QFETCH(QJsonObject, column);
    QFETCH(QJsonValue, sent);
    QFETCH(QVariant, read);
    ScriptedTdsServer server(
        {{"replies", QJsonArray{TdsRows("FROM [Item]", {column}, QJsonArray{QJsonArray{sent}})}}});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection());
    QSqlQuery q = c.Run(statement);
    QVERIFY(c.Next(q));
    const QVariant value = q.value(0);
    QCOMPARE(value.isNull(), read.isNull());
    if (!read.isNull()) {
        QCOMPARE(value.metaType(), read.metaType());
        QCOMPARE(value, read);
    }
    QVERIFY(!c.Next(q));
}

QTEST_GUILESS_MAIN(TestSqlServerAnswers)
#include "test_sqlserver_answers.moc"
