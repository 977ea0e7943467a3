// The window on a real X display (Xvfb, Qt's X11 platform plugin): what the
// offscreen platform cannot show, as the fonts and style the display gives
// arrive only once the window is shown.

#include "hashing/worker/file_queue.h"
#include "hashing/worker/hash_texts.h"
#include "language/mui.h"
#include "language/text_numbers.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"
#include "support/column_widths.h"
#include "support/named_child.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestWindowX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void headersAndStatesShowWhole_data();
    void headersAndStatesShowWhole();
};

void TestWindowX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    SetUpClientApplication(*qApp);
    // The start fails to reach the catalogue named below; its box is answered.
    SetMessageBoxResponder([](const QString&, const QString&, BoxKind) { return false; });
}

void TestWindowX11::headersAndStatesShowWhole_data() {
    QTest::addColumn<QString>("language"); // the menu item that picks it
    QTest::newRow("English") << "N10331";
    QTest::newRow("Simplified Chinese") << "N20521";
    QTest::newRow("Traditional Chinese") << "N10281";
}

// At start, without a catalogue and with an empty queue, every header reads
// whole; so does every state a row can reach and a full date-time.
void TestWindowX11::headersAndStatesShowWhole() {
    QFETCH(QString, language);
    QTemporaryDir folder;
    QFile ini(folder.filePath("Quillaby.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Server]\nConnection=driver=sqlite;database=/nonexistent/none.db\n");
    ini.close();
    Services& services = Services::Instance();
    TForm1 window(services, folder.path());
    NamedChild<QAction>(&window, qPrintable(language))->trigger();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* items = NamedChild<GroupedListView>(&window, "ListView1");
    auto* queue = NamedChild<GroupedListView>(&window, "ListView2");
    QTRY_COMPARE(ColumnsCutShort(*items), QString());
    window.PageControl1->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(queue));
    QTRY_COMPARE(ColumnsCutShort(*queue), QString());

    const MUI& mui = services.mui;
    const QFontMetrics metrics(queue->font());
    const QString time = QueueTimeText(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59)));
    const QList<std::pair<int, QString>> reachable{{QueueCol::State, HashStateText(mui, 100.0)},
                                                   {QueueCol::State, mui[text::WaitingForHash]},
                                                   {QueueCol::StartTime, time},
                                                   {QueueCol::EndTime, time}};
    for (const auto& [column, text] : reachable)
        QVERIFY2(queue->columnWidth(column) > metrics.horizontalAdvance(text),
                 qPrintable(QString("%1 px for \"%2\"").arg(queue->columnWidth(column)).arg(text)));
}

QTEST_MAIN(TestWindowX11)
#include "test_window_x11.moc"
