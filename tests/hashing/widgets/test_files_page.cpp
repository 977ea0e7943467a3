// The files page on the offscreen platform with real files, a small
// catalogue and real hashing runs, reports reaching the page the way the
// window passes them on.

#include "hashing/files_test_util.h"
#include "hashing/widgets/files_page.h"
#include "hashing/worker/hash_info.h"
#include "hashing/worker/hash_texts.h"
#include "hashing/worker/hash_thread.h"
#include "language/error_texts.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/size_text.h"
#include "platform/system_error.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/status_icon.h"
#include "submission/submit_list.h"
#include "support/column_widths.h"
#include "support/file_size_limit.h"
#include "support/files_page_world.h"
#include "support/items.h"
#include "support/named_child.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filestest;

namespace {

const QString kWaiting = QStringLiteral("Waiting for hash");
const QString kFound = QStringLiteral("Found in the database");
const QString kNotFound = QStringLiteral("Not found in the database");

FilesPageWorld* w_ = nullptr;

// A file's digests and size, as the page hands them on.
struct Digests {
    QString sha1, crc, fileId;
    qint64 size = 0;
    // "SHA1,CRC,FILEID,SIZE", as the submission list takes them.
    QString Values() const {
        return QStringList{sha1, crc, fileId, QString::number(size)}.join(',');
    }
};

// Of Bytes(300000, 1) and Bytes(1234, 2), worked out once by other tools on
// the same bytes (Bytes written out by a few lines of Python): sha1sum,
// Python's zlib.crc32, and openssl dgst -md4 -provider legacy -provider
// default, as a file shorter than one ed2k chunk (9,728,000 bytes) has the
// MD4 of its bytes for its ed2k hash. rhash --sha1 --crc32 --ed2k agrees.
const Digests kKnownDigests{"8305051B54E680E3FE263B4E61D984031AA87393", "C88FDB87",
                            "A01261D55B57D9CF2FE3B7957F1EED69", 300000};
const Digests kUnknownDigests{"E6B0BDD05F2DD1EFDF650BEDF9B3D988A7BCCF68", "5DB60D01",
                              "BF4F03552D252934289BDFA77AF92AFC", 1234};

// Holds the worker inside a file after its second block until released.
struct WorkerGate {
    std::atomic<bool> reached{false};
    QSemaphore release;
    std::atomic<int> blocks{0};
    std::string path; // only this file is held

    void Hold(const QString& file) {
        path = QFile::encodeName(file).toStdString();
        w_->workerHook = [this](HashThreadParams& p) {
            p.hashFile = [this](const FileHashParams& fp) {
                blocks = fp.path == path ? 0 : -1000000;
                return HashFile(fp);
            };
            p.afterBlockRead = [this](uint64_t) {
                if (++blocks == 2) {
                    reached = true;
                    release.acquire();
                }
            };
        };
    }
};

// The group a row is shown under (group view).
int GroupIdOf(const GroupedListModel* model, int row) {
    const int position = model->GroupOfIndex(model->IndexOfRow(row).parent());
    return position < 0 ? 0 : model->GroupAt(position).id;
}

} // namespace

class TestFilesPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageLayout();
    void foundAndNotFoundGoToSubmitList();
    void stopInMiddleOfLargeFile();
    void deletedFileDoesNotStallRun();
    void startWithEmptyQueue();
    void addRules();
    void addFolderWalksEveryDepth();
    void namesOutsideTheEncodingAreHashed();
    void dropsAddFilesAndFolders();
    void commandsDuringRun_data();
    void commandsDuringRun();
    void chooserShowsEveryMatch();
    void deleteKeyLatch();
    void groupingToggle();
    void bulkChangesKeepColumnsAndSelection();
    void languageChangesCaptionsNotRowTexts();
    void systemReasonsInTheInterfaceLanguage_data();
    void systemReasonsInTheInterfaceLanguage();
    void rowPictureMatchesItsTexts();
    void columnsShowWholeTexts_data();
    void columnsShowWholeTexts();
    void closingDuringRun();
    void copyItemsTakeTheChosenRows();
    void openContainingFolder();
    void exportCsv();
    void exportSha1CheckFileReadBySha1sum();
    void failedExportKeepsTheOldFile();
    void emptyQueueShowsTheDropHint();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    // A catalogue item with the file's hashes, or with the ones given.
    void Catalogue(const QString& path, quint32 id, const QString& name);
    void Catalogue(const QString& path, quint32 id, const QString& name, const Digests& digests);
    void AddFiles(const QStringList& paths);
    bool RunToEnd();
    int RowOf(const QString& path) const;
    RowState StateOf(const QString& path) const { return Row(path).state; }
    const QueueRow& Row(const QString& path) const { return page_->Queue().At(RowOf(path)); }
    void Select(int row);
    // The items that take results out which the menu offers, as the user
    // opens it on the list.
    QStringList OfferedResultItems();

    std::unique_ptr<QTemporaryDir> dir_;
    // Outlives each test function, so a failed test cannot leave the worker
    // waiting on a gate that is gone.
    std::unique_ptr<WorkerGate> gate_;
    FilesPage* page_ = nullptr;
    int finished_ = 0;
    QStringList messages_;
    QStringList details_; // each box's details, beside messages_
};

void TestFilesPage::initTestCase() {
    w_ = new FilesPageWorld;
    QVERIFY(w_->mui.LoadLanguage(MUI::English));
    SetMessageBoxResponder(MessageBoxContentResponder([this](const MessageBoxContent& box) {
        messages_ << box.text;
        details_ << box.details;
        return true;
    }));
}

void TestFilesPage::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    w_->submitList.SetPath(Path("Submit.list"));
    QVERIFY(w_->submitList.LoadSubmitList());
    w_->items.Clear();
    messages_.clear();
    details_.clear();
    finished_ = 0;
    w_->closing = false;
    gate_ = std::make_unique<WorkerGate>();
    page_ = new FilesPage(w_->Context());
    w_->Attach(page_);
    // Every change the queue makes to the list keeps the model's contract.
    new QAbstractItemModelTester(NamedChild<GroupedListView>(page_, "ListView2")->Model(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, page_);
    page_->resize(900, 600);
    page_->show();
    connect(page_, &FilesPage::runFinished, this, [this] { ++finished_; });
}

void TestFilesPage::cleanup() {
    w_->hashing = false;
    gate_->release.release(1000);
    QTRY_VERIFY_WITH_TIMEOUT(!w_->running.load(), 30000);
    w_->reports.DetachHandler();
    delete page_;
    page_ = nullptr;
    w_->workerHook = nullptr;
    w_->dialogs.openFiles = nullptr;
    w_->dialogs.openFolder = nullptr;
    w_->dialogs.saveFile = nullptr;
    w_->dialogs.openUrl = nullptr;
    QVERIFY(w_->mui.LoadLanguage(MUI::English));
}

void TestFilesPage::Catalogue(const QString& path, quint32 id, const QString& name) {
    FileHashParams p;
    p.path = QFile::encodeName(path).toStdString();
    const FileHashResult r = HashFile(p);
    QCOMPARE(r.status, FileHashResult::Status::Done);
    Catalogue(path, id, name,
              {QString::fromStdString(r.sha1), QString::fromStdString(r.isoCrc),
               QString::fromStdString(r.fileId), qint64(r.size)});
}

void TestFilesPage::Catalogue(const QString& path, quint32 id, const QString& name,
                              const Digests& digests) {
    ItemDetails item =
        CatalogueItem(id, name, QFileInfo(path).fileName(), QString::number(digests.size));
    item.SHA1 = digests.sha1;
    item.ISOCRC = digests.crc;
    item.ProductType = "Type";
    item.ProductName = "Product";
    item.DatePosted = 40368.0;
    w_->items.Add(std::move(item));
}

void TestFilesPage::AddFiles(const QStringList& paths) {
    w_->dialogs.openFiles = [paths](QWidget*) { return paths; };
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton3"), Qt::LeftButton);
    w_->dialogs.openFiles = nullptr;
}

bool TestFilesPage::RunToEnd() {
    // A real event loop rather than QTest's polling wait, which sleeps between
    // rounds and so would hold each of the worker's reports up.
    const int before = finished_;
    QEventLoop loop;
    const auto ended =
        connect(page_, &FilesPage::runFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    if (finished_ == before)
        loop.exec();
    disconnect(ended);
    return finished_ > before && QTest::qWaitFor([] { return !w_->running.load(); }, 30000);
}

int TestFilesPage::RowOf(const QString& path) const {
    for (int p = 0; p < page_->Queue().Count(); ++p)
        if (page_->Queue().At(p).Text(QueueCol::FullPath) == path)
            return p;
    return -1;
}

void TestFilesPage::Select(int row) {
    page_->SyncList();
    QBitArray mask(NamedChild<GroupedListView>(page_, "ListView2")->Model()->RowCount());
    if (row >= 0)
        mask.setBit(row);
    NamedChild<GroupedListView>(page_, "ListView2")->SelectRows(mask);
}

void TestFilesPage::pageLayout() {
    for (const char* name : {"ToolBar2", "ToolButton3", "ToolButton4", "ToolButton6", "ToolButton7",
                             "ListView2", "Splitter2", "Panel8", "ComboBox1", "Memo1", "Panel14",
                             "ToolButton13", "Panel15", "Timer2"})
        QVERIFY2(page_->findChild<QObject*>(name), name);
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(!NamedChild<QToolButton>(page_, "ToolButton6")->isChecked());
    QVERIFY(NamedChild<QComboBox>(page_, "ComboBox1")->isHidden());
    QVERIFY(!NamedChild<QComboBox>(page_, "ComboBox1")->isEditable());
    QVERIFY(NamedChild<QPlainTextEdit>(page_, "Memo1")->isReadOnly());
    QVERIFY(NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().isEmpty());
    QCOMPARE(NamedChild<QTimer>(page_, "Timer2")->interval(), 500);
    QVERIFY(!NamedChild<QTimer>(page_, "Timer2")->isActive());
    QVERIFY(NamedChild<QAction>(page_, "GroupingbyState1")->isChecked());
    QVERIFY(NamedChild<GroupedListView>(page_, "ListView2")->GroupView());
    QCOMPARE(NamedChild<GroupedListView>(page_, "ListView2")->selectionMode(),
             QAbstractItemView::SingleSelection);

    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    QCOMPARE(model->GroupCount(), 3);
    const QStringList headers{kWaiting, kFound, kNotFound};
    for (int g = 0; g < 3; ++g) {
        QCOMPARE(model->GroupAt(g).id, g + 1);
        QCOMPARE(model->GroupAt(g).header, headers[g]);
        QVERIFY(model->GroupAt(g).collapsible);
    }
    QCOMPARE(model->columnCount(), int(QueueCol::Count));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File Name"));
    QCOMPARE(model->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Speed"));
    QCOMPARE(model->headerData(20, Qt::Horizontal).toString(), QString());

    QCOMPARE(NamedChild<QToolButton>(page_, "ToolButton3")->toolTip(), QStringLiteral("Add files"));
    QCOMPARE(NamedChild<QToolButton>(page_, "ToolButton7")->toolTip(), QStringLiteral("Stop hash"));
    QCOMPARE(NamedChild<QMenu>(page_, "Reset1")->title(), QStringLiteral("Reset"));
    QStringList clearItems;
    for (QAction* a : NamedChild<QMenu>(page_, "Clear1")->actions())
        clearItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(clearItems, (QStringList{"All", "-", kFound, kNotFound, kWaiting}));
}

void TestFilesPage::foundAndNotFoundGoToSubmitList() {
    const QString known = WriteFile(Path("known.bin"), Bytes(300000, 1));
    const QString unknown = WriteFile(Path("unknown.bin"), Bytes(1234, 2));
    Catalogue(known, 1, "Known item", kKnownDigests);
    // A lower-case copy of the unknown file's hashes does not match.
    Digests lowerCase = kUnknownDigests;
    lowerCase.sha1 = lowerCase.sha1.toLower();
    Catalogue(unknown, 2, "Lower case", lowerCase);
    AddFiles({known, unknown});
    QCOMPARE(page_->Queue().Count(), 2);
    QCOMPARE(Row(unknown).Text(QueueCol::FileSize), FormatGroupedInteger(1234));
    QCOMPARE(Row(unknown).Text(QueueCol::FilePath), dir_->path() + '/');
    QCOMPARE(Row(unknown).Text(QueueCol::FileName), QStringLiteral("unknown.bin"));

    QSignalSpy hashed(page_, &FilesPage::fileHashed);
    QVERIFY(RunToEnd());
    QCOMPARE(finished_, 1);
    QCOMPARE(StateOf(known), RowState::Found);
    QCOMPARE(Row(known).Text(QueueCol::State), kFound);
    QCOMPARE(StateOf(unknown), RowState::NotFound);
    QCOMPARE(Row(unknown).Text(QueueCol::State), kNotFound);

    // Every file hashed is handed on, found or not, in the order they
    // completed: "SHA1,CRC,FILEID,SIZE".
    QStringList handed;
    for (const QList<QVariant>& values : std::as_const(hashed))
        handed << QStringList{values[0].toString(), values[1].toString(), values[2].toString(),
                              QString::number(values[3].toLongLong())}
                      .join(',');
    QCOMPARE(handed, (QStringList{kKnownDigests.Values(), kUnknownDigests.Values()}));

    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d.\\d\\d.\\d\\d$"));
    const std::pair<QString, Digests> files[] = {{known, kKnownDigests},
                                                 {unknown, kUnknownDigests}};
    for (const auto& [path, digests] : files) {
        const QueueRow& row = Row(path);
        QCOMPARE(row.Text(QueueCol::Sha1), digests.sha1);
        QCOMPARE(row.Text(QueueCol::IsoCrc), digests.crc);
        QCOMPARE(row.Text(QueueCol::FileId), digests.fileId);
        QVERIFY(time.match(row.Text(QueueCol::StartTime)).hasMatch());
        QVERIFY(time.match(row.Text(QueueCol::EndTime)).hasMatch());
        QVERIFY(row.Text(QueueCol::Elapsed).endsWith("Seconds"));
        QVERIFY(row.Text(QueueCol::Speed).endsWith("MB/s"));
    }
    // The submission list takes each with its fingerprint, the SHA-1 of the
    // rest of the line (from sha1sum).
    QCOMPARE(w_->submitList.Lines(),
             (QStringList{"154C5D325F980F74E3A49E76EFBFC886B087EBE1," + kKnownDigests.Values(),
                          "937C63D4FA0441034A3B94E934A3C8D46CD01765," + kUnknownDigests.Values()}));
    QCOMPARE(ParseSubmitLine(w_->submitList.Lines()[1]).FileSize, QStringLiteral("1234"));

    // The list shows the same: pictures and groups follow the states.
    page_->SyncList();
    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    QCOMPARE(model->Image(RowOf(known)), 2);
    QCOMPARE(GroupIdOf(model, RowOf(known)), 2);
    QCOMPARE(GroupIdOf(model, RowOf(unknown)), 3);
    QCOMPARE(model->Text(RowOf(unknown), QueueCol::State), kNotFound);

    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(!NamedChild<QTimer>(page_, "Timer2")->isActive());
    QCOMPARE(NamedChild<StatusIconButton>(page_, "ToolButton13")->Picture(), 0);
    QVERIFY(NamedChild<QLabel>(page_, "Panel15")->text().isEmpty());
    QVERIFY(!w_->hashing.load());
}

void TestFilesPage::stopInMiddleOfLargeFile() {
    const QString big = WriteFile(Path("big.bin"), Bytes(8 << 20, 3));
    const QString next = WriteFile(Path("next.bin"), Bytes(5000, 4));
    AddFiles({big, next});
    WorkerGate& gate = *gate_;
    gate.Hold(big);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    QTRY_VERIFY(gate.reached.load());
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton6")->isChecked());
    QCOMPARE(StateOf(big), RowState::Hashing);
    QVERIFY(!Row(big).Text(QueueCol::StartTime).isEmpty());

    // The timer shows the share read so far, in the row and the status line.
    const HashProgress progress = w_->hashInfo.Snapshot();
    QVERIFY(progress.BytesDone > 0 && progress.BytesDone < progress.BytesTotal);
    const double percent = double(progress.BytesDone) * 100 / double(progress.BytesTotal);
    QTRY_COMPARE(Row(big).Text(QueueCol::State), HashStateText(w_->mui, percent));
    const double overall = double(progress.BytesDone) * 100 / double(progress.BytesTotal + 5000);
    QTRY_VERIFY(NamedChild<QLabel>(page_, "Panel15")
                    ->text()
                    .startsWith("Hash - " + FormatFixed2(overall) + "% | Remainder - "));
    // Beside it, where the whole run stands: the file being read is not yet done.
    const QString run = "0 of 2 files (" + FormatSize(progress.BytesDone) + " of " +
                        FormatSize((8 << 20) + 5000) + ")";
    QTRY_VERIFY2(NamedChild<QLabel>(page_, "Panel15")->text().contains(run),
                 qPrintable(NamedChild<QLabel>(page_, "Panel15")->text()));
    QVERIFY(NamedChild<QTimer>(page_, "Timer2")->isActive());

    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton7"), Qt::LeftButton);
    QVERIFY(!w_->hashing.load());
    gate.release.release();
    QTRY_VERIFY(finished_ == 1 && !w_->running.load());

    QCOMPARE(StateOf(big), RowState::Waiting);
    QCOMPARE(Row(big).Text(QueueCol::State), kWaiting);
    QCOMPARE(Row(big).Text(QueueCol::StartTime), QString());
    QCOMPARE(Row(big).Text(QueueCol::Sha1), QString());
    QCOMPARE(StateOf(next), RowState::Waiting);
    QVERIFY(w_->submitList.Lines().isEmpty());
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(NamedChild<QLabel>(page_, "Panel15")->text().isEmpty());

    // The next start hashes it from its first byte.
    w_->workerHook = nullptr;
    QVERIFY(RunToEnd());
    QCOMPARE(StateOf(big), RowState::NotFound);
    QCOMPARE(w_->submitList.Lines().size(), 2);
}

void TestFilesPage::deletedFileDoesNotStallRun() {
    const QString a = WriteFile(Path("a.bin"), Bytes(100, 5));
    const QString gone = WriteFile(Path("gone.bin"), Bytes(200, 6));
    const QString c = WriteFile(Path("c.bin"), Bytes(300, 7));
    AddFiles({a, gone, c});
    QVERIFY(QFile::remove(gone));
    QVERIFY(RunToEnd());
    QCOMPARE(finished_, 1);
    QCOMPARE(StateOf(a), RowState::NotFound);
    QCOMPARE(StateOf(c), RowState::NotFound);
    QCOMPARE(StateOf(gone), RowState::Waiting);
    QCOMPARE(Row(gone).Text(QueueCol::State),
             "The file or folder does not exist (" + SystemErrorText(ENOENT) + ")");
    QCOMPARE(Row(gone).Text(QueueCol::StartTime), QString());
    QCOMPARE(w_->submitList.Lines().size(), 2);
    QVERIFY(messages_.isEmpty());

    // Back in place, it is hashed at the next start.
    WriteFile(gone, Bytes(200, 6));
    QVERIFY(RunToEnd());
    QCOMPARE(StateOf(gone), RowState::NotFound);
    QCOMPARE(w_->submitList.Lines().size(), 3);
}

void TestFilesPage::startWithEmptyQueue() {
    QVERIFY(RunToEnd());
    QCOMPARE(finished_, 1);
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(!NamedChild<QTimer>(page_, "Timer2")->isActive());
}

void TestFilesPage::addRules() {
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

void TestFilesPage::addFolderWalksEveryDepth() {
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
void TestFilesPage::namesOutsideTheEncodingAreHashed() {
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

void TestFilesPage::dropsAddFilesAndFolders() {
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

void TestFilesPage::commandsDuringRun_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("rowsAfterCommand");
    QTest::addColumn<QList<RowState>>("statesAfterCommand");
    QTest::addColumn<QList<RowState>>("statesAfterRun");
    QTest::addColumn<int>("submitLines");
    using S = RowState;
    // Rows: found, not found, big (being hashed), waiting.
    QTest::newRow("reset all") << "All1" << QStringList{"found", "notfound", "big", "waiting"}
                               << QList<S>{S::Waiting, S::Waiting, S::Hashing, S::Waiting}
                               << QList<S>{S::Found, S::NotFound, S::NotFound, S::NotFound} << 4;
    QTest::newRow("reset found") << "Foundinthedatabase1"
                                 << QStringList{"found", "notfound", "big", "waiting"}
                                 << QList<S>{S::Waiting, S::NotFound, S::Hashing, S::Waiting}
                                 << QList<S>{S::Found, S::NotFound, S::NotFound, S::NotFound} << 4;
    QTest::newRow("clear all") << "All2" << QStringList{"big"} << QList<S>{S::Hashing}
                               << QList<S>{S::NotFound} << 3;
    QTest::newRow("clear waiting") << "Waitingforhash1" << QStringList{"found", "notfound", "big"}
                                   << QList<S>{S::Found, S::NotFound, S::Hashing}
                                   << QList<S>{S::Found, S::NotFound, S::NotFound} << 3;
    QTest::newRow("clear not found")
        << "Notfoundinthedatabase2" << QStringList{"found", "big", "waiting"}
        << QList<S>{S::Found, S::Hashing, S::Waiting}
        << QList<S>{S::Found, S::NotFound, S::NotFound} << 4;
}

void TestFilesPage::commandsDuringRun() {
    QFETCH(QString, command);
    QFETCH(QStringList, rowsAfterCommand);
    QFETCH(QList<RowState>, statesAfterCommand);
    QFETCH(QList<RowState>, statesAfterRun);
    QFETCH(int, submitLines);
    const QString found = WriteFile(Path("found"), Bytes(100, 10));
    const QString notFound = WriteFile(Path("notfound"), Bytes(100, 11));
    Catalogue(found, 1, "Found item");
    AddFiles({found, notFound});
    QVERIFY(RunToEnd());
    const QString big = WriteFile(Path("big"), Bytes(8 << 20, 12));
    const QString waiting = WriteFile(Path("waiting"), Bytes(100, 13));
    AddFiles({big, waiting});

    WorkerGate& gate = *gate_;
    gate.Hold(big);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    QTRY_VERIFY(gate.reached.load());
    const QString bigStart = Row(big).Text(QueueCol::StartTime);

    QAction* item = NamedChild<QMenu>(page_, "PopupMenu4")->findChild<QAction*>(command);
    QVERIFY(item);
    item->trigger();
    QStringList names;
    QList<RowState> states;
    for (int p = 0; p < page_->Queue().Count(); ++p) {
        names << page_->Queue().At(p).Text(QueueCol::FileName);
        states << page_->Queue().At(p).state;
    }
    QCOMPARE(names, rowsAfterCommand);
    QCOMPARE(states, statesAfterCommand);
    QCOMPARE(Row(big).Text(QueueCol::StartTime), bigStart);
    page_->SyncList();
    QCOMPARE(NamedChild<GroupedListView>(page_, "ListView2")->Model()->RowCount(), names.size());

    // The run goes on and takes up what became waiting.
    gate.release.release();
    QTRY_VERIFY(finished_ == 2 && !w_->running.load());
    states.clear();
    for (int p = 0; p < page_->Queue().Count(); ++p)
        states << page_->Queue().At(p).state;
    QCOMPARE(states, statesAfterRun);
    // A file hashed again is not listed twice.
    QCOMPARE(w_->submitList.Lines().size(), submitLines);
}

void TestFilesPage::chooserShowsEveryMatch() {
    const QString three = WriteFile(Path("three.iso"), Bytes(4000, 14));
    const QString one = WriteFile(Path("one.iso"), Bytes(4000, 15));
    const QString none = WriteFile(Path("none.iso"), Bytes(4000, 16));
    Catalogue(three, 10, "First edition");
    Catalogue(one, 20, "Only match");
    Catalogue(three, 11, "Second edition");
    Catalogue(three, 12, "Third edition");
    AddFiles({three, one, none});

    // Selected before its hashes exist: nothing to show, and a completed run
    // does not change the details until the row is selected again.
    Select(RowOf(three));
    QVERIFY(!NamedChild<QPlainTextEdit>(page_, "Memo1")->isEnabled());
    QVERIFY(RunToEnd());
    QVERIFY(NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().isEmpty());
    QVERIFY(NamedChild<QComboBox>(page_, "ComboBox1")->isHidden());
    QVERIFY(NamedChild<GroupedListView>(page_, "ListView2")->IsRowSelected(RowOf(three)));

    Select(RowOf(one));
    // One match: the details, the chooser stays hidden.
    QVERIFY(NamedChild<QComboBox>(page_, "ComboBox1")->isHidden());
    QCOMPARE(NamedChild<QComboBox>(page_, "ComboBox1")->count(), 1);
    QVERIFY(NamedChild<QPlainTextEdit>(page_, "Memo1")->isEnabled());
    QStringList lines = NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().split('\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[2], QStringLiteral("Name: Only match"));

    Select(RowOf(three));
    QVERIFY(!NamedChild<QComboBox>(page_, "ComboBox1")->isHidden());
    QStringList names;
    for (int i = 0; i < NamedChild<QComboBox>(page_, "ComboBox1")->count(); ++i)
        names << NamedChild<QComboBox>(page_, "ComboBox1")->itemText(i);
    QCOMPARE(names, (QStringList{"First edition", "Second edition", "Third edition"}));
    QCOMPARE(NamedChild<QComboBox>(page_, "ComboBox1")->currentIndex(), 0);
    lines = NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().split('\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("Product Type: Type"));
    QCOMPARE(lines[2], QStringLiteral("Name: First edition"));
    QCOMPARE(lines[4], "File Size: " + FormatGroupedInteger(4000));
    QCOMPARE(lines[5], "SHA1: " + Row(three).Text(QueueCol::Sha1));

    NamedChild<QComboBox>(page_, "ComboBox1")->setCurrentIndex(2);
    emit NamedChild<QComboBox>(page_, "ComboBox1")->activated(2);
    QCOMPARE(NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().split('\n')[2],
             QStringLiteral("Name: Third edition"));

    // Leaving a row hides the chooser; one match does not show it again.
    Select(RowOf(one));
    QVERIFY(NamedChild<QComboBox>(page_, "ComboBox1")->isHidden());
    QCOMPARE(NamedChild<QComboBox>(page_, "ComboBox1")->count(), 1);
    QCOMPARE(NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().split('\n')[2],
             QStringLiteral("Name: Only match"));

    // No match: everything cleared and hidden.
    Select(RowOf(none));
    QVERIFY(NamedChild<QComboBox>(page_, "ComboBox1")->isHidden());
    QVERIFY(NamedChild<QPlainTextEdit>(page_, "Memo1")->toPlainText().isEmpty());
    QVERIFY(!NamedChild<QPlainTextEdit>(page_, "Memo1")->isEnabled());
}

void TestFilesPage::deleteKeyLatch() {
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

void TestFilesPage::groupingToggle() {
    const QString f1 = WriteFile(Path("1 found"), "found");
    const QString n2 = WriteFile(Path("2 not found"), "not found");
    const QString f3 = WriteFile(Path("3 found"), "found too");
    Catalogue(f1, 1, "One");
    Catalogue(f3, 3, "Three");
    AddFiles({f1, n2, f3});
    QVERIFY(RunToEnd());
    const QString w4 = WriteFile(Path("4 waiting"), "waiting");
    AddFiles({w4});
    page_->SyncList();

    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    const auto topLevel = [model] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data().toString();
        return out;
    };
    QCOMPARE(topLevel(), (QStringList{kWaiting, kFound, kNotFound}));
    const QModelIndex foundGroup = model->index(1, 0);
    QCOMPARE(model->rowCount(foundGroup), 2);
    QCOMPARE(model->index(0, 0, foundGroup).data().toString(), QStringLiteral("1 found"));
    QCOMPARE(model->index(1, 0, foundGroup).data().toString(), QStringLiteral("3 found"));
    Select(RowOf(n2));

    NamedChild<QAction>(page_, "GroupingbyState1")->trigger();
    QVERIFY(!NamedChild<QAction>(page_, "GroupingbyState1")->isChecked());
    QVERIFY(!NamedChild<GroupedListView>(page_, "ListView2")->GroupView());
    QCOMPARE(topLevel(), (QStringList{"1 found", "2 not found", "3 found", "4 waiting"}));
    QVERIFY(NamedChild<GroupedListView>(page_, "ListView2")->IsRowSelected(RowOf(n2)));

    NamedChild<QAction>(page_, "GroupingbyState1")->trigger();
    QVERIFY(NamedChild<QAction>(page_, "GroupingbyState1")->isChecked());
    QCOMPARE(topLevel(), (QStringList{kWaiting, kFound, kNotFound}));
    QVERIFY(NamedChild<GroupedListView>(page_, "ListView2")->IsRowSelected(RowOf(n2)));
}

// Many rows at once rebuild the list's model; the user's view of it stays.
void TestFilesPage::bulkChangesKeepColumnsAndSelection() {
    QStringList paths;
    for (int i = 0; i < 600; ++i)
        paths << WriteFile(Path(QStringLiteral("bulk/file %1.bin").arg(i, 3, 10, QChar(u'0'))),
                           Bytes(10 + i, uint32_t(100 + i)));
    AddFiles(paths);
    QVERIFY(RunToEnd());
    AddFiles({WriteFile(Path("bulk/zz waiting.bin"), "w")});
    GroupedListView* list = NamedChild<GroupedListView>(page_, "ListView2");
    QList<int> widths;
    for (int c = 0; c < QueueCol::Count; ++c)
        widths << list->columnWidth(c);
    QVERIFY(widths[QueueCol::FullPath] > 2 * widths[15]);
    const QString waiting = Path("bulk/zz waiting.bin");
    Select(RowOf(waiting));

    NamedChild<QAction>(page_, "All1")->trigger(); // 600 rows wait again
    page_->SyncList();
    QVERIFY(list->IsRowSelected(RowOf(waiting)));
    NamedChild<QAction>(page_, "All2")->trigger(); // and all go
    page_->SyncList();
    QCOMPARE(page_->Queue().Count(), 0);
    QCOMPARE(list->Model()->RowCount(), 0);
    for (int c = 0; c < QueueCol::Count; ++c)
        QCOMPARE(list->columnWidth(c), widths[c]);
}

void TestFilesPage::languageChangesCaptionsNotRowTexts() {
    AddFiles({WriteFile(Path("x"), "x")});
    QVERIFY(w_->mui.LoadLanguage(MUI::SimplifiedChinese));
    page_->ApplyLanguage();
    const MUI& mui = w_->mui;
    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    QCOMPARE(model->headerData(QueueCol::State, Qt::Horizontal).toString(), mui[text::State]);
    QCOMPARE(model->GroupAt(0).header, mui[text::WaitingForHash]);
    QCOMPARE(NamedChild<QAction>(page_, "All2")->text(), mui[text::All]);
    QCOMPARE(NamedChild<QToolButton>(page_, "ToolButton6")->toolTip(), mui[text::StartHash]);
    QCOMPARE(page_->Queue().At(0).Text(QueueCol::State), kWaiting);
    QVERIFY(w_->mui.LoadLanguage(MUI::English));
    page_->ApplyLanguage();
}

void TestFilesPage::systemReasonsInTheInterfaceLanguage_data() {
    QTest::addColumn<qint32>("language");
    QTest::newRow("Simplified Chinese") << MUI::SimplifiedChinese;
    QTest::newRow("Traditional Chinese") << MUI::TraditionalChinese;
}

// Real failures, said in the interface language with the system's words
// kept: in a box's details, or in brackets in a row's state.
void TestFilesPage::systemReasonsInTheInterfaceLanguage() {
    QFETCH(qint32, language);
    QVERIFY(w_->mui.LoadLanguage(language));
    page_->ApplyLanguage();
    const QChar open(0xFF08), close(0xFF09);

    const QString missing = Path("missing.bin");
    const QString tooLong = Path(QString(300, 'n'));
    for (const auto& [path, code] : {std::pair{missing, ENOENT}, {tooLong, ENAMETOOLONG}}) {
        messages_.clear();
        details_.clear();
        AddFiles({path});
        QCOMPARE(messages_, QStringList{path + ": " + OwnErrorText(code, language)});
        QCOMPARE(details_, QStringList{SystemErrorText(code)});
    }

    // A folder named past the system's limit cannot be listed.
    messages_.clear();
    details_.clear();
    QVERIFY(!page_->AddFolderToQueue(tooLong));
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].endsWith(": " + OwnErrorText(ENAMETOOLONG, language)),
             qPrintable(messages_[0]));
    QCOMPARE(details_[0], SystemErrorText(ENAMETOOLONG));

    // A file gone before its turn: the worker's errno reaches the row.
    const QString gone = WriteFile(Path("gone.bin"), Bytes(200, 6));
    AddFiles({gone});
    QVERIFY(QFile::remove(gone));
    QVERIFY(RunToEnd());
    QCOMPARE(Row(gone).Text(QueueCol::State),
             OwnErrorText(ENOENT, language) + open + SystemErrorText(ENOENT) + close);

    // A file written to while it is read: our words alone, the system said nothing.
    const QString growing = WriteFile(Path("growing.bin"), Bytes(5000, 7));
    AddFiles({growing});
    w_->workerHook = [growing](HashThreadParams& p) {
        p.afterBlockRead = [growing](uint64_t) {
            QFile file(growing);
            if (file.open(QIODevice::Append))
                file.write("x");
        };
    };
    QVERIFY(RunToEnd());
    QCOMPARE(Row(growing).Text(QueueCol::State), NoticeText(Notice::FileChanged, language));
}

// During a run a row's picture and its State text always tell the same
// state, whenever the list is drawn: checked after every report.
void TestFilesPage::rowPictureMatchesItsTexts() {
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << WriteFile(Path(QStringLiteral("f%1").arg(i)), Bytes(2000 + i, i));
    Catalogue(files.at(3), 1, "Known");
    AddFiles(files);
    page_->SyncList();
    const MUI& mui = w_->mui;
    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    QStringList mismatches;
    const auto check = [&] {
        for (int row = 0; row < model->RowCount(); ++row) {
            const QString state = model->Text(row, QueueCol::State);
            int told = -1;
            if (state == mui[text::Found])
                told = int(RowState::Found);
            else if (state == mui[text::NotFound])
                told = int(RowState::NotFound);
            else if (state == mui[text::WaitingForHash])
                told = int(RowState::Waiting);
            else if (state.startsWith(mui[text::HashState]))
                told = int(RowState::Hashing);
            if (told >= 0 && told != model->Image(row))
                mismatches << QStringLiteral("row %1: \"%2\" with picture %3")
                                  .arg(row)
                                  .arg(state)
                                  .arg(model->Image(row));
        }
    };
    w_->reports.SetHandler([&](const WorkerReport& r) {
        if (r.message == WM_HASH_PROGRESS && page_) {
            page_->HandleHashReport(r.code);
            check();
        }
    });
    QVERIFY(RunToEnd());
    check();
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.mid(0, 5).join(QStringLiteral("; "))));
    QCOMPARE(model->Image(3), int(RowState::Found));
}

void TestFilesPage::columnsShowWholeTexts_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(MUI::English);
    QTest::newRow("Simplified Chinese") << int(MUI::SimplifiedChinese);
    QTest::newRow("Traditional Chinese") << int(MUI::TraditionalChinese);
}

// Every column can be read whole, header and cells: with the list empty,
// after an add and after a run has written its results.
void TestFilesPage::columnsShowWholeTexts() {
    QFETCH(int, language);
    QVERIFY(w_->mui.LoadLanguage(language));
    page_->ApplyLanguage();
    const auto restore = qScopeGuard([this] {
        w_->mui.LoadLanguage(MUI::English);
        page_->ApplyLanguage();
    });
    const GroupedListView& list = *NamedChild<GroupedListView>(page_, "ListView2");
    page_->resize(1600, 1000);
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_));
    QVERIFY2(ColumnsCutShort(list).isEmpty(), qPrintable(ColumnsCutShort(list)));
    const QString found = WriteFile(Path("found_file_name_with_underscores.iso"), "found");
    Catalogue(found, 7, "Found item");
    AddFiles({found, WriteFile(Path("another_file.bin"), Bytes(3 << 20, 5))});
    page_->SyncList();
    QVERIFY2(ColumnsCutShort(list).isEmpty(), qPrintable(ColumnsCutShort(list)));
    QVERIFY(RunToEnd());
    page_->SyncList();
    QVERIFY2(ColumnsCutShort(list).isEmpty(), qPrintable(ColumnsCutShort(list)));
}

void TestFilesPage::closingDuringRun() {
    const QString big = WriteFile(Path("big"), Bytes(8 << 20, 18));
    AddFiles({big, WriteFile(Path("small"), "small")});
    WorkerGate& gate = *gate_;
    gate.Hold(big);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    QTRY_VERIFY(gate.reached.load());
    // What the window does when it closes: stop, stop listening, go away.
    w_->hashing = false;
    w_->reports.DetachHandler();
    delete page_;
    page_ = nullptr;
    gate.release.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->running.load(), 30000);
    QCOMPARE(finished_, 0);
    QCOMPARE(w_->submitList.Lines().size(), 0);
}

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

QStringList TestFilesPage::OfferedResultItems() {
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
void TestFilesPage::copyItemsTakeTheChosenRows() {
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
void TestFilesPage::openContainingFolder() {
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
void TestFilesPage::exportCsv() {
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
void TestFilesPage::exportSha1CheckFileReadBySha1sum() {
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
void TestFilesPage::failedExportKeepsTheOldFile() {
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

// The empty queue says what can be done with it, centred, in the placeholder
// colour; once rows arrive the hint goes, and it comes back when they go.
void TestFilesPage::emptyQueueShowsTheDropHint() {
    auto* list = NamedChild<GroupedListView>(page_, "ListView2");
    QPalette palette = list->palette();
    palette.setColor(QPalette::PlaceholderText, Qt::red);
    list->setPalette(palette);
    QVERIFY(QTest::qWaitForWindowExposed(page_));
    // How far the middle of what is drawn in the placeholder colour lies from
    // the middle of the list; -1 when nothing is.
    const auto hintOffCentre = [list] {
        const QImage shot = list->viewport()->grab().toImage();
        QRect drawn;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 100 && c.blue() < 100)
                    drawn |= QRect(x, y, 1, 1);
            }
        return drawn.isEmpty() ? -1 : (drawn.center() - shot.rect().center()).manhattanLength();
    };
    const int off = hintOffCentre();
    QVERIFY2(off >= 0 && off <= 8, qPrintable(QString::number(off)));

    AddFiles({WriteFile(Path("a"), "a")});
    page_->SyncList();
    QCOMPARE(hintOffCentre(), -1);
    NamedChild<QAction>(page_, "All2")->trigger();
    page_->SyncList();
    const int again = hintOffCentre();
    QVERIFY2(again >= 0 && again <= 8, qPrintable(QString::number(again)));
}

QTEST_MAIN(TestFilesPage)
#include "test_files_page.moc"
