/*
 * Checks how a connection setting, a text of key=value fields parted by semicolons, is parsed,
 * located, resolved and described, and that its secrets stay out of what is said about it. Most
 * tests hand a text to ConnectionSetting::Parse and compare the fields, or catch the ServerError
 * and search its message. Others read an ini file and the environment, look up the table of server
 * kinds, or construct a ServerConnection and watch Qt's list of named connections. The functions
 * ending in _data supply the rows for the test of the same name.
 */
#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_kinds.h"
#include "catalogue/server/connection/setting_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestConnectionSetting : public QObject {
    Q_OBJECT
private slots:
    void everyBackendHasItsKind();
    void connectionGoesWithItsServerConnection_data();
    void connectionGoesWithItsServerConnection();
    void parses_data();
    void parses();
    void malformedNamesTheField_data();
    void malformedNamesTheField();
    void timeLimit();
    void passwordNeverInMessages();
    void secretsNeverEchoed_data();
    void secretsNeverEchoed();
    void redactsOnlyWholeValues();
    void locatesSettingInOrder();
    void resolvedForTheWorkers_data();
    void resolvedForTheWorkers();
};

// The backend travels as an int, so the rows need no registered type for the enum and a mismatch
// prints as a number.
void TestConnectionSetting::parses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::newRow("sqlite absolute") << "driver=sqlite;database=/srv/c.db"
                                     << int(ServerBackend::Sqlite) << "" << 0 << "/srv/c.db"
                                     << "";
    // A relative path is joined to the folder given to Parse: "c.db" with "/base" becomes
    // "/base/c.db". The absolute path above ignores that folder.
    QTest::newRow("sqlite relative")
        << "driver=sqlite;database=c.db" << int(ServerBackend::Sqlite) << "" << 0 << "/base/c.db"
        << "";
    QTest::newRow("postgresql") << "driver=postgresql;host=h;port=5433;database=d;user=u;password=w"
                                << int(ServerBackend::PostgreSql) << "h" << 5433 << "d"
                                << "w";
    // Keys and the driver's name match in any case, blanks around a field or value are dropped,
    // and a missing port becomes 5432.
    QTest::newRow("postgresql default port, any case")
        << "Driver=PostgreSQL; Host=h ;Database=d;User=u" << int(ServerBackend::PostgreSql) << "h"
        << 5432 << "d"
        << "";
    // The closing semicolon does not count as an empty field. "server" fills the host, and port 0
    // means that none was given.
    QTest::newRow("sqlserver")
        << "driver=sqlserver;server=s;database=Quillaby;user=Quillaby;password=p;"
        << int(ServerBackend::SqlServer) << "s" << 0 << "Quillaby"
        << "p";
    // Inside braces a semicolon is part of the value and a doubled closing brace stands for one,
    // so {a;b}}c} reads as a;b}c.
    QTest::newRow("braced password")
        << "driver=postgresql;host=h;database=d;user=u;password={a;b}}c}"
        << int(ServerBackend::PostgreSql) << "h" << 5432 << "d"
        << "a;b}c";
    // The host list stays one string, with the blank after the comma removed: "a, b" becomes
    // "a,b".
    QTest::newRow("postgresql hosts, one port")
        << "driver=postgresql;host=a, b;port=6000;database=d;user=u"
        << int(ServerBackend::PostgreSql) << "a,b" << 6000 << "d"
        << "";
    // With a list of ports, the port field holds the first one, 5432.
    QTest::newRow("postgresql hosts, a port each")
        << "driver=postgresql;host=a,b;port=5432,5433;database=d;user=u;password=w"
        << int(ServerBackend::PostgreSql) << "a,b" << 5432 << "d"
        << "w";
    // A driver value that is a library path makes the whole text a raw ODBC string. Host, port and
    // database stay unset even though Server=h is there, but the password is still picked out,
    // because redaction needs it.
    QTest::newRow("raw odbc") << "Driver=/usr/lib/psqlodbcw.so;Server=h;Pwd=secret"
                              << int(ServerBackend::Odbc) << "" << 0 << ""
                              << "secret";
    QTest::newRow("odbc dsn") << "driver=odbc;dsn=Catalogue;pwd=x" << int(ServerBackend::Odbc) << ""
                              << 0 << ""
                              << "x";
}

void TestConnectionSetting::parses() {
    QFETCH(QString, text);
    QFETCH(int, backend);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, password);
    const ConnectionSetting s = ConnectionSetting::Parse(text, "/base");
    QCOMPARE(int(s.backend), backend);
    QCOMPARE(s.host, host);
    QCOMPARE(s.port, port);
    QCOMPARE(s.database, database);
    QCOMPARE(s.password, password);
    // Every string contains the empty string, so without this guard the rows with no password
    // would fail.
    if (!password.isEmpty())
        QVERIFY(!s.Describe().contains(password));
}

// The second column is a fragment the message must contain, not the whole message. Fields are
// counted from 1 in the order they are written.
void TestConnectionSetting::malformedNamesTheField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("no equals") << "driver=sqlite;database"
                               << "field 2 has no '='";
    QTest::newRow("missing host") << "driver=postgresql;database=d;user=u"
                                  << "host";
    QTest::newRow("missing database") << "driver=sqlite"
                                      << "database";
    QTest::newRow("bad port") << "driver=postgresql;host=h;port=abc;database=d;user=u"
                              << "port";
    // A port has 16 bits, so 65535 is the highest and 70000 cannot be one.
    QTest::newRow("port out of range") << "driver=sqlserver;server=h;port=70000;database=d;user=u"
                                       << "port";
    // An unknown key is reported by its position, because it may be the tail of a password with an
    // unbraced semicolon, as in "Top;Secret=x9" further down.
    QTest::newRow("unknown field") << "driver=sqlite;database=x;colour=red"
                                   << "field 3 is not a field of driver=sqlite";
    QTest::newRow("time limit of zero") << "driver=postgresql;host=h;database=d;user=u;timeout=0"
                                        << "'timeout' must be a number of seconds";
    QTest::newRow("time limit not a number") << "driver=sqlite;database=x;timeout=soon"
                                             << "'timeout' must be a number of seconds";
    // The brace never closes, so the value has no end; the message names the field.
    QTest::newRow("open brace") << "driver=postgresql;host=h;database=d;user=u;password={abc"
                                << "password";
    // The fields that spread reading over replicas, each named by its place.
    QTest::newRow("empty host in a list") << "driver=postgresql;host=a,,Secret1;database=d;user=u"
                                          << "host 2 of 'host' is empty";
    // A port list must hold one port for all hosts or one for each; two ports for three hosts is
    // neither.
    QTest::newRow("ports do not pair with hosts")
        << "driver=postgresql;host=a,b,c;port=1,2;database=d;user=u"
        << "'port' lists 2 ports for 3 hosts";
    QTest::newRow("one port of a list is bad")
        << "driver=postgresql;host=a,b;port=5432,Secret1;database=d;user=u"
        << "port 2 of 'port' must be a number";
    // The letters a to q make 17 hosts, one more than the limit.
    QTest::newRow("too many hosts")
        << "driver=postgresql;host=a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q;database=d;user=u"
        << "more than 16 hosts";
    QTest::newRow("unknown session kind")
        << "driver=postgresql;host=a;database=d;user=u;target_session_attrs=Secret1"
        << "'target_session_attrs' must be one of any";
    // The key is a real one, only not for this driver, so here the message may give its name as
    // well as its place.
    QTest::newRow("session kind on sqlserver")
        << "driver=sqlserver;server=h;database=d;user=u;target_session_attrs=any"
        << "field 5 ('target_session_attrs') is not a field of driver=sqlserver";
    QTest::newRow("relative certificate file") << "driver=sqlite;database=x;cafile=ca.pem"
                                               << "'cafile' must be an absolute path";
    // A TLS field's value is named by its field, never shown.
    QTest::newRow("unknown encryption")
        << "driver=sqlserver;server=h;database=d;user=u;password=p;encrypt=Secret1"
        << "field 6 ('encrypt') must be no, yes or strict";
    // Swapping the order of the fields moves the number: the key stands second here, while
    // "encrypt" above stands sixth.
    QTest::newRow("unknown trust")
        << "driver=sqlserver;trustservercertificate=Secret1;server=h;database=d;user=u"
        << "field 2 ('trustservercertificate') must be yes or no";
}

void TestConnectionSetting::malformedNamesTheField() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    try {
        ConnectionSetting::Parse(text);
        // QFAIL records the failure and returns from the function; it does not throw, so the catch
        // below cannot swallow it.
        QFAIL("accepted a malformed setting");
    } catch (const ServerError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(named), e.what());
        // Rows that carry Secret1 put it where the bad value or its neighbour stands, so a message
        // that quotes the setting fails here. The other rows pass this check by themselves.
        QVERIFY2(!QString::fromUtf8(e.what()).contains("Secret1"), e.what());
    }
}

void TestConnectionSetting::timeLimit() {
    // Without a timeout field the limit is 60 seconds.
    QCOMPARE(ConnectionSetting::Parse("driver=sqlite;database=/x").timeoutSeconds, 60);
    QCOMPARE(ConnectionSetting::Parse("driver=postgresql;host=h;database=d;user=u;timeout=5")
                 .timeoutSeconds,
             5);
    // Ours, not passed on to the ODBC driver.
    const ConnectionSetting odbc = ConnectionSetting::Parse("driver=odbc;dsn=Cat;timeout=7");
    QCOMPARE(odbc.timeoutSeconds, 7);
    QVERIFY(!odbc.odbc.contains("timeout"));
}

void TestConnectionSetting::passwordNeverInMessages() {
    // The driver's own error text may quote the connection; it is redacted.
    const QString text =
        "driver=postgresql;host=127.0.0.1;port=1;database=d;user=u;password=Hunter2xyz";
    try {
        // Nothing should answer on port 1, so the constructor has to throw; getting past it means
        // the test's assumption is broken.
        ServerConnection c(text);
        QFAIL("connected to a closed port");
    } catch (const ServerError& e) {
        QVERIFY(!QString::fromUtf8(e.what()).contains("Hunter2xyz"));
        // The host must survive, or the message would hide the secret but no longer say which
        // server failed.
        QVERIFY(QString::fromUtf8(e.what()).contains("127.0.0.1"));
    }
    const ConnectionSetting s = ConnectionSetting::Parse(text);
    // The ten characters of Hunter2xyz become eight stars, as do the three of "127" further down,
    // so the stars do not give away the length.
    QCOMPARE(s.Redact("login Hunter2xyz failed"), QString("login ******** failed"));
}

void TestConnectionSetting::secretsNeverEchoed_data() {
    // Each setting holds a password whose pieces must never show, whatever
    // is wrong with the setting: parse errors, descriptions, driver errors.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    // The password is Sh0uld}NeverShow, checked in two halves so that a message quoting only the
    // part before or after the brace is caught too.
    const QStringList hidden = {"Sh0uld", "NeverShow"};
    QTest::newRow("odbc escaped brace") << "driver=odbc;dsn=Cat;pwd={Sh0uld}}NeverShow}" << hidden;
    QTest::newRow("raw odbc escaped brace")
        << "Driver=/usr/lib/x.so;Server=h;Pwd={Sh0uld}}NeverShow}" << hidden;
    // The password ends at the semicolon, which leaves "Secret" as a field without an equals sign.
    // Neither half may be quoted in the complaint.
    QTest::newRow("unbraced semicolon")
        << "driver=postgresql;host=h;database=d;user=u;password=Top;Secret"
        << QStringList{"Top", "Secret"};
    // Here the leftover looks like a proper field with the key "Secret", so even an unknown key
    // counts as a secret.
    QTest::newRow("unbraced semicolon and equals")
        << "driver=postgresql;host=h;database=d;user=u;password=Top;Secret=x9"
        << QStringList{"Top", "Secret", "x9"};
    // The second piece follows an equals sign with no key before it, so the message has no name to
    // give and must not fall back on the value.
    QTest::newRow("field without key")
        << "driver=postgresql;host=h;database=d;user=u;password=Sh0uld;=NeverShow" << hidden;
    // Text after the closing brace makes the value ambiguous; neither the braced part nor the rest
    // may be shown.
    QTest::newRow("brace then text")
        << "driver=postgresql;host=h;database=d;user=u;password={Sh0uld}NeverShow" << hidden;
    QTest::newRow("unclosed brace")
        << "driver=sqlserver;server=h;database=d;user=u;password={Sh0uld;NeverShow" << hidden;
    // The password itself is fine, but the broken port value counts as hidden too.
    QTest::newRow("bad port after password")
        << "driver=postgresql;host=h;database=d;user=u;password=Sh0uld;port=NeverShow" << hidden;
}

void TestConnectionSetting::secretsNeverEchoed() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QString said;
    // A row may parse or throw; both ways end in one text, and only the absence of the pieces is
    // judged.
    try {
        const ConnectionSetting s = ConnectionSetting::Parse(text);
        // A password that was parsed must be starred in each form a driver might quote it: braced
        // with the brace doubled, bare after a key, and inside quotes. The setting's own text goes
        // through last.
        said = s.Describe() + '\n' +
               s.Redact("Pwd={Sh0uld}}NeverShow}; pwd=Sh0uld}NeverShow; \"Sh0uld}NeverShow\"") +
               '\n' + s.Redact(text);
    } catch (const ServerError& e) {
        said = QString::fromUtf8(e.what());
    }
    for (const QString& piece : pieces)
        QVERIFY2(!said.contains(piece), qPrintable(said));
}

void TestConnectionSetting::redactsOnlyWholeValues() {
    // Starring a piece out of a longer word would tell what the password is.
    const ConnectionSetting s =
        ConnectionSetting::Parse("driver=postgresql;host=127.0.0.1;database=d;user=u;password=127");
    // "127" is the password but also the start of the address. Starring it there would print
    // ********.0.0.1, and anyone who knows the host could fill in the gap.
    QCOMPARE(s.Redact("could not connect to 127.0.0.1:5432"),
             QString("could not connect to 127.0.0.1:5432"));
    // Between an equals sign and a semicolon, or inside quotes, the same three digits are a whole
    // value and are starred.
    QCOMPARE(s.Redact("Pwd=127; secret '127'"), QString("Pwd=********; secret '********'"));
    QVERIFY(s.Describe().contains("127.0.0.1"));
}

void TestConnectionSetting::locatesSettingInOrder() {
    QTemporaryDir dir;
    QFile ini(dir.filePath("Quillaby.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The four backslashes in this literal are two in the file, and two are expected back. The
    // reader takes off the outer quotes but must neither treat backslashes as escapes nor split
    // the value at its comma.
    ini.write("[Product]\nWebAddress=https://example.net/q\n[Server]\n"
              "Connection=\"driver=sqlite;database=cat,a\\\\b.db\"\n");
    ini.close();
    // A variable left over from the shell would win over the file, so it is cleared first.
    qunsetenv("QUILLABY_CONNECTION");
    LocatedSetting s = LocateConnectionSetting(dir.path());
    QCOMPARE(s.text, QString("driver=sqlite;database=cat,a\\\\b.db"));
    // The folder comes back with the text, because a relative database path such as this one is
    // meaningful only together with it.
    QCOMPARE(s.baseDir, dir.path());
    QCOMPARE(LocateWebAddress(dir.path()), QString("https://example.net/q"));
    // The environment wins over the file.
    qputenv("QUILLABY_CONNECTION", "driver=sqlite;database=/env.db");
    QCOMPARE(LocateConnectionSetting(dir.path()).text, QString("driver=sqlite;database=/env.db"));
    qunsetenv("QUILLABY_CONNECTION");
    QTemporaryDir empty;
    // Points the user's configuration folder at an empty one, so that a setting on the developer's
    // own machine cannot be found and the search has to end in ServerError.
    qputenv("XDG_CONFIG_HOME", empty.path().toUtf8());
    QVERIFY_THROWS_EXCEPTION(ServerError, LocateConnectionSetting(empty.path()));
}

// The workers get the setting without its folder: a relative sqlite path is
// made absolute, its time limit kept; other settings go as written.
void TestConnectionSetting::resolvedForTheWorkers_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("relative sqlite path") << "driver=sqlite;database=cat.db"
                                          << "driver=sqlite;database=/base/cat.db";
    // The folder goes inside the braces, because the semicolon still has to be protected in the
    // longer path; the field after it is kept.
    QTest::newRow("a path that needs braces, and a time limit")
        << "driver=sqlite;database={a;b.db};timeout=5"
        << "driver=sqlite;database={/base/a;b.db};timeout=5";
    QTest::newRow("absolute path") << "driver=sqlite;database=/x/c.db"
                                   << "driver=sqlite;database=/x/c.db";
    // No path to resolve, so the text comes back unchanged, with the braces around the password.
    QTest::newRow("postgresql as written")
        << "driver=postgresql;host=h;database=d;user=u;password={p;w}"
        << "driver=postgresql;host=h;database=d;user=u;password={p;w}";
}

void TestConnectionSetting::resolvedForTheWorkers() {
    QFETCH(QString, setting);
    QFETCH(QString, resolved);
    QCOMPARE(ResolvedSetting(setting, "/base"), resolved);
    // What the workers get means what the setting meant.
    const ConnectionSetting again = ConnectionSetting::Parse(resolved, "/elsewhere");
    // The resolved text is parsed with a different folder on purpose: a path that was still
    // relative would end up under /elsewhere and differ.
    QCOMPARE(again.database, ConnectionSetting::Parse(setting, "/base").database);
    QCOMPARE(again.timeoutSeconds, ConnectionSetting::Parse(setting, "/base").timeoutSeconds);
}

// Each kind of server finds its own row, with every part filled in, and its
// dialect (where fixed) a row of its own.
void TestConnectionSetting::everyBackendHasItsKind() {
    for (ServerBackend b : {ServerBackend::Sqlite, ServerBackend::PostgreSql,
                            ServerBackend::SqlServer, ServerBackend::Odbc}) {
        const ServerKind& kind = KindOf(b);
        // The row found must carry the backend it was looked up by, which catches a table whose
        // rows no longer line up with the enum.
        QCOMPARE(int(kind.backend), int(b));
        QVERIFY(kind.qtDriver && kind.configure && kind.watchedSocket && kind.failureOf &&
                kind.describe && kind.summary);
        // A kind may leave its dialect open; only a fixed one is looked up in the traits.
        if (kind.dialect)
            QCOMPARE(int(Traits(*kind.dialect).dialect), int(*kind.dialect));
    }
}

// Qt's named connection is removed whether the ServerConnection opened or its
// constructor threw before or after adding it.
void TestConnectionSetting::connectionGoesWithItsServerConnection_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("opens");
    QTest::newRow("opened") << QString("driver=sqlite;database=%1") << true;
    // SQLite by itself creates a database file that is not there, so this row also shows that a
    // mistyped path is an error and not a new, empty catalogue.
    QTest::newRow("missing file") << QString("driver=sqlite;database=%1.missing") << false;
    // Nothing listens on port 1 of the loopback: refused at once.
    QTest::newRow("refused") << QString("driver=postgresql;host=127.0.0.1;port=1;database=d;"
                                        "user=u;timeout=5")
                             << false;
}

void TestConnectionSetting::connectionGoesWithItsServerConnection() {
    QFETCH(QString, setting);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString file = dir.filePath("c.sqlite");
    QFile empty(file);
    QVERIFY(empty.open(QIODevice::WriteOnly)); // SQLite opens an empty file
    empty.close();
    // Only the SQLite rows have a place for the file, and QString::arg warns when there is no
    // marker to replace.
    if (setting.contains("%1"))
        setting = setting.arg(file);
    // Taken before the constructor runs, so connections that other tests may have left do not
    // matter; only the difference counts.
    const QStringList before = QSqlDatabase::connectionNames();
    try {
        // The object lives inside the try block, so its destructor has run by the time the names
        // are compared at the end.
        ServerConnection server(setting);
        QVERIFY(opens);
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 1);
    } catch (const ServerError&) {
        // Reached only if the constructor threw, which is right just for the rows that should not
        // open.
        QVERIFY(!opens);
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

// No widgets are used, but Qt loads its SQL drivers as plugins and needs an application object for
// that; this macro makes one without a GUI.
QTEST_GUILESS_MAIN(TestConnectionSetting)
#include "test_connection_setting.moc"
