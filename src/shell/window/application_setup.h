#pragma once

class QGuiApplication;

// What the client sets on its application object before the window exists:
// its name, its entry on the desktop and its icon.
void SetUpClientApplication(QGuiApplication& application);
