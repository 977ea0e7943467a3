// The files page's layout, list, grouping, captions and closing.

#include "files_page_test_fixture.h"

// Drives a files page through its own child widgets and actions, looked up by object name, and
// checks what the list, its model and the queue hold afterwards. The base class supplies the page,
// the state behind w_, the file and catalogue helpers and the gate that can hold the worker. A
// typical test writes files, queues them, lets a run finish, then triggers an action. Checks that
// read rows back from the list's model call SyncList first, and a language change takes
// LoadLanguage followed by ApplyLanguage.
class TestFilesPage : public FilesPageTest {
    Q_OBJECT

private slots:
    void pageLayout();
    void groupingToggle();
    void bulkChangesKeepColumnsAndSelection();
    void languageChangesCaptionsNotRowTexts();
    void columnsShowWholeTexts_data();
    void columnsShowWholeTexts();
    void closingDuringRun();
    void emptyQueueShowsTheDropHint();
};

void TestFilesPage::pageLayout() {
    // Looked up as plain QObject because the names cover widgets and a timer alike; a missing one
    // fails with its name as the message.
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
        // Group ids count from 1 while positions count from 0, so the waiting group is position 0
        // with id 1 and the not-found group is position 2 with id 3.
        QCOMPARE(model->GroupAt(g).id, g + 1);
        QCOMPARE(model->GroupAt(g).header, headers[g]);
        QVERIFY(model->GroupAt(g).collapsible);
    }
    QCOMPARE(model->columnCount(), int(QueueCol::Count));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File Name"));
    QCOMPARE(model->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Speed"));
    // An invalid QVariant also converts to an empty string, so this holds whether the model gives
    // an empty caption or no data at all.
    QCOMPARE(model->headerData(20, Qt::Horizontal).toString(), QString());

    QCOMPARE(NamedChild<QToolButton>(page_, "ToolButton3")->toolTip(), QStringLiteral("Add files"));
    QCOMPARE(NamedChild<QToolButton>(page_, "ToolButton7")->toolTip(), QStringLiteral("Stop hash"));
    QCOMPARE(NamedChild<QMenu>(page_, "Reset1")->title(), QStringLiteral("Reset"));
    QStringList clearItems;
    // Separators are written as "-" so that one comparison covers the items, their order and where
    // the divider stands.
    for (QAction* a : NamedChild<QMenu>(page_, "Clear1")->actions())
        clearItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(clearItems, (QStringList{"All", "-", kFound, kNotFound, kWaiting}));
}

void TestFilesPage::groupingToggle() {
    const QString f1 = WriteFile(Path("1 found"), "found");
    const QString n2 = WriteFile(Path("2 not found"), "not found");
    const QString f3 = WriteFile(Path("3 found"), "found too");
    // Catalogued before the run, so that the run puts the first and third files in the found group
    // and leaves the second without a match.
    Catalogue(f1, 1, "One");
    Catalogue(f3, 3, "Three");
    AddFiles({f1, n2, f3});
    QVERIFY(RunToEnd());
    // Queued only after the run has ended, which leaves this row waiting and gives each of the
    // three groups at least one row.
    const QString w4 = WriteFile(Path("4 waiting"), "waiting");
    AddFiles({w4});
    page_->SyncList();

    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    // Reads only rows without a parent: group headers while grouping is on, the files themselves
    // once it is off. The same lambda therefore shows which form the model has.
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
    // Selected by path, since RowOf gives a queue row and not a position in the grouped view; the
    // selection must then outlast both toggles.
    Select(RowOf(n2));

    NamedChild<QAction>(page_, "GroupingbyState1")->trigger();
    QVERIFY(!NamedChild<QAction>(page_, "GroupingbyState1")->isChecked());
    QVERIFY(!NamedChild<GroupedListView>(page_, "ListView2")->GroupView());
    // Ungrouped, the files stand in the order they were queued; the digits that start their names
    // make that order visible.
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
    // The number is padded to three digits and the size grows with it: i = 7 gives "bulk/file
    // 007.bin" with 10 + 7 = 17 bytes, so no two files have the same content.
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
    // Shows that the columns differ in width at this point; if all were equal, the comparison at
    // the end would say little about widths being kept.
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
    // A reference, so the lookups below use the language just loaded.
    const MUI& mui = w_->mui;
    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    QCOMPARE(model->headerData(QueueCol::State, Qt::Horizontal).toString(), mui[text::State]);
    QCOMPARE(model->GroupAt(0).header, mui[text::WaitingForHash]);
    QCOMPARE(NamedChild<QAction>(page_, "All2")->text(), mui[text::All]);
    QCOMPARE(NamedChild<QToolButton>(page_, "ToolButton6")->toolTip(), mui[text::StartHash]);
    // The queue row keeps the state text it was given in English, although the group header above
    // it has changed.
    QCOMPARE(page_->Queue().At(0).Text(QueueCol::State), kWaiting);
    QVERIFY(w_->mui.LoadLanguage(MUI::English));
    page_->ApplyLanguage();
}

void TestFilesPage::columnsShowWholeTexts_data() {
    QTest::addColumn<int>("language");
    // Qt Test runs columnsShowWholeTexts once for each row here; the cast matches the int that
    // QFETCH asks for.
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
    // A failing QVERIFY returns from the function at once, so the guard, not a last statement, is
    // what brings English back on every way out.
    const auto restore = qScopeGuard([this] {
        w_->mui.LoadLanguage(MUI::English);
        page_->ApplyLanguage();
    });
    const GroupedListView& list = *NamedChild<GroupedListView>(page_, "ListView2");
    page_->resize(1600, 1000);
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_));
    // ColumnsCutShort gives text about the columns that do not fit, so an empty result passes and
    // anything else becomes the failure message.
    QVERIFY2(ColumnsCutShort(list).isEmpty(), qPrintable(ColumnsCutShort(list)));
    const QString found = WriteFile(Path("found_file_name_with_underscores.iso"), "found");
    Catalogue(found, 7, "Found item");
    // 3 << 20 is 3145728 bytes, a seven-digit size to fit. Only the other file is catalogued, so
    // the run writes both a found and a not-found row.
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
    // The hold is set before the start button is clicked; set later, the worker could already be
    // past this file.
    gate.Hold(big);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    QTRY_VERIFY(gate.reached.load());
    // What the window does when it closes: stop, stop listening, go away.
    w_->hashing = false;
    // The handler is detached while the page still exists and the worker is still held, so no
    // report can be delivered to a deleted page.
    w_->reports.DetachHandler();
    delete page_;
    page_ = nullptr;
    // Let go only now, so the worker has to finish the rest of its run with no page there.
    gate.release.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->running.load(), 30000);
    // No finish was counted and neither file left a submit line, though neither is catalogued: the
    // run stopped without handing on a result.
    QCOMPARE(finished_, 0);
    QCOMPARE(w_->submitList.Lines().size(), 0);
}

// The empty queue says what can be done with it, centred, in the placeholder
// colour; once rows arrive the hint goes, and it comes back when they go.
void TestFilesPage::emptyQueueShowsTheDropHint() {
    auto* list = NamedChild<GroupedListView>(page_, "ListView2");
    // Pure red stands in for the placeholder colour so that the hint can be told from everything
    // else by its pixels.
    QPalette palette = list->palette();
    palette.setColor(QPalette::PlaceholderText, Qt::red);
    list->setPalette(palette);
    QVERIFY(QTest::qWaitForWindowExposed(page_));
    // How far the middle of what is drawn in the placeholder colour lies from
    // the middle of the list; -1 when nothing is.
    const auto hintOffCentre = [list] {
        const QImage shot = list->viewport()->grab().toImage();
        // Starts empty and grows to the bounding box of the matching pixels; uniting an empty
        // rectangle with a pixel gives just that pixel.
        QRect drawn;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The limits leave room for slightly blended glyph edges: (255, 60, 60) counts,
                // while an even mix of red and white, (255, 128, 128), does not.
                if (c.red() > 200 && c.green() < 100 && c.blue() < 100)
                    drawn |= QRect(x, y, 1, 1);
            }
        // The distance is the horizontal and vertical offsets added up: 3 pixels right and 2 up
        // gives 5.
        return drawn.isEmpty() ? -1 : (drawn.center() - shot.rect().center()).manhattanLength();
    };
    const int off = hintOffCentre();
    // The lower bound rejects -1, so a hint that was not drawn fails just as one more than 8
    // pixels off does.
    QVERIFY2(off >= 0 && off <= 8, qPrintable(QString::number(off)));

    AddFiles({WriteFile(Path("a"), "a")});
    page_->SyncList();
    QCOMPARE(hintOffCentre(), -1);
    NamedChild<QAction>(page_, "All2")->trigger();
    page_->SyncList();
    const int again = hintOffCentre();
    QVERIFY2(again >= 0 && again <= 8, qPrintable(QString::number(again)));
}

// The class is declared in this source file, so its generated moc code has to be included here,
// after the declaration.
QTEST_MAIN(TestFilesPage)
#include "test_files_page.moc"
