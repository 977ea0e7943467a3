#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Answers to the file dialogs in place of showing them, for tests and
// benchmarks that drive a page or the whole window; unset: the real dialogs.
struct FileDialogAnswers {
    std::function<QStringList(QWidget* owner)> openFiles; // full paths; empty: cancelled
    std::function<QString(QWidget* owner)> openFolder;    // a folder; empty: cancelled
};
