/*
 * Supplies the pictures of the files page. Row states use drawings bundled as resources, while the
 * tool bar asks the desktop's icon theme first and falls back to a style icon or a palette glyph
 * where the theme has none.
 */
#include "hashing/widgets/row_state_icons.h"

#include "platform/widgets/palette_glyph.h"

#include <QApplication>
#include <QStyle>

namespace {

// Every row-state picture is looked up here (data/icons/ui).
QIcon Picture(const char* name) {
    return QIcon(QStringLiteral(":/ui/%1.svg").arg(QLatin1String(name)));
}

} // namespace

QList<QIcon> RowStateIcons() {
    // The order must follow the numbers of RowState: Found is 2, so its picture is the third
    // entry. Built on the first call and shared by later ones.
    static const QList<QIcon> icons = {Picture("row-hashing"), Picture("row-waiting"),
                                       Picture("row-found"), Picture("row-not-found")};
    return icons;
}

QIcon FilesToolBarIcon(FilesToolIcon icon) {
    QStyle* style = QApplication::style();
    switch (icon) {
    case FilesToolIcon::AddFiles:
        return QIcon::fromTheme(QStringLiteral("document-open"),
                                style->standardIcon(QStyle::SP_FileIcon));
    case FilesToolIcon::AddFolder:
        return QIcon::fromTheme(QStringLiteral("folder-open"),
                                style->standardIcon(QStyle::SP_DirOpenIcon));
    case FilesToolIcon::StartHash:
        return QIcon::fromTheme(QStringLiteral("media-playback-start"),
                                PaletteGlyphIcon(Glyph::Play));
    case FilesToolIcon::StopHash:
        return QIcon::fromTheme(QStringLiteral("media-playback-stop"),
                                PaletteGlyphIcon(Glyph::Stop));
    }
    // Reached only for a value outside the enumerators; the caller then gets a null icon.
    return QIcon();
}
