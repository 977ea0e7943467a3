#pragma once

#include <QtGlobal>

// Qt's own texts (the standard buttons of message boxes, file dialogs, the
// context menus of text boxes) in the interface language of `lcid`, from the
// translations installed with Qt; English when there are none for it. Called
// at start and on every language switch: the translator of the language
// before is removed. While the interface language is not the system's, the
// desktop's own (native) dialogs are not used, as they would speak the
// system's language.
void UseQtTranslations(quint32 lcid);
