#include "platform/atomic_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <QLocalServer>

#include <csignal>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestAtomicSave : public QObject {
    Q_OBJECT
private slots:
    void replacesWholeFile();
    void abandonedWriteKeepsOldFile_data();
    void abandonedWriteKeepsOldFile();
    void linkKeptTargetReplaced();
    void unwritableFolderReportsError();
    void killedWriterLeavesNothing();
    void leavesWhatIsNotARegularFile_data();
    void leavesWhatIsNotARegularFile();
    void refusesAnotherUsersLink();
};

void TestAtomicSave::replacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(SaveAtomically(path, QByteArray("first version, long text")));
    QVERIFY(SaveAtomically(path, QByteArray("second")));
    QCOMPARE(ReadAll(path), QByteArray("second"));
    // No temporary files are left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.txt"});
}

void TestAtomicSave::abandonedWriteKeepsOldFile_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("writer gives up half-way") << 0;
    QTest::newRow("writer throws half-way") << 1;
}

void TestAtomicSave::abandonedWriteKeepsOldFile() {
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("list");
    QVERIFY(SaveAtomically(path, QByteArray("old content\r\n")));
    QString error;
    const bool ok = SaveAtomically(
        path,
        [&](QIODevice& dev) {
            dev.write(QByteArray(100000, 'x'));
            if (mode == 1)
                throw std::runtime_error("disk full");
            return false;
        },
        &error);
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("old content\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"list"});
}

// A link where the program keeps its own file is refused, the file it points
// to untouched; a link of the user's at a path they picked is kept and its
// target replaced.
void TestAtomicSave::linkKeptTargetReplaced() {
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    const QString link = dir.filePath("Submit.list");
    QVERIFY(SaveAtomically(target, QByteArray("old")));
    QVERIFY(QFile::link(target, link));
    QString error;
    QVERIFY(!SaveAtomically(link, QByteArray("new"), &error));
    QVERIFY2(error.contains("it is a link to") && error.contains("notes.txt"), qPrintable(error));
    QCOMPARE(ReadAll(target), QByteArray("old"));
    AtomicFile file(link);
    QVERIFY(!file.IsOpen());

    QVERIFY(SaveAtomically(link, QByteArray("new"), nullptr, nullptr, SaveLinks::OwnFollowed));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("new"));
}

void TestAtomicSave::unwritableFolderReportsError() {
    QString error;
    QVERIFY(!SaveAtomically("/nonexistent-folder/x/file", QByteArray("x"), &error));
    QVERIFY(error.contains("file"));
}

// A long write (a download into the cache file) whose process is killed
// leaves the old file, and no half-written one beside it.
void TestAtomicSave::killedWriterLeavesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("LocalCache.db");
    QVERIFY(SaveAtomically(path, QByteArray("old")));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        AtomicFile file(path);
        file.Device().write(QByteArray(100000, 'x'));
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"LocalCache.db"});
}

void TestAtomicSave::leavesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("reason");
    for (const bool link : {false, true}) {
        const QString how = link ? " through a link" : "";
        QTest::newRow(qPrintable("fifo" + how)) << "fifo" << link << "it is a FIFO";
        QTest::newRow(qPrintable("socket" + how)) << "socket" << link << "it is a socket";
        QTest::newRow(qPrintable("folder" + how)) << "folder" << link << "it is a folder";
    }
}

// A save puts a regular file in place of a regular file or of nothing,
// never of a FIFO, a socket or a folder, and says why.
void TestAtomicSave::leavesWhatIsNotARegularFile() {
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString special = dir.filePath("special");
    QLocalServer socket;
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
    else if (kind == "socket")
        QVERIFY(socket.listen(special));
    else
        QVERIFY(QDir(dir.path()).mkdir("special"));
    const QString path = throughLink ? dir.filePath("LocalCache.db") : special;
    if (throughLink)
        QVERIFY(QFile::link(special, path));
    QString error;
    // Through a link the user picked, the save goes as far as the target.
    QVERIFY(!SaveAtomically(path, QByteArray("new"), &error, nullptr, SaveLinks::OwnFollowed));
    QVERIFY2(error.contains(reason), qPrintable(error));
    const QFileInfo left(special);
    QVERIFY(!left.isFile() && left.exists());
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             throughLink ? 2 : 1);
}

// A link in a folder others can write, made by another user, is not
// written through, even at a path the user picked.
void TestAtomicSave::refusesAnotherUsersLink() {
    if (::geteuid() != 0)
        QSKIP("making a link of another user's needs root");
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere");
    QVERIFY(SaveAtomically(target, QByteArray("theirs")));
    const QString link = dir.filePath("Submit.list");
    QVERIFY(QFile::link(target, link));
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    QString error;
    QVERIFY(!SaveAtomically(link, QByteArray("mine"), &error, nullptr, SaveLinks::OwnFollowed));
    QVERIFY2(error.contains("a link owned by another user"), qPrintable(error));
    QCOMPARE(ReadAll(target), QByteArray("theirs"));
    QVERIFY(QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestAtomicSave)
#include "test_atomic_save.moc"
