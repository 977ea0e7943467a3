// Qt's own dialogs in the interface language: Qt's translations installed
// and replaced on a switch, and the file dialog's list in the window's forms.

#include "platform/display_format.h"
#include "platform/size_text.h"
#include "platform/system_locale.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/qt_translations.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

bool HasLatinLetter(const QString& text) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return text.contains(latin);
}

// The texts of a real error box with details: its OK and details buttons.
QStringList BoxButtonTexts() {
    QMessageBox box(QMessageBox::Critical, QString(), QStringLiteral("x"), QMessageBox::Ok);
    box.setDetailedText(QStringLiteral("details"));
    QStringList texts;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>())
        texts << button->text();
    texts.sort();
    return texts;
}

// The labels of Qt's own file dialog.
QString FileDialogLabels() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        texts << dialog.findChild<QLabel*>(QLatin1String(name))->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { UseQtTranslations(1033); }

    void dialogsSpeakTheInterfaceLanguage_data();
    void dialogsSpeakTheInterfaceLanguage();
    void switchReplacesTheTranslator();
    void nativeDialogsOnlyInTheSystemLanguage();
    void fileListShowsWindowForms();
};

void TestQtTranslations::initTestCase() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_zh_CN.qm", "qtbase_zh_TW.qm"})
        if (!QFile::exists(folder + QLatin1Char('/') + QLatin1String(name)))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
}

void TestQtTranslations::dialogsSpeakTheInterfaceLanguage_data() {
    QTest::addColumn<quint32>("lcid");
    QTest::addColumn<QString>("ok");
    QTest::newRow("Simplified Chinese") << 2052u << QStringLiteral("确定");
    QTest::newRow("Traditional Chinese") << 1028u << QStringLiteral("確定");
}

void TestQtTranslations::dialogsSpeakTheInterfaceLanguage() {
    QFETCH(quint32, lcid);
    QFETCH(QString, ok);
    UseQtTranslations(lcid);
    const QStringList buttons = BoxButtonTexts();
    QVERIFY2(buttons.contains(ok), qPrintable(buttons.join('|')));
    for (const QString& text : buttons)
        QVERIFY2(!HasLatinLetter(text), qPrintable(text)); // "Show Details..." too
    // Their accelerators, "(&N)", are the only Latin letters they may hold.
    static const QRegularExpression accelerator(QStringLiteral("\\(&\\w\\)"));
    const QString labels = FileDialogLabels().remove(accelerator);
    QVERIFY2(!HasLatinLetter(labels), qPrintable(labels));
}

// Each switch leaves exactly the new language's translator: back in English
// nothing of Chinese stays.
void TestQtTranslations::switchReplacesTheTranslator() {
    const QStringList english = BoxButtonTexts();
    QVERIFY(english.contains("OK"));
    UseQtTranslations(2052);
    QVERIFY(BoxButtonTexts().contains(QStringLiteral("确定")));
    UseQtTranslations(1028);
    QVERIFY(BoxButtonTexts().contains(QStringLiteral("確定")));
    UseQtTranslations(2052);
    QVERIFY(BoxButtonTexts().contains(QStringLiteral("确定")));
    UseQtTranslations(1033);
    QCOMPARE(BoxButtonTexts(), english);
}

void TestQtTranslations::nativeDialogsOnlyInTheSystemLanguage() {
    const quint32 system = SystemDefaultLcid();
    const quint32 other = system == 2052 ? 1028 : 2052;
    UseQtTranslations(other);
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    UseQtTranslations(system);
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
}

// Qt writes the list's dates in the system locale's form ("18 Dec 2026
// 07:06:24" under C): the pages' dialogs show the window's.
void TestQtTranslations::fileListShowsWindowForms() {
    UseQtTranslations(2052);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("disc.iso"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(1536, 'x')), 1536);
    QVERIFY(file.flush()); // before the time is set: a later write would change it
    const QDateTime modified(QDate(2026, 12, 18), QTime(7, 6, 24));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    UseWindowFormsInList(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(dir.path());
    dialog.show();
    QTreeView* list = dialog.findChild<QTreeView*>("treeView");
    QVERIFY(list);
    const QAbstractItemModel* model = list->model();
    QModelIndex row;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r)
                if (model->index(r, 0, root).data().toString() == "disc.iso")
                    row = model->index(r, 0, root);
            return row.isValid() && !row.siblingAtColumn(3).data().toString().isEmpty();
        },
        10000));
    const QString date = row.siblingAtColumn(3).data().toString();
    QCOMPARE(date, FormatDateTime(modified.date(), modified.time()));
    QVERIFY2(!HasLatinLetter(date), qPrintable(date));
    QCOMPARE(row.siblingAtColumn(1).data().toString(), FormatSize(1536));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
    // Choosing a row of the rewritten list still gives its file.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    list->setCurrentIndex(row);
    static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, as its Open button
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), QStringList{dir.filePath("disc.iso")});
}

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
