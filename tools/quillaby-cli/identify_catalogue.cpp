/*
 * Loads the catalogue cache and tells which item a hashed file is. Load must succeed before Find
 * is used: it fills the item lists, then the table of language names by LCID and the word for
 * items of every language. Find looks the hashes up in items_ and returns the item's texts as
 * strings of their own, with LanguageOf turning its LCID into a name.
 */
#include "identify_catalogue.h"

#include "catalogue/catalogue_loader.h"
#include "language/mui.h"
#include "language/text_numbers.h"
#include "platform/system_error.h"

#include <QDir>
#include <cerrno>

bool IdentifyCatalogue::Load(Info& info, QString* error) {
    const QString path = QDir::toNativeSeparators(info.LocalCachePath);
    try {
        // A missing cache and one of another format come back as values, other trouble as a
        // std::exception; both ways end in false with a text in *error.
        switch (LoadCatalogueCache(info, {productTypes_, productNames_, items_, localNames_})) {
        case CatalogueLoad::Missing:
            *error = QStringLiteral("Cannot read the catalogue cache %1: %2")
                         .arg(path, SystemErrorText(ENOENT));
            return false;
        case CatalogueLoad::OtherFormat:
            // The window ignores such a cache; every file would read as not found.
            *error = QStringLiteral("The catalogue cache %1 is of another format than %2, "
                                    "the one this version reads")
                         .arg(path, info.DatabaseVersion.Text());
            return false;
        case CatalogueLoad::Loaded:
            break;
        }
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    localNames_.ForEach([&](const LocalNameDetails& language) {
        languages_[language.LCID] = language.LanguageName;
    });
    // The name the item list gives the group of items of every language.
    MUI english;
    // The word comes from the English texts, whatever the system's language.
    english.LoadLanguage(MUI::English);
    multilingual_ = english[text::Multilingual];
    return true;
}

std::optional<IdentifiedItem> IdentifyCatalogue::Find(QStringView sha1, QStringView crc) {
    const std::optional<quint32> place = lookup_.Find(items_, sha1, crc);
    if (!place)
        return std::nullopt;
    const ItemRecord item = items_.At(*place);
    return IdentifiedItem{item.DetailsName().toString(), item.ProductType().toString(),
                          LanguageOf(item.LCID()), item.LCID()};
}

// LCID 0 marks an item of every language. An LCID the cache does not name is shown as its decimal
// number.
QString IdentifyCatalogue::LanguageOf(quint32 lcid) const {
    if (lcid == 0)
        return multilingual_;
    // A cache the download wrote names every language its items have.
    return languages_.value(lcid, QString::number(lcid));
}
