#include "hashing/worker/local_files.h"

#include "platform/system_error.h"

#include <QFile>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DirHandle {
public:
    explicit DirHandle(DIR* dir) : dir_(dir) {}
    ~DirHandle() {
        if (dir_)
            ::closedir(dir_);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

enum class EntryKind { Folder, Other };

EntryKind KindOf(DIR* dir, const dirent* entry) {
    if (entry->d_type == DT_DIR)
        return EntryKind::Folder;
    if (entry->d_type != DT_UNKNOWN)
        return EntryKind::Other;
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

} // namespace

FileProbe ProbeFile(const QString& path) {
    return ProbeFileAt(AT_FDCWD, QFile::encodeName(path).constData());
}

FileProbe ProbeFileAt(int dirFd, const char* name) {
    FileProbe probe;
    // Whether the file could be opened for reading, asked without opening it:
    // opening and closing 100,000 files costs more than the rest of an add.
    // A FIFO is never opened, so it cannot hold the window up; its size
    // reads 0.
    struct stat info;
    if (::fstatat(dirFd, name, &info, 0) != 0) {
        const int reason = errno;
        // A link to nowhere (or round a loop of links) is not a file: it is
        // passed over as FIFOs are, where a file that is missing ends an add.
        struct stat link;
        if ((reason == ENOENT || reason == ELOOP) &&
            ::fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
            probe.opened = true;
            return probe;
        }
        probe.error = SystemErrorText(reason);
        probe.errorCode = reason;
        return probe;
    }
    if (::faccessat(dirFd, name, R_OK, AT_EACCESS) != 0) {
        probe.errorCode = errno;
        probe.error = SystemErrorText(probe.errorCode);
        return probe;
    }
    probe.opened = true;
    // Only a regular file has a size worth hashing; the rest reads as empty.
    probe.size = S_ISREG(info.st_mode) ? static_cast<qint64>(info.st_size) : 0;
    return probe;
}

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

struct WalkCalls {
    const std::function<bool()>& beforeEntry;
    const std::function<bool(const FolderEntry& entry)>& onFile;
    const std::function<bool(const QString& folder, int errorCode)>& onUnlistedFolder;
};

bool Walk(const QString& folder, const QByteArray& nativeFolder, const WalkCalls& calls) {
    const DirHandle dir(::opendir(nativeFolder.constData()));
    if (!dir.get())
        return calls.onUnlistedFolder(folder, errno);
    const auto& beforeEntry = calls.beforeEntry;
    const auto& onFile = calls.onFile;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (beforeEntry && !beforeEntry())
            return false;
        const char* name = entry->d_name;
        const bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
        if (KindOf(dir.get(), entry) == EntryKind::Folder) {
            if (!dots && !Walk(folder + QFile::decodeName(name) + QLatin1Char('/'),
                               nativeFolder + name + '/', calls))
                return false;
            continue;
        }
        const QString decoded = QFile::decodeName(name);
        if (!onFile(FolderEntry{folder, decoded, ::dirfd(dir.get()), nativeFolder, name}))
            return false;
    }
    return true;
}

} // namespace

bool WalkFolderWithErrno(
    const QString& folder, const std::function<bool()>& beforeEntry,
    const std::function<bool(const FolderEntry& entry)>& onFile,
    const std::function<bool(const QString& folder, int errorCode)>& onUnlistedFolder) {
    return Walk(folder, QFile::encodeName(folder), {beforeEntry, onFile, onUnlistedFolder});
}

bool WalkFolder(
    const QString& folder, const std::function<bool()>& beforeEntry,
    const std::function<bool(const FolderEntry& entry)>& onFile,
    const std::function<bool(const QString& folder, const QString& reason)>& onUnlistedFolder) {
    return WalkFolderWithErrno(folder, beforeEntry, onFile,
                               [&](const QString& unlisted, int errorCode) {
                                   return onUnlistedFolder(unlisted, SystemErrorText(errorCode));
                               });
}
