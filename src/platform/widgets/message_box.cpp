#include "platform/widgets/message_box.h"

#include <QMessageBox>
#include <QWidget>

namespace {
MessageBoxResponder& Responder() {
    static MessageBoxResponder responder;
    return responder;
}
} // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) {
    Responder() = std::move(responder);
}

bool ShowMessageBox(QWidget* owner, const QString& text, BoxKind kind) {
    QWidget* window = owner ? owner->window() : nullptr;
    const QString title = window ? window->windowTitle() : QString();
    if (Responder())
        return Responder()(title, text, kind);
    if (kind == BoxKind::Question)
        return QMessageBox::question(window, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    QMessageBox::critical(window, title, text, QMessageBox::Ok);
    return true;
}
