// What Qt's ODBC driver is handed for each setting, as tables: SQL Server
// through Microsoft's driver and through FreeTDS, data sources, raw strings.

#include "catalogue/server/connection/odbc_login.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks how a connection setting becomes the three texts handed to Qt's ODBC driver: connection
// string, user and password. Rows from each _data slot pass through ConnectionSetting::Parse into
// SqlServerLogin or OdbcSettingLogin, and the results are compared character for character, so
// field order and closing semicolons count. Refused settings must throw ServerError with a given
// reason. One test also reads back the settings file that certificate checks through FreeTDS rely
// on, which the logins before it must have written. The choice among registered Microsoft drivers
// is tested on plain text.
const SqlServerDriverName kMicrosoft{SqlServerDriver::Microsoft, "{ODBC Driver 18 for SQL Server}"};
// The name goes after "DRIVER=" exactly as it stands here: a bare path in this case, while
// Microsoft's carries its own braces.
const SqlServerDriverName kFreeTds{SqlServerDriver::FreeTds,
                                   "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"};
// Encryption= comes after this tail when a setting asks for it. The pattern in the settings file
// test spells the same fields out again, so a change here is needed there too.
const QString kFreeTdsTail = ";TDS_Version=7.4;ClientCharset=UTF-8";

} // namespace

class TestOdbcLogin : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs each slot with the one of the same name plus _data and runs it once per row.
    // Rename both together, or the test loses its table and its QFETCH calls fail.
    void sqlServer_data();
    void sqlServer();
    void sqlServerRefuses_data();
    void sqlServerRefuses();
    void freeTdsChecksCertificatesThroughItsSettingsFile();
    void dataSources_data();
    void dataSources();
    void newestMicrosoftDriver_data();
    void newestMicrosoftDriver();
};

void TestOdbcLogin::sqlServer_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("microsoft");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Ends with ';' because each row's fields are appended directly. The database comes before the
    // server here but after it in the expected strings: the builder sets the order, not the
    // setting.
    const QString base = "driver=sqlserver;database=Quillaby;user=Quillaby;password=pw;";
    const QString ms = "DRIVER={ODBC Driver 18 for SQL Server};";
    const QString tds = "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;";
    // Qt appends ";UID=" user ";PWD=" password: the last one ends with ';'.
    // Most rows add fields to one setting and log in as Quillaby with "pw".
    const auto row = [&base](const char* name, const QString& fields, bool microsoft,
                             const QString& connection) {
        // '+' binds tighter than '<<', so the joined setting fills one column. The values must
        // follow the order and types of the addColumn calls above.
        QTest::newRow(name) << base + fields << microsoft << connection << "Quillaby"
                            << "pw;";
    };
    row("microsoft, no port", "server=db.example", true,
        ms + "SERVER=db.example;DATABASE=Quillaby");
    // A port changes the form of the host: "db.example" with 14330 becomes "tcp:db.example,14330",
    // while the row without a port gets neither prefix nor comma.
    row("microsoft, port goes with the host", "server=db.example;port=14330", true,
        ms + "SERVER=tcp:db.example,14330;DATABASE=Quillaby");
    row("microsoft, named instance", "server=db.example\\CATALOGUE", true,
        ms + "SERVER=db.example\\CATALOGUE;DATABASE=Quillaby");
    row("microsoft, encryption off, certificate trusted",
        "server=h;encrypt=no;trustservercertificate=yes", true,
        ms + "SERVER=h;DATABASE=Quillaby;Encrypt=no;TrustServerCertificate=yes");
    // The setting's "Strict" comes out in lower case, so the value is recognised whatever its case
    // here and written in one spelling.
    row("microsoft, strict with a certificate name",
        "server=h;encrypt=Strict;trustservercertificate=no;hostnameincertificate=db.example.org",
        true,
        ms + "SERVER=h;DATABASE=Quillaby;Encrypt=strict;TrustServerCertificate=no;"
             "HostNameInCertificate=db.example.org");
    row("freetds, no port: SQL Server's own, which FreeTDS does not assume", "server=db.example",
        false, tds + "SERVER=db.example;PORT=1433;DATABASE=Quillaby" + kFreeTdsTail);
    row("freetds, port", "server=db.example;port=14330", false,
        tds + "SERVER=db.example;PORT=14330;DATABASE=Quillaby" + kFreeTdsTail);
    // Compare the plain host above, which gets PORT=1433 filled in: the backslash in the server
    // name is what holds the default back.
    row("freetds, named instance: no port, so the instance is looked up",
        "server=db.example\\CATALOGUE", false,
        tds + "SERVER=db.example\\CATALOGUE;DATABASE=Quillaby" + kFreeTdsTail);
    // trustservercertificate=yes leaves no field of its own in FreeTDS's string; encrypt=yes alone
    // shows, as Encryption=require.
    row("freetds, encryption required", "server=h;encrypt=yes;trustservercertificate=yes", false,
        tds + "SERVER=h;PORT=1433;DATABASE=Quillaby" + kFreeTdsTail + ";Encryption=require");
    // An explicit "no" still yields Encryption=request, whereas a setting without encrypt= yields
    // no Encryption field at all.
    row("freetds, encryption when the server can", "server=h;encrypt=no", false,
        tds + "SERVER=h;PORT=1433;DATABASE=Quillaby" + kFreeTdsTail + ";Encryption=request");
    // The setting's {p;w}}d} stands for the value p;w}d. It holds a ';', so it is braced again
    // with its '}' doubled, and the closing ';' comes after the braces.
    QTest::newRow("microsoft, values that need braces: the ODBC rule, '}}' for '}'")
        << "driver=sqlserver;server=h;database={Cat;alogue};user={a;b};password={p;w}}d}" << true
        << ms + "SERVER=h;DATABASE={Cat;alogue}"
        << "{a;b}"
        << "{p;w}}d};";
    // FreeTDS 1.3 ends a braced value at "};" and keeps "}}" as it is.
    QTest::newRow("freetds, values that need braces: as they are")
        << "driver=sqlserver;server=h;database={Cat;alogue};user={a;b};password={p;w}}d}" << false
        << tds + "SERVER=h;PORT=1433;DATABASE={Cat;alogue}" + kFreeTdsTail << "{a;b}"
        << "{p;w}d};";
    // The value is " a}b " with a space at each end. Without a ';' inside or a '{' in front it
    // goes bare, and both spaces must survive.
    QTest::newRow("freetds, a brace or edge spaces alone need none")
        << "driver=sqlserver;server=h;database=d;user=u;password={ a}}b }" << false
        << tds + "SERVER=h;PORT=1433;DATABASE=d" + kFreeTdsTail << "u"
        << " a}b ;";
    // {{x}}} in the setting stands for {x}. Written bare, its first brace would look like the
    // start of a quoted value, so it gets an outer pair: {{x}}.
    QTest::newRow("freetds, a leading brace")
        << "driver=sqlserver;server=h;database=d;user=u;password={{x}}}" << false
        << tds + "SERVER=h;PORT=1433;DATABASE=d" + kFreeTdsTail << "u"
        << "{{x}};";
    // With an empty password the closing ';' moves to the user, "u;", and the password text stays
    // empty rather than becoming ";".
    QTest::newRow("no password: the user ends the text")
        << "driver=sqlserver;server=h;database=d;user=u" << false
        << tds + "SERVER=h;PORT=1433;DATABASE=d" + kFreeTdsTail << "u;"
        << "";
}

void TestOdbcLogin::sqlServer() {
    QFETCH(QString, setting);
    QFETCH(bool, microsoft);
    QFETCH(QString, connection);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const OdbcLogin login =
        SqlServerLogin(ConnectionSetting::Parse(setting), microsoft ? kMicrosoft : kFreeTds);
    QCOMPARE(login.connection, connection);
    QCOMPARE(login.user, user);
    QCOMPARE(login.password, password);
    // Qt reads a text with DRIVER= in it as a whole connection string.
    QVERIFY(login.connection.contains("DRIVER="));
    // The password belongs in login.password alone. A row whose other values contain "pwd=" would
    // trip this check too.
    QVERIFY(!login.connection.contains("PWD=", Qt::CaseInsensitive));
}

void TestOdbcLogin::sqlServerRefuses_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("microsoft");
    QTest::addColumn<QString>("reason");
    // These are four fields and server= makes five, so the next one is "field 6" in the reasons
    // below, and a cafile after encrypt is field 7. Adding a field here shifts those numbers.
    const QString base = "driver=sqlserver;database=d;user=u;password=p;";
    QTest::newRow("port with a named instance")
        << base + "server=h\\I;port=1433" << true << "'port' cannot go with a named instance";
    QTest::newRow("an encryption nobody knows") << base + "server=h;encrypt=maybe" << true
                                                << "field 6 ('encrypt') must be no, yes or strict";
    QTest::newRow("a trust nobody knows")
        << base + "server=h;trustservercertificate=perhaps" << false
        << "field 6 ('trustservercertificate') must be yes or no";
    QTest::newRow("strict through freetds")
        << base + "server=h;encrypt=strict" << false << "needs Microsoft's ODBC Driver 18";
    QTest::newRow("certificate check through freetds without authorities")
        << base + "server=h;encrypt=yes;trustservercertificate=no" << false
        << "needs 'cafile', the authorities it must come from";
    QTest::newRow("authorities that cannot be read")
        << base + "server=h;encrypt=yes;cafile=/nonexistent/ca.pem" << false
        << "field 7 ('cafile'): the certificate file cannot be read";
    // The path exists but is no file. The setting has no encrypt=, so cafile is checked even when
    // encryption was not asked for.
    QTest::newRow("authorities that are a folder")
        << base + "server=h;cafile=/tmp" << false
        << "field 6 ('cafile'): the certificate file cannot be read";
    QTest::newRow("a name in the certificate through freetds")
        << base + "server=h;encrypt=yes;hostnameincertificate=db" << false
        << "'hostnameincertificate' needs Microsoft's ODBC Driver 18";
    // The value is a};b. FreeTDS would end the braced text at the "};" inside it and take "a" for
    // the password, so the login is refused before it is sent.
    QTest::newRow("a password freetds cannot read back")
        << "driver=sqlserver;server=h;database=d;user=u;password={a}};b}" << false
        << "FreeTDS cannot read";
}

void TestOdbcLogin::sqlServerRefuses() {
    QFETCH(QString, setting);
    QFETCH(bool, microsoft);
    QFETCH(QString, reason);
    try {
        SqlServerLogin(ConnectionSetting::Parse(setting), microsoft ? kMicrosoft : kFreeTds);
        QFAIL("accepted");
    } catch (const ServerError& e) {
        // The reason may be a fragment of the message; on a mismatch the whole message is printed.
        QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
    }
}

// FreeTDS 1.3 takes a CA file only from a freetds.conf section: the login
// names a section of the process's own file (FREETDSCONF), written once for
// each server and authorities, and holding no value that could add a line.
void TestOdbcLogin::freeTdsChecksCertificatesThroughItsSettingsFile() {
    QTemporaryDir dir;
    const QString ca = dir.filePath("ca.pem");
    QFile file(ca);
    // An empty file is enough: building the login takes a cafile that can be opened, not one that
    // holds a certificate.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // No ';' at the end, so each addition passed to the lambda below starts with one.
    const QString base = "driver=sqlserver;database=d;user=u;password=p;encrypt=yes;cafile=" + ca;
    const auto login = [&](const QString& more) {
        return SqlServerLogin(ConnectionSetting::Parse(base + more), kFreeTds).connection;
    };
    const QString first = login(";server=db.example");
    // SERVERNAME replaces both SERVER and PORT, since host and port now stand in the named
    // section. The captured name is used below to find that section.
    const QRegularExpression named("^DRIVER=[^;]+;SERVERNAME=(quillaby-[0-9a-f]{16});DATABASE=d;"
                                   "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require$");
    const QRegularExpressionMatch m = named.match(first);
    QVERIFY2(m.hasMatch(), qPrintable(first));
    QCOMPARE(login(";server=db.example"), first);
    // The port counts towards the section's name; sharing one would send this login to the port
    // written for the first.
    QVERIFY(login(";server=db.example;port=14330") != first);
    // With the certificate trusted unchecked no section is needed: the same cafile is given, yet
    // the login goes back to plain SERVER and PORT.
    QCOMPARE(login(";server=db.example;trustservercertificate=yes"),
             "DRIVER=" + kFreeTds.name + ";SERVER=db.example;PORT=1433;DATABASE=d" + kFreeTdsTail +
                 ";Encryption=require");

    QFile conf(qEnvironmentVariable("FREETDSCONF"));
    QVERIFY2(conf.open(QIODevice::ReadOnly), qPrintable(conf.fileName()));
    const QString text = QString::fromUtf8(conf.readAll());
    // Two logins with the same setting came before this, so a count of one shows the second reused
    // the section.
    QCOMPARE(text.count("[" + m.captured(1) + "]"), 1);
    QVERIFY2(text.contains("[" + m.captured(1) +
                           "]\n\thost = db.example\n\tport = 1433\n\tca file = " + ca +
                           "\n\tcheck certificate hostname = yes\n"),
             qPrintable(text));
    // An empty set means other users can neither read nor write the file. The group's rights are
    // not checked.
    QCOMPARE(QFileInfo(conf).permissions() & (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    // The first server value has a line break followed by [x], which would open a section of its
    // own if written as it is; the second has a '#'. Both must throw.
    for (const QString& bad : {QString(";server={db\n[x]}"), QString(";server=db#x")}) {
        QVERIFY_THROWS_EXCEPTION(ServerError, login(bad));
    }
    // The earlier readAll left the position at the end. Without going back, the next read would
    // return nothing and the check for "[x]" would pass on empty text.
    QVERIFY(conf.seek(0));
    QVERIFY(!QString::fromUtf8(conf.readAll()).contains("[x]"));

    // FreeTDS's words for a refused certificate are those for any failed
    // login: the note says what else they may mean.
    const auto note = [&](const QString& setting) {
        return SqlServerLoginNote(ConnectionSetting::Parse(setting), kFreeTds);
    };
    QVERIFY(note(base + ";server=h").contains("not for the name in 'server'"));
    QVERIFY(note(base + ";server=h").contains("'cafile'"));
    QVERIFY(
        note("driver=sqlserver;server=h;database=d;user=u;encrypt=yes").contains("cannot encrypt"));
    // Without encrypt= or cafile= the setting asks nothing of the certificate, so there is nothing
    // to add to the driver's words.
    QVERIFY(note("driver=sqlserver;server=h;database=d;user=u").isEmpty());
    // The setting that gets a note with FreeTDS gets none with Microsoft's driver.
    QVERIFY(SqlServerLoginNote(ConnectionSetting::Parse(base + ";server=h"), kMicrosoft).isEmpty());
}

void TestOdbcLogin::dataSources_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("connection"); // what Qt gets as the "database name"
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Qt writes "DSN=" before a text without DRIVER= or SERVER=.
    QTest::newRow("name only") << "driver=odbc;dsn=Catalogue"
                               << "Catalogue;"
                               << ""
                               << "";
    // Once a user is split off, the connection text loses its closing ';' and the password carries
    // it instead. The value a;b keeps its braces.
    QTest::newRow("user and password apart") << "driver=odbc;dsn=Catalogue;uid=me;pwd={a;b}"
                                             << "Catalogue"
                                             << "me"
                                             << "{a;b};";
    QTest::newRow("user and password by their long names")
        << "driver=odbc;dsn=Catalogue;user=me;password=x"
        << "Catalogue"
        << "me"
        << "x;";
    QTest::newRow("a password Qt would take for a file name, were it in the text")
        << "driver=odbc;dsn=Catalogue;uid=me;pwd=x.dsn"
        << "Catalogue"
        << "me"
        << "x.dsn;";
    QTest::newRow("more fields") << "driver=odbc;dsn=Catalogue;database=other;timeout=9"
                                 << "Catalogue;database=other;"
                                 << ""
                                 << "";
    // The SERVER= inside the braced value would keep Qt from adding "DSN=", so the login writes
    // that prefix itself.
    QTest::newRow("a value Qt would take for a whole string")
        << "driver=odbc;dsn=Catalogue;database={x;SERVER=y}"
        << "DSN=Catalogue;database={x;SERVER=y};"
        << ""
        << "";
    // A raw string passes through whole, Pwd included, and gains just the closing ';'. User and
    // password stay empty, so Qt has nothing to append.
    QTest::newRow("raw string with a driver") << "Driver=/x.so;Server=h;Pwd=p"
                                              << "Driver=/x.so;Server=h;Pwd=p;"
                                              << ""
                                              << "";
    // The leading "DSN=" is taken off because Qt puts it back; left in place it would appear
    // twice.
    QTest::newRow("raw string naming a data source") << "DSN=Catalogue;UID=me;PWD=p"
                                                     << "Catalogue;UID=me;PWD=p;"
                                                     << ""
                                                     << "";
}

void TestOdbcLogin::dataSources() {
    QFETCH(QString, setting);
    QFETCH(QString, connection);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const OdbcLogin login = OdbcSettingLogin(ConnectionSetting::Parse(setting));
    QCOMPARE(login.connection, connection);
    QCOMPARE(login.user, user);
    QCOMPARE(login.password, password);
    // Qt would read a text holding ".dsn" as a file DSN.
    QVERIFY_THROWS_EXCEPTION(ServerError,
                             OdbcSettingLogin(ConnectionSetting::Parse("driver=odbc;dsn=a.dsn")));
}

// With several of Microsoft's drivers registered the newest is taken: 17
// cannot do strict encryption.
void TestOdbcLogin::newestMicrosoftDriver_data() {
    QTest::addColumn<QString>("odbcinst");
    QTest::addColumn<QString>("driver");
    QTest::newRow("none") << "[FreeTDS]\nDriver=libtdsodbc.so\n"
                          << "";
    QTest::newRow("one") << "[ODBC Driver 17 for SQL Server]\nDriver=/opt/x.so\n"
                         << "{ODBC Driver 17 for SQL Server}";
    QTest::newRow("18 before 17") << "[ODBC Driver 18 for SQL Server]\n[ODBC Driver 17 for SQL "
                                     "Server]\n"
                                  << "{ODBC Driver 18 for SQL Server}";
    // The highest version wins wherever it stands in the list, and versions compare as numbers: as
    // text, "9" would sort after "18".
    QTest::newRow("17 after 18, 9 after both")
        << "[ODBC Driver 17 for SQL Server]\n[ODBC Driver 18 for SQL Server]\n"
           "[ODBC Driver 9 for SQL Server]\n"
        << "{ODBC Driver 18 for SQL Server}";
}

void TestOdbcLogin::newestMicrosoftDriver() {
    QFETCH(QString, odbcinst);
    QFETCH(QString, driver);
    // The function gets the text of the driver list, so the result does not depend on the drivers
    // installed here. The name comes back in braces, ready to follow "DRIVER=", or empty when
    // there is none.
    QCOMPARE(NewestMicrosoftDriver(odbcinst), driver);
}

QTEST_GUILESS_MAIN(TestOdbcLogin)
#include "test_odbc_login.moc"
