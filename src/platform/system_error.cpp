#include "platform/system_error.h"

#include <cstring>

QString SystemErrorText(int code) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in buffer.
    return QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));
}
