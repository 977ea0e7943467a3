// The shell's starters without a window: each worker runs once at a time and
// reports through the services' sink.

#include "shell/services.h"
#include "support/test_server.h"

#include <QtTest>

class TestServices : public QObject {
    Q_OBJECT
private slots:
    void twoQuickStartsRunOneCheck();
    void startupReportsInOrder();
};

namespace {

// Never freed: a worker a failed test leaves behind still meets it.
Services& Fresh() {
    return *new Services();
}

} // namespace

void TestServices::twoQuickStartsRunOneCheck() {
    TestServer server("sqlite");
    Services& services = Fresh();
    services.info.SetUp(QDir::tempPath(), server.Connection());
    QList<int> codes;
    services.reports.SetHandler([&](const WorkerReport& r) { codes << r.code; });
    QVERIFY(services.StartUpdateCheck());
    QVERIFY(!services.StartUpdateCheck());
    QTRY_VERIFY(codes.contains(CodeFinished));
    QCOMPARE(codes, (QList<int>{CodeStarted, CodeFinished}));
    QVERIFY(!services.busy.updateCheck.load());
    services.reports.DetachHandler();
}

void TestServices::startupReportsInOrder() {
    Services& services = Fresh();
    QList<QPair<int, int>> reports;
    services.reports.SetHandler([&](const WorkerReport& r) {
        reports.append({r.message, r.code});
    });
    services.StartStartup();
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports,
             (QList<QPair<int, int>>{{WM_STARTUP, CodeStarted}, {WM_STARTUP, CodeFinished}}));
    services.reports.DetachHandler();
}

QTEST_GUILESS_MAIN(TestServices)
#include "test_services.moc"
