#include "platform/atomic_save.h"

#include <QFileInfo>
#include <QSaveFile>
#include <exception>

bool SaveAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                    QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(path).fileName(), why);
        return false;
    };
    QSaveFile file(path);
    // Never fall back to writing in place: that is exactly the torn file we avoid.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    bool ok = false;
    try {
        ok = write(file);
    } catch (const std::exception& e) {
        file.cancelWriting();
        return fail(QString::fromLocal8Bit(e.what()));
    }
    if (!ok) {
        file.cancelWriting();
        return fail(file.errorString().isEmpty() ? QStringLiteral("write abandoned")
                                                 : file.errorString());
    }
    // commit() flushes, syncs to disk and renames over the target.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool SaveAtomically(const QString& path, const QByteArray& content, QString* error) {
    return SaveAtomically(
        path, [&](QIODevice& dev) { return dev.write(content) == content.size(); }, error);
}
