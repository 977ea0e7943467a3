#include "shell/window/application_setup.h"

#include <QGuiApplication>

void SetUpClientApplication(QGuiApplication& application) {
    application.setApplicationName(QStringLiteral("Quillaby"));
    // The entry the desktop shows for the window and its tray icon.
    application.setDesktopFileName(QStringLiteral("quillaby"));
    // No display name: the desktop would append it to every caption, which
    // the window builds in full itself.
}
