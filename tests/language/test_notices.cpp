// Every notice in every interface language, with the values a translation
// must keep, and the language an unknown LCID falls back to.

#include "language/mui.h"
#include "language/notices.h"
#include "language/text_tables.h"

#include <QRegularExpression>
#include <QtTest>
#include <set>

namespace {

// The distinct placeholders a text takes, %1..%n.
std::set<int> Placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    std::set<int> numbers;
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(text))
        numbers.insert(m.captured(1).toInt());
    return numbers;
}

} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void everyNoticeKeepsItsValues_data();
    void everyNoticeKeepsItsValues();
    void fixedWording_data();
    void fixedWording();
};

void TestNotices::everyNoticeKeepsItsValues_data() {
    QTest::addColumn<int>("lcid");
    QTest::newRow("English") << 1033;
    QTest::newRow("Simplified Chinese") << 2052;
    QTest::newRow("Traditional Chinese") << 1028;
}

// A translation that drops or renumbers a placeholder shows the wrong value,
// or none, without any error: the English text sets the values each takes.
void TestNotices::everyNoticeKeepsItsValues() {
    QFETCH(int, lcid);
    for (int i = 0; i < kNoticeCount; ++i) {
        const auto notice = static_cast<Notice>(i);
        const QString text = NoticeText(notice, lcid);
        const std::set<int> english = Placeholders(NoticeText(notice, MUI::English));
        const QByteArray where = "notice " + QByteArray::number(i) + ": " + text.toUtf8();
        QVERIFY2(!text.trimmed().isEmpty(), where.constData());
        QVERIFY2(Placeholders(text) == english, where.constData());
        // QString::arg fills the lowest number first: a gap shifts the values.
        QVERIFY2(english.empty() || *english.rbegin() == int(english.size()), where.constData());
        if (lcid != MUI::English)
            QVERIFY2(text != NoticeText(notice, MUI::English), where.constData());
    }
}

void TestNotices::fixedWording_data() {
    QTest::addColumn<int>("lcid");
    QTest::addColumn<int>("notice");
    QTest::addColumn<QString>("text");
    QTest::newRow("first, English")
        << 1033 << int(Notice::LinesSetAside)
        << "%1 line(s) of the submission list were refused by the server or could not be "
           "verified. They were moved to %2; the other lines were submitted as usual.";
    QTest::newRow("first, Simplified")
        << 2052 << int(Notice::LinesSetAside)
        << "提交列表中有 %1 行被服务器拒绝或无法校验，已移至 %2，其余各行照常提交。";
    QTest::newRow("middle, Traditional")
        << 1028 << int(Notice::FileTooLarge) << "檔案過大，無法校驗（超過 256 GiB）";
    QTest::newRow("last, Traditional")
        << 1028 << int(Notice::ListBusy)
        << "無法寫入 %1：另一個程式正在使用它。此變更已保留，將隨下一次變更一起寫入。";
    QTest::newRow("unknown language reads English")
        << 1031 << int(Notice::RunProgress) << "%1 of %2 files (%3 of %4)";
    QTest::newRow("no language yet reads English")
        << 0 << int(Notice::ServerSaid) << "The server said:";
}

void TestNotices::fixedWording() {
    QFETCH(int, lcid);
    QFETCH(int, notice);
    QFETCH(QString, text);
    QCOMPARE(NoticeText(static_cast<Notice>(notice), lcid), text);
}

QTEST_GUILESS_MAIN(TestNotices)
#include "test_notices.moc"
