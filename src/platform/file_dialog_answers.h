#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// Answers to the file dialogs in place of showing them, and an opener in
// place of the desktop's, for tests and benchmarks that drive a page or the
// whole window; unset: the real dialogs and QDesktopServices::openUrl.
struct FileDialogAnswers {
    std::function<QStringList(QWidget* owner)> openFiles; // full paths; empty: cancelled
    std::function<QString(QWidget* owner)> openFolder;    // a folder; empty: cancelled
    std::function<QString(QWidget* owner)> saveFile;      // where to save; empty: cancelled
    std::function<bool(const QUrl& url)> openUrl;         // true when the desktop took it
};
