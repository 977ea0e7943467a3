// A second start asking the running instance to come forward, over a real
// local socket in a private folder.

#include "platform/instance_activation.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestInstanceActivation : public QObject {
    Q_OBJECT
private slots:
    void secondStartReachesTheRunningOne();
    void nobodyListening();
};

void TestInstanceActivation::secondStartReachesTheRunningOne() {
    QTemporaryDir folder;
    // A socket file a crashed instance left behind is taken over.
    QFile stale(folder.filePath("q.socket"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceActivation running("q", folder.path());
    QString problem;
    QVERIFY2(running.Listen(&problem), qPrintable(problem));
    // Only the user can reach it.
    QCOMPARE(QFile::permissions(folder.filePath("q.socket")) &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
    QSignalSpy requested(&running, &InstanceActivation::requested);
    for (int start = 1; start <= 2; ++start) {
        QVERIFY(InstanceActivation("q", folder.path()).Request());
        QTRY_COMPARE(requested.count(), start);
    }
}

void TestInstanceActivation::nobodyListening() {
    QTemporaryDir folder;
    QVERIFY(!InstanceActivation("q", folder.path()).Request());
}

QTEST_GUILESS_MAIN(TestInstanceActivation)
#include "test_instance_activation.moc"
