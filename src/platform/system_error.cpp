/*
 * Converts the errno wording from local 8-bit text to QString.
 */
#include "platform/system_error.h"

#include "platform/posix/errno_text.h"

QString SystemErrorText(int code) {
    return QString::fromLocal8Bit(ErrnoText(code).c_str());
}
