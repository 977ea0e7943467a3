// Real message boxes on a real X display (Xvfb, Qt's X11 platform plugin):
// every box is owned by the main window and centred on its frame, the boxes
// the start-up opens as much as those of a page, and stays so when the
// window moves under it.

#include "shell/services.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>

namespace {

// What was seen of one box while it was open.
struct SeenBox {
    QString text;
    QString details;
    bool ownedByWindow = false;
    bool windowOnScreen = false; // the window was exposed when the box showed
    QPoint offset;               // the box's frame centre less the window's
    QPoint offsetAfterMove;      // the same once the window had moved
};

// How long a window manager may take to frame and place a window.
constexpr int kSettleMs = 1000;

QPoint CentreOffset(const QWidget& box, const QWidget& window) {
    return box.frameGeometry().center() - window.frameGeometry().center();
}

// Each box runs its own event loop until it is closed, so the boxes are
// watched from a timer: each is noted once it is on the screen, the window
// is moved under it, and it is closed with its first button.
class BoxWatcher : public QObject {
public:
    explicit BoxWatcher(QWidget* window) : window_(window) { Look(); }
    const QList<SeenBox>& Seen() const { return seen_; }

private:
    // Boxes may open while another one is open (a worker's report comes in
    // meanwhile), so each look is a timer of its own: a timer does not fire
    // again while its own handler runs.
    void Look() {
        QTimer::singleShot(20, this, &BoxWatcher::Look);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->windowHandle() &&
                box->windowHandle()->isExposed() && !box->property("seen").toBool()) {
                box->setProperty("seen", true);
                Note(box);
                return;
            }
        }
    }
    void Note(QMessageBox* box) {
        const qsizetype index = seen_.size();
        seen_.append(SeenBox());
        seen_[index].text = box->text();
        seen_[index].details = box->detailedText();
        seen_[index].ownedByWindow = box->parentWidget() == window_;
        seen_[index].windowOnScreen =
            window_->windowHandle() && window_->windowHandle()->isExposed();
        // A window manager draws the frames and places the window a moment
        // after they are mapped; the box follows within that moment.
        QPointer<QMessageBox> alive(box);
        const auto settled = [&](QPoint* offset) {
            WaitUntil([&] { return !alive || CentreOffset(*box, *window_).manhattanLength() <= 3; },
                      kSettleMs);
            if (alive)
                *offset = CentreOffset(*box, *window_);
            return bool(alive);
        };
        if (!settled(&seen_[index].offset))
            return;
        const QPoint moved = window_->pos() + QPoint(90, 60);
        window_->move(moved);
        WaitUntil([&] { return window_->pos() == moved; }, 5000);
        if (!settled(&seen_[index].offsetAfterMove))
            return;
        box->buttons().constFirst()->click();
    }

    QWidget* window_;
    QList<SeenBox> seen_;
};

void Write(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestMessageBoxesX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void boxesSitOnTheWindow_data();
    void boxesSitOnTheWindow();
};

void TestMessageBoxesX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    SetUpClientApplication(*qApp);
}

void TestMessageBoxesX11::cleanup() {
    Services& s = Services::Instance();
    QVERIFY(WaitUntil([&] { return !s.busy.updateCheck.load() && !s.busy.download.load(); }));
    s.info = Info();
    s.submitList.SetPath(QString());
    s.submitList.LoadSubmitList();
}

void TestMessageBoxesX11::boxesSitOnTheWindow_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("texts"); // what each box's text holds
    // The cache is read as soon as the window is shown; a damaged one is said
    // at once, and no update check follows.
    QTest::newRow("damaged cache at start") << "cache" << QStringList{"amaged"};
    // The submission list is read with the window and said when it shows,
    // from the submission page; then the update check fails, with its reason.
    QTest::newRow("unreadable list at start, then no server")
        << "list" << QStringList{"Submit.list", "Failed to connect to the server."};
}

void TestMessageBoxesX11::boxesSitOnTheWindow() {
    QFETCH(QString, damage);
    QFETCH(QStringList, texts);
    QTemporaryDir folder;
    Write(folder.filePath("Quillaby.ini"),
          "[Server]\nConnection=driver=sqlite;database=/nonexistent/none.db\n");
    if (damage == "cache")
        Write(folder.filePath("LocalCache.db"), "\x78\xDA this is not deflate data");
    else
        QVERIFY(QDir(folder.path()).mkdir("Submit.list"));

    TForm1 window(Services::Instance(), folder.path());
    BoxWatcher watcher(&window);
    window.show(); // as main does, and nothing more
    QVERIFY(WaitUntil([&] { return watcher.Seen().size() >= texts.size(); }, 20000));
    QTest::qWait(200); // no box after them
    QCOMPARE(watcher.Seen().size(), texts.size());
    // In either order: a worker's box may open while the other one is open.
    for (const QString& text : texts) {
        const QList<SeenBox>& seen = watcher.Seen();
        const auto box = std::find_if(seen.begin(), seen.end(),
                                      [&](const SeenBox& b) { return b.text.contains(text); });
        QVERIFY2(box != seen.end(), qPrintable(text));
        const QString where = QString("%1: centre off by %2,%3, then %4,%5")
                                  .arg(box->text)
                                  .arg(box->offset.x())
                                  .arg(box->offset.y())
                                  .arg(box->offsetAfterMove.x())
                                  .arg(box->offsetAfterMove.y());
        QVERIFY2(box->ownedByWindow && box->windowOnScreen, qPrintable(where));
        QVERIFY2(box->offset.manhattanLength() <= 3, qPrintable(where));
        QVERIFY2(box->offsetAfterMove.manhattanLength() <= 3, qPrintable(where));
        // A failed check's reason is behind the box's details.
        if (box->text.startsWith("Failed to connect"))
            QVERIFY2(box->details.contains("/nonexistent/none.db does not exist"),
                     qPrintable(box->details));
    }
}

QTEST_MAIN(TestMessageBoxesX11)
#include "test_message_boxes_x11.moc"
