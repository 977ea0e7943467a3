#pragma once

#include <QString>
#include <array>

// The interface text table: every caption, header, hint and message the window
// shows comes from these 79 numbered texts in the current language.
class MUI {
public:
    static constexpr int TextCount = 79;

    // English, Simplified Chinese and Traditional Chinese.
    static constexpr qint32 English = 1033;
    static constexpr qint32 SimplifiedChinese = 2052;
    static constexpr qint32 TraditionalChinese = 1028;

    // Overwrites all texts for one of the three languages and returns true;
    // any other LCID changes nothing and returns false.
    bool LoadLanguage(qint32 lcid);

    const QString& operator[](int number) const { return LanguageString[number]; }

    // Empty until a language is loaded; indexed directly by text number.
    std::array<QString, TextCount> LanguageString;
    // The language loaded (its LCID), 0 before any: for our own notices.
    qint32 Language = 0;
};
