#include "platform/widgets/status_icon.h"

QIcon StatusPictureIcon(int picture) {
    static QIcon icons[3];
    if (picture < 0 || picture > 2)
        picture = 0;
    if (icons[picture].isNull()) {
        // The desktop's own where its theme has one; else ours: a grey dot,
        // a green dot, a yellow warning triangle.
        const char* themed[] = {"network-idle", "network-transmit-receive", "dialog-warning"};
        const char* own[] = {"status-idle", "status-busy", "status-warning"};
        icons[picture] = QIcon::fromTheme(
            QString::fromLatin1(themed[picture]),
            QIcon(QStringLiteral(":/ui/%1.svg").arg(QLatin1String(own[picture]))));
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
