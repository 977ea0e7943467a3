// SQL Server as the real client stack meets it: Qt's ODBC driver, unixODBC
// and FreeTDS against a scripted TDS server on loopback (support/tds_server),
// which decodes what arrives and answers as the script says.

#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/sql/statements.h"
#include "invented_catalogue.h"
#include "support/tds_server.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

QJsonObject ScriptWithPassword(const QString& password, const QJsonArray& replies = {}) {
    return {{"password", password}, {"replies", replies}};
}

// The failure a statement ends with, and how it is classified.
struct Failure {
    bool failed = false;
    ServerFailure kind = ServerFailure::Other;
    QString what;
};

template <typename F> Failure FailureOf(F&& run) {
    try {
        run();
    } catch (const ServerError& e) {
        return {true, e.Kind(), QString::fromUtf8(e.what())};
    }
    return {};
}

} // namespace

class TestSqlServerWire : public QObject {
    Q_OBJECT
private slots:
    void passwordsArriveAsWritten_data();
    void passwordsArriveAsWritten();
    void passwordFreeTdsCannotCarryIsRefused();
    void lockTimeoutIsAPlainBatch();
    void onlyReadingConnectionsAskForAReplica();
    void errorsAreClassifiedByEveryRecord_data();
    void errorsAreClassifiedByEveryRecord();
    void textsTravelAsUtf16AndNeverEmpty();
    void longChineseNameReadsWhole();
    void badAnswersFailWithinTheTimeLimit_data();
    void badAnswersFailWithinTheTimeLimit();
};

// The password LOGIN7 carries equals the setting's, whatever it holds.
void TestSqlServerWire::passwordsArriveAsWritten_data() {
    QTest::addColumn<QString>("inSetting");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "Pa55word"
                           << "Pa55word";
    QTest::newRow("semicolon") << "{a;b}"
                               << "a;b";
    QTest::newRow("closing brace") << "a}b"
                                   << "a}b";
    QTest::newRow("in braces") << "{{x}}}"
                               << "{x}";
    QTest::newRow("spaces at either end") << "{ edge }"
                                          << " edge ";
    QTest::newRow("non-ASCII") << QString::fromUtf8("пароль密码")
                               << QString::fromUtf8("пароль密码");
}

void TestSqlServerWire::passwordsArriveAsWritten() {
    QFETCH(QString, inSetting);
    QFETCH(QString, password);
    ScriptedTdsServer server(ScriptWithPassword(password));
    TDS_SERVER_OR_SKIP(server);
    const Failure f = FailureOf([&] { ServerConnection c(server.Connection(inSetting)); });
    QVERIFY2(!f.failed, qPrintable(f.what));
    const QList<QJsonObject> requests = server.Requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().value("kind").toString(), QString("login"));
    QCOMPARE(requests.first().value("password").toString(), password);
    QCOMPARE(requests.first().value("user").toString(), QString("Quillaby"));
    QCOMPARE(requests.first().value("database").toString(), QString("Quillaby"));
}

// FreeTDS 1.3 ends a braced value at the first "};": such a password cannot
// reach the server whole, so it is refused before anything is sent.
void TestSqlServerWire::passwordFreeTdsCannotCarryIsRefused() {
    ScriptedTdsServer server(ScriptWithPassword("a};b"));
    TDS_SERVER_OR_SKIP(server);
    const Failure f = FailureOf([&] { ServerConnection c(server.Connection("{a}};b}")); });
    QVERIFY(f.failed);
    QVERIFY2(f.what.contains("FreeTDS cannot read"), qPrintable(f.what));
    QVERIFY2(!f.what.contains("a};b") && !f.what.contains("a}};b"), qPrintable(f.what));
    QVERIFY(server.Requests().isEmpty());
}

// A SET inside a procedure ends with it: the lock time limit must arrive as
// a batch of its own.
void TestSqlServerWire::lockTimeoutIsAPlainBatch() {
    ScriptedTdsServer server({});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection("Pa55word", 7));
    const QList<QJsonObject> set = server.Statements("LOCK_TIMEOUT");
    QCOMPARE(set.size(), 1);
    QCOMPARE(set.first().value("kind").toString(), QString("batch"));
    QCOMPARE(set.first().value("sql").toString(), QString("SET LOCK_TIMEOUT 7000"));

    // Run apart from Qt's statements, it still has the time limit.
    ScriptedTdsServer frozen({{"replies", QJsonArray{TdsAction("LOCK_TIMEOUT", "hang")}}});
    TDS_SERVER_OR_SKIP(frozen);
    QElapsedTimer timer;
    timer.start();
    const Failure f = FailureOf([&] { ServerConnection late(frozen.Connection("Pa55word", 2)); });
    QVERIFY(f.failed);
    QVERIFY2(f.what.contains("Setting LOCK_TIMEOUT 2000 failed: ") && f.what.contains("Timeout"),
             qPrintable(f.what));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// An availability group routes a login that declares it only reads to a
// readable secondary; one that writes must reach the primary.
void TestSqlServerWire::onlyReadingConnectionsAskForAReplica() {
    ScriptedTdsServer server({});
    TDS_SERVER_OR_SKIP(server);
    { ServerConnection reads(server.Connection(), ServerConnection::Access::ReadsOnly); }
    { ServerConnection writes(server.Connection()); }
    QList<bool> intents;
    for (const QJsonObject& r : server.Requests()) {
        if (r.value("kind").toString() == "login")
            intents << r.value("readOnlyIntent").toBool();
    }
    QCOMPARE(intents, (QList<bool>{true, false}));
}

// SQL Server follows the error that tells what failed with 3621, which the
// driver gives last; the classification must see the first.
void TestSqlServerWire::errorsAreClassifiedByEveryRecord_data() {
    QTest::addColumn<QList<int>>("errors");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("2627 unique key")
        << QList<int>{2627, 3621} << int(ServerFailure::Duplicate) << "Violation of UNIQUE KEY";
    QTest::newRow("2601 unique index")
        << QList<int>{2601, 3621} << int(ServerFailure::Duplicate) << "duplicate key row";
    QTest::newRow("515 NULL") << QList<int>{515, 3621} << int(ServerFailure::Refused)
                              << "does not allow nulls";
    QTest::newRow("547 constraint")
        << QList<int>{547, 3621} << int(ServerFailure::Refused) << "CHECK constraint";
    QTest::newRow("1205 deadlock")
        << QList<int>{1205} << int(ServerFailure::Other) << "deadlock victim";
}

void TestSqlServerWire::errorsAreClassifiedByEveryRecord() {
    QFETCH(QList<int>, errors);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    ScriptedTdsServer server({{"replies", QJsonArray{TdsErrors("insert into", errors)}}});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection());
    const QString five = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    const Failure f = FailureOf([&] {
        c.Run(sql::InsertSubmission(c.Dialect()), {five, "352441C2", "", "1024", five});
    });
    QVERIFY(f.failed);
    QCOMPARE(int(f.kind), kind);
    QVERIFY2(f.what.startsWith("Adding rows to SubmitFile failed: ") && f.what.contains(reason),
             qPrintable(f.what));
}

// Each text parameter arrives as a lead byte and its UTF-16 bytes, an empty
// text included (never a 0-byte binary, which drivers refuse); NULL as a
// typed NULL number.
void TestSqlServerWire::textsTravelAsUtf16AndNeverEmpty() {
    ScriptedTdsServer server({});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection());
    const QString name = invented::Name(invented::kAtelierZh, "\xF0\x9F\x92\xBF");
    const QVariant nullText(QMetaType::fromType<QString>());
    c.Run(sql::InsertProductName(c.Dialect()), {qint64(3), qint64(1), name});
    c.Run(sql::FindProductType(c.Dialect()), {QString("")});
    const QDateTime posted(QDate(2026, 12, 1), QTime(8, 30));
    c.Run(sql::InsertItems(c.Dialect(), 1),
          {qint64(1), name, QString("x.iso"), posted, QString("A9993E36"), QString("352441C2"),
           qint64(1033), QString("1024"), nullText, qint64(1), qint64(3), posted});

    QList<QJsonObject> insert = server.Statements("insert into [ProductName]");
    QCOMPARE(insert.size(), 1);
    QJsonArray params = insert.first().value("params").toArray();
    QCOMPARE(params.size(), 3);
    QCOMPARE(ScriptedTdsServer::ParameterBytes(params[2].toObject()),
             QByteArray(1, '\0') + sql::Utf16Bytes(name));

    const QList<QJsonObject> find = server.Statements("from [ProductType] where");
    QCOMPARE(find.size(), 1);
    params = find.first().value("params").toArray();
    QCOMPARE(params.size(), 1);
    QCOMPARE(ScriptedTdsServer::ParameterBytes(params[0].toObject()), QByteArray(1, '\0'));

    const QList<QJsonObject> item = server.Statements("insert into [Item]");
    QCOMPARE(item.size(), 1);
    const QJsonObject null = item.first().value("params").toArray().at(8).toObject(); // FileID
    QCOMPARE(null.value("type").toInt(), 0x26);                                       // INTN
    QVERIFY(null.value("value").isNull());

    // No statement sent a parameter of 0 bytes.
    for (const QJsonObject& r : server.Statements()) {
        for (const QJsonValue p : r.value("params").toArray()) {
            const QJsonObject param = p.toObject();
            if (param.value("type").toInt() == 0xA5) // BIGVARBIN
                QVERIFY2(!ScriptedTdsServer::ParameterBytes(param).isEmpty(),
                         qPrintable(r.value("sql").toString()));
        }
    }
}

// FreeTDS reads a text longer than Qt's buffer in the client's character set
// as "no total", which Qt turns into NULL: the name must come as its bytes.
void TestSqlServerWire::longChineseNameReadsWhole() {
    const QString name = QString(400, QChar(0x4E2D)) + QString::fromUtf8("版");
    ScriptedTdsServer server(
        {{"replies",
          QJsonArray{TdsRows("from [ProductType] order by",
                             {TdsColumn("ID", "bigint"), TdsColumn("ProductType", "text", 1000)},
                             QJsonArray{QJsonArray{7, name}})}}});
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection());
    QSqlQuery q = c.Run(sql::SelectProductTypes(c.Dialect()));
    const RowReader row(q);
    QVERIFY(c.Next(q));
    QCOMPARE(row.U32("ID"), 7u);
    QCOMPARE(row.Text("ProductType"), name);
    QVERIFY(!c.Next(q));
}

// A server that answers nothing, closes the socket, cuts its answer or sends
// nonsense: a failure that says so, within the time limit.
void TestSqlServerWire::badAnswersFailWithinTheTimeLimit_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("no answer") << "hang";
    QTest::newRow("socket closed") << "close";
    QTest::newRow("answer cut") << "cut";
    QTest::newRow("malformed answer") << "garbage";
}

void TestSqlServerWire::badAnswersFailWithinTheTimeLimit() {
    QFETCH(QString, action);
    QJsonObject reply = TdsRows("from [ProductType] order by",
                                {TdsColumn("ID", "bigint"), TdsColumn("ProductType", "text")},
                                {QJsonArray{1, "Servers"}, QJsonArray{2, "Tools"}});
    reply.insert("action", action);
    ScriptedTdsServer server({{"replies", QJsonArray{reply}}});
    TDS_SERVER_OR_SKIP(server);
    const int limit = 3;
    ServerConnection c(server.Connection("Pa55word", limit));
    QElapsedTimer timer;
    timer.start();
    const Failure f = FailureOf([&] {
        QSqlQuery q = c.Run(sql::SelectProductTypes(c.Dialect()));
        while (c.Next(q))
            RowReader(q).Text("ProductType");
    });
    QVERIFY2(f.failed, "a bad answer passed for a result");
    QVERIFY2(!f.what.isEmpty(), "no reason");
    // Twice the limit: the wait itself, and FreeTDS's wait for the answer to
    // its cancel.
    QVERIFY2(timer.elapsed() < 2 * limit * 1000 + 2000,
             qPrintable(QString("%1 ms: %2").arg(timer.elapsed()).arg(f.what)));
}

QTEST_GUILESS_MAIN(TestSqlServerWire)
#include "test_sqlserver_wire.moc"
