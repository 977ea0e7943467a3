#include "support/tds_server.h"

#include "catalogue/server/odbc_login.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Messages SQL Server gives for the errors the tests script.
QString MessageOf(int number) {
    switch (number) {
    case 2601:
        return QStringLiteral("Cannot insert duplicate key row in object 'dbo.SubmitFile' with "
                              "unique index 'SubmitFileUnique'.");
    case 2627:
        return QStringLiteral("Violation of UNIQUE KEY constraint 'SubmitFileUnique'. Cannot "
                              "insert duplicate key in object 'dbo.SubmitFile'.");
    case 515:
        return QStringLiteral("Cannot insert the value NULL into column 'SHA1', table "
                              "'Quillaby.dbo.SubmitFile'; column does not allow nulls.");
    case 547:
        return QStringLiteral("The INSERT statement conflicted with the CHECK constraint.");
    case 1205:
        return QStringLiteral("Transaction (Process ID 52) was deadlocked on lock resources "
                              "with another process and has been chosen as the deadlock victim.");
    case 3621:
        return QStringLiteral("The statement has been terminated.");
    default:
        return QStringLiteral("Scripted error %1.").arg(number);
    }
}

} // namespace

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
    file.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python, {QStringLiteral(QUILLABY_TDS_SERVER), file.fileName(),
                            dir_.filePath(QStringLiteral("record.jsonl"))});
    if (!process_.waitForStarted(10000) || !process_.waitForReadyRead(10000)) {
        failure_ = QStringLiteral("the scripted server did not start");
        return;
    }
    port_ = process_.readLine().trimmed().toInt();
    if (port_ <= 0)
        failure_ = QStringLiteral("the scripted server named no port");
}

ScriptedTdsServer::~ScriptedTdsServer() {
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
        if (!sql.isEmpty() && sql.contains(match, Qt::CaseInsensitive))
            out << r;
    }
    return out;
}

QByteArray ScriptedTdsServer::ParameterBytes(const QJsonObject& parameter) {
    return QByteArray::fromHex(parameter.value(QStringLiteral("value")).toString().toLatin1());
}

QJsonObject TdsColumn(const QString& name, const QString& type, int size) {
    QJsonObject column{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
    if (size > 0)
        column.insert(QStringLiteral("size"), size);
    return column;
}

QJsonObject TdsRows(const QString& match, const QJsonArray& columns, const QJsonArray& rows) {
    return {{QStringLiteral("match"), match},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("rows"), rows}};
}

QJsonObject TdsErrors(const QString& match, const QList<int>& numbers, bool once) {
    QJsonArray errors;
    for (int number : numbers)
        errors.append(QJsonObject{{QStringLiteral("number"), number},
                                  {QStringLiteral("class"), number == 3621 ? 0 : 14},
                                  {QStringLiteral("message"), MessageOf(number)}});
    return {{QStringLiteral("match"), match},
            {QStringLiteral("errors"), errors},
            {QStringLiteral("once"), once}};
}

QJsonObject TdsAction(const QString& match, const QString& action) {
    return {{QStringLiteral("match"), match}, {QStringLiteral("action"), action}};
}
