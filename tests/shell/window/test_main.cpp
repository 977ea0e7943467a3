// The client started as a process: one instance at a time, answers on the
// terminal without a window, and leftover locks.

#include "main_window_test_fixture.h"

class TestMain : public MainWindowTest {
    Q_OBJECT

private slots:
    void secondInstanceExitsAtOnce();
    void answersHelpAndVersionWithoutWindow_data();
    void answersHelpAndVersionWithoutWindow();
    void leftoverLockNeverLocksOut_data();
    void leftoverLockNeverLocksOut();
};

void TestMain::secondInstanceExitsAtOnce() {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QProcessEnvironment env = ClientEnvironment(runtime.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QUILLABY_CLIENT);
    QVERIFY(first.waitForStarted());
    // Holding the lock, the first instance writes its process number in it.
    QTRY_COMPARE_WITH_TIMEOUT(LockOwner(runtime.path()), QByteArray::number(first.processId()),
                              10000);
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QUILLABY_CLIENT);
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // A crashed instance leaves its lock behind; the next start is not blocked.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(5000));
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(QUILLABY_CLIENT);
    QVERIFY(third.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(LockOwner(runtime.path()), QByteArray::number(third.processId()),
                              10000);
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished(5000);
}

void TestMain::answersHelpAndVersionWithoutWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("answer"); // how the output starts
    const QByteArray version = "quillaby " QUILLABY_VERSION "\n";
    const QByteArray usage = "usage: quillaby [--help] [--version]\n";
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("--help") << QStringList{"--help"} << usage;
    QTest::newRow("-h") << QStringList{"-h"} << usage;
    // Qt's own options are left to Qt, and -platformtheme is no -h among
    // other letters.
    QTest::newRow("after Qt's options")
        << QStringList{"-platformtheme", "none", "-style", "fusion", "--version"} << version;
}

void TestMain::answersHelpAndVersionWithoutWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, answer);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM"); // no window could open: none must be needed
    client.setProcessEnvironment(env);
    client.start(QUILLABY_CLIENT, arguments);
    QVERIFY(client.waitForFinished(10000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    const QByteArray out = client.readAllStandardOutput();
    QVERIFY2(out.startsWith(answer), out.constData());
}

void TestMain::leftoverLockNeverLocksOut_data() {
    // What a crash or a stray program can leave where the lock lives.
    QTest::addColumn<QByteArray>("content"); // "<folder>": a folder in its place
    QTest::newRow("empty lock file") << QByteArray();
    QTest::newRow("garbled lock file") << QByteArray("\xff\x00garbage\n-1\n");
    QTest::newRow("another process number") << QByteArray("1\nquillaby\nhost\n");
    QTest::newRow("unusable lock") << QByteArray("<folder>");
}

void TestMain::leftoverLockNeverLocksOut() {
    QFETCH(QByteArray, content);
    QTemporaryDir runtime;
    QString folder = runtime.filePath("run");
    QVERIFY(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (content == "<folder>") {
        // A folder where the lock file should be: it cannot be locked at all.
        QVERIFY(QDir().mkpath(QDir(folder).filePath("Quillaby_run_flag.lock")));
    } else {
        QFile lock(QDir(folder).filePath("Quillaby_run_flag.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }
    const QProcessEnvironment env = ClientEnvironment(folder);
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(QUILLABY_CLIENT);
    QVERIFY(client.waitForStarted());
    // Started: holding the lock, or saying why it runs without one.
    if (content == "<folder>") {
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += client.readAllStandardError()).contains("single-instance lock"), 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(LockOwner(folder), QByteArray::number(client.processId()), 10000);
    }
    QCOMPARE(client.state(), QProcess::Running);
    client.kill();
    client.waitForFinished(5000);
}

QTEST_MAIN(TestMain)
#include "test_main.moc"
