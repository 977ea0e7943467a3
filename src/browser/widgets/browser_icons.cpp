#include "browser/widgets/browser_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace browser_icons {
namespace {

constexpr int kSize = 16;

QIcon Drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

QIcon Themed(const char* name, const std::function<void(QPainter&)>& draw) {
    return QIcon::fromTheme(QString::fromLatin1(name), Drawn(draw));
}

void Dot(QPainter& p, const QColor& fill) {
    p.setPen(QPen(fill.darker(150), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
}

void Page(QPainter& p, const QColor& fill) {
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(fill);
    p.drawPath(page);
}

void Marker(QPainter& p) {
    QPainterPath arrow;
    arrow.moveTo(4, 3);
    arrow.lineTo(12, 8);
    arrow.lineTo(4, 13);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 110, 30), 1));
    p.setBrush(QColor(60, 180, 75));
    p.drawPath(arrow);
}

void Folder(QPainter& p) {
    p.setPen(QPen(QColor(160, 120, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
}

void Stack(QPainter& p) {
    p.setPen(QPen(QColor(30, 70, 150), 1));
    p.setBrush(QColor(90, 140, 220));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(2.5 + i, 2.5 + 4 * i, 10, 3));
}

void DownArrow(QPainter& p) {
    QPainterPath arrow;
    arrow.moveTo(6, 2);
    arrow.lineTo(10, 2);
    arrow.lineTo(10, 8);
    arrow.lineTo(13, 8);
    arrow.lineTo(8, 14);
    arrow.lineTo(3, 8);
    arrow.lineTo(6, 8);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 110, 30), 1));
    p.setBrush(QColor(60, 180, 75));
    p.drawPath(arrow);
}

void Columns(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(235, 240, 250));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(1.5 + 4.5 * i, 2.5, 3.5, 11));
}

void Tree(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.drawLine(QPointF(4, 4), QPointF(4, 12));
    p.drawLine(QPointF(4, 8), QPointF(8, 8));
    p.drawLine(QPointF(4, 12), QPointF(8, 12));
    p.setBrush(QColor(90, 140, 220));
    p.drawRect(QRectF(2, 1.5, 5, 3));
    p.drawRect(QRectF(8.5, 6.5, 6, 3));
    p.drawRect(QRectF(8.5, 10.5, 6, 3));
}

void Magnifier(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
}

void Cross(QPainter& p) {
    p.setPen(QPen(QColor(200, 40, 40), 2.2));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

} // namespace

QList<QIcon> CategoryImages() {
    return {Drawn(Marker), Themed("folder", Folder),
            Themed("text-x-generic", [](QPainter& p) { Page(p, Qt::white); }), Drawn(Stack)};
}

QIcon TreeNodeIcon(const QList<QIcon>& categoryImages, int image) {
    QIcon icon;
    icon.addPixmap(categoryImages.value(image).pixmap(kSize), QIcon::Normal);
    icon.addPixmap(categoryImages.value(0).pixmap(kSize), QIcon::Selected);
    return icon;
}

QList<QIcon> ItemImages() {
    return {Themed("dialog-information", [](QPainter& p) { Dot(p, QColor(170, 170, 170)); }),
            Drawn([](QPainter& p) { Page(p, QColor(220, 220, 220)); }), Drawn(DownArrow)};
}

QList<QIcon> ToolImages() {
    return {Drawn(Columns), Themed("edit-find", Magnifier), Themed("edit-clear", Cross),
            Drawn(Tree)};
}

} // namespace browser_icons
