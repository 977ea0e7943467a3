// The catalogue's statements without a server: every SQL Server statement
// parses as T-SQL (sqlglot, Debian's python3-sqlglot), and texts are bound
// the way SQL Server is to receive them.

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "invented_catalogue.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestStatements : public QObject {
    Q_OBJECT
private slots:
    void sqlServerStatementsParseAsTsql();
    void everyTextParameterIsConverted();
    void everyTextColumnIsReadAsBytes();
    void everyDateTravelsAsText_data();
    void everyDateTravelsAsText();
    void everyStatementHasAStep();
    void textsTravelAsUtf16_data();
    void textsTravelAsUtf16();
    void everyDialectHasItsRowAndLimit();
};

void TestStatements::sqlServerStatementsParseAsTsql() {
    const QString python = "/usr/bin/python3";
    if (QProcess::execute(python, {"-c", "import sqlglot"}) != 0)
        QSKIP("python3-sqlglot is not installed");
    const auto statements = sql::AllStatements(SqlDialect::SqlServer);
    QTemporaryDir dir;
    QFile list(dir.filePath("statements.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    for (const auto& [name, text] : statements)
        list.write(name.toUtf8() + '\t' + text.toUtf8() + '\n');
    list.close();
    // One line per statement that does not parse; nothing when all do.
    // sqlglot 10 has no GRANT: those are held to the statement's grammar in
    // the T-SQL reference (GRANT permission [(column, ...)] ON [schema.]object
    // [(column, ...)] TO principal), over sqlglot's T-SQL tokens.
    const char* check = R"(import sys, sqlglot
from sqlglot.dialects.tsql import TSQL
def grant_ok(text):
    kinds = [t.token_type.name for t in TSQL.Tokenizer().tokenize(text)]
    words = [t.text.upper() for t in TSQL.Tokenizer().tokenize(text)]
    i = 0
    def take(*ok):
        nonlocal i
        if i < len(words) and (words[i] in ok or kinds[i] in ok):
            i += 1
            return True
        return False
    def columns():
        if not take("L_PAREN"):
            return True
        while True:
            if not take("IDENTIFIER"):
                return False
            if take("R_PAREN"):
                return True
            if not take("COMMA"):
                return False
    if not take("GRANT") or not take("SELECT", "INSERT", "UPDATE", "DELETE"):
        return False
    if not columns() or not take("ON") or not take("IDENTIFIER"):
        return False
    if take("DOT") and not take("IDENTIFIER"):
        return False
    return columns() and take("TO") and take("IDENTIFIER") and i == len(words)
bad = 0
for line in open(sys.argv[1], encoding="utf-8"):
    name, text = line.rstrip("\n").split("\t", 1)
    if text.upper().startswith("GRANT "):
        if not grant_ok(text):
            bad += 1
            print(name + ": not a GRANT of the T-SQL grammar")
        continue
    try:
        sqlglot.parse_one(text, read="tsql", error_level=sqlglot.ErrorLevel.RAISE)
    except Exception as e:
        bad += 1
        print(name + ": " + str(e).splitlines()[0])
print(bad)
)";
    QProcess p;
    p.start(python, {"-c", check, list.fileName()});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
    QCOMPARE(out.trimmed(), QString("0"));
    QVERIFY(statements.size() > 20);
}

// On SQL Server a text parameter must arrive through the conversion from its
// UTF-16 bytes; a bare "?" bound with bytes would be stored as binary. Every
// "?" not converted must be one of the non-text columns.
void TestStatements::everyTextParameterIsConverted() {
    const QString converted = "CONVERT(nvarchar(%1), SUBSTRING(CONVERT(VARBINARY(MAX), ?), 2, "
                              "2147483647))";
    for (const auto& [name, text] : sql::AllStatements(SqlDialect::SqlServer)) {
        QString rest = text;
        rest.remove(converted.arg(sql::kLongTextChars));
        rest.remove(converted.arg(sql::kShortTextChars));
        const qsizetype bare = rest.count('?');
        qsizetype expected = 0;
        // Dates too travel as texts.
        if (name.startsWith("InsertItems"))
            expected = 4 * name.section(' ', 1).toInt(); // ID, LCID, two IDs
        else if (name == "InsertProductType" || name == "FindProductName")
            expected = 1;
        else if (name == "InsertProductName")
            expected = 2;
        else if (name == "InsertPublishedFile")
            expected = 1; // the size
        QVERIFY2(bare == expected, qPrintable(name + ": " + text));
    }
    // Elsewhere every parameter is a plain "?".
    for (const auto& [name, text] : sql::AllStatements(SqlDialect::PostgreSql))
        QVERIFY2(!text.contains("CONVERT"), qPrintable(name));
}

void TestStatements::everyDateTravelsAsText_data() {
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("read");  // how a date column is read, %1 its name
    QTest::addColumn<QString>("write"); // how a date parameter is written
    QTest::newRow("postgresql")
        << int(SqlDialect::PostgreSql)
        << "to_char\\(\\\"\\w+\\\"\\.\\\"%1\\\", 'YYYY-MM-DD HH24:MI:SS\\.MS BC'\\) AS \\\"%1\\\""
        << "CAST(? AS timestamp)";
    QTest::newRow("sqlserver")
        << int(SqlDialect::SqlServer)
        << "CONVERT\\(varchar\\(27\\), \\[\\w+\\]\\.\\[%1\\], 121\\) AS \\[%1\\]"
        << "CONVERT(datetime2(0), CONVERT(nvarchar(64), ";
}

// A date handed over as a date-time is placed in the local time zone by the
// drivers, where some wall times do not exist: every date column is read as
// text, and every date is written as text.
void TestStatements::everyDateTravelsAsText() {
    QFETCH(int, dialect);
    QFETCH(QString, read);
    QFETCH(QString, write);
    int reads = 0;
    for (const auto& [name, text] : sql::AllStatements(SqlDialect(dialect))) {
        const QString columns = text.section(" from ", 0, 0);
        for (const char* date : {"DatabaseUpdate", "DatePosted", "LastUpdate", "SubmitTime"}) {
            if (!text.startsWith("select") || !columns.contains(date))
                continue;
            QVERIFY2(QRegularExpression(QString(read).arg(date)).match(columns).hasMatch(),
                     qPrintable(name + ": " + text));
            ++reads;
        }
    }
    QVERIFY(reads >= 5);
    const QStringList writers = {"InsertInfo", "SetDatabaseUpdate", "InsertPublishedFile",
                                 "InsertItems 1"};
    for (const auto& [name, text] : sql::AllStatements(SqlDialect(dialect))) {
        if (writers.contains(name))
            QVERIFY2(text.contains(write), qPrintable(name + ": " + text));
    }
}

// Read back the same way: every text column of a result on SQL Server comes
// as the bytes of its column's width, and results are sorted by the stored
// column, not by those bytes.
void TestStatements::everyTextColumnIsReadAsBytes() {
    const QRegularExpression cast("CAST\\(\\[(\\w+)\\]\\.\\[(\\w+)\\] AS varbinary\\((\\d+)\\)\\) "
                                  "AS \\[(\\w+)\\]");
    const QStringList longColumns = {
        "ProductType", "ProductName", "DetailsName",          "FileName",
        "Address",     "HelpLink",    "ApplicationUpdateLink"};
    int casts = 0;
    for (const auto& [name, text] : sql::AllStatements(SqlDialect::SqlServer)) {
        if (!text.startsWith("select"))
            continue;
        QVERIFY2(!text.contains("select *"), qPrintable(name));
        for (const QRegularExpressionMatch& m : cast.globalMatch(text)) {
            QCOMPARE(m.captured(2), m.captured(4));
            const int chars =
                longColumns.contains(m.captured(2)) ? sql::kLongTextChars : sql::kShortTextChars;
            QCOMPARE(m.captured(3).toInt(), 2 * chars);
            ++casts;
        }
        if (text.contains("CAST("))
            QVERIFY2(!text.contains(QRegularExpression("order by \\[\\w+\\](,|$)")),
                     qPrintable(name + ": " + text));
    }
    // Info, types, names, items, submissions, the published file
    QCOMPARE(casts, 4 + 1 + 1 + 8 + 5 + 3);
}

// Messages name what failed by its step and table, never by the statement,
// which can hold hundreds of rows of parameters.
void TestStatements::everyStatementHasAStep() {
    const QMap<QString, QString> expected = {
        {"CreateSchema 1", "Creating the table Info"},
        {"CreateSchema 5", "Creating an index on Item"},
        {"InsertInfo", "Adding rows to Info"},
        {"SelectItems", "Reading Item"},
        {"SelectItemLanguages", "Reading the languages of Item"},
        {"FindKnownItems 3", "Looking up the listed files in Item"},
        {"FindSubmissions 3", "Looking up the listed files in SubmitFile"},
        {"InsertSubmissions 3", "Adding rows to SubmitFile"},
        {"MaxId ProductName", "Reading ProductName"},
        {"SetDatabaseUpdate", "Changing Info"},
        {"SetLockTimeout", "Setting LOCK_TIMEOUT 60000"},
        {"CreateClientRole", "Creating the role quillaby_client"},
        {"CreateClientLogin", "Creating the login quillaby_client"},
        {"DeletePublishedFiles", "Removing the rows of PublishedCache"},
    };
    for (SqlDialect d : {SqlDialect::Sqlite, SqlDialect::PostgreSql, SqlDialect::SqlServer}) {
        for (const auto& [name, text] : sql::AllStatements(d)) {
            const QString step = sql::StepOf(text);
            QVERIFY2(step != "A statement" && step.size() < 60 && !step.contains('?'),
                     qPrintable(name + ": " + step));
            if (expected.contains(name))
                QCOMPARE(step, expected.value(name));
        }
    }
}

void TestStatements::textsTravelAsUtf16_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QString("A9993E36");
    QTest::newRow("chinese") << invented::Name(invented::kGuildZhHans, invented::kGuildZhHant);
    QTest::newRow("outside the basic plane") << QString::fromUtf8("disc \xF0\x9F\x92\xBF");
    QTest::newRow("long") << QString(5000, QChar(0x4E2D));
    QTest::newRow("empty") << QString("");
}

void TestStatements::textsTravelAsUtf16() {
    QFETCH(QString, text);
    const QVariant bound = sql::BoundValue(SqlDialect::SqlServer, text);
    QCOMPARE(bound.typeId(), int(QMetaType::QByteArray));
    const QByteArray bytes = bound.toByteArray();
    // A lead byte, so that no value is 0 bytes long; an empty text is not NULL.
    QCOMPARE(bytes.size(), 1 + text.size() * 2);
    QCOMPARE(bytes.at(0), '\0');
    QString back;
    for (qsizetype i = 1; i + 1 < bytes.size(); i += 2)
        back += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    QCOMPARE(back, text);
    QCOMPARE(sql::TextFromUtf16Bytes(bytes.mid(1)), text);
    // NULL is a NULL number, typed; other values and other dialects are left
    // alone.
    const QVariant null =
        sql::BoundValue(SqlDialect::SqlServer, QVariant(QMetaType::fromType<QString>()));
    QVERIFY(null.isNull());
    QCOMPARE(null.typeId(), int(QMetaType::Int));
    QCOMPARE(sql::BoundValue(SqlDialect::SqlServer, qint64(7)), QVariant(qint64(7)));
    QCOMPARE(sql::BoundValue(SqlDialect::PostgreSql, text), QVariant(text));
}

// Each dialect finds its own row of traits, and the longest statements the
// programs build (the maintainers' 64 items at a time, the client's 256
// listed lines) stay within its limit of parameters.
void TestStatements::everyDialectHasItsRowAndLimit() {
    for (SqlDialect d : {SqlDialect::Sqlite, SqlDialect::PostgreSql, SqlDialect::SqlServer}) {
        QCOMPARE(int(Traits(d).dialect), int(d));
        for (const QString& longest :
             {sql::InsertItems(d, 64), sql::FindKnownItems(d, 256), sql::FindSubmissions(d, 256),
              sql::InsertSubmissions(d, 256)})
            QVERIFY2(longest.count('?') <= Traits(d).maxParameters,
                     qPrintable(sql::StepOf(longest)));
    }
}

QTEST_GUILESS_MAIN(TestStatements)
#include "test_statements.moc"
