/*
 * Chooses the interface language at start-up or from the menu, then re-captions the window. Both
 * paths store the language number in the shared info and call ApplyLanguage, which loads the texts
 * and then writes the captions. The menu, tabs and pages must already exist, because the choice is
 * read from the menu's items and the captions are set on all of them.
 */
#include "shell/window/form1.h"

#include "catalogue/server/workers/language_names.h"
#include "language/text_numbers.h"
#include "platform/system_locale.h"
#include "platform/widgets/qt_translations.h"
#include "shell/services.h"
#include "shell/window/page_wiring.h"

#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

void TForm1::ChooseStartLanguage() {
    Info& info = s_.info;
    info.LanguageID = static_cast<qint32>(SystemDefaultLcid());
    // Each language is listed under its own name; the system's language is
    // recognised by that name, not by its number.
    const QString systemName = NativeLanguageNameForLcid(static_cast<quint32>(info.LanguageID));
    bool matched = false;
    QAction* english = nullptr;
    for (QAction* item : Language1->actions()) {
        const qint32 tag = item->data().toInt();
        item->setText(NativeLanguageNameForLcid(static_cast<quint32>(tag)));
        // If a system number of 2057 gave the same name as 1033, LanguageID would become 1033, the
        // number the menu carries. An empty system name matches nothing and leads to English.
        if (!systemName.isEmpty() && item->text() == systemName) {
            info.LanguageID = tag;
            // setChecked does not emit triggered, so LanguageItemClick stays out of this and the
            // language is applied once, at the end.
            item->setChecked(true);
            matched = true;
        }
        if (tag == MUI::English)
            english = item;
    }
    if (!matched) {
        info.LanguageID = MUI::English;
        if (english)
            english->setChecked(true);
    }
    ApplyLanguage(info.LanguageID);
}

void TForm1::LanguageItemClick(QAction* item) {
    s_.info.LanguageID = item->data().toInt();
    ApplyLanguage(s_.info.LanguageID);
    item->setChecked(true);
}

void TForm1::ApplyLanguage(qint32 lcid) {
    MUI& mui = s_.mui;
    // Must come first: the captions below, and the pages' titles, are looked up in the texts
    // loaded here.
    mui.LoadLanguage(lcid);
    UseQtTranslations(quint32(lcid));
    setWindowTitle(QStringLiteral("Quillaby - %1 %2 [%3]")
                       .arg(mui[text::Version], s_.info.ApplicationVersion.Text(), webAddress_));
    Update1->setText(mui[text::CheckForUpdates]);
    Help1->setText(mui[text::Help]);
    About1->setText(mui[text::About]);
    for (size_t i = 0; i < pages_.size(); ++i) {
        // AddPage appends to pages_ and adds a tab together, so an index means the same page in
        // both.
        PageControl1->setTabText(int(i), pages_[i]->Title());
        pages_[i]->ApplyLanguage();
    }
    // The corner button shows only an arrow: a screen reader names its menu.
    ToolButton10->setAccessibleName(QStringList{mui[text::Language], mui[text::CheckForUpdates],
                                                mui[text::Help], mui[text::About]}
                                        .join(QStringLiteral(", ")));
}
