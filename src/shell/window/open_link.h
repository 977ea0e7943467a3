#pragma once

#include <QString>

class QWidget;
class Services;

// Opens a link the server sent (help, the application's update) in the
// desktop's browser; anything but a web address is refused with a box on
// `parent`. An empty link opens nothing.
void OpenLink(QWidget* parent, const Services& services, const QString& link);
