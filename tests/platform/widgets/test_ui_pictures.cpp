#include "browser/widgets/browser_icons.h"
#include "hashing/widgets/row_state_icons.h"
#include "platform/widgets/status_icon.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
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

// How far apart two colours are in lightness, 0 to 255.
int LightnessGap(const QColor& a, const QColor& b) {
    return qAbs(a.lightness() - b.lightness());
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
    void readableOnLightAndDark_data() { drawnAtEverySize_data(); }
    void readableOnLightAndDark();
    void toolPicturesReadOnAnyPalette_data();
    void toolPicturesReadOnAnyPalette();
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

// Laid on a light and on a dark background, each picture has ink that stands
// out from it: none is drawn only in colours that vanish on a dark palette.
void TestUiPictures::readableOnLightAndDark() {
    QFETCH(QIcon, icon);
    for (const QColor background : {QColor(240, 240, 240), QColor(53, 53, 53)}) {
        QImage laid(24, 24, QImage::Format_ARGB32);
        laid.fill(background);
        {
            QPainter painter(&laid);
            painter.drawImage(0, 0, Picture(icon));
        }
        int gap = 0;
        for (int y = 0; y < laid.height(); ++y)
            for (int x = 0; x < laid.width(); ++x)
                gap = qMax(gap, LightnessGap(laid.pixelColor(x, y), background));
        QVERIFY2(
            gap >= 60,
            qPrintable(QString("lightness gap %1 on %2").arg(gap).arg(background.lightness())));
    }
}

void TestUiPictures::toolPicturesReadOnAnyPalette_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(240, 240, 240) << QColor(20, 20, 20);
    QTest::newRow("dark") << QColor(53, 53, 53) << QColor(230, 230, 230);
}

// Start and Stop are drawn in the palette's button text: their ink stands
// out from the buttons' background on a light palette and on a dark one.
void TestUiPictures::toolPicturesReadOnAnyPalette() {
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::ButtonText, text);
    QApplication::setPalette(palette);
    for (const FilesToolIcon tool : {FilesToolIcon::StartHash, FilesToolIcon::StopHash}) {
        const QImage image = Picture(FilesToolBarIcon(tool));
        int darkest = 255, lightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor ink = QColor::fromRgba(image.pixel(x, y));
                if (ink.alpha() < 250)
                    continue;
                darkest = qMin(darkest, ink.lightness());
                lightest = qMax(lightest, ink.lightness());
            }
        }
        QVERIFY2(lightest >= darkest, "no opaque ink");
        const int ink = text.lightness() > background.lightness() ? darkest : lightest;
        QVERIFY2(LightnessGap(QColor::fromHsl(0, 0, ink), background) > 100,
                 qPrintable(QString("ink %1 on %2").arg(ink).arg(background.lightness())));
    }
    QApplication::setPalette(before);
}

QTEST_MAIN(TestUiPictures)
#include "test_ui_pictures.moc"
