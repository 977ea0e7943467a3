#include "input_paths.h"

#include "hashing/worker/local_files.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace {

bool IsFolder(const QByteArray& path) {
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void AddFolderFiles(
    QByteArray folder, QList<QByteArray>* files,
    const std::function<void(const QByteArray& folder, const QString& reason)>& onUnlisted) {
    if (!folder.endsWith('/'))
        folder += '/';
    // The walk takes the folder as text; a name the system's encoding cannot
    // spell would come back as another name.
    const QString text = QFile::decodeName(folder);
    if (QFile::encodeName(text) != folder) {
        onUnlisted(folder, QStringLiteral("a folder named outside the system's encoding cannot "
                                          "be walked; name the files in it"));
        return;
    }
    const qsizetype first = files->size();
    WalkFolder(
        text, {},
        [&](const FolderEntry& entry) {
            files->append(entry.nativeFolder + entry.nativeName);
            return true;
        },
        [&](const QString& unlisted, const QString& reason) {
            onUnlisted(QFile::encodeName(unlisted), reason);
            return true;
        });
    std::sort(files->begin() + first, files->end());
}

} // namespace

QList<QByteArray>
InputFiles(const QList<QByteArray>& paths,
           const std::function<void(const QByteArray& folder, const QString& reason)>& onUnlisted) {
    QList<QByteArray> files;
    for (const QByteArray& path : paths) {
        if (IsFolder(path))
            AddFolderFiles(path, &files, onUnlisted);
        else
            files.append(path); // hashing tells why it is not a file it can read
    }
    return files;
}
