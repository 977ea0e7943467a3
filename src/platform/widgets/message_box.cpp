#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

MessageBoxContentResponder& Responder() {
    static MessageBoxContentResponder responder;
    return responder;
}

// The window a box belongs to: its owner's, else the program's main window.
QWidget* OwningWindow(QWidget* owner) {
    if (owner)
        return owner->window();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

// A window's frame. While the desktop frames a window, Qt may tell a frame
// that does not hold the window itself; the window alone is nearer then.
QRect FrameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    return frame.contains(window.geometry()) ? frame : window.geometry();
}

// A box centred on its window's frame. Qt's own placement guesses the frames'
// sizes and uses the window's position at the moment the box is shown; at
// start the desktop may place the window only afterwards. So the box follows:
// it is centred when it is shown, when its size changes (its details shown)
// and whenever the window moves or is resized under it, and for a moment
// after it is shown, while the desktop draws the frames, which Qt learns of
// without an event. A box the user drags stays where it was put until the
// window or the frames change.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
               QWidget* window)
        : QMessageBox(icon, title, text, buttons, window), window_(window) {
        if (window_)
            window_->installEventFilter(this);
        settling_.setInterval(50);
        connect(&settling_, &QTimer::timeout, this, [this] {
            Follow();
            if (++settleTicks_ * settling_.interval() >= kSettleMs)
                settling_.stop();
        });
    }
    ~CentredBox() override {
        if (window_)
            window_->removeEventFilter(this);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // lays the box out
        centred_ = QRect();
        Follow();
        settleTicks_ = 0;
        settling_.start();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        Follow();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            Follow();
        return QMessageBox::eventFilter(watched, event);
    }

private:
    // How long the desktop may take to frame and place the windows.
    static constexpr int kSettleMs = 2000;

    // Moves the box to the centre of the window's frame when that centre or
    // the box's own frame has changed since it was last put there.
    void Follow() {
        if (!window_ || !isVisible())
            return;
        QRect box(QPoint(), FrameOf(*this).size());
        box.moveCenter(FrameOf(*window_).center());
        // Whole on the window's screen, as Qt's own placement keeps it.
        if (const QScreen* screen = window_->screen()) {
            const QRect desk = screen->availableGeometry();
            box.moveLeft(qMax(desk.left(), qMin(box.left(), desk.right() - box.width() + 1)));
            box.moveTop(qMax(desk.top(), qMin(box.top(), desk.bottom() - box.height() + 1)));
        }
        if (box == centred_)
            return;
        centred_ = box;
        move(box.topLeft()); // a window's position is its frame's
    }

    QWidget* window_;
    QRect centred_; // where the box's frame was last put
    QTimer settling_;
    int settleTicks_ = 0;
};

} // namespace

void SetMessageBoxResponder(MessageBoxContentResponder responder) {
    Responder() = std::move(responder);
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
    if (!responder) {
        Responder() = nullptr;
        return;
    }
    Responder() = [responder = std::move(responder)](const MessageBoxContent& box) {
        return responder(box.title, box.text, box.kind);
    };
}

void SetMessageBoxResponder(std::nullptr_t) {
    Responder() = nullptr;
}

bool ShowMessageBox(QWidget* owner, const QString& text, BoxKind kind, const QString& details) {
    QWidget* window = OwningWindow(owner);
    const QString title = window ? window->windowTitle() : QString();
    if (Responder())
        return Responder()({title, text, details, kind});
    const bool question = kind == BoxKind::Question;
    CentredBox box(question ? QMessageBox::Question : QMessageBox::Critical, title, text,
                   question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, window);
    // Texts may hold what a server or a file name says: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
    return !question || box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}
