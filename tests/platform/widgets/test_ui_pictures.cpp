#include "browser/widgets/browser_icons.h"
#include "hashing/widgets/row_state_icons.h"
#include "platform/widgets/status_icon.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

namespace {

// Whether some pixel of the picture is at least half opaque.
bool HasInk(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= 128)
                return true;
        }
    }
    return false;
}

QImage Picture(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(24, 24), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestUiPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void drawnAtEverySize_data();
    void drawnAtEverySize();
    void treeNodeShowsTheChoiceWhileSelected();
    void everyFileIsInTheResource();
};

// No desktop theme: the pictures checked are the program's own, whatever the
// machine has installed.
void TestUiPictures::initTestCase() {
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
}

void TestUiPictures::drawnAtEverySize_data() {
    QTest::addColumn<QIcon>("icon");
    const QList<QPair<QString, QList<QIcon>>> sets = {
        {"row state", RowStateIcons()},
        {"category", browser_icons::CategoryImages()},
        {"item", browser_icons::ItemImages()},
        {"tool", browser_icons::ToolImages()},
        {"status", {StatusPictureIcon(0), StatusPictureIcon(1), StatusPictureIcon(2)}},
    };
    for (const auto& [set, icons] : sets) {
        QVERIFY(!icons.isEmpty());
        for (qsizetype i = 0; i < icons.size(); ++i)
            QTest::addRow("%s %d", qPrintable(set), int(i)) << icons[i];
    }
}

// Each picture exists and is drawn at the size asked for, at 100 % and at
// 150 % scaling, rather than a small picture blown up (blurred) or missing
// because the SVG engine could not be loaded.
void TestUiPictures::drawnAtEverySize() {
    QFETCH(QIcon, icon);
    QVERIFY(!icon.isNull());
    for (int extent : {16, 24}) {
        const QPixmap pixmap = icon.pixmap(QSize(extent, extent), 1.0);
        QCOMPARE(pixmap.size(), QSize(extent, extent));
        QVERIFY(HasInk(pixmap));
    }
    const QPixmap scaled = icon.pixmap(QSize(16, 16), 1.5);
    QCOMPARE(scaled.size(), QSize(24, 24));
    QCOMPARE(scaled.deviceIndependentSize(), QSizeF(16, 16));
}

// A tree node shows its own picture, and the current-choice marker while it
// is selected; both stay sharp when scaled.
void TestUiPictures::treeNodeShowsTheChoiceWhileSelected() {
    const QList<QIcon> images = browser_icons::CategoryImages();
    for (int image : {1, 2, 3}) {
        const QIcon node = browser_icons::TreeNodeIcon(images, image);
        QCOMPARE(Picture(node), Picture(images[image]));
        QCOMPARE(Picture(node, QIcon::Selected), Picture(images[0]));
        QVERIFY(Picture(node) != Picture(images[0]));
        QVERIFY(!node.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).isNull());
        QCOMPARE(node.pixmap(QSize(16, 16), 1.5, QIcon::Selected).size(), QSize(24, 24));
    }
}

// A picture added to the folder but not to the resource would be missing
// from the program.
void TestUiPictures::everyFileIsInTheResource() {
    const QStringList files =
        QDir(QStringLiteral(QUILLABY_UI_ICONS)).entryList({"*.svg"}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    QCOMPARE(QDir(":/ui").entryList({"*.svg"}, QDir::Files, QDir::Name), files);
}

QTEST_MAIN(TestUiPictures)
#include "test_ui_pictures.moc"
