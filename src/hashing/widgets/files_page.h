#pragma once

#include "catalogue/catalogue_list.h"
#include "catalogue/item_lookup.h"
#include "hashing/worker/file_queue.h"
#include "hashing/worker/hash_thread.h"
#include "language/mui.h"
#include "platform/file_dialog_answers.h"

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class GroupedListView;
class HashInfo;
class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class StatusIconButton;
struct FolderEntry;
enum class RowCopy;

// The second page of the window ("Files Management"): the queue of local
// files in ListView2, the hashing run that works through it, and the details
// of the catalogue items a hashed file matches.
//
// Everything here runs on the window's thread. The hashing worker reports
// through the window (HandleHashReport) and takes its rows through a
// synchronous request to this thread, so no action on the page ever meets a
// half-picked row.
// What the page reads and the flags it shares with the hashing worker, owned
// by the window and handed in.
struct FilesPageContext {
    const MUI& mui;
    const Items& items;               // the browsed catalogue: found or not found
    const HashInfo& hashInfo;         // the progress of the file being hashed
    std::atomic<bool>& hashingActive; // the run goes on; cleared by Stop
    const std::atomic<bool>& hashWorkerRunning;
    const std::atomic<bool>& appClosing;
    const FileDialogAnswers& dialogs; // unset answers: the real dialogs
};

class FilesPage : public QWidget {
    Q_OBJECT
public:
    explicit FilesPage(const FilesPageContext& context, QWidget* parent = nullptr);
    ~FilesPage() override;

    // Re-captions columns, group headers, menu items and hints. Texts already
    // written into rows keep their language.
    void ApplyLanguage();

    // The window's handling of one WM_HASH_PROGRESS report.
    void HandleHashReport(int code);
    // Runs on the window's thread for the hashing worker: the first waiting
    // row, already marked as being hashed; none once the run is stopped.
    PickedFile PickNextFile();

    // Queues one file unless it is queued already (letter case ignored) or
    // empty. Returns false when the file could not be opened: the user has
    // been told, and the add operation in progress must end.
    bool AddFileToQueue(const QString& fullPath);
    // Queues every file in the folder and its subfolders, hidden ones too.
    // Ends early when a file cannot be opened or the program is closing.
    // Returns false when it ended early.
    bool AddFolderToQueue(const QString& folder);

    // "Start hash": asks for the worker unless one is still running.
    void ToolButton6Click();
    // "Stop hash": asks the worker to stop after the block in hand.
    void ToolButton7Click();

    // The list follows the queue a moment later, so that long adds and runs
    // over many small files redraw it a few times a second rather than once
    // per file; this brings it up to date at once.
    void SyncList();

    const FileQueue& Queue() const;

signals:
    // The window starts the hashing worker, which picks rows with
    // PickNextFile.
    void hashingWanted();
    // A run has ended (code 100): the window now clicks the submit button.
    void runFinished();
    // A file finished hashing, found or not: the window hands its values to
    // the submission list.
    void fileHashed(const QString& sha1, const QString& crc, const QString& fileId, qint64 size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void BuildList();
    void BuildDetails();
    void BuildStatusBar();
    void BuildMenu();

    void HandlePendingEvents();
    // Adds. QueueFile is AddFileToQueue without handling pending events;
    // a file met by a folder walk is opened through its folder.
    bool QueueFile(const QString& fullPath, const QString& folder, const QString& name,
                   const FolderEntry* entry);
    // "path: reason" in the interface language, the system's words as details.
    void ShowPathError(const QString& path, int errorCode);
    void ToolButton3Click();
    void ToolButton4Click();
    void DropFiles(const QStringList& paths);
    void AutoSizeColumns();

    // Hashing.
    void Timer2Timer();
    void UpdateHashStatusLine();
    void FileCompleted(quint64 row);

    // The queue's commands.
    void GroupingbyState1Click();
    void ResetRows(unsigned mask);
    void ClearRows(unsigned mask);
    bool ListView2KeyDown(int key);
    void ListView2KeyUp();

    // Details.
    void ListView2SelectItem(int row, bool selected);
    void ComboBox1Change();

    // The menu's items that take results out: copy, the folder, export.
    void UpdateResultItems();
    void CopyRows(RowCopy what);
    void OpenContainingFolder1Click();
    void ExportAsCsv1Click();
    void ExportSha1CheckFile1Click();
    // Asks where to save (the item's caption titles the dialog) and writes
    // what `content` makes for that path there as a whole.
    void ExportTo(const QAction* item, const QString& fileName, const QString& filter,
                  const std::function<QByteArray(const QString& path)>& content);

    struct Private;
    std::unique_ptr<Private> d;
};
