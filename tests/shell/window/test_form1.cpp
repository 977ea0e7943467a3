// The main window as a whole: its interface language and the names screen
// readers read.

#include "main_window_test_fixture.h"

// Switches the interface language of a real window through its menu actions and compares what it
// displays, and what it tells assistive technology, with the expected wording. Both cases open it
// on a database path that does not exist, so neither relies on catalogue data. Both expect English
// at the start and trigger N10331 last to return to it; a failed check leaves the slot early and
// skips that switch.
class TestForm1 : public MainWindowTest {
    Q_OBJECT

private slots:
    void languageSwitchRecaptions();
    void screenReadersNameEveryControl();
};

void TestForm1::languageSwitchRecaptions() {
    ProgramFolderFixture folder("driver=sqlite;database=/nonexistent/none.db");
    Open(folder.Path());
    QVERIFY(window_->N10331->isChecked()); // LC_ALL=en_US.UTF-8
    QCOMPARE(window_->N20521->text(), QString::fromUtf8("中文（中国）"));
    // Taken in English and compared again under N10281 below: this title must not change with the
    // language.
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
        // A new box on each call takes its button text from the translation installed at that
        // moment. It is never shown, so nothing blocks.
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok);
        return box.button(QMessageBox::Ok)->text();
    };
    // Traditional 確定 and Simplified 确定 differ in their first character, so a mix-up of the two
    // translations fails here or after the next switch.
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
void TestForm1::screenReadersNameEveryControl() {
    ProgramFolderFixture folder("driver=sqlite;database=/nonexistent/none.db");
    Open(folder.Path());
    const auto unnamed = [this] {
        QStringList missing;
        for (int page = 0; page < window_->PageControl1->count(); ++page) {
            // Widgets on a page that is not current report isVisible() as false, so without this
            // step their missing names would go unnoticed.
            window_->PageControl1->setCurrentIndex(page);
            // This searches the whole window, so an unnamed control outside the pages is listed
            // once per page.
            for (QWidget* w : window_->findChildren<QWidget*>()) {
                const bool control =
                    qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                    qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                    qobject_cast<QComboBox*>(w);
                // A list's header is read as its columns' headers.
                if (!control || !w->isVisible() || qobject_cast<QHeaderView*>(w))
                    continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                // A missing interface or a name of blanks alone counts as unnamed.
                if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                    missing << w->objectName() + QLatin1Char('(') +
                                   QLatin1String(w->metaObject()->className()) + QLatin1Char(')');
            }
        }
        window_->PageControl1->setCurrentIndex(0);
        return missing;
    };
    QVERIFY2(unnamed().isEmpty(), qPrintable(unnamed().join(", ")));
    // The pointer is used again after the switch, so the field must be renamed in place, not
    // rebuilt.
    auto* keyword = window_->findChild<QLineEdit*>("Edit1");
    QCOMPARE(QAccessible::queryAccessibleInterface(keyword)->text(QAccessible::Name),
             QString("Enter keywords begin filter"));
    window_->N20521->trigger();
    QCOMPARE(unnamed(), QStringList());
    QCOMPARE(QAccessible::queryAccessibleInterface(keyword)->text(QAccessible::Name),
             S().mui[text::EnterKeyword]);
    // Had the switch left the table in English, the comparison above would still pass; this rules
    // that out.
    QVERIFY(S().mui[text::EnterKeyword] != QString("Enter keywords begin filter"));
    window_->N10331->trigger();
}

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
