// SQL Server's encryption as the real client stack meets it: Qt's ODBC
// driver, unixODBC and FreeTDS against the scripted TDS server, which sets
// TLS up inside PRELOGIN packets with certificates openssl made for the run.

#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/sql/statements.h"
#include "support/tds_server.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// A password that needs braces, and bytes beyond ASCII.
const QString kPassword = QString::fromUtf8("Pa55;w\xC3\xB6rd}");
const QString kPasswordInSetting = QString::fromUtf8("{Pa55;w\xC3\xB6rd}}}");

// The PRELOGIN ENCRYPTION answers, as tds_server.py records them.
enum Encryption { Off = 0, On = 1, NotSupported = 2, Required = 3 };

QJsonObject ProductTypes() {
    return TdsRows("from [ProductType] order by",
                   {TdsColumn("ID", "bigint"), TdsColumn("ProductType", "text")},
                   {QJsonArray{1, "Servers"}, QJsonArray{2, "Tools"}});
}

QString Failure(const QString& setting, qint64* elapsedMs = nullptr) {
    QElapsedTimer timer;
    timer.start();
    try {
        ServerConnection c(setting);
    } catch (const ServerError& e) {
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestSqlServerTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void encryptedLogins_data();
    void encryptedLogins();
    void certificateNotAcceptedIsRefused_data();
    void certificateNotAcceptedIsRefused();
    void stalledHandshakeFailsWithinTheTimeLimit();
    void noPortMeansSqlServersOwn();

private:
    QString ca_;
};

void TestSqlServerTls::initTestCase() {
    QString why;
    QVERIFY2(TdsCertificates::Get().Made(&why), qPrintable(why));
    ca_ = TdsCertificates::Get().Authority();
}

// Every way the two sides agree on encryption: the login (and so the
// password) always goes encrypted, the statements after it as agreed, and
// a query's rows come back whole.
void TestSqlServerTls::encryptedLogins_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("more");
    QTest::addColumn<int>("agreed");
    QTest::addColumn<bool>("sessionEncrypted");
    QTest::newRow("SQL Server's default: the login alone") << "off"
                                                           << "" << int(Off) << false;
    QTest::newRow("encrypt=no: the login alone") << "off"
                                                 << ";encrypt=no" << int(Off) << false;
    QTest::newRow("forced by the server") << "on"
                                          << "" << int(On) << true;
    QTest::newRow("required by the server (Azure), not asked") << "required"
                                                               << "" << int(Required) << true;
    QTest::newRow("encrypt=yes, the authority trusted")
        << "off"
        << ";encrypt=yes;cafile={ca}" << int(On) << true;
    QTest::newRow("encrypt=yes, required, the authority trusted")
        << "required"
        << ";encrypt=yes;cafile={ca}" << int(Required) << true;
    QTest::newRow("encrypt=yes, certificate trusted unchecked")
        << "on"
        << ";encrypt=yes;trustservercertificate=yes" << int(On) << true;
}

void TestSqlServerTls::encryptedLogins() {
    QFETCH(QString, mode);
    QFETCH(QString, more);
    QFETCH(int, agreed);
    QFETCH(bool, sessionEncrypted);
    QJsonObject script{{"password", kPassword}, {"replies", QJsonArray{ProductTypes()}}};
    ScriptedTdsServer server(TdsCertificates::Get().Encrypting(script, mode));
    TDS_SERVER_OR_SKIP(server);
    ServerConnection c(server.Connection(kPasswordInSetting) + QString(more).replace("{ca}", ca_));
    QSqlQuery q = c.Run(sql::SelectProductTypes(c.Dialect()));
    QStringList read;
    while (c.Next(q))
        read << RowReader(q).Text("ProductType");
    QCOMPARE(read, (QStringList{"Servers", "Tools"}));

    const QJsonObject login = server.First("login");
    QCOMPARE(login.value("password").toString(), kPassword);
    QCOMPARE(login.value("encryption").toInt(), agreed);
    QVERIFY(login.value("encrypted").toBool());
    // After the login, the lock time limit and the query.
    const QList<QJsonObject> after = server.Statements();
    QVERIFY(after.size() >= 2);
    for (const QJsonObject& r : after)
        QVERIFY2(r.value("encrypted").toBool() == sessionEncrypted,
                 qPrintable(r.value("sql").toString()));
}

// A server the client cannot trust gets no login, and the reason says why:
// the driver's words, and what the setting asked of the certificate.
void TestSqlServerTls::certificateNotAcceptedIsRefused_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("otherName");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("reason");
    // FreeTDS says no more than that the login failed; our note says what
    // the setting asked of the server.
    const QString checked = "not issued by the authorities in 'cafile' or not for the name in "
                            "'server'";
    QTest::newRow("a certificate for another name")
        << "on" << true << ";encrypt=yes;cafile={ca}" << checked;
    QTest::newRow("a certificate from other authorities")
        << "on" << false << ";encrypt=yes;cafile={other}" << checked;
    QTest::newRow("encrypt=yes and a server that cannot encrypt")
        << "not_supported" << false << ";encrypt=yes"
        << "when the server cannot encrypt (encrypt=yes)";
    QTest::newRow("authorities that cannot be read")
        << "on" << false << ";encrypt=yes;cafile=/nonexistent/ca.pem"
        << "field 9 ('cafile'): the certificate file cannot be read";
}

void TestSqlServerTls::certificateNotAcceptedIsRefused() {
    QFETCH(QString, mode);
    QFETCH(bool, otherName);
    QFETCH(QString, more);
    QFETCH(QString, reason);
    const TdsCertificates& certificates = TdsCertificates::Get();
    QJsonObject script{{"password", kPassword}};
    if (mode != "not_supported")
        script = certificates.Encrypting(script, mode, otherName);
    ScriptedTdsServer server(script);
    TDS_SERVER_OR_SKIP(server);
    // The other name's certificate stands in for authorities that never
    // signed the server's.
    const QString setting =
        server.Connection(kPasswordInSetting) +
        QString(more).replace("{ca}", ca_).replace("{other}", certificates.OtherNameCertificate());
    const QString why = Failure(setting);
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY2(reason.startsWith("field") || why.contains("Unable to connect"), qPrintable(why));
    QVERIFY2(!why.contains("Pa55"), qPrintable(why));
    QVERIFY2(server.First("login").isEmpty(), "the login was sent");
}

// A server that stops in the middle of the TLS handshake: the login fails
// within the setting's time limit, the handshake included.
void TestSqlServerTls::stalledHandshakeFailsWithinTheTimeLimit() {
    QJsonObject script = TdsCertificates::Get().Encrypting({}, "on");
    script.insert("handshake", "stall");
    ScriptedTdsServer server(script);
    TDS_SERVER_OR_SKIP(server);
    const int limit = 2;
    qint64 elapsed = 0;
    const QString why = Failure(server.Connection("Pa55word", limit), &elapsed);
    QVERIFY2(!why.isEmpty(), "a stalled handshake passed for a login");
    QVERIFY2(elapsed < limit * 1000 + 1000, qPrintable(QString("%1 ms: %2").arg(elapsed).arg(why)));
}

// A setting without port= reaches SQL Server's own port through FreeTDS,
// which has no default of its own.
void TestSqlServerTls::noPortMeansSqlServersOwn() {
    ScriptedTdsServer server({{"port", 1433}, {"replies", QJsonArray{ProductTypes()}}});
    QString why;
    if (!server.Started(&why))
        QSKIP(qPrintable("no scripted server on port 1433 here: " + why));
    ServerConnection c(
        "driver=sqlserver;server=127.0.0.1;database=Quillaby;user=Quillaby;password=W;timeout=5");
    QSqlQuery q = c.Run(sql::SelectProductTypes(c.Dialect()));
    QVERIFY(c.Next(q));
    QCOMPARE(RowReader(q).Text("ProductType"), QString("Servers"));
    QCOMPARE(server.First("login").value("password").toString(), QString("W"));
}

QTEST_GUILESS_MAIN(TestSqlServerTls)
#include "test_sqlserver_tls.moc"
