#pragma once

#include <QtGlobal>

// Qt's own texts (the standard buttons of message boxes, file dialogs, the
// context menus of text boxes) in the interface language of `lcid`, from the
// translations installed with Qt; English when there are none for it. Called
// at start and on every language switch.
void UseQtTranslations(quint32 lcid);
