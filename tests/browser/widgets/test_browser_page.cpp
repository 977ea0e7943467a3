// The browser page itself: its captions, columns, selection summary, info
// tips and status line.

#include "browser_page_test_fixture.h"

// QtTest runs the private slots as tests, each on a new page with the default five items. The
// inherited init and cleanup are protected slots, called around each test and not counted as
// tests.
class TestBrowserPage : public BrowserPageTest {
    Q_OBJECT

private slots:
    void hugeSizesSumToTheLargest();
    void infoTip();
    void languageSwitch();
    void columnsShowWholeTexts();
    void statusLineFollowsWorkers();
};

// Sizes come from the server as texts; two at the largest number must not
// add up to a negative size.
void TestBrowserPage::hugeSizesSumToTheLargest() {
    // Each size is 2^63 - 1, so adding just two would already overflow a qint64.
    Items items;
    // Language 0 gives the items the multilingual group. This catalogue has no languages, and
    // Ctrl+A passes over rows without a group, so another language id would leave nothing
    // selected.
    for (quint32 id : {1u, 2u, 3u})
        items.Add(Item(id, "Huge", "huge.iso", "9223372036854775807", QString(32, '1'), 1, 11, 0));
    WriteOneProductCatalogue(w_->info.LocalCachePath, items);
    // Replaces the catalogue that init has already loaded.
    LoadCatalogue();
    Key(Qt::Key_A);
    // Both the selected and the total size are expected to stop at the largest value instead of
    // wrapping.
    const QString largest = FormatSize(std::numeric_limits<qint64>::max());
    QCOMPARE(Summary(), "Items: 3 / 3 | Size: " + largest + " / " + largest);
}

void TestBrowserPage::infoTip() {
    // Row 3 is the item with id 4, hence the 'E' hash and the fours. The tip gives the size as
    // grouped digits, unlike the summary, which uses FormatSize.
    QCOMPARE(List("ListView1")->TipOfRow(3), "Product Type: Operating Systems\nProduct Name: " +
                                                 kSkylane + "\nName: " + kSkylaneWave6 +
                                                 "\n"
                                                 "File Name: sky_w6.iso\nFile Size: " +
                                                 FormatGroupedInteger(4294967296ll) +
                                                 "\n"
                                                 "SHA1: " +
                                                 QString(40, 'E') +
                                                 "\nISO/CRC: 44444444\n"
                                                 "Date Posted (UTC): " +
                                                 FormatOleDateTime(kPosted));
}

void TestBrowserPage::languageSwitch() {
    GroupedListView* items = List("ListView1");
    const QString placeholder = "No results";
    // Loading changes the texts that MUI hands out; the widgets take them over in ApplyLanguage,
    // so both calls are needed.
    w_->mui.LoadLanguage(MUI::SimplifiedChinese);
    page->ApplyLanguage();
    const MUI& mui = w_->mui;
    QCOMPARE(items->Model()->headerData(0, Qt::Horizontal).toString(), mui[text::Name]);
    QCOMPARE(items->Model()->headerData(5, Qt::Horizontal).toString(), mui[text::DatePosted]);
    // The header of the multilingual group is the same text in Chinese as in English. It is group
    // 2, after the two languages.
    QCOMPARE(items->Model()->GroupAt(2).header, QString("Multilingual | Language Pack"));
    QCOMPARE(List("ListView3")->Model()->GroupAt(0).header, mui[text::ProductType]);
    QCOMPARE(List("ListView5")->Model()->GroupAt(0).header, mui[text::Language]);
    // Node searches by the shown text, so it finds the root entry under its new caption or ends
    // the program.
    QCOMPARE(Node(mui[text::All])->text(0), mui[text::All]);
    QCOMPARE(List("ListView3")->Model()->Text(0, 0), mui[text::All]);
    QCOMPARE(Child<QToolButton>("ToolButton9")->toolTip(), mui[text::ShowAdvanced]);
    QCOMPARE(Child<QPushButton>("Button2")->text(), mui[text::CopyDetails]);
    QCOMPARE(Child<QAction>("GroupingbyLanguage1")->text(), mui[text::GroupingByLanguage]);
    // Nothing is selected and the five items are still there: the switch relabels the page without
    // losing the catalogue.
    QVERIFY(Summary().startsWith(mui[text::ItemsColon] + " 0 / 5 | " + mui[text::SizeColon]));
    QVERIFY(Child<QLabel>("Panel12")->text().startsWith(mui[text::Database] + " - " +
                                                        mui[text::Version]));
    w_->mui.LoadLanguage(MUI::English);
}

// Every column of the item list can be read whole, header and cells, in each
// language and with the list empty.
void TestBrowserPage::columnsShowWholeTexts() {
    // The reference stays good for the whole test, as the page and its list are kept while
    // languages and filters change.
    const GroupedListView& items = *List("ListView1");
    for (const qint32 language : {MUI::English, MUI::SimplifiedChinese, MUI::TraditionalChinese}) {
        w_->mui.LoadLanguage(language);
        page->ApplyLanguage();
        QVERIFY2(ColumnsCutShort(items).isEmpty(), qPrintable(ColumnsCutShort(items)));
    }
    w_->mui.LoadLanguage(MUI::English);
    page->ApplyLanguage();
    // The keys arrive one by one, and the filter's result may come later, so the row count is
    // polled rather than compared once.
    QTest::keyClicks(Child<QLineEdit>("Edit1"), "no such item anywhere");
    QTRY_COMPARE(items.Model()->RowCount(), 1); // the placeholder
    QVERIFY2(ColumnsCutShort(items).isEmpty(), qPrintable(ColumnsCutShort(items)));

    // The tree is as wide as its widest shown name, scrolling sideways in a
    // narrow pane.
    auto* tree = Child<QTreeWidget>("TreeView1");
    // A collapsed type hides its names, so it must be open before a name can count towards the
    // column width.
    Node("Applications")->setExpanded(true);
    const QTreeWidgetItem* name = Node("Applications/" + kQuillo);
    // A name is on the second level: two indentation steps, then the icon, then the text in the
    // tree's font.
    const int needs = tree->indentation() * 2 + tree->iconSize().width() +
                      tree->fontMetrics().horizontalAdvance(name->text(0));
    // Polled, because the column may be widened after the expansion rather than during it.
    QTRY_VERIFY2(tree->columnWidth(0) >= needs,
                 qPrintable(QStringLiteral("%1 < %2").arg(tree->columnWidth(0)).arg(needs)));
    QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestBrowserPage::statusLineFollowsWorkers() {
    auto* line = Child<QLabel>("Panel12");
    const QString base =
        "Database - Version 1.0.0.12 | Update " + FormatOleDateTime(kUpdated) + " | Items 5";
    page->UpdateStatusLine();
    QCOMPARE(line->text(), base);
    w_->download = true;
    w_->downloadStep = 3;
    page->UpdateStatusLine();
    // Lowered before the comparison, because a failing QCOMPARE returns at once and the flag would
    // stay set in the world for the next test. The label keeps its text until the next
    // UpdateStatusLine.
    w_->download = false;
    QCOMPARE(line->text(), base + " [Update progress 3/5]");

    // The download's note, in whatever language the window is switched to,
    // with its reason as the tooltip, while the download runs.
    w_->download = true;
    w_->downloadNote = {Notice::PublishedFileNotUsed, "Nothing came for 2 seconds"};
    page->UpdateStatusLine();
    QVERIFY2(line->text().endsWith("reading the catalogue from the server instead"),
             qPrintable(line->text()));
    QCOMPARE(line->toolTip(), QString("Nothing came for 2 seconds"));
    // The note takes its language from info.LanguageID; mui stays English here, so the two
    // settings can differ.
    w_->info.LanguageID = MUI::SimplifiedChinese;
    page->UpdateStatusLine();
    QVERIFY2(
        line->text().endsWith(NoticeText(Notice::PublishedFileNotUsed, MUI::SimplifiedChinese)),
        qPrintable(line->text()));
    w_->info.LanguageID = MUI::English;
    // The note is still set at this point. Ending the download is enough to take it and its
    // tooltip off the line.
    w_->download = false;
    page->UpdateStatusLine();
    QCOMPARE(line->text(), base);
    QCOMPARE(line->toolTip(), QString());
    // Clears the note for the tests that follow, since init does not.
    w_->downloadNote = {};
    page->SetStatusPicture(2);
    QCOMPARE(page->StatusPicture(), 2);
}

// Supplies main with an application object and runs the class. The moc file has to be included
// below it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBrowserPage)
#include "test_browser_page.moc"
