#include "hashing/widgets/row_state_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace {

// Drawn rather than loaded: the program ships no image files.
QIcon Draw(int state) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (state) {
    case 0: { // being hashed: a blue disc with a white arrow
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x6F, 0xD0));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        const QPointF arrow[3] = {{6, 4}, {12, 8}, {6, 12}};
        p.drawPolygon(arrow, 3);
        break;
    }
    case 1: { // waiting: a grey clock
        p.setPen(QPen(QColor(0x70, 0x76, 0x7D), 1.5));
        p.setBrush(QColor(0xF4, 0xF5, 0xF6));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    case 2: { // found: a green tick
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0xA0, 0x43));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(4.5, 8.5);
        tick.lineTo(7, 11);
        tick.lineTo(11.5, 5.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    default: { // not found: a red cross
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0x32, 0x32));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace

QList<QIcon> RowStateIcons() {
    static const QList<QIcon> icons = {Draw(0), Draw(1), Draw(2), Draw(3)};
    return icons;
}

QIcon FilesToolBarIcon(FilesToolIcon icon) {
    QStyle* style = QApplication::style();
    switch (icon) {
    case FilesToolIcon::AddFiles:
        return QIcon::fromTheme(QStringLiteral("document-open"),
                                style->standardIcon(QStyle::SP_FileIcon));
    case FilesToolIcon::AddFolder:
        return QIcon::fromTheme(QStringLiteral("folder-open"),
                                style->standardIcon(QStyle::SP_DirOpenIcon));
    case FilesToolIcon::StartHash:
        return QIcon::fromTheme(QStringLiteral("media-playback-start"),
                                style->standardIcon(QStyle::SP_MediaPlay));
    case FilesToolIcon::StopHash:
        return QIcon::fromTheme(QStringLiteral("media-playback-stop"),
                                style->standardIcon(QStyle::SP_MediaStop));
    }
    return QIcon();
}
