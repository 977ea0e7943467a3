// One instance per user, with the lock where only this user can write: a
// lock another local user holds in the shared temporary folder keeps nobody
// out.

#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

// Another user's process that makes `paths` (folders 0700, else lock files
// 0666 it holds locked) until the object goes.
class OtherUser {
public:
    explicit OtherUser(const QStringList& paths) {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(1);
            for (const QString& path : paths) {
                const QByteArray p = QFile::encodeName(path);
                if (path.endsWith(".lock")) {
                    const int fd = ::open(p.constData(), O_RDWR | O_CREAT, 0666);
                    if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::flock(fd, LOCK_EX) != 0)
                        ::_exit(2);
                } else if (::mkdir(p.constData(), 0700) != 0) {
                    ::_exit(3);
                }
            }
            char c = 'r';
            [[maybe_unused]] const ssize_t w = ::write(ready[1], &c, 1);
            [[maybe_unused]] const ssize_t r = ::read(done[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char c = 0;
        ready_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUser() {
        if (pid_ <= 0)
            return;
        ::close(done_);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool ready_ = false;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void anotherUsersLockKeepsNobodyOut();
    void privateFolderTakenRunsWithoutALock();

private:
    std::unique_ptr<QTemporaryDir> tmp_; // each case's own shared folder
    QByteArray runtime_, tmpdir_;
};

void TestSingleInstance::init() {
    if (::geteuid() != 0)
        QSKIP("acting as another local user needs root");
    // A shared temporary folder as /tmp is: anyone may make files in it.
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(::chmod(QFile::encodeName(tmp_->path()).constData(), 01777) == 0);
    runtime_ = qgetenv("XDG_RUNTIME_DIR");
    tmpdir_ = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp_->path()));
}

void TestSingleInstance::cleanup() {
    if (::geteuid() != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", runtime_);
    qputenv("TMPDIR", tmpdir_);
}

// Without a runtime folder, and with the runtime folder's name and the
// lock's name in the shared folder taken by another user who holds the
// lock: the first start is still the first, and a second one still is not.
void TestSingleInstance::anotherUsersLockKeepsNobodyOut() {
    const QDir shared(tmp_->path());
    const OtherUser other(
        {shared.filePath("runtime-root"), shared.filePath("Quillaby_run_flag.lock")});
    QVERIFY(other.Ready());
    const SingleInstance first("Quillaby_run_flag");
    QVERIFY2(first.IsFirst() && first.Problem().isEmpty(), qPrintable(first.Problem()));
    const QString mine = InstanceFolder();
    QCOMPARE(QFileInfo(mine).ownerId(), ::geteuid());
    QCOMPARE(QFileInfo(mine).permissions() & (QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(QFile::exists(QDir(mine).filePath("Quillaby_run_flag.lock")));
    QVERIFY(!SingleInstance("Quillaby_run_flag").IsFirst());
}

// The private folder's name taken as well: no lock at all, and the program
// runs, saying why.
void TestSingleInstance::privateFolderTakenRunsWithoutALock() {
    const QDir shared(tmp_->path());
    const OtherUser other({shared.filePath("runtime-root"), shared.filePath("quillaby-0")});
    QVERIFY(other.Ready());
    QVERIFY(InstanceFolder().isEmpty());
    const SingleInstance first("Quillaby_run_flag");
    QVERIFY(first.IsFirst());
    QVERIFY2(first.Problem().contains("no folder of this user's own"), qPrintable(first.Problem()));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
