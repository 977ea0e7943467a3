#pragma once

#include <cstring>
#include <string>

// The system's own wording for an errno value ("No space left on device"),
// safe from any thread. Plain POSIX, for the Qt-free hashing library too;
// SystemErrorText gives it as a QString.
inline std::string ErrnoText(int code) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in buffer.
    return strerror_r(code, buffer, sizeof buffer);
}
