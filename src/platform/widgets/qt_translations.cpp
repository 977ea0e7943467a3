#include "platform/widgets/qt_translations.h"

#include "platform/system_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void UseQtTranslations(quint32 lcid) {
    // A desktop's own dialog speaks the desktop's language: Qt's own is used
    // while the interface speaks another.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, lcid != SystemDefaultLcid());
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (lcid == 1033)
        return; // Qt's own language
    auto* translator = new QTranslator;
    if (translator->load(LocaleForLcid(lcid), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}
