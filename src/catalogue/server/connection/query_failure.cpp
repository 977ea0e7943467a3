#include "catalogue/server/connection/query_failure.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace {

// Longer than any reason a server gives; a message past it is cut.
constexpr qsizetype kMaxReasonChars = 400;

// Lines a server writes about the statement rather than the failure:
// PostgreSQL's position ("LINE 3: ...insert into ...") and its caret, and
// the QUERY, STATEMENT and CONTEXT lines that quote SQL.
bool QuotesStatement(const QString& line) {
    static const QRegularExpression quoting(
        QStringLiteral("^\\s*(?:LINE \\d+:|\\^\\s*$|(?:QUERY|STATEMENT|CONTEXT):)"));
    return quoting.match(line).hasMatch();
}

// The server's lines that say why, each on one line; a line holding the
// statement's beginning, however it came there, is left out.
QString ServerWords(const QString& serverText, const QString& statement) {
    const QString head = statement.simplified().left(40);
    QStringList kept;
    for (const QString& line : serverText.split(QLatin1Char('\n'))) {
        const QString words = line.simplified();
        if (words.isEmpty() || QuotesStatement(line) ||
            (!head.isEmpty() && words.contains(head, Qt::CaseInsensitive)))
            continue;
        kept << words;
    }
    return kept.join(QLatin1Char(' '));
}

} // namespace

QString QueryFailureReason(const QString& driverText, const QString& serverText,
                           const QString& code, const QString& statement) {
    QString server = ServerWords(serverText, statement);
    // Qt's PostgreSQL driver ends the server's text with the code in
    // brackets, empty when there is none; it is given once, below.
    const QString bracketed = QLatin1Char('(') + code + QLatin1Char(')');
    if (server.endsWith(bracketed))
        server = server.chopped(bracketed.size()).trimmed();
    const QString driver = ServerWords(driverText, statement);
    QString text = server;
    if (!driver.isEmpty() && !server.contains(driver))
        text = server.isEmpty() ? driver : driver + QStringLiteral(": ") + server;
    // A server killed part-way may leave the driver with nothing to say.
    if (text.isEmpty())
        text = QStringLiteral("the server gave no reason; the connection may have been lost");
    const QString number = code.trimmed();
    if (!number.isEmpty() && number != QLatin1String("0"))
        text += QStringLiteral(" (error %1)").arg(number);
    if (text.size() > kMaxReasonChars)
        text = text.left(kMaxReasonChars - 3) + QStringLiteral("...");
    return text;
}

QString QueryFailureReason(const QSqlError& error, const QString& statement) {
    return QueryFailureReason(error.driverText(), error.databaseText(), error.nativeErrorCode(),
                              statement);
}
