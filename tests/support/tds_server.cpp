/*
 * Starts a Python process that plays a SQL Server, hands it its script as a JSON file in a
 * temporary folder and reads the port from the first line it prints. Requests parses the process's
 * record file anew on each call, and Statements and First filter what it returns. The free
 * functions build pieces of a script, and TdsCertificates has openssl make the keys and
 * certificates that Encrypting adds to one. Failures to set up are kept as text rather than
 * thrown, so a test asks Started or Made first and can skip with the reason.
 */
#include "support/tds_server.h"

#include "catalogue/server/connection/odbc_login.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// What SQL Server says for the errors the tests script, at its severity.
struct ErrorText {
    int severity;
    QString message;
};

// A number without a case of its own still works: 50000 gives severity 16 and "Scripted error
// 50000.".
ErrorText ErrorOf(int number) {
    switch (number) {
    case 2601:
        return {14, QStringLiteral("Cannot insert duplicate key row in object 'dbo.SubmitFile' "
                                   "with unique index 'SubmitFileUnique'.")};
    case 2627:
        return {14, QStringLiteral("Violation of UNIQUE KEY constraint 'SubmitFileUnique'. Cannot "
                                   "insert duplicate key in object 'dbo.SubmitFile'.")};
    case 515:
        return {16, QStringLiteral("Cannot insert the value NULL into column 'SHA1', table "
                                   "'Quillaby.dbo.SubmitFile'; column does not allow nulls.")};
    case 547:
        return {16, QStringLiteral("The INSERT statement conflicted with the CHECK constraint.")};
    case 1205:
        return {13, QStringLiteral("Transaction (Process ID 52) was deadlocked on lock resources "
                                   "with another process and has been chosen as the deadlock "
                                   "victim. Rerun the transaction.")};
    // Severity 0 is informational in SQL Server: this message accompanies the real error, such as
    // 2627, and is not a failure by itself.
    case 3621:
        return {0, QStringLiteral("The statement has been terminated.")};
    default:
        return {16, QStringLiteral("Scripted error %1.").arg(number)};
    }
}

// Runs openssl with `arguments` in `dir`; the reason when it fails.
QString RunOpenSsl(const QString& dir, const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    // Merged, so that readAll below also returns the error stream, where openssl explains a
    // failure.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(10000))
        return QStringLiteral("openssl is not installed");
    openssl.waitForFinished(60000);
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAll()).trimmed());
    return QString();
}

// A key and a certificate `name` signed by the authority, for `subjectNames`.
QString MakeSigned(const QString& dir, const QString& name, const QString& subjectNames) {
    // The names go in through a file of their own because `openssl x509 -req` does not by default
    // copy extensions from the request.
    QFile extensions(dir + QLatin1Char('/') + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write(("subjectAltName=" + subjectNames + "\n").toUtf8()) < 0)
        return QStringLiteral("cannot write the certificate's extensions");
    // Closing flushes the text to disk before openssl reads it.
    extensions.close();
    QString why = RunOpenSsl(
        dir, {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", name + ".key", "-out", name + ".csr", "-subj",
              "/CN=" + subjectNames.section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 1)});
    // Signing reads ca.pem and ca.key from `dir`, so the authority has to be made before this is
    // called.
    if (why.isEmpty())
        why = RunOpenSsl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey",
                               "ca.key", "-CAcreateserial", "-days", "2", "-sha256", "-extfile",
                               name + ".ext", "-out", name + ".pem"});
    return why;
}

} // namespace

// Each early return leaves its reason in failure_, the one thing Started looks at. The checks run
// from cheap to costly, and no process is started unless Python, the driver and the script file
// are all in place.
ScriptedTdsServer::ScriptedTdsServer(const QJsonObject& script) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        failure_ = QStringLiteral("python3 is not installed");
        return;
    }
    // The script speaks to FreeTDS; Microsoft's driver, where it is
    // registered, is taken first and would want encryption.
    const SqlServerDriverName driver = FindSqlServerDriver();
    if (driver.kind != SqlServerDriver::FreeTds || !QFileInfo::exists(driver.name)) {
        failure_ = QStringLiteral("the SQL Server driver here is not FreeTDS (tdsodbc): %1")
                       .arg(driver.name);
        return;
    }
    QFile file(dir_.filePath(QStringLiteral("script.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0) {
        failure_ = QStringLiteral("cannot write the script");
        return;
    }
    // Closing flushes the script to disk before the child opens it.
    file.close();
    // The child's error stream goes straight to the test's own, which leaves standard output to
    // carry the port.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python, {QStringLiteral(QUILLABY_TDS_SERVER), file.fileName(),
                            dir_.filePath(QStringLiteral("record.jsonl"))});
    if (!process_.waitForStarted(10000) || !process_.waitForReadyRead(10000)) {
        failure_ = QStringLiteral("the scripted server did not start");
        return;
    }
    const QString first = QString::fromUtf8(process_.readLine().trimmed());
    // toInt gives 0 for text that is not a number, so any other first line fails the check below
    // and is quoted in the reason.
    port_ = first.toInt();
    if (port_ <= 0)
        failure_ = QStringLiteral("the scripted server named no port: %1").arg(first);
}

ScriptedTdsServer::~ScriptedTdsServer() {
    // The child is ended here, before the members go, because destroying a QProcess that is still
    // running kills it with a warning.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ScriptedTdsServer::Started(QString* why) const {
    if (why)
        *why = failure_;
    return failure_.isEmpty();
}

QString ScriptedTdsServer::Connection(const QString& password, int timeoutSeconds) const {
    return QStringLiteral("driver=sqlserver;server=127.0.0.1;port=%1;database=Quillaby;"
                          "user=Quillaby;password=%2;timeout=%3")
        .arg(port_)
        .arg(password)
        .arg(timeoutSeconds);
}

QList<QJsonObject> ScriptedTdsServer::Requests() const {
    QList<QJsonObject> out;
    QFile file(dir_.filePath(QStringLiteral("record.jsonl")));
    // A record that cannot be opened counts as no requests, not as an error.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    }
    return out;
}

QList<QJsonObject> ScriptedTdsServer::Statements(const QString& match) const {
    QList<QJsonObject> out;
    for (const QJsonObject& r : Requests()) {
        const QString sql = r.value(QStringLiteral("sql")).toString();
        // Requests without SQL text drop out even for an empty `match`, which every text contains.
        if (!sql.isEmpty() && sql.contains(match, Qt::CaseInsensitive))
            out << r;
    }
    return out;
}

QJsonObject ScriptedTdsServer::First(const QString& kind) const {
    for (const QJsonObject& r : Requests()) {
        if (r.value(QStringLiteral("kind")).toString() == kind)
            return r;
    }
    return {};
}

// The record holds the value in hexadecimal: "4100" comes back as the two bytes 0x41 and 0x00.
QByteArray ScriptedTdsServer::ParameterBytes(const QJsonObject& parameter) {
    return QByteArray::fromHex(parameter.value(QStringLiteral("value")).toString().toLatin1());
}

QJsonObject TdsColumn(const QString& name, const QString& type, int size) {
    QJsonObject column{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
    // A size of 0, the default, leaves the field out instead of writing a zero.
    if (size > 0)
        column.insert(QStringLiteral("size"), size);
    return column;
}

QJsonObject TdsRows(const QString& match, const QJsonArray& columns, const QJsonArray& rows) {
    return {{QStringLiteral("match"), match},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("rows"), rows}};
}

// The errors are listed in the order of `numbers`: {2627, 3621} gives the key violation with class
// 14, then the termination message with class 0.
QJsonObject TdsErrors(const QString& match, const QList<int>& numbers, bool once) {
    QJsonArray errors;
    for (int number : numbers) {
        const ErrorText error = ErrorOf(number);
        errors.append(QJsonObject{{QStringLiteral("number"), number},
                                  {QStringLiteral("class"), error.severity},
                                  {QStringLiteral("message"), error.message}});
    }
    return {{QStringLiteral("match"), match},
            {QStringLiteral("errors"), errors},
            {QStringLiteral("once"), once}};
}

QJsonObject TdsAction(const QString& match, const QString& action) {
    return {{QStringLiteral("match"), match}, {QStringLiteral("action"), action}};
}

const TdsCertificates& TdsCertificates::Get() {
    // The first call runs openssl and later ones reuse its files. The temporary folder lives until
    // the static is destroyed at program exit.
    static const TdsCertificates made;
    return made;
}

TdsCertificates::TdsCertificates() {
    const QString dir = dir_.path();
    // The authority comes first because both signings need its files. Each later step runs only
    // while failure_ is empty, so the first reason is the one kept.
    failure_ =
        RunOpenSsl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key", "-out",
                         "ca.pem", "-days", "2", "-subj", "/CN=Quillaby test authority"});
    if (failure_.isEmpty())
        failure_ = MakeSigned(dir, "server", "IP:127.0.0.1,DNS:localhost");
    if (failure_.isEmpty())
        failure_ = MakeSigned(dir, "other", "DNS:other.example.org");
}

bool TdsCertificates::Made(QString* why) const {
    if (why)
        *why = failure_;
    return failure_.isEmpty();
}

QJsonObject TdsCertificates::Encrypting(QJsonObject script, const QString& mode,
                                        bool otherName) const {
    // `script` is a copy, so the caller's object stays as it was. The certificate and the key are
    // chosen by the same flag because they must belong together.
    script.insert(QStringLiteral("encryption"), mode);
    script.insert(QStringLiteral("certificate"),
                  otherName ? OtherNameCertificate() : Certificate());
    script.insert(QStringLiteral("key"), otherName ? OtherNameKey() : Key());
    return script;
}
