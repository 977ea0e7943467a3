/*
 * Chooses the folder anew on each call, by whether the executable's folder is writable.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramFolder() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    QString folder = exeDir;
    if (!QFileInfo(exeDir).isWritable()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Quillaby");
        // Makes missing parent folders too; an existing folder is kept.
        QDir().mkpath(folder);
    }
    return QDir::cleanPath(folder) + QLatin1Char('/');
}
