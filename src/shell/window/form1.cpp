#include "shell/window/form1.h"

#include "browser/widgets/browser_page.h"
#include "catalogue/published_file_fetch.h"
#include "catalogue/server/setting_file.h"
#include "hashing/crc32.h"
#include "hashing/widgets/files_page.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/display_format.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"
#include "submission/widgets/submit_page.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QWidget* MakeTab(QWidget* content, const char* name) {
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return tab;
}

} // namespace

TForm1::TForm1(Services& services, const QString& programDirectory, QWidget* parent)
    : QMainWindow(parent), s_(services) {
    setObjectName(QStringLiteral("Form1"));
    Crc32BuildTable();
    // Shared state first: the pages read it while they are built.
    SetUpSharedState(programDirectory);
    BuildPages();
    ConnectPages();
    BuildMenu();
    BuildTimerAndTray();

    // Reports reach the window on its own thread from here on.
    s_.reports.SetHandler([this](const WorkerReport& r) { HandleWorkerMessage(r); });
    ChooseStartLanguage();
    s_.submitList.SetPath(s_.info.SubmitListPath);
    listLoaded_ = s_.submitList.LoadSubmitList(&listLoadError_);
    Submission->RefreshMemo();

    PageControl1->setCurrentIndex(0);
    setMinimumSize(640, 480);
    resize(800, 600);
}

void TForm1::SetUpSharedState(const QString& programDirectory) {
    QString connection;
    try {
        const LocatedSetting located = LocateConnectionSetting(programDirectory);
        connection = located.text; // a malformed one reaches the workers, which say so
        connection = ResolvedSetting(located.text, located.baseDir);
    } catch (const ServerError&) {
        // A missing or malformed setting: every server worker then fails with
        // code 1000 and the user is told that the server cannot be reached.
    }
    s_.info.SetUp(programDirectory, connection);
    webAddress_ = LocateWebAddress(programDirectory);
}

// Each page gets what it reads from the services, and nothing else.
void TForm1::BuildPages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(false);
    Browser = new BrowserPage({s_.info, s_.mui, s_.browsed.Browsed(), s_.busy.updateCheck,
                               s_.busy.download, s_.downloadStep, s_.downloadNote});
    Browser->setObjectName(QStringLiteral("Panel1"));
    Files = new FilesPage({s_.mui, s_.browsed.items, s_.hashInfo, s_.busy.hashing,
                           s_.busy.hashWorkerRunning, s_.busy.closing, s_.dialogs});
    Submission = new SubmitPage({s_.submitList, s_.mui, s_.info, s_.busy.submission});
    TabSheet1 = MakeTab(Browser, "TabSheet1");
    TabSheet2 = MakeTab(Files, "TabSheet2");
    TabSheet3 = MakeTab(Submission, "TabSheet3");
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());
    PageControl1->addTab(TabSheet3, QString());
    setCentralWidget(PageControl1);
}

// The pages ask for work through signals; the services start it.
void TForm1::ConnectPages() {
    connect(Submission, &SubmitPage::submissionWanted, this, [this] { s_.StartSubmission(); });
    // The worker picks its rows on this thread while the window's handler is
    // attached; the guard covers a page destroyed before the window.
    connect(Files, &FilesPage::hashingWanted, this, [this] {
        QPointer<FilesPage> files(Files);
        s_.StartHashing([files] { return files ? files->PickNextFile() : PickedFile(); });
    });
    // A finished run submits what it hashed, as if "Submit" had been pressed.
    connect(Files, &FilesPage::runFinished, Submission, &SubmitPage::Button3Click);
    connect(Files, &FilesPage::fileHashed, this, &TForm1::FileHashed);
}

void TForm1::BuildTimerAndTray() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setIcon(windowIcon()); // the application's own
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon1->show();
}

TForm1::~TForm1() {
    // Workers may outlive the window: from now on their reports are dropped.
    s_.reports.DetachHandler();
    // Lines the submission took off the list since its last save.
    s_.submitList.Flush();
}

void TForm1::BuildMenu() {
    ToolButton10 = new QToolButton(PageControl1);
    ToolButton10->setObjectName(QStringLiteral("ToolButton10"));
    ToolButton10->setIcon(style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
    ToolButton10->setAutoRaise(true);
    // A click anywhere on the button drops the menu down.
    ToolButton10->setPopupMode(QToolButton::InstantPopup);
    PageControl1->setCornerWidget(ToolButton10, Qt::TopRightCorner);

    PopupMenu5 = new QMenu(ToolButton10);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    ToolButton10->setMenu(PopupMenu5);
    Language1 = PopupMenu5->addMenu(QStringLiteral("Language"));
    Language1->setObjectName(QStringLiteral("Language1"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    struct Item {
        QAction** action;
        const char* name;
        qint32 lcid;
    };
    for (const Item& item : {Item{&N10331, "N10331", 1033}, Item{&N20521, "N20521", 2052},
                             Item{&N10281, "N10281", 1028}}) {
        QAction* a = Language1->addAction(QString());
        a->setObjectName(QString::fromLatin1(item.name));
        a->setCheckable(true);
        a->setData(item.lcid);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { LanguageItemClick(a); });
        *item.action = a;
    }
    PopupMenu5->addSeparator();
    Update1 = PopupMenu5->addAction(QString());
    Update1->setObjectName(QStringLiteral("Update1"));
    connect(Update1, &QAction::triggered, this, [this] { s_.StartUpdateCheck(); });
    PopupMenu5->addSeparator();
    Help1 = PopupMenu5->addAction(QString());
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = PopupMenu5->addAction(QString());
    About1->setObjectName(QStringLiteral("About1"));
    // The icon theme's pictures where the desktop has one, else Qt's own.
    const auto picture = [this](const char* themed, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QLatin1String(themed), style()->standardIcon(fallback));
    };
    Language1->setIcon(picture("preferences-desktop-locale", QStyle::SP_FileDialogDetailedView));
    Update1->setIcon(picture("view-refresh", QStyle::SP_BrowserReload));
    Help1->setIcon(picture("help-contents", QStyle::SP_DialogHelpButton));
    About1->setIcon(picture("help-about", QStyle::SP_MessageBoxInformation));
    connect(Help1, &QAction::triggered, this, [this] { OpenLink(s_.info.HelpLink); });
    connect(About1, &QAction::triggered, this, [this] { OpenLink(s_.info.HelpLink); });
}

void TForm1::OpenLink(const QString& link) {
    // The links come from the server: only a web address reaches the
    // desktop's opener, which would open whatever a file: or other address
    // names. An empty link opens nothing; the result is not examined.
    if (link.trimmed().isEmpty())
        return;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!IsWebAddress(url)) {
        ShowMessageBox(this,
                       NoticeText(Notice::LinkNotOpened, s_.mui.Language)
                           .arg(EscapedControls(BidiIsolated(link))),
                       BoxKind::Error);
        return;
    }
    if (s_.dialogs.openUrl)
        s_.dialogs.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Once the window is on the screen: the start-up may open boxes at
        // once (a damaged cache, an unreadable list), and they belong on it.
        QTimer::singleShot(0, this, &TForm1::FormShow);
    }
}

void TForm1::FormShow() {
    s_.StartStartup();
    Submission->ReportListResult(listLoaded_, listLoadError_);
    QString error;
    Submission->ReportListResult(s_.submitList.PurgeSubmitList(&error), error);
    Submission->RefreshMemo();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (s_.busy.hashing.load()) {
        if (!ShowMessageBox(this, s_.mui[text::HashRunningClose], BoxKind::Question)) {
            event->ignore();
            return;
        }
        s_.busy.hashing.store(false);
    }
    s_.busy.closing.store(true);
    // Lines the submission took off the list since its last save.
    QString error;
    if (!s_.submitList.Flush(&error))
        ShowMessageBox(this, error, BoxKind::Error);
    event->accept();
}

void TForm1::Timer1Timer() {
    if (s_.busy.updateCheck.load() || s_.busy.download.load())
        Browser->SetStatusPicture(Browser->StatusPicture() == 0 ? 1 : 0);
}

void TForm1::FileHashed(const QString& sha1, const QString& crc, const QString& fileId,
                        qint64 size) {
    QString error;
    const bool saved =
        s_.submitList.AddSubmitLine(SubmitValuesText(sha1, crc, fileId, size), &error);
    Submission->ScheduleMemoRefresh();
    Submission->ReportListResult(saved, error);
}
