#include "browser/widgets/browser_page.h"
#include "catalogue/build_version.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "hashing/file_hasher.h"
#include "hashing/widgets/files_page.h"
#include "invented_catalogue.h"
#include "language/text_numbers.h"
#include "platform/system_error.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/status_icon.h"
#include "shell/services.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"
#include "submission/submit_handling.h"
#include "submission/widgets/submit_page.h"
#include "support/named_child.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cerrno>
#include <csignal>

namespace {

// The window's services: the program's own, as main hands them over.
Services& S() {
    return Services::Instance();
}

} // namespace

namespace {

struct Box {
    QString title;
    QString text;
    QString details;
    BoxKind kind;
    int picture; // the page's status picture while the box was open
};

// A field of a "key=value;..." setting, and the setting with it changed.
QString FieldOf(const QString& setting, const QString& key) {
    const QRegularExpression re("(?:^|;)" + key + "=([^;]*)",
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(setting).captured(1);
}

QString WithField(QString setting, const QString& key, const QString& value) {
    const QRegularExpression re("(^|;)" + key + "=[^;]*",
                                QRegularExpression::CaseInsensitiveOption);
    return setting.replace(re, "\\1" + key + "=" + value);
}

// The PostgreSQL backend of another connection that waits for a lock.
qint64 BackendWaitingForLock(ServerConnection& probe) {
    QSqlQuery q = probe.Run("select pid from pg_stat_activity where datname = current_database() "
                            "and wait_event_type = 'Lock' and pid <> pg_backend_pid()");
    const qint64 pid = probe.Next(q) ? q.value(0).toLongLong() : 0;
    q.finish();
    return pid;
}

// A program folder with a Quillaby.ini that names the given server.
class ProgramFolderFixture {
public:
    explicit ProgramFolderFixture(const QString& connection) {
        QFile ini(dir.filePath("Quillaby.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Server]\nConnection=" + connection.toUtf8() +
                  "\n[Product]\nWebAddress=https://test.example\n");
    }
    QString Path() const { return dir.path(); }
    QTemporaryDir dir;
};

void AddCatalogue(const TestServer& server, int items) {
    server.AddType(1, "Operating Systems");
    server.AddType(2, "Applications");
    server.AddName(1, 1, invented::kSkylaneServer);
    server.AddName(2, 2, invented::Name(invented::kQuillo, invented::kHarvest32));
    for (int i = 1; i <= items; ++i) {
        TestServer::ItemRow row;
        row.id = i;
        row.detailsName = QString("Item %1").arg(i);
        row.fileName = QString("item%1.iso").arg(i);
        row.sha1 = QString("%1").arg(i, 40, 10, QChar('0'));
        row.typeId = i % 2 ? 1 : 2;
        row.nameId = row.typeId;
        row.lcid = i % 3 ? 1033 : 0;
        server.AddItem(row);
    }
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

// Follows the runs through the reports the window has handled: a run has
// ended when its last report (100, 101 or 1000) was handled, which comes
// after its worker cleared the busy flag.
class RunCounter {
public:
    RunCounter() {
        QObject::connect(&S().reports, &WorkerReportSink::reportHandled,
                         [this](const WorkerReport& r) {
                             if (r.code == CodeStarted)
                                 ++started_[r.message];
                             else if (r.code == CodeFinished || r.code == CodeFailed ||
                                      r.code == CodeCatalogueFormatChanged)
                                 ++ended_[r.message];
                         });
    }
    int EndedRuns(int message) const { return ended_.value(message); }
    bool Ended(std::initializer_list<int> messages) const {
        for (int m : messages) {
            if (started_.value(m) != ended_.value(m))
                return false;
        }
        return true;
    }

private:
    QHash<int, int> started_, ended_;
};

RunCounter& Runs() {
    static RunCounter counter;
    return counter;
}

// The hashing run and the submission it starts have ended, their last reports
// handled.
bool WaitRunAndSubmission(int ms = 30000) {
    return WaitUntil(
        [] {
            return !S().busy.hashWorkerRunning.load() && !S().busy.submission.load() &&
                   Runs().Ended({WM_HASH_PROGRESS, WM_SUBMIT_PROGRESS});
        },
        ms);
}

// The update check and the download it may start have ended, their last
// reports handled.
bool WaitIdle(int ms = 30000) {
    return WaitUntil(
        [] {
            return !S().busy.updateCheck.load() && !S().busy.download.load() &&
                   Runs().Ended({WM_UPDATE_CHECK, WM_CATALOGUE_DOWNLOAD});
        },
        ms);
}

// What the client that holds the single-instance lock in `folder` wrote in
// it: its process number.
QByteArray LockOwner(const QString& folder) {
    QFile lock(QDir(folder).filePath("Quillaby_run_flag.lock"));
    return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed() : QByteArray();
}

// For a client started as a process: its lock in `runtimeFolder`, no screen,
// a server that never answers.
QProcessEnvironment ClientEnvironment(const QString& runtimeFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUILLABY_CONNECTION", UnreachableConnection());
    return env;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        Runs();
        SetUpClientApplication(*qApp);
    }
    void init();
    void cleanup();
    void firstStartDownloadsWithoutQuestion();
    void newerCatalogueAsksAndNoKeepsOld();
    void emptyCatalogueDownloadsOnce_data();
    void emptyCatalogueDownloadsOnce();
    void olderClientFormatWarns();
    void unreachableServerShowsError();
    void failedServerSaysWhy_data();
    void failedServerSaysWhy();
    void unopenableCacheSaysWhyInTheInterfaceLanguage_data();
    void unopenableCacheSaysWhyInTheInterfaceLanguage();
    void damagedCacheShowsItsMessage();
    void languageSwitchRecaptions();
    void screenReadersNameEveryControl();
    void hashedFilesAreMarkedAndSubmitted();
    void unreachableServerKeepsSubmitList();
    void memoFollowsSubmitList();
    void unreadableSubmitListIsLeftAlone();
    void strayLinesAreSetAsideOnce();
    void secondInstanceExitsAtOnce();
    void answersHelpAndVersionWithoutWindow_data();
    void answersHelpAndVersionWithoutWindow();
    void leftoverLockNeverLocksOut_data();
    void leftoverLockNeverLocksOut();
    void onlyWebLinksAreOpened_data();
    void onlyWebLinksAreOpened();

private:
    QList<Box> boxes_;
    bool answer_ = false;
    TForm1* window_ = nullptr;

    // The window as main shows it; each case begins once its start-up has
    // been handled.
    void Open(const QString& folder) {
        const int startups = Runs().EndedRuns(WM_STARTUP);
        window_ = new TForm1(S(), folder);
        window_->show();
        QVERIFY(WaitUntil([&] { return Runs().EndedRuns(WM_STARTUP) > startups; }));
    }
    int Picture() const { return window_->Browser->StatusPicture(); }
    // What a process ending takes with it, window aside.
    static void ForgetRun();
};

void TestMainWindow::init() {
    boxes_.clear();
    answer_ = false;
    SetMessageBoxResponder([this](const MessageBoxContent& box) {
        boxes_.append({box.title, box.text, box.details, box.kind, window_ ? Picture() : -1});
        return answer_;
    });
}

void TestMainWindow::cleanup() {
    WaitIdle();
    delete window_;
    window_ = nullptr;
    SetMessageBoxResponder(nullptr);
    ForgetRun();
}

void TestMainWindow::ForgetRun() {
    // One window per process in real life: each start begins from a clean slate.
    S().browsed.productTypes.Clear();
    S().browsed.productNames.Clear();
    S().browsed.items.Clear();
    S().browsed.localNames.Clear();
    S().info = Info();
    S().submitList.SetPath(QString());
    S().submitList.LoadSubmitList();
}

void TestMainWindow::firstStartDownloadsWithoutQuestion() {
    TestServer server("sqlite");
    AddCatalogue(server, 30);
    ProgramFolderFixture folder(server.Connection());
    Open(folder.Path());
    QTRY_COMPARE_WITH_TIMEOUT(S().browsed.items.Count(), 30u, 20000);
    QVERIFY(WaitIdle());
    QVERIFY2(boxes_.isEmpty(), boxes_.isEmpty() ? "" : qPrintable(boxes_.first().text));
    QVERIFY(QFile::exists(folder.dir.filePath("LocalCache.db")));
    QCOMPARE(Picture(), 0);
    QVERIFY(window_->windowTitle().startsWith("Quillaby - Version " QUILLABY_VERSION
                                              " [https://test.example]"));
    // Our icon on the window and in the tray, from the smallest size to the largest.
    const QIcon icon = qApp->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    QCOMPARE(window_->windowIcon().cacheKey(), icon.cacheKey());
    QCOMPARE(window_->TrayIcon1->icon().cacheKey(), icon.cacheKey());
    // The desktop finds the window's menu entry by this name.
    QVERIFY(QFile::exists(QUILLABY_DATA "/" + QGuiApplication::desktopFileName() + ".desktop"));
    for (QAction* item :
         {window_->Language1->menuAction(), window_->Update1, window_->Help1, window_->About1})
        QVERIFY2(!item->icon().isNull(), qPrintable(item->objectName()));
    const QString status = window_->findChild<QLabel*>("Panel12")->text();
    QVERIFY2(status.startsWith("Database - Version 1.0.0.12 | Update ") &&
                 status.endsWith("| Items 30"),
             qPrintable(status));
}

void TestMainWindow::newerCatalogueAsksAndNoKeepsOld() {
    TestServer server("sqlite");
    AddCatalogue(server, 5);
    ProgramFolderFixture folder(server.Connection());
    Open(folder.Path());
    QTRY_COMPARE_WITH_TIMEOUT(S().browsed.items.Count(), 5u, 20000);
    QVERIFY(WaitIdle());
    QVERIFY(boxes_.isEmpty());

    // The server's catalogue changes: the next check asks, No keeps the old one.
    TestServer::ItemRow row;
    row.id = 99;
    server.AddItem(row);
    server.Exec("update \"Info\" set \"DatabaseUpdate\"=?", {QString("2099-01-01 00:00:00")});
    window_->Update1->trigger();
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].text, QString("The database has been updated.\nWhether to update?"));
    QCOMPARE(boxes_[0].kind, BoxKind::Question);
    QCOMPARE(boxes_[0].title, window_->windowTitle());
    QCOMPARE(S().browsed.items.Count(), 5u);

    // Yes downloads and reloads.
    answer_ = true;
    window_->Update1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(S().browsed.items.Count(), 6u, 20000);
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_.size(), 2);
}

void TestMainWindow::emptyCatalogueDownloadsOnce_data() {
    QTest::addColumn<QString>("backend");
    for (const char* backend : {"sqlite", "postgresql"})
        QTest::newRow(backend) << QString::fromLatin1(backend);
}

// A server whose tables hold no items yet: its catalogue is downloaded once,
// and the empty cache counts as a catalogue, at the next check and at the
// next start, until the server has a newer one.
void TestMainWindow::emptyCatalogueDownloadsOnce() {
    QFETCH(QString, backend);
    if (!TestServer::Backends().contains(backend))
        QSKIP("no such server in this run");
    TestServer server(backend);
    ProgramFolderFixture folder(server.Connection());
    const int before = Runs().EndedRuns(WM_CATALOGUE_DOWNLOAD);
    const auto downloads = [&] { return Runs().EndedRuns(WM_CATALOGUE_DOWNLOAD) - before; };
    Open(folder.Path());
    // Taken for a missing catalogue, the empty one is downloaded again after
    // each check, and the window never comes to rest.
    QVERIFY2(WaitIdle(15000), qPrintable(QString("%1 downloads").arg(downloads())));
    QCOMPARE(downloads(), 1);
    QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.value(0).text));
    QVERIFY(QFile::exists(folder.dir.filePath("LocalCache.db")));
    QCOMPARE(S().browsed.items.Count(), 0u);
    QCOMPARE(Picture(), 0);

    window_->Update1->trigger();
    QVERIFY(WaitIdle(15000));
    QCOMPARE(downloads(), 1);

    // The next start loads the empty cache and leaves it at that.
    delete window_;
    window_ = nullptr;
    ForgetRun();
    Open(folder.Path());
    QVERIFY(WaitIdle(15000));
    QCOMPARE(downloads(), 1);
    QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.value(0).text));

    // Items arrive with a newer date: with nothing to lose, no question.
    AddCatalogue(server, 3);
    server.Exec("update \"Info\" set \"DatabaseUpdate\"=?", {QString("2099-01-01 00:00:00")});
    window_->Update1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(S().browsed.items.Count(), 3u, 20000);
    QVERIFY(WaitIdle(15000));
    QCOMPARE(downloads(), 2);
    QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.value(0).text));
}

void TestMainWindow::olderClientFormatWarns() {
    TestServer server("sqlite");
    AddCatalogue(server, 3);
    server.Exec("update \"Info\" set \"DatabaseVersion\"='1.0.0.13'");
    ProgramFolderFixture folder(server.Connection());
    Open(folder.Path());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000);
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_.size(), 1);
    QVERIFY(boxes_[0].text.startsWith("Client version is too low"));
    QCOMPARE(boxes_[0].picture, 2); // warning while the question is open
    QCOMPARE(Picture(), 2);         // and after it, with no catalogue loaded
    QCOMPARE(S().browsed.items.Count(), 0u);
    QVERIFY(!QFile::exists(folder.dir.filePath("LocalCache.db")));
}

void TestMainWindow::unreachableServerShowsError() {
    ProgramFolderFixture folder(UnreachableConnection());
    Open(folder.Path());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000);
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].text, QString("Failed to connect to the server."));
    QCOMPARE(boxes_[0].kind, BoxKind::Error);
    // Where and why beneath it, in the driver's words after our sentence;
    // never the password.
    const QString details = boxes_[0].details;
    QVERIFY2(details.startsWith("The server said:\nCannot connect to PostgreSQL server "
                                "127.0.0.1:1, database none: QPSQL: Unable to connect: ") &&
                 details.contains("refused") && !details.contains("NotShown42"),
             qPrintable(details));
    QCOMPARE(Picture(), 2);
    QCOMPARE(window_->findChild<QLabel*>("Panel12")->text(), QString("Database [Waiting update]"));

    // In Chinese the box and the sentence before the driver's words are
    // Chinese; the driver's words stay its own.
    window_->N20521->trigger();
    boxes_.clear();
    window_->Update1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000);
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_[0].text, QString::fromUtf8("服务器连接错误。"));
    QVERIFY2(boxes_[0].details.startsWith(QString::fromUtf8("服务器返回的信息：\nCannot connect")),
             qPrintable(boxes_[0].details));
    window_->N10331->trigger();
}

void TestMainWindow::failedServerSaysWhy_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("why"); // in the details, in the driver's or server's words
    QTest::newRow("nothing on the port") << "port"
                                         << "Connection refused";
    QTest::newRow("wrong password") << "password"
                                    << "password authentication failed";
    QTest::newRow("server stops answering during a submission")
        << "frozen"
        << "did not answer within 2 seconds";
    QTest::newRow("server ends the connection during a submission")
        << "ended"
        << "terminating connection due to administrator command";
}

// The box says "Failed to connect to the server." as ever; its details say
// which server and why, and hold neither a password nor a statement.
void TestMainWindow::failedServerSaysWhy() {
    QFETCH(QString, failure);
    QFETCH(QString, why);
    if (!TestServer::Backends().contains("postgresql"))
        QSKIP("no PostgreSQL server in this run");
    TestServer server("postgresql");
    AddCatalogue(server, 2);
    const QString connection = server.Connection() + ";timeout=2";
    const QString password = FieldOf(connection, "password");
    const QString wrongPassword = "Wr0ngPa55word";
    QString setting = connection;
    if (failure == "port")
        setting = WithField(connection, "port", "1");
    else if (failure == "password")
        setting = WithField(connection, "password", wrongPassword);
    ProgramFolderFixture folder(setting);
    Open(folder.Path());
    QVERIFY(WaitIdle());
    if (failure == "frozen" || failure == "ended") {
        QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.value(0).details));
        QCOMPARE(S().browsed.items.Count(), 2u);
        // The submission's look-up waits for the lock held here: the server
        // never answers it, or ends the connection while it waits.
        ServerConnection admin(server.Connection());
        QVERIFY(admin.Database().transaction());
        admin.Run("lock table \"Item\" in access exclusive mode");
        const QString values = QString("%1,0000ABCD,%2,9").arg(QString(40, '9'), QString(32, 'E'));
        QVERIFY(S().submitList.AddSubmitLine(values));
        window_->Submission->Button3Click();
        if (failure == "ended") {
            ServerConnection probe(server.Connection());
            qint64 pid = 0;
            QVERIFY(WaitUntil([&] { return (pid = BackendWaitingForLock(probe)) > 0; }, 20000, 50));
            probe.Run("select pg_terminate_backend(?)", {pid});
        }
        QVERIFY(WaitRunAndSubmission());
        admin.Database().rollback();
        QCOMPARE(S().submitList.Count(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 20000);
    QCOMPARE(boxes_[0].text, QString("Failed to connect to the server."));
    const QString details = boxes_[0].details;
    const QString where = "PostgreSQL server 127.0.0.1:" + FieldOf(setting, "port") + ", database ";
    QVERIFY2(details.contains(where) && details.contains(why), qPrintable(details));
    QVERIFY2(!details.contains(password) && !details.contains(wrongPassword), qPrintable(details));
    // The reason, not the statement the server was asked: PostgreSQL quotes
    // the line it was at when a connection ends.
    for (const char* sql : {"select", "insert", "LINE 1", "\"Item\" t"})
        QVERIFY2(!details.contains(sql, Qt::CaseInsensitive), qPrintable(details));
    QVERIFY2(details.size() < 600, qPrintable(details));
}

void TestMainWindow::unopenableCacheSaysWhyInTheInterfaceLanguage_data() {
    QTest::addColumn<QByteArray>("systemLocale"); // the start language follows it
    QTest::addColumn<QString>("text");
    const QString why = SystemErrorText(EISDIR); // no words of ours: the system's
    QTest::newRow("English") << QByteArray("en_US.UTF-8")
                             << "The catalogue cache could not be opened: " + why;
    QTest::newRow("Simplified Chinese")
        << QByteArray("zh_CN.UTF-8") << QString::fromUtf8("无法打开目录缓存：") + why;
}

// The loader's errno reaches the box: our sentence in the interface language,
// the loader's own (path and the system's words) as details.
void TestMainWindow::unopenableCacheSaysWhyInTheInterfaceLanguage() {
    QFETCH(QByteArray, systemLocale);
    QFETCH(QString, text);
    const QByteArray before = qgetenv("LC_ALL");
    qputenv("LC_ALL", systemLocale);
    ProgramFolderFixture folder(UnreachableConnection());
    QVERIFY(QDir(folder.Path()).mkdir("LocalCache.db"));
    Open(folder.Path());
    qputenv("LC_ALL", before);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000);
    QVERIFY(WaitIdle());
    QCOMPARE(boxes_[0].text, text);
    const QString path = QDir::toNativeSeparators(folder.dir.filePath("LocalCache.db"));
    QCOMPARE(boxes_[0].details,
             "Cannot open the catalogue cache " + path + ": " + SystemErrorText(EISDIR));
    window_->N10331->trigger();
}

void TestMainWindow::damagedCacheShowsItsMessage() {
    ProgramFolderFixture folder(UnreachableConnection());
    QFile cache(folder.dir.filePath("LocalCache.db"));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write("\x78\xDA this is not deflate data");
    cache.close();
    Open(folder.Path());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes_.isEmpty(), 20000);
    QVERIFY(WaitIdle());
    // The loader's own message, and no update check after it.
    QCOMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_[0].text.contains("amaged"), qPrintable(boxes_[0].text));
    QVERIFY(window_->isVisible());
}

void TestMainWindow::languageSwitchRecaptions() {
    ProgramFolderFixture folder("driver=sqlite;database=/nonexistent/none.db");
    Open(folder.Path());
    QVERIFY(window_->N10331->isChecked()); // LC_ALL=en_US.UTF-8
    QCOMPARE(window_->N20521->text(), QString::fromUtf8("中文（中国）"));
    const QString languageCaption = window_->Language1->title();
    window_->N10281->trigger();
    QVERIFY(window_->N10281->isChecked());
    QVERIFY(!window_->N10331->isChecked());
    QCOMPARE(window_->findChild<QToolButton*>("ToolButton9")->toolTip(),
             QString::fromUtf8("顯示高級介面"));
    QCOMPARE(window_->PageControl1->tabText(1), QString::fromUtf8("文檔管理"));
    QVERIFY(
        window_->windowTitle().startsWith(QString::fromUtf8("Quillaby - 版本 " QUILLABY_VERSION)));
    // Qt's own texts follow the interface language, back and forth.
    const auto okText = [] {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok);
        return box.button(QMessageBox::Ok)->text();
    };
    QVERIFY2(okText().contains(QString::fromUtf8("確定")), qPrintable(okText()));
    window_->N20521->trigger();
    QVERIFY2(okText().contains(QString::fromUtf8("确定")), qPrintable(okText()));
    window_->N10331->trigger();
    QCOMPARE(okText(), QString("OK"));
    window_->N10281->trigger();
    QCOMPARE(window_->Language1->title(), languageCaption);
    QCOMPARE(S().info.LanguageID, 1028);
    window_->N10331->trigger();
    QCOMPARE(window_->PageControl1->tabText(0), QString("Search | Download"));
}

// As a screen reader sees the window through Qt's accessibility interface:
// every control of every page has a name, in the interface language.
void TestMainWindow::screenReadersNameEveryControl() {
    ProgramFolderFixture folder("driver=sqlite;database=/nonexistent/none.db");
    Open(folder.Path());
    const auto unnamed = [this] {
        QStringList missing;
        for (int page = 0; page < window_->PageControl1->count(); ++page) {
            window_->PageControl1->setCurrentIndex(page);
            for (QWidget* w : window_->findChildren<QWidget*>()) {
                const bool control =
                    qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                    qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                    qobject_cast<QComboBox*>(w);
                // A list's header is read as its columns' headers.
                if (!control || !w->isVisible() || qobject_cast<QHeaderView*>(w))
                    continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                    missing << w->objectName() + QLatin1Char('(') +
                                   QLatin1String(w->metaObject()->className()) + QLatin1Char(')');
            }
        }
        window_->PageControl1->setCurrentIndex(0);
        return missing;
    };
    QVERIFY2(unnamed().isEmpty(), qPrintable(unnamed().join(", ")));
    auto* keyword = window_->findChild<QLineEdit*>("Edit1");
    QCOMPARE(QAccessible::queryAccessibleInterface(keyword)->text(QAccessible::Name),
             QString("Enter keywords begin filter"));
    window_->N20521->trigger();
    QCOMPARE(unnamed(), QStringList());
    QCOMPARE(QAccessible::queryAccessibleInterface(keyword)->text(QAccessible::Name),
             S().mui[text::EnterKeyword]);
    QVERIFY(S().mui[text::EnterKeyword] != QString("Enter keywords begin filter"));
    window_->N10331->trigger();
}

void TestMainWindow::hashedFilesAreMarkedAndSubmitted() {
    QTemporaryDir files;
    const QString known = WriteFile(files, "known.iso", QByteArray(300000, 'k'));
    const QString unknown = WriteFile(files, "unknown.iso", QByteArray(200000, 'u'));
    const FileHashResult k = HashFile({known.toStdString(), nullptr, nullptr, {}});
    const FileHashResult u = HashFile({unknown.toStdString(), nullptr, nullptr, {}});

    TestServer server("sqlite");
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    TestServer::ItemRow row;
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
    QCOMPARE(submitted, QStringList{QString::fromStdString(u.sha1)});
    QCOMPARE(S().submitList.Count(), 0);
    QVERIFY(NamedChild<QPlainTextEdit>(window_->Submission, "Memo2")->toPlainText().isEmpty());
    QVERIFY(boxes_.isEmpty());
}

void TestMainWindow::unreachableServerKeepsSubmitList() {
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

void TestMainWindow::memoFollowsSubmitList() {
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
void TestMainWindow::unreadableSubmitListIsLeftAlone() {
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
void TestMainWindow::strayLinesAreSetAsideOnce() {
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

void TestMainWindow::secondInstanceExitsAtOnce() {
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

void TestMainWindow::answersHelpAndVersionWithoutWindow_data() {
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

void TestMainWindow::answersHelpAndVersionWithoutWindow() {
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

void TestMainWindow::leftoverLockNeverLocksOut_data() {
    // What a crash or a stray program can leave where the lock lives.
    QTest::addColumn<QByteArray>("content"); // "<folder>": a folder in its place
    QTest::newRow("empty lock file") << QByteArray();
    QTest::newRow("garbled lock file") << QByteArray("\xff\x00garbage\n-1\n");
    QTest::newRow("another process number") << QByteArray("1\nquillaby\nhost\n");
    QTest::newRow("unusable lock") << QByteArray("<folder>");
}

void TestMainWindow::leftoverLockNeverLocksOut() {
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

void TestMainWindow::onlyWebLinksAreOpened_data() {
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
void TestMainWindow::onlyWebLinksAreOpened() {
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

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
