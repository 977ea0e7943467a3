// The published cache file fetched from a real nginx (scripts/test-nginx.sh,
// which scripts/run-tests.sh starts): the right file replaces the old one,
// and every bad day leaves the old one whole, says why, and ends in time.

#include "catalogue/published_file_fetch.h"
#include "platform/display_format.h"
#include "support/file_size_limit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <future>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// init() puts these bytes at the destination before a test row, and CheckOldFileWhole() wants them
// back unchanged. They must differ from what ReadFile() gives for a file it cannot open.
const QByteArray kOld = "the cache file before the fetch\n";
// Stands in the user part of the addresses Fetch() builds and in the query of the "not found" row,
// so a reason that quotes either part of an address fails CheckOldFileWhole().
const QString kPassword = QStringLiteral("NotShown42");
// 307200 bytes: a multiple of 4, as RandomBytes() needs, and more than both the 128 KiB tmpfs and
// the 102400 byte limit of the full disk test, so that the space runs out part way.
constexpr qint64 kGoodSize = 300 * 1024;
// The cast comes before the shift because 64 << 30 does not fit in an int.
constexpr qint64 kEndless = qint64(64) << 30;

// A file that cannot be opened gives a marker instead of empty bytes, so a missing file shows up
// in a comparison and is not taken for an empty one.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Fills whole 32-bit words, so the size must be a multiple of 4: with 4098 the last two bytes
// would stay uninitialized.
QByteArray RandomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// The fetch on a thread of its own, as the client's worker runs it.
std::future<PublishedFileResult> FetchOnWorker(const PublishedFileFetch& fetch,
                                               const std::atomic<bool>* stop = nullptr) {
    // The lambda holds its own copy of the fetch, so a temporary may be passed in, but it holds
    // only the pointer to the stop flag, which must outlive the future. The destructor of a future
    // from std::async waits for the thread, so a check that returns early still blocks until the
    // fetch has ended.
    return std::async(std::launch::async,
                      [fetch, stop] { return FetchPublishedFile(fetch, stop); });
}

// nginx's master and its worker share a process group named by the master.
void SignalNginx(pid_t master, int signal) {
    ::kill(-master, signal);
}

// Whether the fetch has written into its new file in `folder` yet: the file
// has no name, but this process holds it open.
bool WritingInto(const QString& folder) {
    // The slash keeps a sibling folder whose name merely starts the same from matching.
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName("/proc/self/fd/" + fd);
        char target[4096];
        // readlink() writes no terminating zero, so the length has to come from its result.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        struct stat file;
        // stat() follows the /proc link to the open file itself, so it works without a name in the
        // folder. A size above zero tells a file that has received data from one that was just
        // created.
        if (n > 0 && QByteArray(target, n).startsWith(prefix) &&
            ::stat(link.constData(), &file) == 0 && file.st_size > 0)
            return true;
    }
    return false;
}

// The worker that serves the connections: the master's child.
pid_t NginxWorker(pid_t master) {
    // The kernel lists the child process ids with spaces between them and the first one is taken,
    // so nginx has to run with a single worker for this to be the one that serves the fetch.
    const QString children =
        QString::fromLatin1(ReadFile(QStringLiteral("/proc/%1/task/%1/children").arg(master)));
    return pid_t(children.split(' ', Qt::SkipEmptyParts).value(0).toInt());
}

} // namespace

// initTestCase() publishes the files once in the folder nginx serves; init() then gives each row a
// fresh folder with an old cache file in it. A test builds its request with Fetch(), runs it on a
// worker thread and looks at both the result and the folder. The rows share one nginx, so a test
// that freezes it must thaw it again before the next row.
class TestPublishedFileFetch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void goodFileReplaces_data();
    void goodFileReplaces();
    void badDayKeepsTheOldFile_data();
    void badDayKeepsTheOldFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void stopEndsTheFetch();
    void errorStatusFailsTheReplyOnce();

private:
    PublishedFileFetch Fetch(const QString& address, const QString& caFile = QString()) const;
    void CheckOldFileWhole(const PublishedFileResult& result) const;

    // Base addresses of the two servers, the path of the test authority's certificate and the
    // folder nginx serves, all from the environment. They stay empty when the run is skipped,
    // which cleanupTestCase() relies on.
    QString http_, https_, ca_, www_;
    // Process id of the nginx master and also the id of its process group, so that SignalNginx()
    // reaches the worker too.
    pid_t nginx_ = 0;
    // Whether the 64 GiB sparse file could be made; if not, the rows that ask for it are skipped,
    // not failed.
    bool endless_ = false;
    QByteArray good_;
    QByteArray goodSha_;
    // Replacing the pointer in init() destroys the previous QTemporaryDir, which deletes that
    // row's folder and what is left in it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString destination_;
};

void TestPublishedFileFetch::initTestCase() {
    // A skip here skips all the tests of the class, but cleanupTestCase() still runs.
    if (qEnvironmentVariableIsEmpty("QUILLABY_TEST_HTTP"))
        QSKIP("no nginx in this run (scripts/run-tests.sh starts one)");
    http_ = qEnvironmentVariable("QUILLABY_TEST_HTTP");
    https_ = qEnvironmentVariable("QUILLABY_TEST_HTTPS");
    ca_ = qEnvironmentVariable("QUILLABY_TEST_CA");
    www_ = qEnvironmentVariable("QUILLABY_TEST_WWW");
    nginx_ = pid_t(qEnvironmentVariableIntValue("QUILLABY_TEST_NGINX_PID"));
    // Freezing the group must never freeze this test.
    QVERIFY(nginx_ > 0 && ::getpgid(nginx_) == nginx_);

    good_ = RandomBytes(kGoodSize);
    goodSha_ = QCryptographicHash::hash(good_, QCryptographicHash::Sha256).toHex();
    QByteArray wrong = good_;
    // Flips the lowest bit of the middle byte, so the size stays right and only the digest can
    // tell the two files apart.
    wrong[kGoodSize / 2] = char(wrong[kGoodSize / 2] ^ 1);
    QVERIFY(WriteFile(www_ + "/good.db", good_));
    QVERIFY(WriteFile(www_ + "/wrong.db", wrong));
    // The first half, 153600 bytes. As random bytes it also serves as the authority file that
    // holds no certificate.
    QVERIFY(WriteFile(www_ + "/cut.db", good_.left(kGoodSize / 2)));
    QVERIFY(WriteFile(www_ + "/grown.db", good_ + RandomBytes(4096)));
    QFile endless(www_ + "/endless.db");
    // Growing a new file by resize() leaves a hole, which takes almost no disk space where sparse
    // files are supported. A refusal is remembered in endless_ and does not fail the setup.
    endless_ = endless.open(QIODevice::WriteOnly) && endless.resize(kEndless);
}

void TestPublishedFileFetch::cleanupTestCase() {
    // After a skipped setup www_ is empty, and without this check the path would be /endless.db in
    // the root folder.
    if (!www_.isEmpty())
        QFile::remove(www_ + "/endless.db");
}

void TestPublishedFileFetch::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    destination_ = dir_->filePath("LocalCache.db");
    QVERIFY(WriteFile(destination_, kOld));
}

// "{http}" and "{https}" stand for the servers, with a user and password
// in the address, which the server ignores and no reason may show.
PublishedFileFetch TestPublishedFileFetch::Fetch(const QString& address,
                                                 const QString& caFile) const {
    const auto withUser = [&](const QString& base) {
        return QString(base).replace("://", "://reader:" + kPassword + "@");
    };
    PublishedFileFetch fetch;
    // The closing brace keeps the two placeholders apart, so the order of the replacements does
    // not matter. An address without a placeholder, such as the file: one, passes through as it
    // is.
    fetch.address =
        QString(address).replace("{https}", withUser(https_)).replace("{http}", withUser(http_));
    fetch.size = kGoodSize;
    fetch.sha256 = goodSha_;
    // Only "{ca}" is replaced; an empty text or a path given by a row is used unchanged.
    fetch.caFile = QString(caFile).replace("{ca}", ca_);
    // Short, so that a row with a frozen server ends well inside the 8 seconds
    // badDayKeepsTheOldFile() allows.
    fetch.timeoutSeconds = 2;
    fetch.destination = destination_;
    return fetch;
}

// A failing check returns from this function only and not from the test that called it, so the
// tests call it as their last step.
void TestPublishedFileFetch::CheckOldFileWhole(const PublishedFileResult& result) const {
    QVERIFY(!result.replaced);
    QVERIFY2(!result.reason.contains(kPassword) && !result.reason.contains("reader"),
             qPrintable(result.reason));
    QCOMPARE(ReadFile(destination_), kOld);
    // Hidden files are listed as well, so a partly written file left beside the old one is noticed
    // whatever its name.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"LocalCache.db"});
}

void TestPublishedFileFetch::goodFileReplaces_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("caFile");
    QTest::newRow("http") << "{http}/good.db"
                          << "";
    QTest::newRow("https, the test authority trusted") << "{https}/good.db"
                                                       << "{ca}";
    QTest::newRow("redirected") << "{https}/moved/good.db"
                                << "{ca}";
    // Without a declared length the size can be judged only by counting the bytes as they arrive.
    QTest::newRow("no length given") << "{http}/unsized/good.db"
                                     << "";
}

void TestPublishedFileFetch::goodFileReplaces() {
    QFETCH(QString, address);
    QFETCH(QString, caFile);
    const PublishedFileResult result = FetchOnWorker(Fetch(address, caFile)).get();
    QVERIFY2(result.replaced, qPrintable(result.reason));
    QVERIFY(result.reason.isEmpty());
    QCOMPARE(result.bytes, kGoodSize);
    QVERIFY(ReadFile(destination_) == good_);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"LocalCache.db"});
}

// The bytes column pins down when a fetch is refused. Zero means before any of the body was taken,
// as for a wrong declared length; a number above zero means the fault showed only in what arrived.
void TestPublishedFileFetch::badDayKeepsTheOldFile_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QByteArray>("sha256"); // empty: the good file's
    QTest::addColumn<QString>("fault");     // what happens to nginx meanwhile
    QTest::addColumn<QString>("said");      // in the reason
    QTest::addColumn<qint64>("bytes");      // received; -1: any

    // With no length declared the fetch must give up at the first byte too many, 307201, or the
    // endless file would go on filling the disk.
    const qint64 past = kGoodSize + 1;
    // The reason expected for a wrong size, built with the same FormatGroupedInteger() so that the
    // digit grouping matches. For the cut file it names 153600 and 307200.
    const auto isNot = [](qint64 size) {
        return QStringLiteral("is %1 bytes, not %2")
            .arg(FormatGroupedInteger(size), FormatGroupedInteger(kGoodSize));
    };
    const QString larger = "larger than " + FormatGroupedInteger(kGoodSize);
    const QByteArray good;
    const QString none;
    QTest::newRow("https, the authority not trusted")
        << "{https}/good.db" << none << good << none << "certificate" << 0ll;
    QTest::newRow("authority file missing")
        << "{https}/good.db"
        << "/nonexistent/ca.pem" << good << none << "No such file or directory" << 0ll;
    QTest::newRow("authority file holds no certificate")
        << "{https}/good.db" << www_ + "/cut.db" << good << none << "no PEM certificate" << 0ll;
    // The digest can be judged only over the whole file, so all 307200 bytes are received before
    // the refusal.
    QTest::newRow("wrong bytes, right size")
        << "{http}/wrong.db" << none << good << none << "SHA-256 differs" << kGoodSize;
    // The length is right and the digits are wrong, and this must be found before anything is
    // fetched.
    QTest::newRow("digest not hexadecimal") << "{http}/good.db" << none << QByteArray(64, 'g')
                                            << none << "not 64 hexadecimal digits" << 0ll;
    QTest::newRow("cut file") << "{http}/cut.db" << none << good << none << isNot(kGoodSize / 2)
                              << 0ll;
    // The same file as in the row above, but its shortness shows only at the end, once all 153600
    // bytes are in.
    QTest::newRow("cut file, no length given")
        << "{http}/unsized/cut.db" << none << good << none << isNot(kGoodSize / 2) << kGoodSize / 2;
    QTest::newRow("grown file") << "{http}/grown.db" << none << good << none
                                << isNot(kGoodSize + 4096) << 0ll;
    QTest::newRow("grown file, no length given")
        << "{http}/unsized/grown.db" << none << good << none << larger << past;
    QTest::newRow("endless file") << "{http}/endless.db" << none << good << none << isNot(kEndless)
                                  << 0ll;
    QTest::newRow("endless file, no length given") << "{https}/unsized/endless.db"
                                                   << "{ca}" << good << none << larger << past;
    QTest::newRow("redirect loop")
        << "{http}/loop" << none << good << none << "redirects more than" << 0ll;
    QTest::newRow("redirect from https to http")
        << "{https}/to-http/good.db"
        << "{ca}" << good << none << "from https to http" << 0ll;
    // The query holds the password too, so the reason may name the status but must not quote the
    // address with its query.
    QTest::newRow("not found") << "{http}/missing.db?signature=" + kPassword << none << good << none
                               << "404" << 0ll;
    QTest::newRow("server error, a long page")
        << "{http}/failing/missing.db" << none << good << none << "500" << 0ll;
    QTest::newRow("frozen before answering") << "{http}/good.db" << none << good << "freeze"
                                             << "Nothing came" << 0ll;
    QTest::newRow("frozen before the handshake") << "{https}/good.db"
                                                 << "{ca}" << good << "freeze"
                                                 << "Nothing came" << 0ll;
    // How much has arrived by the time of the freeze depends on timing, so the count is only
    // required to lie between zero and the full size.
    QTest::newRow("frozen part way") << "{http}/slow/good.db" << none << good << "freeze part way"
                                     << "Nothing came" << -1ll;
    // Every byte resets the time limit; the whole transfer has one of its own.
    QTest::newRow("drip-fed") << "{http}/drip/good.db" << none << good << none << "came too slowly"
                              << -1ll;
    QTest::newRow("worker killed part way")
        << "{http}/slow/good.db" << none << good << "kill part way"
        << "slow/good.db" << -1ll; // the closed connection, or the count short of the size
    QTest::newRow("not a web address")
        << "file:///etc/passwd" << none << good << none << "not an http or https address" << 0ll;
}

void TestPublishedFileFetch::badDayKeepsTheOldFile() {
    QFETCH(QString, address);
    QFETCH(QString, caFile);
    QFETCH(QByteArray, sha256);
    QFETCH(QString, fault);
    QFETCH(QString, said);
    QFETCH(qint64, bytes);
    if (address.contains("endless") && !endless_)
        QSKIP("this file system cannot hold a sparse file of 64 GiB");
    PublishedFileFetch fetch = Fetch(address, caFile);
    if (!sha256.isEmpty())
        fetch.sha256 = sha256;
    // Thaws nginx on every way out, also when a failed check returns early; a group left stopped
    // would fail the rows after this one.
    const auto thaw = qScopeGuard([&] { SignalNginx(nginx_, SIGCONT); });
    // Stopped before the fetch starts, so not even the connection's first answer comes. The "part
    // way" faults do not match here and wait for data below.
    if (fault == "freeze")
        SignalNginx(nginx_, SIGSTOP);

    QElapsedTimer took;
    took.start();
    std::future<PublishedFileResult> running = FetchOnWorker(fetch);
    if (fault.endsWith("part way")) {
        // The fetch is a thread of this process, so its open file is visible under /proc/self/fd.
        // Striking only after data was written makes sure that the fault falls in the middle of
        // the transfer.
        QVERIFY(QTest::qWaitFor([&] { return WritingInto(dir_->path()); }, 10000));
        // A killed worker is replaced by the nginx master, so later rows are served again; for
        // that reason the signal goes to the worker alone and not to the group.
        if (fault.startsWith("freeze"))
            SignalNginx(nginx_, SIGSTOP);
        else
            QCOMPARE(::kill(NginxWorker(nginx_), SIGKILL), 0);
    }
    const bool ended = running.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Thawed before the verdict: if the check below fails, the return destroys the future, which
    // waits for the thread, and a fetch stuck on a frozen server then has a chance to end.
    SignalNginx(nginx_, SIGCONT);
    QVERIFY2(ended, "the fetch never ended");
    const PublishedFileResult result = running.get();
    QVERIFY2(took.elapsed() < 8000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(result.reason.contains(said), qPrintable(result.reason));
    if (bytes >= 0)
        QCOMPARE(result.bytes, bytes);
    else
        QVERIFY(result.bytes > 0 && result.bytes < kGoodSize);
    CheckOldFileWhole(result);
}

// A disk that fills up part way: the system's reason, and the old file whole.
void TestPublishedFileFetch::fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<bool>("tmpfs"); // else a file size limit
    QTest::addColumn<QString>("said");
    QTest::newRow("disk full") << true << "No space left on device";
    QTest::newRow("file size limit") << false << "File too large";
}

void TestPublishedFileFetch::fullDiskKeepsTheOldFile() {
    QFETCH(bool, tmpfs);
    QFETCH(QString, said);
    const QString folder = dir_->path();
    if (tmpfs) {
        // Mounting needs privileges the run may lack, hence the skip. The skip returns before the
        // unmount guard exists, so nothing is unmounted that was never mounted.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=128k", "tmpfs", folder}) != 0)
            QSKIP("cannot mount a tmpfs here");
        // The new mount hides the file init() wrote, so the old file is written again inside it.
        QVERIFY(WriteFile(destination_, kOld));
    }
    // Unmounts when the test returns, after the checks have read the folder and before init()
    // deletes it for the next row.
    const auto unmount = qScopeGuard([&] {
        if (tmpfs)
            QProcess::execute("umount", {folder});
    });
    const PublishedFileFetch fetch = Fetch("{http}/good.db");
    // With the file size limit only the reason comes back from the child; whether the old file
    // survived is read from the folder itself.
    PublishedFileResult result;
    if (tmpfs) {
        result = FetchOnWorker(fetch).get();
    } else {
        // The limit holds for the whole child, so the fetch runs on its main thread there.
        result.reason =
            RunWithFileSizeLimit(kGoodSize / 3, [&] { return FetchPublishedFile(fetch).reason; });
    }
    QVERIFY2(result.reason.contains(said) && result.reason.contains("LocalCache.db"),
             qPrintable(result.reason));
    CheckOldFileWhole(result);
}

// The client's own stop (the window closing) ends a slow fetch at once.
void TestPublishedFileFetch::stopEndsTheFetch() {
    // Declared before the future, so it is destroyed after it: the thread may read the flag until
    // the future's destructor has seen it end.
    std::atomic<bool> stop{false};
    std::future<PublishedFileResult> running = FetchOnWorker(Fetch("{http}/slow/good.db"), &stop);
    // Gives the fetch time to get under way, so that the stop meets a running transfer.
    QThread::msleep(500);
    QElapsedTimer took;
    took.start();
    stop = true;
    QVERIFY2(running.wait_for(std::chrono::seconds(20)) == std::future_status::ready,
             "the fetch never ended");
    // One second is less than the 2 second time limit Fetch() sets, so a fetch that merely timed
    // out would not pass.
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    const PublishedFileResult result = running.get();
    QVERIFY2(result.reason.contains("stopped"), qPrintable(result.reason));
    CheckOldFileWhole(result);
}

// A refused error status leaves the reply to Qt, which fails it: failed a
// second time, Qt would warn, on a race (so the answers are tried many times).
void TestPublishedFileFetch::errorStatusFailsTheReplyOnce() {
    // Has to be set before the first fetch; from here on a matching warning fails the test, even
    // when the result itself looks right.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
    // Two addresses in 20 rounds make 40 fetches, each finished before the next one starts.
    for (int round = 0; round < 20; ++round) {
        for (const auto& [address, status] : {std::pair{"{http}/missing.db", "404"},
                                              std::pair{"{http}/failing/missing.db", "500"}}) {
            const PublishedFileResult result = FetchOnWorker(Fetch(address)).get();
            QVERIFY2(result.reason.contains(status) && !result.replaced, qPrintable(result.reason));
        }
    }
}

QTEST_GUILESS_MAIN(TestPublishedFileFetch)
#include "test_published_file_fetch.moc"
