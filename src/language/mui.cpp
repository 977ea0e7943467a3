/*
 * Fills the interface texts from the table of the chosen language; an unknown lcid returns false
 * before anything changes, so the loaded texts and Language still match.
 */
#include "language/mui.h"

#include "language/text_tables.h"

bool MUI::LoadLanguage(qint32 lcid) {
    const TextTable* table = nullptr;
    switch (lcid) {
    case English:
        table = &kTexts1033;
        break;
    case SimplifiedChinese:
        table = &kTexts2052;
        break;
    case TraditionalChinese:
        table = &kTexts1028;
        break;
    default:
        return false;
    }
    for (int i = 0; i < TextCount; ++i)
        LanguageString[i] = QString::fromUtf16((*table)[i]);
    Language = lcid;
    return true;
}
