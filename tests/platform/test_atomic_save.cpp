#include "platform/atomic_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <stdexcept>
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

void TestAtomicSave::linkKeptTargetReplaced() {
    QTemporaryDir dir;
    const QString target = dir.filePath("real.list");
    const QString link = dir.filePath("Submit.list");
    QVERIFY(SaveAtomically(target, QByteArray("old")));
    QVERIFY(QFile::link(target, link));
    QVERIFY(SaveAtomically(link, QByteArray("new")));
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

QTEST_GUILESS_MAIN(TestAtomicSave)
#include "test_atomic_save.moc"
