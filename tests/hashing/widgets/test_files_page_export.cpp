// Taking results out of the files page: copy items, the containing folder,
// and exports to CSV and SHA-1 check files.

#include "files_page_test_fixture.h"

class TestFilesPageExport : public FilesPageTest {
    Q_OBJECT

private slots:
    void copyItemsTakeTheChosenRows();
    void openContainingFolder();
    void exportCsv();
    void exportSha1CheckFileReadBySha1sum();
    void failedExportKeepsTheOldFile();

private:
    // The items that take results out which the menu offers, as the user
    // opens it on the list.
    QStringList OfferedResultItems();
};

namespace {

// Small files whose digests are well known: SHA1, CRC-32 and MD4 (a file
// shorter than one ed2k chunk has the MD4 of its bytes for its ed2k hash).
const QByteArray kAbc = "abc";
const Digests kAbcDigests{"A9993E364706816ABA3E25717850C26C9CD0D89D", "352441C2",
                          "A448017AAF21D8525FC10AE87AA6729D", 3};
const QByteArray kFox = "The quick brown fox jumps over the lazy dog";
const Digests kFoxDigests{"2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12", "414FA339",
                          "1BEE69A46BA811185C194762ABAEAE90", 43};

const QStringList kResultItems{"CopySha1Hash1",       "CopyIsoCrc1",           "CopyEd2kHash1",
                               "CopyEd2kLink1",       "OpenContainingFolder1", "ExportAsCsv1",
                               "ExportSha1CheckFile1"};

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

} // namespace

QStringList TestFilesPageExport::OfferedResultItems() {
    auto* list = NamedChild<GroupedListView>(page_, "ListView2");
    auto* menu = NamedChild<QMenu>(page_, "PopupMenu4");
    emit list->customContextMenuRequested(QPoint(10, 10));
    QStringList offered;
    for (const QString& name : kResultItems)
        if (NamedChild<QAction>(menu, qPrintable(name))->isEnabled())
            offered << name;
    menu->hide();
    return offered;
}

// The copy items put a value of each chosen row on the clipboard, a line
// each, passing over rows that have none yet; they are offered only when a
// chosen row has been hashed.
void TestFilesPageExport::copyItemsTakeTheChosenRows() {
    const QString abc = WriteFile(Path("abc.txt"), kAbc);
    const QString fox = WriteFile(Path("fox|1.txt"), kFox);
    AddFiles({abc, fox});
    QVERIFY(RunToEnd());
    const QString waiting = WriteFile(Path("waiting.txt"), "w");
    AddFiles({waiting});
    page_->SyncList();

    Select(-1);
    QCOMPARE(OfferedResultItems(), (QStringList{"ExportAsCsv1", "ExportSha1CheckFile1"}));
    Select(RowOf(waiting));
    QCOMPARE(OfferedResultItems(),
             (QStringList{"OpenContainingFolder1", "ExportAsCsv1", "ExportSha1CheckFile1"}));

    // The user chooses one row at a time; the items take every chosen row.
    QBitArray chosen(3);
    for (const QString& path : {abc, fox, waiting})
        chosen.setBit(RowOf(path));
    NamedChild<GroupedListView>(page_, "ListView2")->SelectRows(chosen);
    QCOMPARE(OfferedResultItems(), kResultItems);
    const std::pair<const char*, QString> cases[] = {
        {"CopySha1Hash1", kAbcDigests.sha1 + "\r\n" + kFoxDigests.sha1 + "\r\n"},
        {"CopyIsoCrc1", kAbcDigests.crc + "\r\n" + kFoxDigests.crc + "\r\n"},
        {"CopyEd2kHash1", kAbcDigests.fileId + "\r\n" + kFoxDigests.fileId + "\r\n"},
        {"CopyEd2kLink1", "ed2k://|file|abc.txt|3|A448017AAF21D8525FC10AE87AA6729D|/\r\n"
                          "ed2k://|file|fox%7C1.txt|43|1BEE69A46BA811185C194762ABAEAE90|/\r\n"},
    };
    for (const auto& [item, text] : cases) {
        QGuiApplication::clipboard()->clear();
        NamedChild<QAction>(page_, item)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }
}

// The chosen row's folder goes to the desktop as a file URL, whatever its
// name holds; a folder that is gone or that the desktop cannot open is said.
void TestFilesPageExport::openContainingFolder() {
    const QString folder = Path("a #1 ?x=%41/");
    const QString file = WriteFile(folder + "f.txt", kAbc);
    AddFiles({file});
    QList<QUrl> opened;
    bool desktopOpens = true;
    w_->dialogs.openUrl = [&](const QUrl& url) {
        opened << url;
        return desktopOpens;
    };
    QAction* item = NamedChild<QAction>(page_, "OpenContainingFolder1");
    Select(RowOf(file));
    item->trigger();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].isLocalFile());
    QCOMPARE(opened[0].toLocalFile(), folder);
    QVERIFY(messages_.isEmpty());

    desktopOpens = false;
    item->trigger();
    QCOMPARE(messages_, QStringList{folder + ": The desktop could not open this folder."});

    messages_.clear();
    opened.clear();
    QVERIFY(QDir(folder).removeRecursively());
    item->trigger();
    QVERIFY(opened.isEmpty());
    QCOMPARE(messages_, QStringList{folder + ": The file or folder does not exist"});
    QCOMPARE(details_.last(), SystemErrorText(ENOENT));
}

// Every hashed row, found or not, in list order: RFC 4180 quoting, UTF-8, the
// matching item's name for a found row, and no formula from a file name.
void TestFilesPageExport::exportCsv() {
    const QString abc = WriteFile(Path("abc.txt"), kAbc);
    const QString quoted = WriteFile(Path("x,\"y\" 文件.txt"), kFox);
    const QString formula = WriteFile(Path("=SUM(1).txt"), Bytes(1234, 2));
    Catalogue(abc, 1, "Alpha, \"beta\"", kAbcDigests);
    AddFiles({abc, quoted, formula});
    QVERIFY(RunToEnd());
    AddFiles({WriteFile(Path("waiting.txt"), "w")});
    const QString target = Path("export.csv");
    WriteFile(target, "an older export");
    w_->dialogs.saveFile = [&](QWidget*) { return target; };
    NamedChild<QAction>(page_, "ExportAsCsv1")->trigger();
    QVERIFY(messages_.isEmpty());
    QByteArray expected =
        "File Name,File Path,File Size,SHA1,ISO/CRC,File ID,State,Name\r\n"
        "abc.txt,<folder>,3,A9993E364706816ABA3E25717850C26C9CD0D89D,352441C2,"
        "A448017AAF21D8525FC10AE87AA6729D,Found in the database,\"Alpha, \"\"beta\"\"\"\r\n"
        "\"x,\"\"y\"\" 文件.txt\",<folder>,43,2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12,"
        "414FA339,1BEE69A46BA811185C194762ABAEAE90,Not found in the database,\r\n"
        "'=SUM(1).txt,<folder>,1234,E6B0BDD05F2DD1EFDF650BEDF9B3D988A7BCCF68,5DB60D01,"
        "BF4F03552D252934289BDFA77AF92AFC,Not found in the database,\r\n";
    expected.replace("<folder>", QFile::encodeName(dir_->path()) + '/');
    QCOMPARE(Contents(target), expected);

    // Cancelled: nothing is written.
    QVERIFY(QFile::remove(target));
    w_->dialogs.saveFile = [](QWidget*) { return QString(); };
    NamedChild<QAction>(page_, "ExportAsCsv1")->trigger();
    QVERIFY(!QFile::exists(target));
    QVERIFY(messages_.isEmpty());
}

// sha1sum itself checks the file, from the folder it was saved in: names it
// escapes, a subfolder, a name outside the system's encoding and a file
// elsewhere (by its full path).
void TestFilesPageExport::exportSha1CheckFileReadBySha1sum() {
    const QString root = Path("check");
    WriteFile(root + "/abc.txt", kAbc);
    WriteFile(root + "/sub/back\\slash.txt", kFox);
    WriteFile(root + "/new\nline.txt", Bytes(1234, 2));
    WriteFile(root + "/car\rriage.txt", Bytes(3000, 3));
    const QByteArray odd = QFile::encodeName(root) + "/odd\xff.bin";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "odd", 3), ssize_t(3));
    ::close(fd);
    // The temporary folder's clean-up cannot spell that name.
    const auto remove = qScopeGuard([&] { QProcess::execute("rm", {"-rf", "--", root}); });
    const QString outside = WriteFile(Path("outside.txt"), "outside");
    QVERIFY(page_->AddFolderToQueue(root));
    AddFiles({outside});
    QVERIFY(RunToEnd());
    AddFiles({WriteFile(Path("waiting.txt"), "w")});

    w_->dialogs.saveFile = [&](QWidget*) { return root + "/hashes.sha1"; };
    NamedChild<QAction>(page_, "ExportSha1CheckFile1")->trigger();
    QVERIFY(messages_.isEmpty());
    const QByteArray text = Contents(root + "/hashes.sha1");
    QCOMPARE(text.count('\n'), 6);
    const QByteArray lines = '\n' + text;
    QVERIFY(lines.contains("\na9993e364706816aba3e25717850c26c9cd0d89d  abc.txt\n"));
    QVERIFY(
        lines.contains("\n\\2fd4e1c67a2d28fced849ee1bb76e7391b93eb12  sub/back\\\\slash.txt\n"));
    QVERIFY(lines.contains("  " + QFile::encodeName(outside) + '\n'));

    const auto check = [&root](QByteArray* said) {
        QProcess sha1sum;
        sha1sum.setWorkingDirectory(root);
        sha1sum.start("sha1sum", {"--strict", "-c", "hashes.sha1"});
        if (!sha1sum.waitForFinished())
            return -1;
        *said = sha1sum.readAllStandardOutput() + sha1sum.readAllStandardError();
        return sha1sum.exitCode();
    };
    QByteArray said;
    QCOMPARE(check(&said), 0);
    QVERIFY2(said.count(": OK\n") == 6, said.constData());
    // And it is a check: a changed file fails it.
    WriteFile(root + "/abc.txt", "abd");
    QCOMPARE(check(&said), 1);
    QVERIFY2(said.contains("abc.txt: FAILED\n"), said.constData());
}

// A write that fails part-way (here at a file size limit, as on a full disk)
// leaves the file that was there whole and nothing beside it, and says why.
void TestFilesPageExport::failedExportKeepsTheOldFile() {
    AddFiles({WriteFile(Path("abc.txt"), kAbc), WriteFile(Path("fox.txt"), kFox)});
    QVERIFY(RunToEnd());
    const QString target = Path("export");
    w_->dialogs.saveFile = [&](QWidget*) { return target; };
    for (const char* item : {"ExportAsCsv1", "ExportSha1CheckFile1"}) {
        WriteFile(target, "old");
        const QDir folder(dir_->path());
        const auto entries = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
        const QStringList before = folder.entryList(entries);
        const QString said = RunWithFileSizeLimit(40, [&] {
            NamedChild<QAction>(page_, item)->trigger();
            return messages_.join('\n');
        });
        QVERIFY2(said.contains("export") && said.contains(SystemErrorText(EFBIG)),
                 qPrintable(said));
        QCOMPARE(Contents(target), QByteArray("old"));
        QCOMPARE(folder.entryList(entries), before);
    }
}

QTEST_MAIN(TestFilesPageExport)
#include "test_files_page_export.moc"
