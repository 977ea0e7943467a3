#pragma once

#include "platform/worker_report.h"

#include <QMainWindow>

class BrowserPage;
class CacheError;
class FilesPage;
class SubmitPage;
class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;
class Services;

// The program's only window: three pages, the drop-down menu in the top-right
// corner, the tray icon and the handling of every worker report.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `services` outlives the window; `programDirectory` holds
    // LocalCache.db, Submit.list and Quillaby.ini.
    TForm1(Services& services, const QString& programDirectory, QWidget* parent = nullptr);
    ~TForm1() override;

    // Re-captions the window in the language of `lcid` (1033, 2052, 1028).
    void ApplyLanguage(qint32 lcid);
    // The window's reaction to one worker report.
    void HandleWorkerMessage(const WorkerReport& report);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    BrowserPage* Browser = nullptr;
    FilesPage* Files = nullptr;
    SubmitPage* Submission = nullptr;
    QToolButton* ToolButton10 = nullptr;
    QMenu* PopupMenu5 = nullptr;
    QMenu* Language1 = nullptr;
    QAction* N10331 = nullptr;
    QAction* N20521 = nullptr;
    QAction* N10281 = nullptr;
    QAction* Update1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* About1 = nullptr;
    QTimer* Timer1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpSharedState(const QString& programDirectory);
    void BuildPages();
    void ConnectPages();
    void BuildMenu();
    void BuildTimerAndTray();
    void ChooseStartLanguage();
    void LanguageItemClick(QAction* item);
    void FormShow();
    void Timer1Timer();
    void OpenLink(const QString& link);
    void HandleUpdateCheck(int code, const QString& failure);
    void HandleCatalogueDownload(int code, qintptr detail, const QString& failure);
    // Why a server worker's run failed, for the box's details; empty for any
    // other report.
    QString FailureOf(const WorkerReport& report);
    void HandleStartup(int code);
    void LoadCatalogueCacheReporting();
    // The loader's message; a system error in the interface language.
    void ShowCacheError(const CacheError& e);
    // A file finished hashing: its line goes to the submission list.
    void FileHashed(const QString& sha1, const QString& crc, const QString& fileId, qint64 size);

    Services& s_;
    QString webAddress_;
    bool shown_ = false;
    bool listLoaded_ = true;
    // A cache was loaded, even one without items: an empty catalogue on the
    // server is a catalogue, not a missing one.
    bool catalogueLoaded_ = false;
    QString listLoadError_; // why Submit.list could not be read, shown with the window
};
