/*
 * Escapes byte by byte, and returns a name that needs no escaping as it came.
 */
#include "platform/printed_name.h"

QByteArray PrintedName(const QByteArray& name, bool* escaped) {
    *escaped = name.contains('\\') || name.contains('\n') || name.contains('\r');
    if (!*escaped)
        return name;
    QByteArray out;
    // Room for eight escapes; with more, the buffer grows.
    out.reserve(name.size() + 8);
    for (const char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}
