#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A scripted SQL Server on loopback (tds_server.py, Python's standard library
// only): the real client stack, Qt's ODBC driver, unixODBC and FreeTDS, logs
// in to it and runs its statements; it answers each statement as the script
// says and records every request it receives. It encrypts as the script
// asks, with certificates from TdsCertificates. What only a real SQL Server
// can show (its conversions, instance look-up) it does not.
class ScriptedTdsServer {
public:
    // `script`: {"replies": [...]}, see tds_server.py; "port" chooses the
    // port, else the system picks one.
    explicit ScriptedTdsServer(const QJsonObject& script);
    ~ScriptedTdsServer();
    ScriptedTdsServer(const ScriptedTdsServer&) = delete;
    ScriptedTdsServer& operator=(const ScriptedTdsServer&) = delete;

    // False, with the reason, when the server could not be started here
    // (no python3, no FreeTDS, the chosen port taken).
    bool Started(QString* why = nullptr) const;

    // A driver=sqlserver setting for this server. `password` as it stands in
    // the setting (braced where it needs to be).
    QString Connection(const QString& password = QStringLiteral("Pa55word"),
                       int timeoutSeconds = 5) const;

    // What arrived so far, in order: objects with "kind" login (with the
    // encryption agreed), batch, rpc, attention or broken, and "encrypted"
    // (see tds_server.py).
    QList<QJsonObject> Requests() const;
    // The batches and RPCs that carried a statement whose text holds `match`.
    QList<QJsonObject> Statements(const QString& match = QString()) const;
    // The first recorded request of that kind, or an empty object.
    QJsonObject First(const QString& kind) const;

    // A value of a recorded parameter, as the bytes that arrived.
    static QByteArray ParameterBytes(const QJsonObject& parameter);

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString failure_;
};

// Skips the test when the scripted server cannot run here (see Started).
#define TDS_SERVER_OR_SKIP(server)                                                                 \
    do {                                                                                           \
        QString tdsWhy;                                                                            \
        if (!(server).Started(&tdsWhy))                                                            \
            QSKIP(qPrintable(tdsWhy));                                                             \
    } while (false)

// Script pieces: a result of `columns` and `rows`, an error answer, an action.
QJsonObject TdsColumn(const QString& name, const QString& type, int size = 0);
QJsonObject TdsRows(const QString& match, const QJsonArray& columns, const QJsonArray& rows);
QJsonObject TdsErrors(const QString& match, const QList<int>& numbers, bool once = false);
QJsonObject TdsAction(const QString& match, const QString& action);

// Throw-away certificates made by openssl once per test program: an
// authority, a certificate it signed for 127.0.0.1 and localhost, and one it
// signed for another name only.
class TdsCertificates {
public:
    static const TdsCertificates& Get();
    // False, with the reason, when openssl could not make them.
    bool Made(QString* why = nullptr) const;
    QString Authority() const { return path("ca.pem"); }
    QString Certificate() const { return path("server.pem"); }
    QString Key() const { return path("server.key"); }
    QString OtherNameCertificate() const { return path("other.pem"); }
    QString OtherNameKey() const { return path("other.key"); }
    // `script` for a server that encrypts as `mode` says ("off", "on",
    // "required"), with the certificate for 127.0.0.1 or the other name's.
    QJsonObject Encrypting(QJsonObject script, const QString& mode, bool otherName = false) const;

private:
    TdsCertificates();
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    QTemporaryDir dir_;
    QString failure_;
};
