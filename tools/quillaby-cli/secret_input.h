#pragma once

#include <QString>

// One line of standard input, for a secret a command must be told: from a
// terminal after `prompt` (on standard error) with the echo off, else the
// first line of what is piped in. The line's end is not part of it. Returns
// false when there is no line to read.
bool ReadSecretLine(const QString& prompt, QString* secret);
