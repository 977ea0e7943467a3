// Hashed files reaching the window's submission list from the files page.

#include "main_window_test_fixture.h"

// Runs one hashing pass through a real window, from two files on disk to the rows a test server
// receives. One file's hashes are put in the catalogue beforehand and the other's are not, so a
// single run takes both the found and the not-found path. The catalogue must be loaded before the
// files are queued and hashed, and the results are read only once the run and its submission have
// ended.
class TestFilesPageWiring : public MainWindowTest {
    Q_OBJECT

private slots:
    void hashedFilesAreMarkedAndSubmitted();
};

void TestFilesPageWiring::hashedFilesAreMarkedAndSubmitted() {
    QTemporaryDir files;
    const QString known = WriteFile(files, "known.iso", QByteArray(300000, 'k'));
    const QString unknown = WriteFile(files, "unknown.iso", QByteArray(200000, 'u'));
    const FileHashResult k = HashFile({known.toStdString(), nullptr, nullptr, {}});
    const FileHashResult u = HashFile({unknown.toStdString(), nullptr, nullptr, {}});

    TestServer server("sqlite");
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    TestServer::ItemRow row;
    // Hashing the same bytes again gives these values, so the known file matches this item;
    // nothing of the unknown file's result is stored.
    row.sha1 = QString::fromStdString(k.sha1);
    row.isoCrc = QString::fromStdString(k.isoCrc);
    row.fileId = QString::fromStdString(k.fileId);
    row.fileSize = QString::number(k.size);
    server.AddItem(row);
    ProgramFolderFixture folder(server.Connection());
    Open(folder.Path());
    QTRY_COMPARE_WITH_TIMEOUT(S().browsed.items.Count(), 1u, 20000);
    QVERIFY(WaitIdle());

    FilesPage* page = window_->Files;
    QVERIFY(page->AddFileToQueue(known));
    QVERIFY(page->AddFileToQueue(unknown));
    QVERIFY(page->AddFileToQueue(known)); // the same path again: no second row
    QCOMPARE(page->Queue().Count(), 2);
    page->ToolButton6Click();
    // The missing list file alone proves nothing, since the new folder starts without one; the
    // second row's state shows that the run got that far.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder.dir.filePath("Submit.list")) &&
                                 page->Queue().At(1).state == RowState::NotFound,
                             20000);
    QVERIFY(WaitRunAndSubmission());
    QCOMPARE(page->Queue().At(0).state, RowState::Found);
    QCOMPARE(page->Queue().At(0).Text(3), QString("Found in the database"));
    QCOMPARE(page->Queue().At(1).Text(3), QString("Not found in the database"));
    // Only the unknown file reached the server; both lines left the list.
    ServerConnection c(server.Connection());
    QSqlQuery q = c.Run("select \"SHA1\" from \"SubmitFile\"");
    QStringList submitted;
    while (q.next())
        submitted << q.value(0).toString();
    // Comparing the whole list also rules out a second submission of the same file.
    QCOMPARE(submitted, QStringList{QString::fromStdString(u.sha1)});
    QCOMPARE(S().submitList.Count(), 0);
    QVERIFY(NamedChild<QPlainTextEdit>(window_->Submission, "Memo2")->toPlainText().isEmpty());
    QVERIFY(boxes_.isEmpty());
}

QTEST_MAIN(TestFilesPageWiring)
#include "test_files_page_wiring.moc"
