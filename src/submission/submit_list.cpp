#include "submission/submit_list.h"

#include "hashing/hash_text.h"
#include "platform/atomic_save.h"
#include "platform/posix/unique_fd.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SubmitFileInfo ParseSubmitLine(const QString& line) {
    SubmitFileInfo info;
    if (line.isEmpty())
        return info;
    info.Line = line;
    info.Verify = line.mid(0, 40);
    info.SHA1 = line.mid(41, 40);
    info.ISOCRC = line.mid(82, 8);
    info.FileID = line.mid(91, 32);
    info.FileSize = line.mid(124);
    return info;
}

QString SubmitValuesText(const QString& sha1, const QString& crc, const QString& fileId,
                         qint64 size) {
    return sha1 + QLatin1Char(',') + crc + QLatin1Char(',') + fileId + QLatin1Char(',') +
           QString::number(size);
}

QString SubmitVerify(const QString& text) {
    // The lines are ASCII; Latin-1 keeps any other byte as it is.
    const QByteArray bytes = text.toLatin1();
    return QString::fromLatin1(
        Sha1HexOf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

bool SubmitLineVerifies(const QString& line) {
    if (line.size() < 41 || line.at(40) != QLatin1Char(','))
        return false;
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return SubmitVerify(line.mid(41)) == line.left(40);
}

namespace {

// The whole file is written again when the first line has been removed and
// the last whole save is older than this.
constexpr qint64 kRemovalSaveMs = 1000;

QByteArray LineBytes(const QString& line) {
    return line.toLatin1() + "\r\n";
}

} // namespace

int SubmitList::Count() const {
    QMutexLocker lock(&mutex_);
    return static_cast<int>(lines_.size());
}

QString SubmitList::FirstLine() const {
    QMutexLocker lock(&mutex_);
    return lines_.isEmpty() ? QString() : lines_.first();
}

QStringList SubmitList::FirstLines(int count) const {
    QMutexLocker lock(&mutex_);
    return lines_.mid(0, count);
}

void SubmitList::SetPath(const QString& path) {
    path_ = path;
    fileBytes_ = -1;
    unread_ = false;
    blocked_.clear();
}

void SubmitList::Replace(QStringList lines) {
    QHash<QString, int> counts;
    counts.reserve(lines.size());
    for (const QString& line : std::as_const(lines))
        ++counts[line];
    QMutexLocker lock(&mutex_);
    lines_ = std::move(lines);
    counts_ = std::move(counts);
    ++changes_.generation;
}

namespace {

QHash<QString, int> CountsOf(const QStringList& lines) {
    QHash<QString, int> counts;
    counts.reserve(lines.size());
    for (const QString& line : lines)
        ++counts[line];
    return counts;
}

// The lines of a list file as written: CR LF, but LF or CR alone are read
// too; a final line break does not make an empty last line. A last line
// without a break (an append cut short, or an edit) is kept: one that does
// not verify is set aside by the submission, so no text is lost.
QStringList LinesOf(const QByteArray& bytes) {
    const QString text = QString::fromLatin1(bytes);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

QByteArray BytesOf(const QStringList& lines) {
    QByteArray bytes;
    bytes.reserve(lines.size() * 130);
    for (const QString& line : lines)
        bytes += LineBytes(line);
    return bytes;
}

// Reads a list file; a missing file is an empty list.
bool ReadListFile(const QString& path, QByteArray* bytes, QString* why, int* code) {
    // Never read through a link either: its target could never be saved.
    *why = LinkNotOurs(path);
    if (!why->isEmpty()) {
        *code = 0;
        return false;
    }
    QFile file;
    bool missing = false;
    if (!OpenRegularFileForReading(path, file, why, &missing, code))
        return missing;
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool SubmitList::LoadSubmitList(QString* error) {
    const LockScope lock(*this);
    Replace({});
    known_.clear();
    removalsPending_ = false;
    unread_ = false;
    blocked_.clear();
    fileBytes_ = -1;
    blockedFailure_ = ListFailure();
    QByteArray bytes, added;
    QString why, addedWhy;
    int code = 0, addedCode = 0;
    const bool read = ReadListFile(path_, &bytes, &why, &code);
    // Lines kept beside a list that could not be read last time.
    const bool addedRead = ReadListFile(AddedPath(), &added, &addedWhy, &addedCode);
    if (!addedRead) {
        // Neither file is touched until both can be read: new lines stay in
        // memory, and every save says why it did not happen.
        unread_ = true;
        blocked_ = QStringLiteral("Cannot read %1: %2").arg(AddedPath(), addedWhy);
        blockedFailure_ = {ListFailure::Kind::Read, AddedPath(), QString(), addedCode, addedWhy};
        Failed(ListFailure::Kind::ReadNothingKept, AddedPath(), addedCode, addedWhy);
        if (error)
            *error = blocked_ + QStringLiteral(". Files hashed from now on are kept only until "
                                               "the program ends.");
        return false;
    }
    if (!read) {
        // Never replaced: what it holds is not known. New lines are kept in
        // memory and in the file beside it.
        unread_ = true;
        Failed(ListFailure::Kind::ReadKeptBeside, path_, code, why, AddedPath());
        Replace(LinesOf(added));
        fileBytes_ = BytesOf(lines_) == added ? added.size() : -1;
        if (error)
            *error = QStringLiteral("Cannot read %1: %2. Files hashed from now on are listed in %3 "
                                    "until it can be read.")
                         .arg(path_, why, AddedPath());
        return false;
    }
    QStringList lines = LinesOf(bytes);
    known_ = CountsOf(lines);
    // Appending is only right while the file is byte for byte what a save writes.
    if (BytesOf(lines) == bytes)
        fileBytes_ = bytes.size();
    if (added.isEmpty()) {
        Replace(std::move(lines));
        return true;
    }
    lines += LinesOf(added);
    Replace(std::move(lines));
    // The kept lines join the list; their file goes once the list holds them.
    if (!Save(error))
        return false;
    QFile::remove(AddedPath());
    return true;
}

bool SubmitList::PurgeSubmitList(QString* error) {
    if (lines_.isEmpty())
        return true;
    // Lines written before the fingerprint existed hold three commas, current
    // ones four; the last character is left out of the count.
    QStringList kept;
    kept.reserve(lines_.size());
    for (const QString& line : std::as_const(lines_)) {
        if (line.left(line.size() - 1).count(QLatin1Char(',')) != 3)
            kept.append(line);
    }
    Replace(std::move(kept));
    return Save(error);
}

bool SubmitList::AddSubmitLine(const QString& text, QString* error) {
    const QString line = SubmitVerify(text) + QLatin1Char(',') + text;
    if (counts_.contains(line))
        return FileIsOurs() || Save(error); // the file already holds it
    {
        QMutexLocker lock(&mutex_);
        lines_.append(line);
        ++counts_[line];
        ++changes_.appended;
    }
    return Append(line, error);
}

bool SubmitList::RemoveFirstSubmitLine(QString* error) {
    {
        QMutexLocker lock(&mutex_);
        if (!lines_.isEmpty()) {
            const auto count = counts_.find(lines_.first());
            if (count != counts_.end() && --*count == 0)
                counts_.erase(count);
            lines_.removeFirst();
            ++changes_.removedFront;
        }
    }
    removalsPending_ = true;
    // Deferred only while the file is known to be good: after a failed save
    // every change tries again, so the failure keeps being reported.
    if (lines_.isEmpty() || fileBytes_ < 0 || RemovalSaveDue())
        return Save(error);
    return true;
}

bool SubmitList::RemovalSaveDue() const {
    return removalsPending_ &&
           (!sinceRemovalSave_.isValid() || sinceRemovalSave_.elapsed() >= kRemovalSaveMs);
}

bool SubmitList::Flush(QString* error) {
    if (!removalsPending_ && FileIsOurs())
        return true;
    return Save(error);
}

bool SubmitList::DeleteSubmitListFile(QString* error) {
    if (Blocked(error))
        return false;
    const LockScope lock(*this);
    if (lock.Busy())
        return LockBusy(error);
    TakeOthersLines();
    // Lines another program added meanwhile keep the file.
    if (!lines_.isEmpty())
        return Save(error);
    QFile file(WritePath());
    if (!file.exists() || file.remove()) {
        fileBytes_ = 0;
        known_.clear();
        removalsPending_ = false;
        return true;
    }
    Failed(ListFailure::Kind::Delete, WritePath(), errno, file.errorString());
    if (error)
        *error = QStringLiteral("Cannot delete %1: %2").arg(WritePath(), file.errorString());
    return false;
}

QString SubmitList::SetAsidePath() const {
    const QFileInfo list(path_);
    return list.dir().filePath(list.completeBaseName() + QStringLiteral(".setaside"));
}

QString SubmitList::LockPath() const {
    const QFileInfo list(path_);
    return list.dir().filePath(list.completeBaseName() + QStringLiteral(".lock"));
}

QString SubmitList::AddedPath() const {
    const QFileInfo list(path_);
    return list.dir().filePath(list.completeBaseName() + QStringLiteral(".added"));
}

QString SubmitList::WritePath() const {
    return unread_ ? AddedPath() : path_;
}

namespace {

// Appends `bytes` to the regular file at `path`, made when missing, in one
// write: after a short one (a full disk) the file is cut back to what it
// was. A file that does not end its last line gets a line break first.
// Appending, not saving whole, keeps setting many lines aside linear.
bool AppendToFile(const QString& path, QByteArray bytes, QString* why, int* code) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    const auto fail = [&](int error) {
        *code = error;
        *why = SystemErrorText(error);
        return false;
    };
    if (!fd.IsOpen())
        return fail(errno);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        *code = 0;
        *why = QStringLiteral("not a regular file");
        return false;
    }
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.Get(), &last, 1, st.st_size - 1) != 1)
        return fail(errno);
    if (last != '\n')
        bytes.prepend("\r\n");
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // Back to what it was; an empty file this call made goes.
            if (st.st_size == 0)
                ::unlink(QFile::encodeName(path).constData());
            else if (::ftruncate(fd.Get(), st.st_size) != 0) {
                // The part written stays; the line is still in the list.
            }
            return fail(error);
        }
        done += n;
    }
    if (fd.Close() != 0) {
        *code = errno;
        *why = SystemErrorText(errno);
        return false;
    }
    return true;
}

} // namespace

bool SubmitList::SetAsideFirstSubmitLine(QString* error) {
    if (lines_.isEmpty())
        return true;
    const QString path = SetAsidePath();
    QString why;
    int code = 0;
    if (!AppendToFile(path, LineBytes(lines_.first()), &why, &code)) {
        const QString said = QStringLiteral("Cannot write %1: %2").arg(path, why);
        if (error)
            *error = said;
        return Failed(ListFailure::Kind::Write, path, code, why);
    }
    return RemoveFirstSubmitLine(error);
}

bool SubmitList::FileIsOurs() const {
    const QFileInfo file(WritePath());
    // Never appended to through a link: a whole save says why it is left alone.
    if (file.isSymLink())
        return false;
    return file.exists() ? file.size() == fileBytes_ : fileBytes_ == 0;
}

// An exclusive lock on the list's lock file, taken once however deep the
// calls go (a second lock of the same file from this process would wait for
// the first); none where the lock file cannot be made (a read-only folder,
// where nothing is written either).
// The lock is held for a read and a write of the list, milliseconds; a
// program that keeps it longer (one stopped in a terminal, say) must not
// freeze the window: past this wait the change is refused and kept in memory.
constexpr int kLockWaitMs = 3000;

SubmitList::LockScope::LockScope(SubmitList& list) : list_(list) {
    if (list_.lockDepth_++ > 0)
        return;
    list_.lockBusy_ = false;
    list_.lockFd_.Reset(::open(QFile::encodeName(list_.LockPath()).constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!list_.lockFd_.IsOpen())
        return;
    QElapsedTimer waited;
    waited.start();
    while (::flock(list_.lockFd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= kLockWaitMs) {
            list_.lockBusy_ = errno == EWOULDBLOCK;
            list_.lockFd_.Reset();
            return;
        }
        ::usleep(10 * 1000);
    }
}

SubmitList::LockScope::~LockScope() {
    if (--list_.lockDepth_ > 0)
        return;
    list_.lockBusy_ = false;
    list_.lockFd_.Reset(); // the lock goes with it
}

bool SubmitList::LockBusy(QString* error) const {
    const QString why = QStringLiteral("another program has held %1 for more than %2 seconds")
                            .arg(QFileInfo(LockPath()).fileName())
                            .arg(kLockWaitMs / 1000);
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(WritePath()).fileName(), why);
    return Failed(ListFailure::Kind::Busy, WritePath(), 0, why);
}

void SubmitList::TakeOthersLines() {
    if (unread_)
        return; // the list's own lines are not known: nothing is merged into it
    const QFileInfo file(path_);
    if (fileBytes_ >= 0 && (file.exists() ? file.size() : 0) == fileBytes_)
        return; // as this list left it
    QByteArray bytes;
    QString why;
    int code = 0;
    if (!ReadListFile(path_, &bytes, &why, &code))
        return; // the write that follows says why
    const QStringList disk = LinesOf(bytes);
    QHash<QString, int> unseen = known_;
    QStringList added;
    for (const QString& line : disk) {
        const auto seen = unseen.find(line);
        if (seen != unseen.end() && *seen > 0)
            --*seen;
        else
            added << line;
    }
    known_ = CountsOf(disk);
    fileBytes_ = -1; // the file is not what this list holds: the next write saves it whole
    if (added.isEmpty())
        return;
    QMutexLocker lock(&mutex_);
    for (const QString& line : std::as_const(added)) {
        lines_.append(line);
        ++counts_[line];
    }
    changes_.appended += quint64(added.size());
}

bool SubmitList::Failed(ListFailure::Kind kind, const QString& path, int code, const QString& words,
                        const QString& beside) const {
    failure_ = {kind, path, beside, code, code != 0 ? QString() : words};
    return false;
}

bool SubmitList::Blocked(QString* error) const {
    if (blocked_.isEmpty())
        return false;
    failure_ = blockedFailure_;
    if (error)
        *error = blocked_;
    return true;
}

bool SubmitList::Append(const QString& line, QString* error) {
    if (Blocked(error))
        return false;
    const LockScope lock(*this);
    if (lock.Busy()) {
        fileBytes_ = -1; // the line waits in memory for the next whole save
        return LockBusy(error);
    }
    TakeOthersLines();
    if (RemovalSaveDue() || !FileIsOurs())
        return Save(error);
    const QByteArray bytes = LineBytes(line);
    // Written at once, so the line reaches the file in one piece or not at all.
    QFile file(WritePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        // A short write sets no error: writing the rest gives the system's
        // reason (a full disk, a size limit).
        qint64 written = 0;
        qint64 n = 0;
        while (written < bytes.size() &&
               (n = file.write(bytes.constData() + written, bytes.size() - written)) > 0)
            written += n;
        if (written == bytes.size()) {
            fileBytes_ += bytes.size();
            ++known_[line];
            return true;
        }
    }
    // Qt keeps no errno: the failed call was the last to set it.
    Failed(ListFailure::Kind::Write, WritePath(), errno, file.errorString());
    const QString why = file.errorString();
    // Take back a partly written line; either way the next change saves whole.
    if (file.isOpen())
        file.resize(fileBytes_);
    fileBytes_ = -1;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(WritePath()).fileName(), why);
    return false;
}

bool SubmitList::Save(QString* error) {
    if (Blocked(error))
        return false;
    const LockScope lock(*this);
    if (lock.Busy()) {
        fileBytes_ = -1;
        return LockBusy(error);
    }
    TakeOthersLines();
    const QByteArray content = BytesOf(lines_);
    QString saveError;
    int code = 0;
    if (!SaveAtomically(WritePath(), content, &saveError, &code)) {
        fileBytes_ = -1;
        if (error)
            *error = saveError;
        return Failed(ListFailure::Kind::Write, WritePath(), code, saveError);
    }
    fileBytes_ = content.size();
    known_ = counts_;
    if (removalsPending_)
        sinceRemovalSave_.restart();
    removalsPending_ = false;
    return true;
}
