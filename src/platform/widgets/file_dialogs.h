#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// The file dialogs the pages show. Qt's own dialog takes its texts from Qt's
// translations (UseQtTranslations), but writes the list's dates and sizes in
// the system locale's forms ("18 Dec 2026 07:06", "1.5 KiB" under C), also
// when the interface is Chinese; these dialogs show them as the window does.
// A native dialog, where the desktop gives one, shows them as it pleases.

// Files to open; empty when cancelled.
QStringList ChooseFilesToOpen(QWidget* owner);
// A folder; empty when cancelled.
QString ChooseFolder(QWidget* owner);
// Where to save, `suggested` a full path; empty when cancelled.
QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& suggested,
                         const QString& filter);

// The dates and sizes of `dialog`'s list in the window's forms.
void UseWindowFormsInList(QFileDialog& dialog);
