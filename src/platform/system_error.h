#pragma once

#include <QString>

// The system's own wording for an errno value, e.g. "No space left on device".
QString SystemErrorText(int code);
