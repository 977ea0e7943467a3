// The browser page's item list: keyword and download filters, grouping,
// keys, and what its buttons copy.

#include "browser_page_test_fixture.h"

class TestBrowserPageItems : public BrowserPageTest {
    Q_OBJECT

private slots:
    void keywordBox();
    void downloadStates();
    void placeholderGroup();
    void keysAndSummary();
    void clipboard();
    void downloadSaysWhatItCopied();
    void keystrokesOnALargeCatalogue();
};

void TestBrowserPageItems::keywordBox() {
    auto* edit = Child<QLineEdit>("Edit1");
    auto* button = Child<QToolButton>("ToolButton2");
    QCOMPARE(button->toolTip(), QString("Enter keywords begin filter"));
    edit->setText(kQuillo.toUpper());
    QCOMPARE(Captions(List("ListView1")), (QStringList{kQuilloX86, kQuilloX64}));
    QCOMPARE(button->toolTip(), QString("Cancel filter by keyword"));
    edit->setText(kQuillo.toLower());
    QCOMPARE(Captions(List("ListView1")), (QStringList{kQuilloX86, kQuilloX64}));
    edit->setText("4294967296"); // a size
    QCOMPARE(Captions(List("ListView1")), QStringList{kSkylaneWave6});
    button->click();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(Captions(List("ListView1")), kAllItems);
    QCOMPARE(button->toolTip(), QString("Enter keywords begin filter"));
}

void TestBrowserPageItems::downloadStates() {
    auto* can = Child<QAction>("Canbedownloaded1");
    auto* cannot = Child<QAction>("Cannotbedownloaded1");
    auto* all = Child<QAction>("Allitems1");
    GroupedListView* items = List("ListView1");
    QVERIFY(can->isChecked() && cannot->isChecked());
    can->trigger();
    QCOMPARE(Captions(items), QStringList{kDraftlyItem});
    cannot->trigger();
    QCOMPARE(Captions(items), QStringList{"No results"});
    QCOMPARE(Images(items), QList<int>{0});
    all->trigger();
    QVERIFY(can->isChecked() && cannot->isChecked());
    QCOMPARE(Captions(items), kAllItems);
    items->SetRowSelected(1, true);
    all->trigger(); // both checked already: no refill
    QCOMPARE(items->SelectedRows(), QList<int>{1});
}

void TestBrowserPageItems::placeholderGroup() {
    const QByteArray saved = qgetenv("LC_ALL");
    GroupedListView* items = List("ListView1");
    Child<QAction>("Canbedownloaded1")->trigger();
    qputenv("LC_ALL", "de_DE.UTF-8"); // 1031: no group of that language
    Child<QAction>("Cannotbedownloaded1")->trigger();
    QCOMPARE(items->Model()->RowGroup(0), 1031);
    QVERIFY(!items->Model()->IndexOfRow(0).isValid());
    Child<QAction>("GroupingbyLanguage1")->trigger();
    QVERIFY(!items->GroupView());
    QVERIFY(items->Model()->IndexOfRow(0).isValid());
    Key(Qt::Key_A); // even selected, the placeholder counts for nothing
    QCOMPARE(items->SelectedRows(), QList<int>{0});
    QCOMPARE(Summary(), QString("Items: 0 / 0 | Size: 0Byte / 0Byte"));

    Child<QAction>("GroupingbyLanguage1")->trigger();
    qputenv("LC_ALL", "en_US.UTF-8"); // 1033 has a group
    Child<QAction>("Allitems1")->trigger();
    Child<QAction>("Canbedownloaded1")->trigger();
    Child<QAction>("Cannotbedownloaded1")->trigger();
    QCOMPARE(items->Model()->RowGroup(0), 1033);
    QVERIFY(items->Model()->IndexOfRow(0).isValid());
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);
}

void TestBrowserPageItems::keysAndSummary() {
    GroupedListView* items = List("ListView1");
    const QString none = "Items: 0 / 5 | Size: 0Byte / " + FormatSize(kAllBytes);
    QCOMPARE(Summary(), none);
    Key(Qt::Key_A); // Skylane Wave 4 has no language group and is not shown
    QCOMPARE(Summary(),
             "Items: 4 / 5 | Size: " + FormatSize(kAllBytes - 100) + " / " + FormatSize(kAllBytes));
    Key(Qt::Key_Escape, Qt::NoModifier);
    QCOMPARE(Summary(), none);

    Child<QAction>("GroupingbyLanguage1")->trigger();
    ClickRow(items, 2); // a click selects and updates the summary
    QCOMPARE(items->SelectedRows(), QList<int>{2});
    QCOMPARE(Summary(), "Items: 1 / 5 | Size: " + FormatSize(4096) + " / " + FormatSize(kAllBytes));
    Key(Qt::Key_I);
    QCOMPARE(items->SelectedRows(), (QList<int>{0, 1, 3, 4}));
    QCOMPARE(Summary(), "Items: 4 / 5 | Size: " + FormatSize(kAllBytes - 4096) + " / " +
                            FormatSize(kAllBytes));
    Key(Qt::Key_I);
    QCOMPARE(items->SelectedRows(), QList<int>{2});
    Key(Qt::Key_A);
    QCOMPARE(Summary(),
             "Items: 5 / 5 | Size: " + FormatSize(kAllBytes) + " / " + FormatSize(kAllBytes));
    Child<QLineEdit>("Edit1")->setText(kDraftly.toLower()); // a refill starts unselected
    QCOMPARE(Summary(), "Items: 0 / 1 | Size: 0Byte / " + FormatSize(4096));
}

void TestBrowserPageItems::clipboard() {
    GroupedListView* items = List("ListView1");
    QClipboard* clipboard = QGuiApplication::clipboard();
    Child<QAction>("GroupingbyLanguage1")->trigger();
    items->SetRowSelected(0, true);
    items->SetRowSelected(2, true); // no link
    Key(Qt::Key_D);
    const QString link = "ed2k://|file|quillo_x86.iso|1024|" + QString(32, '1') + "|/\r\n";
    QCOMPARE(clipboard->text(), link);
    clipboard->clear();
    Child<QPushButton>("Button1")->click();
    QCOMPARE(clipboard->text(), link);

    Key(Qt::Key_C); // details, not links
    const QString date = FormatOleDateTime(kPosted);
    QCOMPARE(clipboard->text(), "Product Type: Applications\r\nProduct Name: " + kQuillo +
                                    "\r\nName: " + kQuilloX86 +
                                    "\r\n"
                                    "File Name: quillo_x86.iso\r\nFile Size: " +
                                    FormatGroupedInteger(1024) +
                                    "\r\n"
                                    "SHA1: " +
                                    QString(40, 'B') +
                                    "\r\nISO/CRC: 11111111\r\n"
                                    "Date Posted (UTC): " +
                                    date +
                                    "\r\n\r\n"
                                    "Product Type: Applications\r\nProduct Name: " +
                                    kDraftly + "\r\nName: " + kDraftlyItem +
                                    "\r\n"
                                    "File Name: draftly.iso\r\nFile Size: " +
                                    FormatGroupedInteger(4096) +
                                    "\r\n"
                                    "SHA1: " +
                                    QString(40, 'D') +
                                    "\r\nISO/CRC: 33333333\r\n"
                                    "Date Posted (UTC): " +
                                    date + "\r\n\r\n");

    items->SetRowSelected(0, false);
    Key(Qt::Key_D); // only rows without link: the clipboard is emptied
    QCOMPARE(clipboard->text(), QString());

    Child<QLineEdit>("Edit1")->setText("nothing like this");
    items->SelectAllRows();
    Child<QPushButton>("Button2")->click();
    QVERIFY(clipboard->text().contains("\r\nName: No results\r\nFile Name: \r\n"));
    QCOMPARE(clipboard->text().count("\r\n\r\n"), 1);
}

// The Download button tells in the status line how many links it copied; the
// note stays until the status itself changes, which then shows as before.
void TestBrowserPageItems::downloadSaysWhatItCopied() {
    GroupedListView* items = List("ListView1");
    auto* line = Child<QLabel>("Panel12");
    const QString status = line->text();
    items->SetRowSelected(0, true);
    items->SetRowSelected(1, true);
    items->SetRowSelected(2, true); // no link
    Child<QPushButton>("Button1")->click();
    QCOMPARE(line->text(), QString("Links copied to the clipboard: 2"));
    page->UpdateStatusLine(); // said again, but nothing changed
    QCOMPARE(line->text(), QString("Links copied to the clipboard: 2"));
    w_->updateCheck = true;
    page->UpdateStatusLine();
    QCOMPARE(line->text(), status + " [Checking for updates]");
    w_->updateCheck = false;
    page->UpdateStatusLine();
    QCOMPARE(line->text(), status);

    // In the interface language, from the shortcut too; a new language
    // brings the status back in it.
    w_->mui.LoadLanguage(MUI::TraditionalChinese);
    page->ApplyLanguage();
    items->SetRowSelected(1, false);
    Key(Qt::Key_D);
    QCOMPARE(line->text(), QString::fromUtf8("已複製到剪貼簿的連結：1"));
    w_->mui.LoadLanguage(MUI::English);
    page->ApplyLanguage();
    QCOMPARE(line->text(), status);
}

// On a large catalogue a keystroke filters on other threads: the keys are
// taken at once, only the last key's result is shown, and a reload or the
// page's end while a filter runs waits for it.
void TestBrowserPageItems::keystrokesOnALargeCatalogue() {
    const auto write = [](quint32 count) {
        Items items;
        for (quint32 id = 1; id <= count; ++id)
            items.Add(Item(id,
                           (id % 1000 ? QString("Filler") : kQuillo) + ' ' + QString::number(id),
                           "f.iso", "1", QString(32, '1'), 1, 11, 1033));
        WriteOneProductCatalogue(w_->info.LocalCachePath, items);
    };
    write(70000);
    LoadCatalogue();
    GroupedListView* list = List("ListView1");
    QCOMPARE(list->Model()->RowCount(), 70000);
    int shown = 0;
    connect(list->Model(), &QAbstractItemModel::modelReset, this, [&] { ++shown; });

    auto* edit = Child<QLineEdit>("Edit1");
    const QString typed = kQuillo.left(3).toLower();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed); // typing never waited for a filter
    QTRY_COMPARE(list->Model()->RowCount(), 70);
    QCOMPARE(shown, 1);
    QVERIFY(list->Model()->Text(0, 0).startsWith(kQuillo));

    // A reload while a filter runs: the page lets go of the old catalogue
    // only once the filter is done, and shows the new one filtered.
    write(80000);
    edit->setText("filler");
    LoadCatalogue();
    QCOMPARE(list->Model()->RowCount(), 80000 - 80);
    QCoreApplication::processEvents();
    QCOMPARE(list->Model()->RowCount(), 80000 - 80);

    edit->setText(kQuillo.toLower());
    page.reset(); // with a filter running
}

QTEST_MAIN(TestBrowserPageItems)
#include "test_browser_page_items.moc"
