// Adding files and folders to the files page's queue, and removing them.

#include "files_page_test_fixture.h"

class TestFilesPageAdds : public FilesPageTest {
    Q_OBJECT

private slots:
    void addRules();
    void addFolderWalksEveryDepth();
    void namesOutsideTheEncodingAreHashed();
    void dropsAddFilesAndFolders();
    void deleteKeyLatch();
};

void TestFilesPageAdds::addRules() {
    const QString file = WriteFile(Path("Disc/File.BIN"), Bytes(1000, 8));
    QVERIFY(page_->AddFileToQueue(file));
    // The same path is the same row; the same letters in another case are
    // another file.
    QVERIFY(page_->AddFileToQueue(file));
    QCOMPARE(page_->Queue().Count(), 1);
    const QString otherCase = WriteFile(Path("Disc/file.bin"), Bytes(1000, 9));
    QVERIFY(page_->AddFileToQueue(otherCase));
    QCOMPARE(page_->Queue().Count(), 2);
    QCOMPARE(page_->Queue().At(1).Text(QueueCol::FullPath), otherCase);
    // Empty files are skipped without a word.
    QVERIFY(page_->AddFileToQueue(WriteFile(Path("empty.bin"), "")));
    QCOMPARE(page_->Queue().Count(), 2);
    QVERIFY(messages_.isEmpty());

    // A file that cannot be opened ends the add: the ones before it stay, the
    // rest are not added, and the message names it.
    const QString first = WriteFile(Path("first.bin"), "1");
    const QString missing = Path("missing.bin");
    const QString last = WriteFile(Path("last.bin"), "3");
    AddFiles({first, missing, last});
    QCOMPARE(page_->Queue().Count(), 3);
    QVERIFY(RowOf(first) >= 0);
    QCOMPARE(RowOf(last), -1);
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(missing), qPrintable(messages_[0]));
    QVERIFY2(messages_[0].endsWith(": The file or folder does not exist"),
             qPrintable(messages_[0]));
    QCOMPARE(details_[0], SystemErrorText(ENOENT));
}

void TestFilesPageAdds::addFolderWalksEveryDepth() {
    const QString root = Path("tree");
    const QStringList files{WriteFile(root + "/top.bin", "1"),
                            WriteFile(root + "/.hidden.bin", "22"),
                            WriteFile(root + "/a/.hidden folder/in.bin", "333"),
                            WriteFile(root + "/a/b/c/deep.bin", Bytes(1234567, 9))};
    WriteFile(root + "/a/empty.bin", "");
    w_->dialogs.openFolder = [root](QWidget*) { return root; };
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton4"), Qt::LeftButton);
    QCOMPARE(page_->Queue().Count(), files.size());
    for (const QString& file : files)
        QVERIFY2(RowOf(file) >= 0, qPrintable(file));
    QCOMPARE(Row(files[3]).Text(QueueCol::FilePath), root + "/a/b/c/");
    QCOMPARE(Row(files[3]).Text(QueueCol::FileSize), FormatGroupedInteger(1234567));
    // Adding it again adds nothing.
    QVERIFY(page_->AddFolderToQueue(root + '/'));
    QCOMPARE(page_->Queue().Count(), files.size());
    QVERIFY(messages_.isEmpty());

    // A closing window ends the walk at the next entry.
    const QString other = Path("other");
    WriteFile(other + "/x.bin", "x");
    w_->closing = true;
    QVERIFY(!page_->AddFolderToQueue(other));
    w_->closing = false;
    QCOMPARE(page_->Queue().Count(), files.size());
}

// Names that are not valid UTF-8 (written by an older system, say) cannot be
// spelt as text; the folder is still walked and the file still read.
void TestFilesPageAdds::namesOutsideTheEncodingAreHashed() {
    const QByteArray root = QFile::encodeName(Path("odd"));
    const QByteArray folder = root + "/old\xe9name";
    QVERIFY(::mkdir(root.constData(), 0700) == 0);
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    // The temporary folder's clean-up cannot spell these names.
    const auto remove = qScopeGuard([&] {
        QProcess::execute("rm", {"-rf", "--", QFile::decodeName(root)});
    });
    // Each pair reads the same as text (alike after decoding, or alike but
    // for letter case) and still names two files.
    const QList<QByteArray> files = {root + "/a\xff.bin", root + "/a\xfe.bin",
                                     folder + "/b\xfe.bin", root + "/C.iso", root + "/c.iso"};
    for (const QByteArray& file : files) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, file.constData(), size_t(file.size())), ssize_t(file.size()));
        ::close(fd);
    }
    QVERIFY(page_->AddFolderToQueue(Path("odd")));
    QCOMPARE(page_->Queue().Count(), files.size());
    // Adding the folder again adds nothing: the same bytes are the same file.
    QVERIFY(page_->AddFolderToQueue(Path("odd")));
    QCOMPARE(page_->Queue().Count(), files.size());
    QVERIFY(RunToEnd());
    for (int row = 0; row < files.size(); ++row)
        QCOMPARE(page_->Queue().At(row).state, RowState::NotFound);
    QCOMPARE(w_->submitList.Lines().size(), files.size());
    QVERIFY(messages_.isEmpty());
}

void TestFilesPageAdds::dropsAddFilesAndFolders() {
    const QString file = WriteFile(Path("dropped.bin"), "file");
    const QString folder = Path("dropped folder");
    WriteFile(folder + "/inner/one.bin", "1");
    WriteFile(folder + "/two.bin", "2");
    WriteFile(Path("dropped empty.bin"), "");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder),
                  QUrl::fromLocalFile(Path("dropped empty.bin")),
                  QUrl::fromLocalFile(Path("not there"))});
    QWidget* viewport = NamedChild<GroupedListView>(page_, "ListView2")->viewport();
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(page_->Queue().Count(), 3);
    QCOMPARE(page_->Queue().At(0).Text(QueueCol::FullPath), file);
    QVERIFY(RowOf(folder + "/inner/one.bin") > 0);
    QVERIFY(messages_.isEmpty());
}

void TestFilesPageAdds::deleteKeyLatch() {
    QStringList paths;
    for (const char* name : {"a", "b", "c", "d"})
        paths << WriteFile(Path(name), name);
    AddFiles(paths);
    QWidget* list = NamedChild<GroupedListView>(page_, "ListView2");
    const auto names = [this] {
        QStringList out;
        for (int p = 0; p < page_->Queue().Count(); ++p)
            out << page_->Queue().At(p).Text(QueueCol::FileName);
        return out;
    };

    Select(1);
    QTest::keyPress(list, Qt::Key_Delete);
    QCOMPARE(names(), (QStringList{"a", "c", "d"}));
    // Still held: a second press (and the platform's repeats) delete nothing.
    Select(1);
    QTest::keyPress(list, Qt::Key_Delete);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(list, &repeat);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(list, &repeatRelease);
    QCoreApplication::sendEvent(list, &repeat);
    QCOMPARE(names(), (QStringList{"a", "c", "d"}));
    // Released: the next press deletes again, and nothing is selected after it.
    QTest::keyRelease(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(names(), (QStringList{"a", "d"}));
    QVERIFY(NamedChild<GroupedListView>(page_, "ListView2")->SelectedRows().isEmpty());
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(names(), (QStringList{"a", "d"}));

    // The row being hashed stays.
    const QString big = WriteFile(Path("big"), Bytes(8 << 20, 17));
    AddFiles({big});
    WorkerGate& gate = *gate_;
    gate.Hold(big);
    Select(0);
    QTest::keyClick(list, Qt::Key_Delete); // a goes before the run
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    QTRY_VERIFY(gate.reached.load());
    QCOMPARE(StateOf(big), RowState::Hashing);
    Select(RowOf(big));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(names(), (QStringList{"d", "big"}));
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton7"), Qt::LeftButton);
    gate.release.release();
    QTRY_VERIFY(finished_ == 1 && !w_->running.load());
}

QTEST_MAIN(TestFilesPageAdds)
#include "test_files_page_adds.moc"
