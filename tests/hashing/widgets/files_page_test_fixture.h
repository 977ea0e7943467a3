#pragma once

// What the files page tests share: one page on the offscreen platform with
// real files, a small catalogue and real hashing runs, reports reaching the
// page the way the window passes them on.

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

namespace filespagetest {

const QString kWaiting = QStringLiteral("Waiting for hash");
const QString kFound = QStringLiteral("Found in the database");
const QString kNotFound = QStringLiteral("Not found in the database");

inline FilesPageWorld* w_ = nullptr;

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
inline int GroupIdOf(const GroupedListModel* model, int row) {
    const int position = model->GroupOfIndex(model->IndexOfRow(row).parent());
    return position < 0 ? 0 : model->GroupAt(position).id;
}

} // namespace filespagetest

using namespace filespagetest;

class FilesPageTest : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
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

    std::unique_ptr<QTemporaryDir> dir_;
    // Outlives each test function, so a failed test cannot leave the worker
    // waiting on a gate that is gone.
    std::unique_ptr<WorkerGate> gate_;
    FilesPage* page_ = nullptr;
    int finished_ = 0;
    QStringList messages_;
    QStringList details_; // each box's details, beside messages_
};

inline void FilesPageTest::initTestCase() {
    w_ = new FilesPageWorld;
    QVERIFY(w_->mui.LoadLanguage(MUI::English));
    SetMessageBoxResponder(MessageBoxContentResponder([this](const MessageBoxContent& box) {
        messages_ << box.text;
        details_ << box.details;
        return true;
    }));
}

inline void FilesPageTest::init() {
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

inline void FilesPageTest::cleanup() {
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

inline void FilesPageTest::Catalogue(const QString& path, quint32 id, const QString& name) {
    FileHashParams p;
    p.path = QFile::encodeName(path).toStdString();
    const FileHashResult r = HashFile(p);
    QCOMPARE(r.status, FileHashResult::Status::Done);
    Catalogue(path, id, name,
              {QString::fromStdString(r.sha1), QString::fromStdString(r.isoCrc),
               QString::fromStdString(r.fileId), qint64(r.size)});
}

inline void FilesPageTest::Catalogue(const QString& path, quint32 id, const QString& name,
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

inline void FilesPageTest::AddFiles(const QStringList& paths) {
    w_->dialogs.openFiles = [paths](QWidget*) { return paths; };
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton3"), Qt::LeftButton);
    w_->dialogs.openFiles = nullptr;
}

inline bool FilesPageTest::RunToEnd() {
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

inline int FilesPageTest::RowOf(const QString& path) const {
    for (int p = 0; p < page_->Queue().Count(); ++p)
        if (page_->Queue().At(p).Text(QueueCol::FullPath) == path)
            return p;
    return -1;
}

inline void FilesPageTest::Select(int row) {
    page_->SyncList();
    QBitArray mask(NamedChild<GroupedListView>(page_, "ListView2")->Model()->RowCount());
    if (row >= 0)
        mask.setBit(row);
    NamedChild<GroupedListView>(page_, "ListView2")->SelectRows(mask);
}
