#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Looking at local files for the queue, without Qt's file classes: a folder
// of 100,000 files is walked with one readdir and two system calls per entry.

struct FileProbe {
    bool opened = false;
    qint64 size = 0;
    QString error;     // the system's reason when not opened
    int errorCode = 0; // and its errno, for the window to word it
};

// Whether the file can be opened for reading, and its size. What is not a
// regular file (a folder, a FIFO, a link to nowhere) reads as opened and empty,
// so an add passes it over.
FileProbe ProbeFile(const QString& path);
// The same for `name` in the open folder `dirFd`: no path to look up again.
FileProbe ProbeFileAt(int dirFd, const char* name);

// An entry met by WalkFolder; valid during the call only.
struct FolderEntry {
    const QString& folder; // ends in the separator; one string for the folder's entries
    const QString& name;
    int dirFd;                      // the folder, open
    const QByteArray& nativeFolder; // the folder as the file system spells it
    const char* nativeName;         // the name as the file system spells it
};

// The folder part of a path, ending in the separator, and the name part.
QString FolderOf(const QString& path);
QString NameOf(const QString& path);

// Walks `folder` (ending in the separator) and every folder below it, in the
// order the file system returns the entries, hidden ones included.
// `beforeEntry` runs before each entry is looked at; when it returns false
// the whole walk ends. A folder is walked where it is met; anything else goes
// to `onFile`, which ends the walk by returning false. A folder that cannot
// be listed (no right to it, a path longer than the system takes) goes to
// `onUnlistedFolder` with the system's reason, which ends the walk by
// returning false: nothing is passed over in silence. A link to a folder is
// not followed, so a link loop cannot make the walk endless. Folders are
// opened by the names the file system gives, so one whose name is not valid
// in the system's encoding is walked too. Returns false when the walk was
// ended early.
bool WalkFolder(
    const QString& folder, const std::function<bool()>& beforeEntry,
    const std::function<bool(const FolderEntry& entry)>& onFile,
    const std::function<bool(const QString& folder, const QString& reason)>& onUnlistedFolder);
// The same, `onUnlistedFolder` given the errno instead of the system's words,
// so that the window can word the reason in the interface language.
bool WalkFolderWithErrno(
    const QString& folder, const std::function<bool()>& beforeEntry,
    const std::function<bool(const FolderEntry& entry)>& onFile,
    const std::function<bool(const QString& folder, int errorCode)>& onUnlistedFolder);
