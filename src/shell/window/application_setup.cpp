#include "shell/window/application_setup.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>

void SetUpClientApplication(QGuiApplication& application) {
    application.setApplicationName(QStringLiteral("Quillaby"));
    // The entry the desktop shows for the window and its tray icon: the menu
    // entry's name, the AppStream id.
    application.setDesktopFileName(QStringLiteral("org.example.quillaby.Quillaby"));
    // The window, its tray icon and message boxes show it.
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& file : icons.entryList({QStringLiteral("quillaby-*.png")}))
        icon.addFile(icons.filePath(file));
    application.setWindowIcon(icon);
    // No display name: the desktop would append it to every caption, which
    // the window builds in full itself.
}
