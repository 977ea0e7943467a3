// The window's start-up on the browser page: update checks, catalogue
// downloads, and what a failed server or cache tells the user.

#include "main_window_test_fixture.h"

class TestBrowserPageWiring : public MainWindowTest {
    Q_OBJECT

private slots:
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
};

void TestBrowserPageWiring::firstStartDownloadsWithoutQuestion() {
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

void TestBrowserPageWiring::newerCatalogueAsksAndNoKeepsOld() {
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

void TestBrowserPageWiring::emptyCatalogueDownloadsOnce_data() {
    QTest::addColumn<QString>("backend");
    for (const char* backend : {"sqlite", "postgresql"})
        QTest::newRow(backend) << QString::fromLatin1(backend);
}

// A server whose tables hold no items yet: its catalogue is downloaded once,
// and the empty cache counts as a catalogue, at the next check and at the
// next start, until the server has a newer one.
void TestBrowserPageWiring::emptyCatalogueDownloadsOnce() {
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

void TestBrowserPageWiring::olderClientFormatWarns() {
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

void TestBrowserPageWiring::unreachableServerShowsError() {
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

void TestBrowserPageWiring::failedServerSaysWhy_data() {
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
void TestBrowserPageWiring::failedServerSaysWhy() {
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

void TestBrowserPageWiring::unopenableCacheSaysWhyInTheInterfaceLanguage_data() {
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
void TestBrowserPageWiring::unopenableCacheSaysWhyInTheInterfaceLanguage() {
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

void TestBrowserPageWiring::damagedCacheShowsItsMessage() {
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

QTEST_MAIN(TestBrowserPageWiring)
#include "test_browser_page_wiring.moc"
