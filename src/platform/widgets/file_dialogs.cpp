/*
 * Runs the open, folder and save dialogs, with a proxy model that shows sizes and dates in the
 * program's own formats. Each chooser configures its dialog, installs the proxy and only then runs
 * it modally. Cancelling gives an empty result.
 */
#include "platform/widgets/file_dialogs.h"

#include "platform/display_format.h"
#include "platform/size_text.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace {

// Qt's file system model's columns.
enum Column { SizeColumn = 1, DateColumn = 3 };

// Qt's list of files with the size and date columns rewritten.
class WindowFormsProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the displayed text of two columns is replaced; other roles and columns pass
        // through, as does everything when the source is not a file system model.
        if (!files || role != Qt::DisplayRole ||
            (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        // The file system model accepts only its own indexes, so the proxy's index is mapped
        // before asking for size or date.
        const QModelIndex source = mapToSource(index);
        if (index.column() == SizeColumn)
            return files->isDir(source) ? QString() : FormatSize(files->size(source));
        const QDateTime modified = files->lastModified(source);
        return modified.isValid() ? FormatDateTime(modified.date(), modified.time()) : QString();
    }
};

QString FirstOf(QFileDialog& dialog) {
    // `value(0)` gives an empty string for an empty list, where indexing would be out of range.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

void UseWindowFormsInList(QFileDialog& dialog) {
    // The dialog is the proxy's parent and deletes it along with itself.
    dialog.setProxyModel(new WindowFormsProxy(&dialog));
}

QStringList ChooseFilesToOpen(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    UseWindowFormsInList(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString ChooseFolder(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    UseWindowFormsInList(dialog);
    return FirstOf(dialog);
}

QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& suggested,
                         const QString& filter) {
    QFileDialog dialog(owner, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    UseWindowFormsInList(dialog);
    return FirstOf(dialog);
}
