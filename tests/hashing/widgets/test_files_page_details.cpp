// The files page's details of the chosen row and its chooser of matches.

#include "files_page_test_fixture.h"

class TestFilesPageDetails : public FilesPageTest {
    Q_OBJECT

private slots:
    void chooserShowsEveryMatch();
};

void TestFilesPageDetails::chooserShowsEveryMatch() {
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

QTEST_MAIN(TestFilesPageDetails)
#include "test_files_page_details.moc"
