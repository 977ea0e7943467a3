#pragma once

#include <QTimer>

// Switches a timer on without restarting it: one that runs already keeps its
// interval going, so reports that come faster than the interval cannot keep
// it from firing (the status icons must blink during a fast run).
inline void EnableTimer(QTimer* timer) {
    if (!timer->isActive())
        timer->start();
}
