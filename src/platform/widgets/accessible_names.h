#pragma once

#include <QHash>
#include <QString>

class QWidget;

// Names every control under `root` (buttons, text boxes, lists, trees, combo
// boxes) for screen readers, in the texts the interface shows now: the name
// given in `names`, else the control's tool tip, else its own caption or
// placeholder. A control left without any keeps no name. Called after every
// change of the interface language, once the captions and hints are set.
void NameControlsForScreenReaders(QWidget* root, const QHash<const QWidget*, QString>& names = {});
