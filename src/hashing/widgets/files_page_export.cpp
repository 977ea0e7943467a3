// The menu items that take results out of the queue: the chosen rows' hashes
// and links to the clipboard, the chosen row's folder to the desktop, and the
// hashed rows to a CSV or a sha1sum check file.

#include "hashing/widgets/files_page.h"
#include "hashing/widgets/files_page_private.h"
#include "hashing/widgets/queue_export.h"

#include "browser/item_texts.h"
#include "language/text_numbers.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/atomic_save.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_box.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

// The folder a row's file lies in, as the file system spells it, ending in
// the separator.
QByteArray FolderBytes(const QueueRow& row) {
    if (row.nativePath.isEmpty())
        return QFile::encodeName(row.Text(QueueCol::FilePath));
    return row.nativePath.left(row.nativePath.lastIndexOf('/') + 1);
}

// A file URL of the bytes themselves: a name the system's encoding cannot
// spell keeps its bytes, and no character of a name is read as a URL's.
QUrl FolderUrl(const QByteArray& folder) {
    return QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"), QUrl::StrictMode);
}

// Why the folder cannot be shown (an errno), or 0 when it is there.
int FolderMissing(const QByteArray& folder) {
    struct stat info;
    if (::stat(folder.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace

void FilesPage::UpdateResultItems() {
    const QList<int> chosen = d->ListView2->SelectedRows();
    const bool anyChosen = !chosen.isEmpty() && chosen.first() < d->queue.Count();
    const bool chosenHashed = std::any_of(chosen.begin(), chosen.end(), [this](int row) {
        return row < d->queue.Count() && RowHashed(d->queue.At(row));
    });
    bool anyHashed = false;
    for (int p = 0; p < d->queue.Count() && !anyHashed; ++p)
        anyHashed = RowHashed(d->queue.At(p));
    for (QAction* item : {d->CopySha1Hash1, d->CopyIsoCrc1, d->CopyEd2kHash1, d->CopyEd2kLink1})
        item->setEnabled(chosenHashed);
    d->OpenContainingFolder1->setEnabled(anyChosen);
    d->ExportAsCsv1->setEnabled(anyHashed);
    d->ExportSha1CheckFile1->setEnabled(anyHashed);
}

void FilesPage::CopyRows(RowCopy what) {
    QStringList lines;
    for (const int row : d->ListView2->SelectedRows()) {
        if (row >= d->queue.Count())
            continue;
        const QString text = RowCopyText(d->queue.At(row), what);
        if (!text.isEmpty())
            lines.append(text);
    }
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(ClipboardText(lines));
}

void FilesPage::OpenContainingFolder1Click() {
    const QList<int> chosen = d->ListView2->SelectedRows();
    if (chosen.isEmpty() || chosen.first() >= d->queue.Count())
        return;
    const QByteArray folder = FolderBytes(d->queue.At(chosen.first()));
    const QString shown = QDir::toNativeSeparators(QFile::decodeName(folder));
    // A folder that has gone is said with the system's reason, rather than
    // left to the desktop to fail in its own way or not at all.
    if (const int missing = FolderMissing(folder)) {
        ShowPathError(QFile::decodeName(folder), missing);
        return;
    }
    const QUrl url = FolderUrl(folder);
    const bool opened =
        d->ctx.dialogs.openUrl ? d->ctx.dialogs.openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowMessageBox(this, QStringLiteral("%1: %2").arg(shown, d->ctx.mui[text::FolderNotOpened]),
                       BoxKind::Error);
}

void FilesPage::ExportAsCsv1Click() {
    ExportTo(d->ExportAsCsv1, QStringLiteral("hashes.csv"), QStringLiteral("CSV (*.csv)"),
             [this](const QString&) {
                 return HashedRowsCsv(d->queue, d->ctx.mui, [this](const QueueRow& row) {
                     const std::optional<quint32> place = d->catalogueLookup.Find(
                         d->ctx.items, row.Text(QueueCol::Sha1), row.Text(QueueCol::IsoCrc));
                     return place ? d->ctx.items.At(*place).DetailsName().toString() : QString();
                 });
             });
}

void FilesPage::ExportSha1CheckFile1Click() {
    ExportTo(d->ExportSha1CheckFile1, QStringLiteral("hashes.sha1"),
             QStringLiteral("SHA1 (*.sha1)"), [this](const QString& path) {
                 return Sha1CheckFile(d->queue, QFileInfo(path).absolutePath());
             });
}

void FilesPage::ExportTo(const QAction* item, const QString& fileName, const QString& filter,
                         const std::function<QByteArray(const QString& path)>& content) {
    // Offered in the folder of the first hashed file.
    QString folder;
    for (int p = 0; p < d->queue.Count() && folder.isEmpty(); ++p)
        if (RowHashed(d->queue.At(p)))
            folder = d->queue.At(p).Text(QueueCol::FilePath);
    if (folder.isEmpty())
        return; // nothing to export
    QString caption = item->text();
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    const QString path =
        d->ctx.dialogs.saveFile
            ? d->ctx.dialogs.saveFile(this)
            : ChooseFileToSave(this, caption, QDir(folder).filePath(fileName), filter);
    if (path.isEmpty())
        return;
    // Whole or not at all: a full disk or any other failure leaves the file
    // that was there as it was.
    QString error;
    int code = 0;
    // The user picked it: a link of theirs is followed.
    if (SaveAtomically(path, content(path), &error, &code, SaveLinks::OwnFollowed))
        return;
    if (code != 0)
        ShowPathError(path, code);
    else
        ShowMessageBox(this, error, BoxKind::Error);
}
