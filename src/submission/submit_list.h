#pragma once

#include "platform/posix/unique_fd.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

// What the last failed call of a SubmitList could not do, for the window to
// say in the interface's language (its QString errors are English, for the
// command-line tool and the details).
struct ListFailure {
    enum class Kind {
        None,
        Read,
        Write,
        Delete,
        ReadKeptBeside,  // the list unread; new lines go to `beside`
        ReadNothingKept, // not even `path` (the file beside it) could be read
        Busy,            // another program held the list's lock past the wait
    };
    Kind kind = Kind::None;
    QString path;
    QString beside;
    int code = 0;        // the system's errno, or 0
    QString systemWords; // the system's or Qt's words when `code` is 0
};

// One line of the submission list cut into its fields.
struct SubmitFileInfo {
    QString Line;
    QString SHA1;
    QString ISOCRC;
    QString FileID;
    QString FileSize;
    QString Verify;
};

// Cuts a line by position: Verify 1-40, SHA1 42-81, ISOCRC 83-90, FileID
// 92-123, FileSize 125 to the end; a short line yields short or empty fields.
SubmitFileInfo ParseSubmitLine(const QString& line);

// The text a finished file hands to the list: "SHA1,ISOCRC,FILEID,SIZE".
QString SubmitValuesText(const QString& sha1, const QString& crc, const QString& fileId,
                         qint64 size);

// SHA-1 fingerprint of "SHA1,ISOCRC,FILEID,SIZE" as 40 upper-case hex digits.
QString SubmitVerify(const QString& text);

// True when the line can have come from this program: printable ASCII only,
// and its fingerprint matches the rest of the line. Any other line (a stray
// line, random bytes, a line edited by hand) is never sent to the server.
bool SubmitLineVerifies(const QString& line);

// The files that finished hashing and wait to be looked up on the server,
// mirrored in `Submit.list`. Lives on the window's thread.
//
// Saving the whole file after every change made a run over thousands of small
// files quadratic, so the file is kept up by the cheapest step that leaves it
// whole: an added line is appended (the file already held every other line),
// a removed first line is written with the next whole save, at most a second
// later or at Flush. A line that reappears after a crash was already
// submitted; the worker finds it on the server and drops it without a second
// insert.
class SubmitList {
public:
    explicit SubmitList(QString path = QString()) : path_(std::move(path)) {}

    void SetPath(const QString& path);
    const QString& Path() const { return path_; }

    // A failed save keeps the lines in memory, leaves the previous file whole
    // and returns false with a reason.
    bool LoadSubmitList(QString* error = nullptr);
    bool PurgeSubmitList(QString* error = nullptr);
    bool AddSubmitLine(const QString& text, QString* error = nullptr);
    bool RemoveFirstSubmitLine(QString* error = nullptr);
    bool DeleteSubmitListFile(QString* error = nullptr);
    // Moves the first line to the end of the set-aside file beside the list:
    // a line the server refused, or one that does not verify, must not
    // block the lines behind it, nor be lost. The set-aside file is saved
    // first; when that fails the line stays first and false is returned.
    bool SetAsideFirstSubmitLine(QString* error = nullptr);
    // "Submit.setaside" beside "Submit.list": same line format.
    QString SetAsidePath() const;
    // "Submit.lock" beside "Submit.list": every program that changes the list
    // (the window, quillaby-cli submit and identify) holds a lock on it
    // while it reads the file and writes it.
    QString LockPath() const;
    // "Submit.added" beside "Submit.list": the lines added while the list
    // could not be read (another user's file, a link to a device). Such a
    // list is never replaced nor deleted; its lines are left where they are
    // and the list's own changes go to this file, which the next load that
    // can read the list joins to it.
    QString AddedPath() const;
    // True after a load that could not read the list.
    bool Unread() const { return unread_; }
    // Why the last call that returned false failed.
    const ListFailure& LastFailure() const { return failure_; }
    // Writes removals that are still pending.
    bool Flush(QString* error = nullptr);

    // For the owning thread.
    const QStringList& Lines() const { return lines_; }
    // Lets a view follow the list by its two kinds of change: lines appended at
    // the end and lines removed from the front. Any other change (load, purge)
    // starts a new generation, after which the view reads the list anew.
    struct Changes {
        quint64 generation = 0;
        quint64 appended = 0;
        quint64 removedFront = 0;
    };
    Changes ChangeCount() const { return changes_; }

    // Also safe from the submission worker while the owner changes the list.
    int Count() const;
    QString FirstLine() const;
    // Up to `count` lines from the front.
    QStringList FirstLines(int count) const;

private:
    bool Save(QString* error);
    // The file the list's changes go to: the list's own, or AddedPath()
    // while the list could not be read.
    QString WritePath() const;
    // True, with the reason, while nothing may be written (see blocked_).
    bool Blocked(QString* error) const;
    // Records a failure and returns false.
    bool Failed(ListFailure::Kind kind, const QString& path, int code, const QString& words,
                const QString& beside = QString()) const;
    bool Append(const QString& line, QString* error);
    // Takes the lines another program added to the file since this list
    // last read or wrote it: they join the end of the list, and the next
    // write saves the whole file. Lines it removed are left to the server,
    // which finds them submitted before.
    void TakeOthersLines();
    // Holds the lock of LockPath() while it lives.
    class LockScope {
    public:
        explicit LockScope(SubmitList& list);
        ~LockScope();
        LockScope(const LockScope&) = delete;
        LockScope& operator=(const LockScope&) = delete;
        // True when another program held the lock past the wait: nothing
        // may be written then.
        bool Busy() const { return list_.lockBusy_; }

    private:
        SubmitList& list_;
    };
    bool FileIsOurs() const;
    // Removals wait for a whole save; true once one is due.
    bool RemovalSaveDue() const;
    void Replace(QStringList lines);

    QString path_;
    QStringList lines_;
    QHash<QString, int> counts_; // how often each line is in lines_
    QHash<QString, int> known_;  // the lines the file holds as this list last read or wrote it
    Changes changes_;
    // The file's size as last written here, -1 when its content is not known
    // to be the list's (then the next change saves it whole).
    qint64 fileBytes_ = -1;
    bool removalsPending_ = false;
    bool unread_ = false;
    // Set when not even AddedPath() could be read: nothing is written then.
    QString blocked_;
    ListFailure blockedFailure_;
    mutable ListFailure failure_;
    UniqueFd lockFd_;
    int lockDepth_ = 0;
    bool lockBusy_ = false;
    // Says that the lock stayed held, and returns false.
    bool LockBusy(QString* error) const;
    QElapsedTimer sinceRemovalSave_;
    mutable QMutex mutex_; // guards lines_ against the worker's reads
};
