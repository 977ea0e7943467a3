// Which links the window hands to the desktop to open.

#include "main_window_test_fixture.h"

class TestOpenLink : public MainWindowTest {
    Q_OBJECT

private slots:
    void onlyWebLinksAreOpened_data();
    void onlyWebLinksAreOpened();
};

void TestOpenLink::onlyWebLinksAreOpened_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("shown"); // in the box when refused
    QTest::newRow("https") << "https://quillaby.example.org/help" << true << "";
    QTest::newRow("http") << "http://quillaby.example.org/help" << true << "";
    QTest::newRow("a local file") << "file:///etc/shadow" << false << "file:///etc/shadow";
    QTest::newRow("a path") << "/etc/passwd" << false << "/etc/passwd";
    QTest::newRow("a script") << "javascript:alert(1)" << false << "javascript:alert(1)";
    QTest::newRow("markup and escapes") << "<b>x</b>\x1b[31m\nhttps://quillaby.example.org" << false
                                        << "<b>x</b>\\x1b[31m\\x0ahttps://quillaby.example.org";
}

// The help and update links come from the server's [Info] row: only an http
// or https address reaches the desktop's opener; anything else is refused
// and shown as it is, its control characters escaped, never as markup.
void TestOpenLink::onlyWebLinksAreOpened() {
    QFETCH(QString, link);
    QFETCH(bool, opened);
    QFETCH(QString, shown);
    TestServer server("sqlite");
    AddCatalogue(server, 1);
    ProgramFolderFixture folder(server.Connection());
    Open(folder.Path());
    QVERIFY(WaitIdle());
    boxes_.clear();
    QList<QUrl> handed;
    S().dialogs.openUrl = [&](const QUrl& url) {
        handed << url;
        return true;
    };
    const auto forget = qScopeGuard([] { S().dialogs.openUrl = nullptr; });
    S().info.HelpLink = link;
    window_->Help1->trigger();
    if (opened) {
        QCOMPARE(handed, QList<QUrl>{QUrl(link)});
        QVERIFY(boxes_.isEmpty());
    } else {
        QVERIFY(handed.isEmpty());
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_.first().kind, BoxKind::Error);
        QVERIFY2(boxes_.first().text.endsWith("not a web address and was not opened: " + shown),
                 qPrintable(boxes_.first().text));
    }
}

QTEST_MAIN(TestOpenLink)
#include "test_open_link.moc"
