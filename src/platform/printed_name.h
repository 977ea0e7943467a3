#pragma once

#include <QByteArray>

// A text as sha1sum prints a file name, so that no name can forge a line: one
// holding a backslash, a line feed or a carriage return is written with
// "\\\\", "\\n" and "\\r", and `escaped` is set; the line that holds it then
// starts with a backslash. The command-line tool's lines and the files page's
// check files both read names this way.
QByteArray PrintedName(const QByteArray& name, bool* escaped);
