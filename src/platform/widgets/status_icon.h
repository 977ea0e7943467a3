#pragma once

#include <QIcon>
#include <QToolButton>

// The pictures of the pages' status icons: 0 normal, 1 the second phase of the
// blinking while the page's worker runs, 2 warning.
QIcon StatusPictureIcon(int picture);

// A status icon button that remembers which picture it shows.
class StatusIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit StatusIconButton(QWidget* parent = nullptr);
    void SetPicture(int picture);
    int Picture() const { return picture_; }
    // One blink step: 0 becomes 1, anything else 0.
    void Blink() { SetPicture(picture_ == 0 ? 1 : 0); }

private:
    int picture_ = -1;
};
