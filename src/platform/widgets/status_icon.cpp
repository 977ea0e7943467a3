#include "platform/widgets/status_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon StatusPictureIcon(int picture) {
    static QIcon icons[3];
    if (picture < 0 || picture > 2)
        picture = 0;
    if (icons[picture].isNull()) {
        const char* themed[] = {"network-idle", "network-transmit-receive", "dialog-warning"};
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(themed[picture]));
        if (icon.isNull()) {
            // Drawn fallback: a grey dot, a green dot, a yellow warning triangle.
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            if (picture == 2) {
                p.setBrush(QColor(0xF2, 0xB1, 0x1B));
                p.setPen(QColor(0x80, 0x5A, 0x00));
                const QPointF tri[3] = {{8, 1}, {15, 15}, {1, 15}};
                p.drawPolygon(tri, 3);
                p.setPen(QPen(Qt::black, 2));
                p.drawLine(QPointF(8, 6), QPointF(8, 10));
                p.drawPoint(QPointF(8, 13));
            } else {
                p.setBrush(picture == 0 ? QColor(0x9A, 0xA0, 0xA6) : QColor(0x2E, 0xB8, 0x4B));
                p.setPen(Qt::NoPen);
                p.drawEllipse(QRectF(3, 3, 10, 10));
            }
            icon = QIcon(pixmap);
        }
        icons[picture] = icon;
    }
    return icons[picture];
}

StatusIconButton::StatusIconButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    SetPicture(0);
}

void StatusIconButton::SetPicture(int picture) {
    if (picture == picture_)
        return;
    picture_ = picture;
    setIcon(StatusPictureIcon(picture));
    setProperty("picture", picture);
}
