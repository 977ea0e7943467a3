// The submission list on the submit page: kept, shown, and left alone or
// set aside when it cannot be read as it is.

#include "main_window_test_fixture.h"

class TestSubmitPageWiring : public MainWindowTest {
    Q_OBJECT

private slots:
    void unreachableServerKeepsSubmitList();
    void memoFollowsSubmitList();
    void unreadableSubmitListIsLeftAlone();
    void strayLinesAreSetAsideOnce();
};

void TestSubmitPageWiring::unreachableServerKeepsSubmitList() {
    QTemporaryDir files;
    const QString path = WriteFile(files, "a.bin", QByteArray(5000, 'a'));
    ProgramFolderFixture folder(UnreachableConnection());
    Open(folder.Path());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000); // the failed update check
    QVERIFY(WaitIdle());
    boxes_.clear();
    QVERIFY(window_->Files->AddFileToQueue(path));
    window_->Files->ToolButton6Click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000);
    QVERIFY(WaitRunAndSubmission());
    QCOMPARE(boxes_.last().text, QString("Failed to connect to the server."));
    QCOMPARE(S().submitList.Count(), 1);
    QFile list(folder.dir.filePath("Submit.list"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(list.readAll()), S().submitList.FirstLine() + "\r\n");
    // The memo follows the list a moment later.
    QTRY_COMPARE(NamedChild<QPlainTextEdit>(window_->Submission, "Memo2")->toPlainText(),
                 S().submitList.FirstLine());
}

void TestSubmitPageWiring::memoFollowsSubmitList() {
    auto values = [](int i) {
        return QString("%1,%2,%3,%4")
            .arg(i, 40, 10, QChar('0'))
            .arg("0000ABCD")
            .arg(QString(32, 'E'))
            .arg(i);
    };
    ProgramFolderFixture folder(UnreachableConnection());
    // One line of the old format, purged when the window is shown.
    WriteFile(folder.dir, "Submit.list", (values(0) + "\r\n").toLatin1());
    Open(folder.Path());
    QVERIFY(WaitIdle());
    QPlainTextEdit* memo = NamedChild<QPlainTextEdit>(window_->Submission, "Memo2");
    SubmitList& list = S().submitList;
    QCOMPARE(list.Count(), 0);
    QVERIFY(memo->toPlainText().isEmpty());
    // Appends and removals from the front in the mixes a hashing run and a
    // submission produce, the memo brought up after each step.
    const QList<QPair<int, int>> steps = {{3, 0}, {0, 1}, {2, 2}, {0, 3}, {4, 0}, {1, 4}, {0, 1}};
    int next = 1;
    for (const auto& [adds, removals] : steps) {
        for (int i = 0; i < adds; ++i)
            list.AddSubmitLine(values(next++));
        for (int i = 0; i < removals; ++i)
            list.RemoveFirstSubmitLine();
        window_->Submission->RefreshMemo();
        QCOMPARE(memo->toPlainText(), list.Lines().join('\n'));
    }
    // A reload starts over.
    list.AddSubmitLine(values(next++));
    list.Flush();
    list.LoadSubmitList();
    window_->Submission->RefreshMemo();
    QCOMPARE(memo->toPlainText(), list.Lines().join('\n'));
    QCOMPARE(list.Count(), 1);
}

// Something that is not a file where Submit.list belongs: the list cannot
// be read, so it is never replaced. The user hears of it once, with where the
// new lines go, and nothing of the finished files is lost.
void TestSubmitPageWiring::unreadableSubmitListIsLeftAlone() {
    TestServer server("sqlite");
    AddCatalogue(server, 1);
    ProgramFolderFixture folder(server.Connection());
    QVERIFY(QDir(folder.Path()).mkdir("Submit.list"));
    QTemporaryDir files;
    const QString a = WriteFile(files, "a.bin", QByteArray(3000, 'a'));
    const QString b = WriteFile(files, "b.bin", QByteArray(4000, 'b'));
    Open(folder.Path());
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_.size(), 1); // it cannot be read
    QVERIFY2(boxes_.first().text.contains("Submit.list") &&
                 boxes_.first().text.contains("Submit.added"),
             qPrintable(boxes_.first().text));
    QCOMPARE(boxes_.first().kind, BoxKind::Error);
    boxes_.clear();
    FilesPage* page = window_->Files;
    QVERIFY(page->AddFileToQueue(a));
    QVERIFY(page->AddFileToQueue(b));
    page->ToolButton6Click();
    QVERIFY(WaitRunAndSubmission());
    // Both lines were kept beside the list and reached the server; the list
    // is what it was.
    QCOMPARE(S().submitList.Count(), 0);
    ServerConnection c(server.Connection());
    QSqlQuery q = c.Run("select count(*) from \"SubmitFile\"");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QVERIFY(boxes_.isEmpty());
    QVERIFY(QFileInfo(folder.Path() + "/Submit.list").isDir());
    QVERIFY(!QFile::exists(folder.Path() + "/Submit.added"));
}

// Lines no run of this program wrote (a stray line, random bytes) never reach
// the server and never hold the others up: they are moved beside the list,
// and the user hears of it once for the whole run.
void TestSubmitPageWiring::strayLinesAreSetAsideOnce() {
    TestServer server("sqlite");
    AddCatalogue(server, 1);
    ProgramFolderFixture folder(server.Connection());
    const QString values = QString("%1,0000ABCD,%2,77").arg(QString(40, '7'), QString(32, 'E'));
    const QByteArray good = (SubmitVerify(values) + ',' + values).toLatin1();
    const QByteArray stray = "not a line of ours, four, commas, here, x";
    const QByteArray junk("\x01\xfe\xff binary", 11);
    WriteFile(folder.dir, "Submit.list", stray + "\r\n" + junk + "\r\n" + good + "\r\n");
    Open(folder.Path());
    QVERIFY(WaitIdle());
    boxes_.clear();
    QCOMPARE(S().submitList.Count(), 3);
    window_->Submission->Button3Click();
    QVERIFY(WaitRunAndSubmission());
    QTRY_COMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_.first().text.startsWith("2 line(s) of the submission list") &&
                 boxes_.first().text.contains("Submit.setaside"),
             qPrintable(boxes_.first().text));
    QCOMPARE(S().submitList.Count(), 0);
    QFile setAside(folder.dir.filePath("Submit.setaside"));
    QVERIFY(setAside.open(QIODevice::ReadOnly));
    QCOMPARE(setAside.readAll(), stray + "\r\n" + junk + "\r\n");
    ServerConnection c(server.Connection());
    QSqlQuery q = c.Run("select \"Verify\" from \"SubmitFile\"");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString().toLatin1(), good.left(40));
    QVERIFY(!q.next());
}

QTEST_MAIN(TestSubmitPageWiring)
#include "test_submit_page_wiring.moc"
