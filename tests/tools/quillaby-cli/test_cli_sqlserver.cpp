// quillaby-cli against SQL Server as the real client stack meets it (Qt's
// ODBC driver, unixODBC, FreeTDS) through a scripted TDS server: the update
// check, the download and the submission end to end, what the submission
// does with each error the server gives, and what arrives on the wire at the
// real batch sizes.

#include "catalogue/build_version.h"
#include "invented_catalogue.h"
#include "support/cli_runner.h"
#include "support/tds_server.h"

#include "catalogue/server/sql/statements.h"
#include "platform/display_format.h"
#include "submission/submit_list.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A macro and not a function, because QVERIFY2 returns from the function it stands in: this way a
// failed run ends the test itself and is reported at the line of the call.
#define CLI_OK(run) QVERIFY2((run).exitCode == 0, qPrintable((run).Out() + (run).Err()))

// Four values in the order of a list line: SHA1 with 40 hex digits, ISOCRC with 8, FileID with 32,
// and the file size. The scripted catalogue has no item with them.
const QString kUnknownValues =
    "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77";

// The catalogue's one product and its item, from the invented catalogue.
const QString kProduct = invented::kSkylaneServer;
const QString kItem = invented::Name(invented::kSkylaneServer, invented::kBerth10);

// A list line has five fields: the check value computed over the other four, then those four
// unchanged. A line built without it would be tested for its bad check value instead of for what
// the test is about.
QString Line(const QString& values) {
    return SubmitVerify(values) + ',' + values;
}

// Lines for `count` different files, none known to the server.
QString Lines(int count) {
    // The counter becomes the SHA1, padded with zeros to 40 hex digits, and also sets the size.
    // For i = 255 that is 38 zeros and FF, with size 1255, so no two lines are alike.
    QString out;
    for (int i = 0; i < count; ++i)
        out += Line(QStringLiteral("%1,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,%2")
                        .arg(QString("%1").arg(i, 40, 16, QChar('0')).toUpper())
                        .arg(1000 + i)) +
               "\r\n";
    return out;
}

// Latin-1 is enough for the plain ASCII written here; a character outside it would be replaced
// without an error. The file is closed on return, so a tool started afterwards sees the whole
// text.
bool WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toLatin1()) >= 0;
}

// A file that is missing and one that is empty both give an empty result, so a caller that
// compares contents has to make sure first that there are some.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ReadFile(const QString& path) {
    return QString::fromUtf8(ReadBytes(path));
}

// The rows of VALUES in a statement: "(...), (...)" at the top level after
// the keyword.
int ValuesRows(const QString& statement) {
    // The keyword needs a space on both sides, and a statement without it counts as 0 rows. Only a
    // bracket opened at depth 0 starts a row: " values (?, f(?)), (?)" gives 2, as the bracket of
    // f opens at depth 1.
    const qsizetype at = statement.indexOf(" values ", 0, Qt::CaseInsensitive);
    if (at < 0)
        return 0;
    int rows = 0, depth = 0;
    for (qsizetype i = at; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == '(' && depth++ == 0)
            ++rows;
        else if (c == ')')
            --depth;
        // A closing bracket too many belongs to something opened before the keyword, so the rows
        // end there. In "from ( values (1), (2)) v (a)" the count stays 2 and (a) is not taken for
        // a row.
        if (depth < 0)
            break;
    }
    return rows;
}

// The [Info] row and one catalogue: a product type, a product name and two
// items, one with a name of 400 Chinese characters and no FileID.
QJsonArray CatalogueReplies(const QString& longName) {
    // Each reply is chosen by a piece of the statement's text and carries its columns and rows.
    // The values in a row follow the order of the columns, and wallTimesWhateverTheZone() replaces
    // dates by position, so moving a column means changing the numbers there too. The IDs have to
    // agree between the replies: both items refer to type 1 and name 1.
    const QJsonArray info{
        TdsRows("from [Info]",
                {TdsColumn("ApplicationVersion", "text", 64),
                 TdsColumn("DatabaseVersion", "text", 64), TdsColumn("DatabaseUpdate", "datetime2"),
                 TdsColumn("ApplicationUpdateLink", "text"), TdsColumn("HelpLink", "text")},
                QJsonArray{QJsonArray{QUILLABY_VERSION, "1.0.0.12", "2026-12-01 08:30:00",
                                      "https://quillaby.example.org/download",
                                      "https://quillaby.example.org/help"}}),
        TdsRows("from [ProductType] order by",
                {TdsColumn("ID", "bigint"), TdsColumn("ProductType", "text")},
                QJsonArray{QJsonArray{1, "Servers"}}),
        TdsRows("from [ProductName] order by",
                {TdsColumn("ID", "bigint"), TdsColumn("ProductTypeID", "bigint"),
                 TdsColumn("ProductName", "text")},
                QJsonArray{QJsonArray{1, 1, kProduct}}),
        TdsRows("INNER JOIN",
                {TdsColumn("ID", "bigint"), TdsColumn("DetailsName", "text"),
                 TdsColumn("FileName", "text"), TdsColumn("DatePosted", "datetime2"),
                 TdsColumn("SHA1", "text", 64), TdsColumn("ISOCRC", "text", 64),
                 TdsColumn("LCID", "bigint"), TdsColumn("FileSize", "text", 64),
                 TdsColumn("FileID", "text", 64), TdsColumn("ProductTypeID", "bigint"),
                 TdsColumn("ProductNameID", "bigint"), TdsColumn("LastUpdate", "datetime2"),
                 TdsColumn("ProductType", "text"), TdsColumn("ProductName", "text")},
                {QJsonArray{1, kItem, "skylane_server.iso", "2026-11-30 10:00:00",
                            "A9993E364706816ABA3E25717850C26C9CD0D89D", "352441C2", 1033, "1024",
                            "A448017AAF21D8525FC10AE87AA6729D", 1, 1, "2026-11-30 10:00:00",
                            "Servers", kProduct},
                 QJsonArray{2, longName, "zh.iso", "2026-11-30 10:00:00",
                            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1", "0D4A1185", 2052, "2048",
                            QJsonValue(), 1, 1, "2026-11-30 10:00:00", "Servers", kProduct}}),
        TdsRows("distinct [LCID]", {TdsColumn("LCID", "bigint")},
                {QJsonArray{1033}, QJsonArray{2052}}),
    };
    return info;
}

} // namespace

// Each test starts its own scripted server, runs the tool against it as a process and then looks
// from both sides: at the exit code, output and files of the tool, and at the statements and
// parameters the server recorded. Tests that hand the server no replies rely on its own answers
// being enough for a submission to succeed.
class TestCliSqlServer : public QObject {
    Q_OBJECT
private slots:
    void checkDownloadAndSubmitEndToEnd();
    void wallTimesWhateverTheZone_data();
    void wallTimesWhateverTheZone();
    void submitAnswersEachError_data();
    void submitAnswersEachError();
    void overlongLineIsSetAsideUnsent();
    void overlongNameIsRefusedUnsent();
    void batchesStayWithinTheServersLimits();

private:
    // Shared by the tests of the class, so the lists and caches in it carry a prefix of their
    // test, such as wire- or zone-. A new test needs names of its own, or it may find what another
    // one left.
    QTemporaryDir dir_;
};

void TestCliSqlServer::checkDownloadAndSubmitEndToEnd() {
    // 403 characters in all, which take 1,209 bytes in UTF-8. The three different ones at the end
    // show that the tail arrived and not just a run of equal characters.
    const QString longName = QString(400, QChar(0x4E2D)) + QString::fromUtf8("语言包");
    QJsonArray replies = CatalogueReplies(longName);
    // The submission's look-ups: the first listed line is a known item.
    replies.append(TdsRows("exists (select 1 from [Item]", {TdsColumn("k", "int")},
                           QJsonArray{QJsonArray{0}}));
    ScriptedTdsServer server({{"replies", replies}});
    TDS_SERVER_OR_SKIP(server);

    const CliRun check = RunCli({"check", "--connection", server.Connection()});
    CLI_OK(check);
    QVERIFY2(check.Out().contains("DatabaseVersion        1.0.0.12") &&
                 check.Out().contains("https://quillaby.example.org/help"),
             qPrintable(check.Out()));

    const QString cache = dir_.filePath("wire-LocalCache.db");
    CLI_OK(RunCli({"download", "--cache", cache, "--connection", server.Connection()}));
    const CliRun dump = RunCli({"cache-dump", cache});
    CLI_OK(dump);
    QVERIFY2(dump.Out().contains(longName), "the long name did not arrive whole");
    QVERIFY(dump.Out().contains(kItem));

    const QString known = "A9993E364706816ABA3E25717850C26C9CD0D89D,352441C2,"
                          "A448017AAF21D8525FC10AE87AA6729D,1024";
    const QString list = dir_.filePath("wire-Submit.list");
    QVERIFY(WriteFile(list, Line(known) + "\r\n" + Line(kUnknownValues) + "\r\n"));
    const CliRun submit = RunCli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(submit);
    QVERIFY2(submit.Out().contains("A9993E364706816ABA3E25717850C26C9CD0D89D known item\n") &&
                 submit.Out().contains("0123456789ABCDEF0123456789ABCDEF01234567 submitted\n"),
             qPrintable(submit.Out()));
    // One line was known and the other was sent, so nothing is left to do and the list file goes.
    QVERIFY(!QFile::exists(list));

    // A download cut short by the server fails and leaves the cache whole.
    QJsonArray cutReplies = CatalogueReplies(longName);
    for (qsizetype i = 0; i < cutReplies.size(); ++i) {
        // This is a copy, so the changed reply has to be stored back in the array. Only the item
        // query is cut: the replies before it arrive in full, and the download breaks off halfway.
        QJsonObject reply = cutReplies[i].toObject();
        if (reply.value("match").toString() == "INNER JOIN")
            reply.insert("action", "cut");
        cutReplies[i] = reply;
    }
    ScriptedTdsServer cutting({{"replies", cutReplies}});
    TDS_SERVER_OR_SKIP(cutting);
    // ReadBytes gives the same empty result for a missing file, so without the check for content
    // the comparison after the failed download could pass with no cache at all.
    const QByteArray before = ReadBytes(cache);
    QVERIFY(!before.isEmpty());
    const CliRun cut = RunCli({"download", "--cache", cache, "--connection", cutting.Connection()});
    QVERIFY2(cut.exitCode == 1 && cut.Err().contains("failed: "), qPrintable(cut.Err()));
    QCOMPARE(ReadBytes(cache), before);

    // The insert carried the unknown line's five values, each as a lead byte
    // and its UTF-16 bytes.
    const QList<QJsonObject> inserts = server.Statements("insert into [SubmitFile]");
    // Two lines were listed but one insert arrived, which shows that the known item was not sent
    // again.
    QCOMPARE(inserts.size(), 1);
    const QJsonArray params = inserts.first().value("params").toArray();
    // The check value leads in the list line but comes last among the parameters. The size "77"
    // arrives as five bytes: the zero byte in front and two for each character.
    const QStringList values = kUnknownValues.split(',') << SubmitVerify(kUnknownValues);
    QCOMPARE(params.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(ScriptedTdsServer::ParameterBytes(params[i].toObject()),
                 QByteArray(1, '\0') + sql::Utf16Bytes(values[i]));
}

void TestCliSqlServer::wallTimesWhateverTheZone_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("stored");
    // In Berlin the clock goes from 02:00 to 03:00 on 29 March 2026, so 02:30 does not exist that
    // day, and on 25 October it goes back from 03:00 to 02:00, so 02:30 comes twice. New York does
    // the same on 8 March, and on 1 November it repeats the hour from 01:00.
    QTest::newRow("Berlin's gap") << "Europe/Berlin"
                                  << "2026-03-29 02:30:00";
    QTest::newRow("Berlin's repeated hour") << "Europe/Berlin"
                                            << "2026-10-25 02:30:00";
    QTest::newRow("New York's gap") << "America/New_York"
                                    << "2026-03-08 02:30:00";
    QTest::newRow("New York's repeated hour") << "America/New_York"
                                              << "2026-11-01 01:30:00";
}

// The catalogue's dates are wall times: one that the user's zone skips or
// repeats arrives, is cached and is compared as SQL Server stores it.
void TestCliSqlServer::wallTimesWhateverTheZone() {
    QFETCH(QString, zone);
    QFETCH(QString, stored);
    QJsonArray replies = CatalogueReplies("Item");
    for (qsizetype i = 0; i < replies.size(); ++i) {
        QJsonObject reply = replies[i].toObject();
        QJsonArray rows = reply["rows"].toArray();
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QJsonArray row = rows[r].toArray();
            // Position 2 is DatabaseUpdate in the [Info] reply; positions 3 and 11 are DatePosted
            // and LastUpdate in the item reply. The other replies hold no dates.
            if (reply["match"] == "from [Info]")
                row[2] = stored;
            else if (reply["match"] == "INNER JOIN")
                row[3] = row[11] = stored;
            // Row, rows and reply are copies at each level, so each has to be put back into the
            // one above it, or the server would send the old dates.
            rows[r] = row;
        }
        reply["rows"] = rows;
        replies[i] = reply;
    }
    ScriptedTdsServer server({{"replies", replies}});
    TDS_SERVER_OR_SKIP(server);
    CliOptions inZone;
    // The zone is set for the tool's process alone; the test keeps its own.
    inZone.environment.insert("TZ", zone);
    const CliRun check = RunCli({"check", "--connection", server.Connection()}, inZone);
    CLI_OK(check);
    QVERIFY2(check.Out().contains("DatabaseUpdate         " + stored), qPrintable(check.Out()));

    const QString cache = dir_.filePath("zone-LocalCache.db");
    CLI_OK(RunCli({"download", "--cache", cache, "--connection", server.Connection()}, inZone));
    const CliRun dump = RunCli({"cache-dump", cache}, inZone);
    CLI_OK(dump);
    const QJsonObject catalogue = QJsonDocument::fromJson(dump.out).object();
    const QDateTime wall = QDateTime::fromString(stored, "yyyy-MM-dd HH:mm:ss");
    // An OLE date counts days from 30 December 1899 with the time as a fraction. 2026-03-29 02:30
    // is day 46110 plus 2.5/24, about 46110.104. A shift by one hour would change it by about
    // 0.042, which the comparisons below would notice.
    const double ole = OleDateFromDateTime(wall.date(), wall.time());
    QCOMPARE(catalogue["databaseUpdate"].toDouble(), ole);
    const QJsonArray items = catalogue["items"].toArray();
    QCOMPARE(items.size(), 2);
    for (const QJsonValue& item : items) {
        QCOMPARE(item["DatePosted"].toDouble(), ole);
        QCOMPARE(item["LastUpdate"].toDouble(), ole);
    }
    // Read as text, never as a date-time the driver would place in a zone.
    for (const char* read : {"from [Info]", "INNER JOIN"})
        QVERIFY(server.Statements(read).first()["sql"].toString().contains(", 121) AS ["));
}

// What the submission does with a line when the batch insert fails, and the
// line-by-line retry meets the same answer.
void TestCliSqlServer::submitAnswersEachError_data() {
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("outcome"); // printed for the line; empty: the run fails
    QTest::addColumn<QString>("reason");  // in the failure or the set-aside note
    // A duplicate means that the server has the row already, so the line is done and leaves the
    // list like one just sent.
    QTest::newRow("2601 duplicate index: submitted before")
        << TdsErrors("insert into", {2601, 3621}) << "submitted before"
        << "";
    QTest::newRow("2627 duplicate key: submitted before")
        << TdsErrors("insert into", {2627, 3621}) << "submitted before"
        << "";
    QTest::newRow("515 NULL: set aside") << TdsErrors("insert into", {515, 3621}) << "set aside"
                                         << "does not allow nulls";
    QTest::newRow("547 constraint: set aside")
        << TdsErrors("insert into", {547, 3621}) << "set aside"
        << "CHECK constraint";
    // A deadlock says nothing about the line itself, so it may neither count as sent nor be set
    // aside; a later run has to find it in the list.
    QTest::newRow("1205 deadlock: the run fails, the line stays")
        << TdsErrors("insert into", {1205}) << ""
        << "deadlock victim";
    QTest::newRow("no answer: the run fails, the line stays")
        << TdsAction("insert into", "hang") << ""
        << "failed";
}

void TestCliSqlServer::submitAnswersEachError() {
    QFETCH(QJsonObject, reply);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);
    // The one reply answers each insert alike, so the retry of the single line fails in the same
    // way as the batch before it.
    ScriptedTdsServer server({{"replies", QJsonArray{reply}}});
    TDS_SERVER_OR_SKIP(server);
    // The row's name becomes part of the file name, with spaces and colons turned into
    // underscores. Rows whose run fails leave their list in the shared folder, so each row needs a
    // file of its own.
    const QString list = dir_.filePath(QStringLiteral("errors-%1-Submit.list")
                                           .arg(QTest::currentDataTag())
                                           .replace(' ', '_')
                                           .replace(':', '_'));
    QVERIFY(WriteFile(list, Line(kUnknownValues) + "\r\n"));
    const CliRun run =
        RunCli({"submit", "--list", list, "--connection", server.Connection("Pa55word", 3)});
    const QString sha1 = kUnknownValues.section(',', 0, 0);
    if (outcome.isEmpty()) {
        QVERIFY2(run.exitCode == 1, qPrintable(run.Out() + run.Err()));
        QVERIFY2(run.Err().contains(reason), qPrintable(run.Err()));
        QVERIFY2(run.Err().contains("1 line left"), qPrintable(run.Err()));
        // The whole content is compared, so a failed run may not drop, reorder or rewrite anything
        // in the list.
        QCOMPARE(ReadFile(list), Line(kUnknownValues) + "\r\n");
        return;
    }
    CLI_OK(run);
    QVERIFY2(run.Out().contains(sha1 + ' ' + outcome), qPrintable(run.Out()));
    QVERIFY2(run.Out().contains(reason), qPrintable(run.Out()));
    QVERIFY(!QFile::exists(list));
    // After the batch's failure each line was tried alone.
    QCOMPARE(server.Statements("insert into [SubmitFile]").size(), 2);
    // The file for lines set aside lies beside the list, with .setaside in place of .list. Rows
    // where the line was submitted before need no such file; the read then gives an empty text
    // that is not looked at.
    const QString setAside = ReadFile(QString(list).replace(".list", ".setaside"));
    if (outcome == "set aside")
        QVERIFY(setAside.contains(Line(kUnknownValues)));
}

// SQL Server's conversion would cut a long value silently; the client sets
// the line aside with the reason and sends nothing of it.
void TestCliSqlServer::overlongLineIsSetAsideUnsent() {
    ScriptedTdsServer server({});
    TDS_SERVER_OR_SKIP(server);
    // Six characters over the limit of 64 that the expected message names.
    const QString longSize = QString(70, '7');
    const QString overlong =
        QStringLiteral(
            "FEDCBA9876543210FEDCBA9876543210FEDCBA98,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,") +
        longSize;
    QTemporaryDir folder;
    const QString list = folder.filePath("Submit.list");
    // The long line carries a correct check value, so its length is the only ground for setting it
    // aside. The good line after it shows that the rest of the list still goes through.
    QVERIFY(WriteFile(list, Line(overlong) + "\r\n" + Line(kUnknownValues) + "\r\n"));
    const CliRun run = RunCli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(run);
    QVERIFY2(run.Out().contains("FEDCBA9876543210FEDCBA9876543210FEDCBA98 set aside: FileSize is "
                                "70 characters long; the server keeps at most 64"),
             qPrintable(run.Out()));
    QVERIFY2(run.Out().contains("0123456789ABCDEF0123456789ABCDEF01234567 submitted"),
             qPrintable(run.Out()));
    QVERIFY(ReadFile(folder.filePath("Submit.setaside")).contains(Line(overlong)));
    const QByteArray sent = sql::Utf16Bytes(longSize);
    // Goes through the parameters of all recorded statements, since a value could reach the server
    // in a look-up as well as in the insert.
    for (const QJsonObject& r : server.Statements()) {
        for (const QJsonValue p : r.value("params").toArray())
            QVERIFY(!ScriptedTdsServer::ParameterBytes(p.toObject()).contains(sent));
    }
}

// A product name longer than its column is refused before anything of it
// is sent, with the reason; the publication is not half made.
void TestCliSqlServer::overlongNameIsRefusedUnsent() {
    ScriptedTdsServer server({});
    TDS_SERVER_OR_SKIP(server);
    const QString file = dir_.filePath("disc.iso");
    QVERIFY(WriteFile(file, "disc"));
    // One more than the limit of 1000. The character takes three bytes in UTF-8, so the 1001 in
    // the message also shows that characters are counted and not bytes.
    const QString name = QString(1001, QChar(0x540D));
    const CliRun run = RunCli({"publish", "--type", "Servers", "--name", name, file, "--connection",
                               server.Connection()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.Err().contains("The product name is 1001 characters long; the server keeps at "
                                "most 1000"),
             qPrintable(run.Err()));
    // Not even a statement for the product type, which is valid by itself, may have arrived.
    QVERIFY(server.Statements().isEmpty());
}

// SQL Server takes at most 2,100 parameters and 1,000 rows of VALUES in one
// statement; a 0-byte binary parameter is refused by drivers. Checked on what
// arrives from a real submission and a real catalogue fill.
void TestCliSqlServer::batchesStayWithinTheServersLimits() {
    ScriptedTdsServer server({});
    TDS_SERVER_OR_SKIP(server);
    const QString list = dir_.filePath("batches-Submit.list");
    // With five values to a line, 600 lines need 3,000 parameters. That is more than one statement
    // may hold, so the submission has to split them, into at most 420 lines per insert.
    QVERIFY(WriteFile(list, Lines(600)));
    const CliRun submit = RunCli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(submit);
    QCOMPARE(submit.Out().count(" submitted\n"), 600);
    const CliRun demo = RunCli({"demo", "--items", "300", "--connection", server.Connection()});
    CLI_OK(demo);

    int statements = 0, nulls = 0, largest = 0;
    for (const QJsonObject& r : server.Statements()) {
        const QString sql = r.value("sql").toString();
        const QJsonArray params = r.value("params").toArray();
        QVERIFY2(params.size() <= 2100, qPrintable(sql.left(200)));
        QVERIFY2(ValuesRows(sql) <= 1000, qPrintable(sql.left(200)));
        largest = qMax(largest, int(params.size()));
        for (const QJsonValue p : params) {
            const QJsonObject param = p.toObject();
            // Text values travel as binary with a byte in front, so even an empty text is one byte
            // long. A parameter of length 0 would mean that this byte was lost.
            if (param.value("type").toInt() == 0xA5) // BIGVARBIN
                QVERIFY2(!ScriptedTdsServer::ParameterBytes(param).isEmpty(),
                         qPrintable(sql.left(200)));
            if (param.value("value").isNull()) {
                QCOMPARE(param.value("type").toInt(), 0x26); // a typed NULL number
                ++nulls;
            }
        }
        ++statements;
    }
    // These three checks keep the loop from passing on too little: enough statements must have
    // come, at least one with 1,000 parameters or more, and at least one NULL.
    QVERIFY(statements > 5);
    QVERIFY2(largest >= 1000, "the real batch sizes were not reached");
    QVERIFY2(nulls > 0, "the demo sent no empty FileID");
}

QTEST_GUILESS_MAIN(TestCliSqlServer)
#include "test_cli_sqlserver.moc"
