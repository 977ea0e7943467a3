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
// says and records every request it receives. What only a real SQL Server
// can show (its conversions, encryption, instance look-up) it does not.
class ScriptedTdsServer {
public:
    // `script`: {"replies": [...]}, see tds_server.py.
    explicit ScriptedTdsServer(const QJsonObject& script);
    ~ScriptedTdsServer();
    ScriptedTdsServer(const ScriptedTdsServer&) = delete;
    ScriptedTdsServer& operator=(const ScriptedTdsServer&) = delete;

    // False, with the reason, when the server could not be started here
    // (no python3, no FreeTDS).
    bool Started(QString* why = nullptr) const;

    // A driver=sqlserver setting for this server. `password` as it stands in
    // the setting (braced where it needs to be).
    QString Connection(const QString& password = QStringLiteral("Pa55word"),
                       int timeoutSeconds = 5) const;

    // What arrived so far, in order: objects with "kind" login, batch, rpc,
    // attention or broken (see tds_server.py).
    QList<QJsonObject> Requests() const;
    // The batches and RPCs that carried a statement whose text holds `match`.
    QList<QJsonObject> Statements(const QString& match = QString()) const;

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
