// How files enter the queue: the two add buttons, drops from a file manager,
// and the folder walk; and the keys and drops the list receives.

#include "hashing/widgets/files_page.h"
#include "hashing/widgets/files_page_private.h"

#include "hashing/worker/local_files.h"
#include "language/error_texts.h"
#include "language/text_numbers.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/display_format.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace {

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool HasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

} // namespace

bool FilesPage::AddFileToQueue(const QString& fullPath) {
    if (!QueueFile(fullPath, FolderOf(fullPath), NameOf(fullPath), nullptr))
        return false;
    HandlePendingEvents();
    return true;
}

void FilesPage::HandlePendingEvents() {
    // Long adds stay usable: the user may stop, start, add more or close.
    // Looking for events costs more than adding a file, so within a walk they
    // are handled every few milliseconds rather than after every entry.
    constexpr qint64 kEventsEveryMs = 4;
    if (d->eventsHandled.isValid() && d->eventsHandled.elapsed() < kEventsEveryMs)
        return;
    QCoreApplication::processEvents();
    d->eventsHandled.start();
}

bool FilesPage::QueueFile(const QString& fullPath, const QString& folder, const QString& name,
                          const FolderEntry* entry) {
    // A name the system's encoding cannot spell (it decodes with replacement
    // characters) keeps its own bytes: they tell it apart from other such
    // names, and open it when its turn comes.
    QByteArray native;
    if (entry && (name.contains(QChar::ReplacementCharacter) ||
                  folder.contains(QChar::ReplacementCharacter))) {
        native = entry->nativeFolder + entry->nativeName;
        if (QFile::encodeName(fullPath) == native)
            native.clear();
    }
    const FileQueue::PathKey key = FileQueue::KeyOf(fullPath, native);
    if (!d->queue.Contains(key)) {
        const FileProbe probe =
            entry ? ProbeFileAt(entry->dirFd, entry->nativeName) : ProbeFile(fullPath);
        if (!probe.opened) {
            ShowPathError(fullPath, probe.errorCode);
            return false;
        }
        if (probe.size > 0)
            d->queue.Append(key, fullPath, name, folder, probe.size,
                            FormatGroupedInteger(probe.size), d->ctx.mui[text::WaitingForHash],
                            native);
    }
    return true;
}

bool FilesPage::AddFolderToQueue(const QString& folder) {
    // Pending events are handled before every entry, so right after every
    // file too: the walk adds each file without a second round of its own.
    return WalkFolderWithErrno(
        WithSeparator(folder),
        [this] {
            HandlePendingEvents();
            return !d->ctx.appClosing.load();
        },
        [this](const FolderEntry& entry) {
            return QueueFile(entry.folder + entry.name, entry.folder, entry.name, &entry);
        },
        [this](const QString& unlisted, int errorCode) {
            // As a file that cannot be opened: said, and the add ends.
            ShowPathError(unlisted, errorCode);
            return false;
        });
}

void FilesPage::ShowPathError(const QString& path, int errorCode) {
    const ShownReason reason = ReasonForBox(errorCode, d->ctx.mui.Language);
    ShowMessageBox(this, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason.text),
                   BoxKind::Error, reason.details);
}

void FilesPage::ToolButton3Click() {
    const QStringList files =
        d->ctx.dialogs.openFiles ? d->ctx.dialogs.openFiles(this) : ChooseFilesToOpen(this);
    if (files.isEmpty())
        return;
    for (const QString& file : files)
        if (!AddFileToQueue(file))
            break;
    AutoSizeColumns();
}

void FilesPage::ToolButton4Click() {
    const QString folder =
        d->ctx.dialogs.openFolder ? d->ctx.dialogs.openFolder(this) : ChooseFolder(this);
    if (folder.isEmpty())
        return;
    AddFolderToQueue(folder);
    AutoSizeColumns();
}

void FilesPage::DropFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        const QFileInfo entry(path);
        bool goOn = true;
        if (entry.isDir())
            goOn = AddFolderToQueue(path);
        else if (entry.exists())
            goOn = AddFileToQueue(path);
        if (!goOn)
            break;
    }
    AutoSizeColumns();
}

bool FilesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d->ListView2) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete) {
                if (!key->isAutoRepeat())
                    ListView2KeyDown(key->key());
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            // A held key repeats as release and press pairs on some
            // platforms; only the real release ends the press.
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                ListView2KeyUp();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == d->ListView2->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!HasLocalFiles(drag->mimeData()))
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!HasLocalFiles(drop->mimeData()))
                return false;
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            drop->acceptProposedAction();
            // The add may take long: let the drag end first.
            QPointer<FilesPage> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, paths] {
                    if (self)
                        self->DropFiles(paths);
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool FilesPage::ListView2KeyDown(int key) {
    if (key != Qt::Key_Delete || d->deleteKeyLatch)
        return false;
    d->deleteKeyLatch = true;
    const QList<int> selected = d->ListView2->SelectedRows();
    return d->queue.Remove(std::vector<int>(selected.begin(), selected.end())) > 0;
}

void FilesPage::ListView2KeyUp() {
    d->deleteKeyLatch = false;
}
