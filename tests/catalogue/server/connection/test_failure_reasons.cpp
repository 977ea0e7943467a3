// What a user is told when the server fails: the reason in the driver's and
// the server's words without the statement, and where the setting leads
// without its secrets.

#include "catalogue/server/connection/failure_details.h"
#include "catalogue/server/connection/query_failure.h"

#include <QtTest>

// The first two tests compare finished texts built from strings alone and the third exercises the
// store for such texts, so no database has to be reachable.
class TestFailureReasons : public QObject {
    Q_OBJECT
private slots:
    void reasonWithoutStatement_data();
    void reasonWithoutStatement();
    void detailsSayWhere_data();
    void detailsSayWhere();
    void notesAreTakenOnce();
};

void TestFailureReasons::reasonWithoutStatement_data() {
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("reason"); // empty: only its length is checked
    // As Qt's PostgreSQL driver gives them: the server's lines, the line of
    // the statement it was at, a caret, and the code in brackets.
    QTest::newRow("PostgreSQL ends the connection")
        << "QPSQL: Unable to prepare statement"
        << "FATAL:  terminating connection due to administrator command\n"
           "LINE 1: ...))) select v.k from v where exists (select 1 from \"Item\" t w...\n"
           "                                                             ^\n"
           "server closed the connection unexpectedly\n"
           "\tThis probably means the server terminated abnormally\n"
           "\tbefore or while processing the request.\n()"
        << ""
        << ""
        << "QPSQL: Unable to prepare statement: FATAL: terminating connection due to "
           "administrator command server closed the connection unexpectedly This probably "
           "means the server terminated abnormally before or while processing the request.";
    QTest::newRow("PostgreSQL's code given once")
        << "QPSQL: Unable to create query"
        << "ERROR:  relation \"Item\" does not exist\nLINE 1: select 1 from \"Item\"\n"
           "                      ^\n(42P01)"
        << "42P01"
        << "select 1 from \"Item\""
        << "QPSQL: Unable to create query: ERROR: relation \"Item\" does not exist (error 42P01)";
    // Without a driver text the reason starts directly with the server's words, with no stray
    // colon in front. The line that repeats the statement is removed, and the code is appended.
    QTest::newRow("a driver that repeats the statement")
        << ""
        << "[FreeTDS][SQL Server]String or binary data would be truncated.\n"
           "Statement: insert into [SubmitFile] ([SHA1], [ISOCRC]) values (?, ?), (?, ?)"
        << "8152"
        << "insert into [SubmitFile] ([SHA1], [ISOCRC]) values (?, ?), (?, ?)"
        << "[FreeTDS][SQL Server]String or binary data would be truncated. (error 8152)";
    // Once the line break and the empty brackets are stripped nothing is left, so a fixed sentence
    // stands in for the reason.
    QTest::newRow("nothing said") << ""
                                  << "\n()"
                                  << ""
                                  << "select 1"
                                  << "the server gave no reason; the connection may have been lost";
    // 500 times five characters makes 2500, well over the 400 allowed; the empty last column
    // selects the length check.
    QTest::newRow("a long text is cut")
        << "QODBC: Unable to execute statement" << QString("word ").repeated(500) << ""
        << ""
        << "";
}

// The expected texts also fix the spacing: line breaks, tabs and double blanks each become one
// blank, so "FATAL:  terminating" is told with a single one and the whole reason fits on one line.
void TestFailureReasons::reasonWithoutStatement() {
    QFETCH(QString, driver);
    QFETCH(QString, server);
    QFETCH(QString, code);
    QFETCH(QString, statement);
    QFETCH(QString, reason);
    const QString said = QueryFailureReason(driver, server, code, statement);
    // The limit of 400 includes the three dots, and the beginning is what must be kept, because it
    // holds the driver's own words.
    if (reason.isEmpty())
        QVERIFY2(said.size() <= 400 && said.endsWith("...") &&
                     said.startsWith("QODBC: Unable to execute statement: word word"),
                 qPrintable(said));
    else
        QCOMPARE(said, reason);
}

void TestFailureReasons::detailsSayWhere_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("details");
    // The reason itself quotes the password, as a driver might. Rows that use this pair prove that
    // the secret is starred in the reason and not just left out of the line that says where.
    const QString step = "Reading ProductType failed: login Secr3t refused";
    const QString redacted = "Reading ProductType failed: login ******** refused";
    // The details are two lines: where the setting leads, then the redacted reason. The user's
    // name is not among the facts shown.
    QTest::newRow("PostgreSQL")
        << "driver=postgresql;host=db.example;port=5433;database=cat;user=u;password=Secr3t" << step
        << "PostgreSQL server db.example:5433, database cat\n" + redacted;
    // A failed connection names the server itself.
    QTest::newRow("PostgreSQL, not connected")
        << "driver=postgresql;host=db.example;database=cat;user=u;password=Secr3t"
        << "Cannot connect to PostgreSQL server db.example:5432, database cat: Secr3t refused"
        << "Cannot connect to PostgreSQL server db.example:5432, database cat: ******** refused";
    // A named instance is shown as it was written, and no port is added since the setting gives
    // none.
    QTest::newRow("SQL Server, a named instance")
        << "driver=sqlserver;server=h\\SQLEXPRESS;database=Quillaby;user=q;password=Secr3t" << step
        << "SQL Server h\\SQLEXPRESS, database Quillaby\n" + redacted;
    // This setting holds no password, so the reason passes through unchanged.
    QTest::newRow("SQLite") << "driver=sqlite;database=/srv/catalogue.db"
                            << "Reading Info failed"
                            << "SQLite database /srv/catalogue.db\nReading Info failed";
    // Only the data source's name is told; uid and sslmode are left out along with the password.
    QTest::newRow("an ODBC data source")
        << "driver=odbc;dsn=Catalogue;uid=u;pwd=Secr3t;sslmode=require" << step
        << "ODBC data source Catalogue\n" + redacted;
    // Only the fields that say where: any other may be a secret by its own name.
    QTest::newRow("a raw ODBC string")
        << "Driver={ODBC Driver 18 for SQL Server};Server=tcp:h,1433;Database=Cat;Uid=u;"
           "Pwd=Secr3t;AccessToken=T0kenT0ken"
        << step
        << "ODBC connection to tcp:h,1433, database Cat, driver ODBC Driver 18 for SQL Server\n" +
               redacted;
    // It tells what is wrong with the setting, by position, never a value.
    QTest::newRow("a setting that does not parse") << "driver=postgresql;host"
                                                   << "Connection setting: field 2 has no '='"
                                                   << "Connection setting: field 2 has no '='";
}

void TestFailureReasons::detailsSayWhere() {
    QFETCH(QString, setting);
    QFETCH(QString, reason);
    QFETCH(QString, details);
    // The function takes the setting as text, not parsed, so it also has to cope with one that
    // Parse rejects. The last row shows this: no line about the server is put in front and the
    // reason stands alone.
    QCOMPARE(FailureDetails(setting, reason), details);
}

// Each failure report takes its own details, once, whatever order the
// reports come in.
void TestFailureReasons::notesAreTakenOnce() {
    FailureNotes notes;
    // Keep hands out a key for the text, and Take gives the text back for that key.
    const qintptr first = notes.Keep("first");
    const qintptr second = notes.Keep("second");
    // Keys are positive, which leaves 0 free to mean that there is no note.
    QVERIFY(first > 0 && second > 0 && first != second);
    // The second note is taken first, so the store has to go by key and not by order of arrival.
    QCOMPARE(notes.Take(second), QString("second"));
    QCOMPARE(notes.Take(first), QString("first"));
    // Taking a note removes it; a second try with the same key gives a null string instead of
    // stale details.
    QCOMPARE(notes.Take(first), QString());
    // A key that was never handed out is harmless and gives the same null string.
    QCOMPARE(notes.Take(0), QString());
}

QTEST_GUILESS_MAIN(TestFailureReasons)
#include "test_failure_reasons.moc"
