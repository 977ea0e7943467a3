#pragma once

class QGuiApplication;

// What the client sets on its application object before the window exists.
void SetUpClientApplication(QGuiApplication& application);
