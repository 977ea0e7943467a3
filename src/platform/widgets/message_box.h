#pragma once

#include <QString>
#include <cstddef>
#include <functional>

class QWidget;

enum class BoxKind { Question, Error };

// Every message box of the program goes through here: owned by the main
// window (the owner's window; the program's main window when there is no
// owner), titled with its caption, Yes/No with the question icon or OK with
// the error icon, and `details` (the reason behind the text, in the system's
// own words) behind the box's "Show Details..." button when there are any.
// The box stays centred on the window's frame, also when the desktop places
// or moves the window while it is open. Returns true for Yes (and for an
// error box once it is closed). The box is modal but the event loop keeps
// running, so worker reports are still handled while it is open.
bool ShowMessageBox(QWidget* owner, const QString& text, BoxKind kind,
                    const QString& details = QString());

// What a box would show, as tests see it.
struct MessageBoxContent {
    QString title;
    QString text;
    QString details;
    BoxKind kind = BoxKind::Error;
};

// Tests answer boxes instead of showing them: the responder gets what the
// box would show and returns the answer. Pass nullptr to show real boxes.
using MessageBoxResponder =
    std::function<bool(const QString& title, const QString& text, BoxKind kind)>;
using MessageBoxContentResponder = std::function<bool(const MessageBoxContent& box)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
void SetMessageBoxResponder(MessageBoxContentResponder responder);
void SetMessageBoxResponder(std::nullptr_t);
