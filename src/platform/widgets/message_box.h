#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class BoxKind { Question, Error };

// Every message box of the program goes through here: owned by the window,
// titled with its caption, Yes/No with the question icon or OK with the error
// icon. Returns true for Yes (and for an error box once it is closed). The
// box is modal but the event loop keeps running, so worker reports are still
// handled while it is open.
bool ShowMessageBox(QWidget* owner, const QString& text, BoxKind kind);

// Tests answer boxes instead of showing them: the responder gets the title,
// the text and the kind and returns the answer. Pass nullptr to show real boxes.
using MessageBoxResponder =
    std::function<bool(const QString& title, const QString& text, BoxKind kind)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
