#pragma once

#include <QTimer>

// Switches a timer on the way the desktop's timer component is enabled: one
// that runs already keeps its interval going instead of starting it over, so
// reports that come faster than the interval cannot keep it from firing.
inline void EnableTimer(QTimer* timer) {
    if (!timer->isActive())
        timer->start();
}
