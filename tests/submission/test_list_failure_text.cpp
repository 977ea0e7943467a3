// The submission list's failures as the window words them: real failures of
// a real list, said in each interface language, the system's words kept.

#include "language/mui.h"
#include "submission/list_failure_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

class TestListFailureText : public QObject {
    Q_OBJECT
private slots:
    void savedIntoAMissingFolder_data();
    void savedIntoAMissingFolder();
    void listThatIsAFolder();
};

void TestListFailureText::savedIntoAMissingFolder_data() {
    QTest::addColumn<qint32>("lcid");
    QTest::addColumn<QString>("said");
    QTest::newRow("English") << MUI::English
                             << "Cannot write %1: The file or folder does not exist";
    QTest::newRow("Simplified Chinese")
        << MUI::SimplifiedChinese << QString::fromUtf8("无法写入 %1：文件或文件夹不存在");
    QTest::newRow("Traditional Chinese")
        << MUI::TraditionalChinese << QString::fromUtf8("無法寫入 %1：檔案或資料夾不存在");
}

// The folder went away under the list: the save fails with ENOENT.
void TestListFailureText::savedIntoAMissingFolder() {
    QFETCH(qint32, lcid);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath("gone/Submit.list");
    SubmitList list(path);
    QVERIFY(list.LoadSubmitList());
    QString error;
    QVERIFY(
        !list.AddSubmitLine(QString(40, 'A') + ",0000ABCD," + QString(32, 'E') + ",77", &error));
    const QString text = ListFailureText(list.LastFailure(), lcid);
    QVERIFY2(text.startsWith(said.arg(QDir::toNativeSeparators(path))), qPrintable(text));
    // The system's own words stay, after ours.
    QVERIFY2(text.contains(qt_error_string(ENOENT)), qPrintable(text));
    QVERIFY2(error.contains("Submit.list"), qPrintable(error));
}

// Something that is not a file where the list belongs: never replaced, and
// the user hears where the new lines go, in the interface's language.
void TestListFailureText::listThatIsAFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    QVERIFY(QDir(dir.path()).mkdir("Submit.list"));
    SubmitList list(path);
    QVERIFY(!list.LoadSubmitList());
    const QString text = ListFailureText(list.LastFailure(), MUI::SimplifiedChinese);
    QVERIFY2(text.startsWith(QString::fromUtf8("无法读取 ") + QDir::toNativeSeparators(path)),
             qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(list.AddedPath()) +
                           QString::fromUtf8(" 中，直到它可以读取。")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestListFailureText)
#include "test_list_failure_text.moc"
