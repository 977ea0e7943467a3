// The folder walk and the file probe on real files and folders.

#include "hashing/files_test_util.h"
#include "hashing/worker/local_files.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

using namespace filestest;

namespace {

// For walks whose folders can all be listed: one that cannot fails the test.
const std::function<bool(const QString&, const QString&)> kNoUnlistedFolder =
    [](const QString& folder, const QString& reason) {
        qWarning("cannot list %s: %s", qPrintable(folder), qPrintable(reason));
        return false;
    };

} // namespace

class TestLocalFiles : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void walkFindsEveryDepth();
    void walkEndsEarly();
    void walkTellsOfAFolderItCannotList();
    void probe();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestLocalFiles::walkFindsEveryDepth() {
    const QString root = Path("tree/");
    const QSet<QString> files{
        WriteFile(root + "top.bin", "1"),
        WriteFile(root + ".hidden", "2"),
        WriteFile(root + "a/.dot folder/inner.bin", "3"),
        WriteFile(root + "a/b/c/d/deep.bin", "4"),
        WriteFile(root + "a/empty.bin", ""),
    };
    QDir().mkpath(root + "empty folder");
    // A link back up the tree: listed as an entry, never walked into.
    QCOMPARE(::symlink(QFile::encodeName(root).constData(),
                       QFile::encodeName(root + "a/loop").constData()),
             0);
    QSet<QString> seen;
    int entries = 0;
    QVERIFY(WalkFolder(
        root, [&entries] { return ++entries > 0; },
        [&seen](const FolderEntry& entry) {
            seen.insert(entry.folder + entry.name);
            // The folder is open and the entry can be opened through it.
            if (entry.name == "deep.bin")
                return ProbeFileAt(entry.dirFd, entry.nativeName).size == 1;
            return true;
        },
        kNoUnlistedFolder));
    QCOMPARE(seen, files + QSet<QString>{root + "a/loop"});
    QVERIFY(entries > seen.size()); // folders and dot entries count too

    QString unlisted, why;
    QVERIFY(!WalkFolder(
        Path("no such folder/"), nullptr, [](const FolderEntry&) { return true; },
        [&](const QString& folder, const QString& reason) {
            unlisted = folder;
            why = reason;
            return false;
        }));
    QCOMPARE(unlisted, Path("no such folder/"));
    QCOMPARE(why, QString("No such file or directory"));
}

// A tree deeper than a path can name: the folder that cannot be listed is
// told with the system's reason, never passed over.
void TestLocalFiles::walkTellsOfAFolderItCannotList() {
    const QString root = Path("deep/");
    QString path = root;
    const QString step = QString(200, 'd') + '/';
    while (QFile::encodeName(path).size() < 4200)
        path += step;
    QVERIFY(QDir().mkpath(root));
    // Made a step at a time: mkdir by the whole path fails the same way.
    QString made = root;
    const int here = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(here >= 0);
    int fd = here;
    while (made.size() < path.size()) {
        const QByteArray name = QString(200, 'd').toLatin1();
        QCOMPARE(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(next >= 0);
        const int file = ::openat(next, "f.bin", O_WRONLY | O_CREAT, 0644);
        QCOMPARE(::write(file, "x", 1), ssize_t(1));
        ::close(file);
        if (fd != here)
            ::close(fd);
        fd = next;
        made += step;
    }
    ::close(fd);
    ::close(here);
    int files = 0;
    QString unlisted, why;
    QVERIFY(!WalkFolder(
        root, nullptr,
        [&files](const FolderEntry&) {
            ++files;
            return true;
        },
        [&](const QString& folder, const QString& reason) {
            unlisted = folder;
            why = reason;
            return false;
        }));
    QVERIFY(files > 0);
    QCOMPARE(why, QString("File name too long"));
    QVERIFY(QFile::encodeName(unlisted).size() >= PATH_MAX);
    // Removed from the bottom: rm by path would meet the same limit.
    QProcess::execute("rm", {"-rf", root});
}

void TestLocalFiles::walkEndsEarly() {
    const QString root = Path("tree/");
    for (int i = 0; i < 5; ++i)
        WriteFile(root + QStringLiteral("sub%1/f.bin").arg(i), "x");
    int files = 0;
    QVERIFY(!WalkFolder(
        root, nullptr, [&files](const FolderEntry&) { return ++files < 2; }, kNoUnlistedFolder));
    QCOMPARE(files, 2);
    int entries = 0;
    files = 0;
    QVERIFY(!WalkFolder(
        root, [&entries] { return ++entries < 6; },
        [&files](const FolderEntry&) {
            ++files;
            return true;
        },
        kNoUnlistedFolder));
    QCOMPARE(entries, 6);
    QVERIFY(files < 5);
}

void TestLocalFiles::probe() {
    const FileProbe file = ProbeFile(WriteFile(Path("p.bin"), Bytes(1234, 7)));
    QVERIFY(file.opened);
    QCOMPARE(file.size, qint64(1234));
    const FileProbe missing = ProbeFile(Path("missing.bin"));
    QVERIFY(!missing.opened);
    QCOMPARE(missing.error, QStringLiteral("No such file or directory"));
    const FileProbe folder = ProbeFile(dir_->path());
    QVERIFY(folder.opened);
    QCOMPARE(folder.size, qint64(0));
    // Links: to a file, its size; to nowhere or round a loop, passed over as
    // empty; a missing file behind a missing folder is still an error.
    for (const auto& [target, name] : {std::pair{"p.bin", "to-file"},
                                       {"gone.bin", "dangling"},
                                       {"loop-b", "loop-a"},
                                       {"loop-a", "loop-b"}})
        QCOMPARE(::symlink(QFile::encodeName(Path(target)).constData(),
                           QFile::encodeName(Path(name)).constData()),
                 0);
    QCOMPARE(ProbeFile(Path("to-file")).size, qint64(1234));
    for (const char* nowhere : {"dangling", "loop-a"}) {
        const FileProbe probe = ProbeFile(Path(nowhere));
        QVERIFY2(probe.opened, nowhere);
        QCOMPARE(probe.size, qint64(0));
    }
    QCOMPARE(ProbeFile(Path("no folder/missing.bin")).error,
             QStringLiteral("No such file or directory"));
    QCOMPARE(FolderOf("/a/b/c.iso"), QStringLiteral("/a/b/"));
    QCOMPARE(NameOf("/a/b/c.iso"), QStringLiteral("c.iso"));
}

QTEST_GUILESS_MAIN(TestLocalFiles)
#include "test_local_files.moc"
