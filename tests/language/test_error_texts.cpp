// System errors in our words in each interface language, with the system's
// own words kept, under the C locale and under a Chinese system locale.

#include "language/error_texts.h"
#include "language/mui.h"
#include "language/notices.h"
#include "platform/system_error.h"

#include <QRegularExpression>
#include <QtTest>
#include <cerrno>
#include <clocale>

namespace {

// Every errno we word, as the window meets them.
const int kWorded[] = {ENOENT,       EACCES, EPERM, ENOSPC,  EDQUOT,    EROFS,
                       ENAMETOOLONG, EIO,    EBUSY, ETXTBSY, ETIMEDOUT, ECONNREFUSED};

// Matches ASCII letters only, so digits, full-width marks and Chinese characters pass. The tests
// use it to catch English left inside a Chinese text. The pattern is static, so it is built once
// for all calls.
bool HasLatinLetter(const QString& text) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return text.contains(latin);
}

} // namespace

// Each test takes its rows from the _data slot of the same name. Two of them switch the
// process-wide locale for a row, which is why cleanup() has to follow every one.
class TestErrorTexts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each row, also a skipped or failed one. It goes back to the locale
    // of the environment, so a row that took "C" or "zh_CN.UTF-8" does not change the system's
    // words for the next row.
    void cleanup() {
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
    }

    void fixedWording_data();
    void fixedWording();
    void everyWordedErrorInEveryLanguage_data();
    void everyWordedErrorInEveryLanguage();
    void otherErrorsKeepTheSystemWords_data();
    void otherErrorsKeepTheSystemWords();
    void serverWordsFollowOurSentence_data();
    void serverWordsFollowOurSentence();

private:
    // Takes `locale` for the system's messages (and their character set);
    // false when it is absent.
    static bool UseSystemMessages(const char* locale) {
        // setlocale returns null for a locale that is not installed. If only the second call
        // fails, LC_CTYPE has already changed; cleanup() puts it back.
        return std::setlocale(LC_CTYPE, locale) && std::setlocale(LC_MESSAGES, locale);
    }
    static void AddSystemLocales() { QTest::addColumn<QByteArray>("systemLocale"); }
};

// The two errors users meet most, word for word, with the system's words in
// brackets of the language's own kind.
void TestErrorTexts::fixedWording_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("line");
    // The system's words are asked for, not spelled out, so the rows hold under whichever locale
    // the tests run in. They are read while the table is built, so fixedWording() must run under
    // that same locale.
    const QString missing = SystemErrorText(ENOENT);
    const QString denied = SystemErrorText(EACCES);
    QTest::newRow("missing, English") << ENOENT << 1033 << "The file or folder does not exist"
                                      << "The file or folder does not exist (" + missing + ")";
    QTest::newRow("missing, Simplified") << ENOENT << 2052 << "文件或文件夹不存在"
                                         << "文件或文件夹不存在（" + missing + "）";
    QTest::newRow("missing, Traditional") << ENOENT << 1028 << "檔案或資料夾不存在"
                                          << "檔案或資料夾不存在（" + missing + "）";
    QTest::newRow("denied, Simplified") << EACCES << 2052 << "没有访问权限"
                                        << "没有访问权限（" + denied + "）";
    // EPERM shares our sentence with EACCES, but the words in brackets are still those of EPERM
    // itself.
    QTest::newRow("not permitted reads as denied")
        << EPERM << 1028 << "沒有存取權限"
        << "沒有存取權限（" + SystemErrorText(EPERM) + "）";
    // 1031 is none of the three language ids used here. Our sentence and the bracket style both
    // fall back to English, with no error.
    QTest::newRow("unknown language reads as English")
        << ENOSPC << 1031 << "The disk is full"
        << "The disk is full (" + SystemErrorText(ENOSPC) + ")";
}

void TestErrorTexts::fixedWording() {
    QFETCH(int, code);
    QFETCH(int, lcid);
    QFETCH(QString, own);
    QFETCH(QString, line);
    QCOMPARE(OwnErrorText(code, lcid), own);
    QCOMPARE(ReasonLine(code, lcid), line);
    // The box gets the same two parts as the line, but apart and without brackets: our sentence as
    // the text, the system's words as the details.
    const ShownReason box = ReasonForBox(code, lcid);
    QCOMPARE(box.text, own);
    QCOMPARE(box.details, SystemErrorText(code));
}

void TestErrorTexts::everyWordedErrorInEveryLanguage_data() {
    AddSystemLocales();
    QTest::newRow("C") << QByteArray("C");
    QTest::newRow("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8");
    QTest::newRow("zh_TW.UTF-8") << QByteArray("zh_TW.UTF-8");
}

// Our text depends on the interface language alone; the system's words are
// whatever the system locale gives, kept whole.
void TestErrorTexts::everyWordedErrorInEveryLanguage() {
    QFETCH(QByteArray, systemLocale);
    if (!UseSystemMessages(systemLocale.constData()))
        QSKIP(qPrintable("locale " + systemLocale + " is not installed"));
    for (const int code : kWorded) {
        // Read after the locale switch, so the expected words are in this row's language.
        const QString system = SystemErrorText(code);
        const QString english = OwnErrorText(code, MUI::English);
        // Under the C locale both texts are English, so the inequality shows that our wording is
        // not just the system's message handed through.
        QVERIFY2(!english.isEmpty() && english != system, qPrintable(system));
        for (const qint32 lcid : {MUI::SimplifiedChinese, MUI::TraditionalChinese}) {
            const QString own = OwnErrorText(code, lcid);
            QVERIFY2(!own.isEmpty() && !HasLatinLetter(own), qPrintable(own));
            // U+FF08 and U+FF09 are the full-width brackets. Unlike the English form " (...)", no
            // space goes before them.
            QCOMPARE(ReasonLine(code, lcid), own + QChar(0xFF08) + system + QChar(0xFF09));
            QCOMPARE(ReasonForBox(code, lcid).details, system);
        }
    }
    // Under a Chinese locale the system speaks Chinese: its words stay its own.
    if (systemLocale.startsWith("zh_"))
        QVERIFY2(!HasLatinLetter(SystemErrorText(ENOENT)), qPrintable(SystemErrorText(ENOENT)));
}

void TestErrorTexts::otherErrorsKeepTheSystemWords_data() {
    // The same three locale rows serve both tests, so a locale added there is covered here too.
    everyWordedErrorInEveryLanguage_data();
}

void TestErrorTexts::otherErrorsKeepTheSystemWords() {
    QFETCH(QByteArray, systemLocale);
    if (!UseSystemMessages(systemLocale.constData()))
        QSKIP(qPrintable("locale " + systemLocale + " is not installed"));
    // Codes without a sentence of ours. 0, which is no error at all, takes the same path as the
    // others.
    for (const int code : {EXDEV, ENOTDIR, EISDIR, EMFILE, 0}) {
        for (const qint32 lcid : {MUI::English, MUI::SimplifiedChinese, MUI::TraditionalChinese}) {
            // An empty result is how OwnErrorText says that it has no wording. ReasonLine then
            // gives the system's words alone, without brackets, and the box moves them up into its
            // text and leaves the details empty, so nothing is shown twice.
            QCOMPARE(OwnErrorText(code, lcid), QString());
            QCOMPARE(ReasonLine(code, lcid), SystemErrorText(code));
            const ShownReason box = ReasonForBox(code, lcid);
            QCOMPARE(box.text, SystemErrorText(code));
            QCOMPARE(box.details, QString());
        }
    }
}

void TestErrorTexts::serverWordsFollowOurSentence_data() {
    QTest::addColumn<int>("lcid");
    QTest::newRow("English") << 1033;
    QTest::newRow("Simplified Chinese") << 2052;
    QTest::newRow("Traditional Chinese") << 1028;
}

// A driver's message is never translated or cut: our sentence goes first.
void TestErrorTexts::serverWordsFollowOurSentence() {
    QFETCH(int, lcid);
    // The line break and the tab are there on purpose: the exact comparison below fails if the
    // message is trimmed or joined into one line.
    const QString words =
        "could not connect to server: Connection refused\n\tIs the server running?";
    const QString details = ServerWordsDetails(words, lcid);
    QCOMPARE(details, NoticeText(Notice::ServerSaid, lcid) + "\n" + words);
    // The comparison above would also hold if the sentence were empty on both sides, so it is
    // checked by itself.
    QVERIFY(!NoticeText(Notice::ServerSaid, lcid).isEmpty());
    if (lcid != MUI::English)
        QVERIFY(!HasLatinLetter(NoticeText(Notice::ServerSaid, lcid)));
    // With no words from the server there is no lead sentence either: the details stay empty.
    QCOMPARE(ServerWordsDetails(QString(), lcid), QString());
}

QTEST_GUILESS_MAIN(TestErrorTexts)
#include "test_error_texts.moc"
