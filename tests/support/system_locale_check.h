#pragma once

#include <QString>
#include <QtGlobal>
#include <clocale>

// The locale a test run was started under (LC_ALL or LANG) when the C library
// could not take it (not generated on this machine); empty when it took it or
// none was asked for. Tests under a named locale skip with it as the reason.
inline QString MissingRequestedLocale() {
    QString wanted = qEnvironmentVariable("LC_ALL");
    if (wanted.isEmpty())
        wanted = qEnvironmentVariable("LANG");
    if (wanted.isEmpty() || wanted == QLatin1String("C") || wanted == QLatin1String("POSIX"))
        return QString();
    const char* current = std::setlocale(LC_ALL, nullptr);
    const bool fellBack = !current || QLatin1String(current) == QLatin1String("C");
    return fellBack ? QStringLiteral("locale %1 is not installed").arg(wanted) : QString();
}
