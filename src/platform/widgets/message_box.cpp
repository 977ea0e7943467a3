#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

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
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Critical, title, text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, window);
    box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
    return !question || box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}
