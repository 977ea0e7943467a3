#pragma once

#include "platform/worker_report.h"

#include <QMainWindow>
#include <vector>

class BrowserPage;
class FilesPage;
class PageWiring;
class SubmitPage;
class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QWidget;
class Services;

// The program's only window: its pages, the drop-down menu in the top-right
// corner, the tray icon, and every worker report handed to the page that
// takes it.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `services` outlives the window; `programDirectory` holds
    // LocalCache.db, Submit.list and Quillaby.ini.
    TForm1(Services& services, const QString& programDirectory, QWidget* parent = nullptr);
    ~TForm1() override;

    // Re-captions the window in the language of `lcid` (1033, 2052, 1028).
    void ApplyLanguage(qint32 lcid);
    // Hands one worker report to the page that takes it.
    void HandleWorkerMessage(const WorkerReport& report);

    QTabWidget* PageControl1 = nullptr;
    // The pages by name, for the tests; the window itself goes through pages_.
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
    QSystemTrayIcon* TrayIcon1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpSharedState(const QString& programDirectory);
    void BuildPages();
    void AddPage(PageWiring* page);
    void BuildMenu();
    void BuildTray();
    void ChooseStartLanguage();
    void LanguageItemClick(QAction* item);
    void FormShow();

    Services& s_;
    std::vector<PageWiring*> pages_; // in the order of their tabs; children of the window
    QString webAddress_;
    bool shown_ = false;
};
