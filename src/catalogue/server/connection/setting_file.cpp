/*
 * Finds the connection setting and the web address by trying sources in a fixed order and taking
 * the first non-empty text. Every ini lookup opens the file and scans it from the top, so nothing
 * is kept between calls. A file that cannot be opened, or a missing key, gives an empty text,
 * which moves the search on.
 */
#include "catalogue/server/connection/setting_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Reads one value of a plain ini file. Values are taken as written (no
// escapes, commas and backslashes are data), optionally in double quotes.
QString IniValue(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // The first '=' divides key from value, so later ones are data:
        // 'Connection=driver=sqlite;database=a.db' gives 'driver=sqlite;database=a.db'.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || current.compare(section, Qt::CaseInsensitive) != 0 ||
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // One outer pair of quotes goes after the trimming, so blanks inside the quotes survive.
        // The size check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

// Quillaby.ini in the program folder, then in the user's config folder.
QStringList IniCandidates(const QString& programDirectory) {
    return {QDir(programDirectory).filePath(QStringLiteral("Quillaby.ini")),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/Quillaby/Quillaby.ini")};
}

} // namespace

LocatedSetting LocateConnectionSetting(const QString& programDirectory) {
    const QByteArray env = qgetenv("QUILLABY_CONNECTION");
    if (!env.isEmpty())
        return {QString::fromLocal8Bit(env), QDir::currentPath(),
                QStringLiteral("QUILLABY_CONNECTION")};
    // The folder returned for a file is its own, not the current one, so a relative path can be
    // resolved beside the ini file that names it.
    for (const QString& path : IniCandidates(programDirectory)) {
        const QString text = IniValue(path, QStringLiteral("Server"), QStringLiteral("Connection"));
        if (!text.isEmpty())
            return {text, QFileInfo(path).absolutePath(), path};
    }
    throw ServerError("No catalogue server is configured: set QUILLABY_CONNECTION or "
                      "[Server] Connection in Quillaby.ini");
}

QString LocateWebAddress(const QString& programDirectory) {
    for (const QString& path : IniCandidates(programDirectory)) {
        const QString address =
            IniValue(path, QStringLiteral("Product"), QStringLiteral("WebAddress"));
        if (!address.isEmpty())
            return address;
    }
    return QStringLiteral("https://quillaby.example.org");
}
