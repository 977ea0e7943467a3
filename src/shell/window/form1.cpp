#include "shell/window/form1.h"

#include "catalogue/server/connection/setting_file.h"
#include "hashing/crc32.h"
#include "language/text_numbers.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"
#include "shell/window/browser_page_wiring.h"
#include "shell/window/files_page_wiring.h"
#include "shell/window/open_link.h"
#include "shell/window/submit_page_wiring.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* MakeTab(QWidget* content, const QString& name) {
    auto* tab = new QWidget;
    tab->setObjectName(name);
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
    BuildMenu();
    BuildTray();

    // Reports reach the window on its own thread from here on.
    s_.reports.SetHandler([this](const WorkerReport& r) { HandleWorkerMessage(r); });
    ChooseStartLanguage();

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

// Every page, in the order of its tabs: adding a page is one line here.
void TForm1::BuildPages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(false);
    auto* browser = new BrowserPageWiring(s_, this);
    auto* files = new FilesPageWiring(s_, this);
    auto* submit = new SubmitPageWiring(s_, this);
    for (PageWiring* page : std::initializer_list<PageWiring*>{browser, files, submit})
        AddPage(page);
    Browser = browser->Page();
    Files = files->Page();
    Submission = submit->Page();
    // A hashed file's line shows on the submission page, and a finished run
    // submits what it hashed, as if "Submit" had been pressed.
    connect(files, &FilesPageWiring::lineAdded, submit, &SubmitPageWiring::LineAdded);
    connect(files, &FilesPageWiring::runFinished, submit, &SubmitPageWiring::SubmitNow);
    setCentralWidget(PageControl1);
}

void TForm1::AddPage(PageWiring* page) {
    pages_.push_back(page);
    const QString tab = QStringLiteral("TabSheet%1").arg(pages_.size());
    PageControl1->addTab(MakeTab(page->Build(), tab), QString());
}

void TForm1::HandleWorkerMessage(const WorkerReport& report) {
    for (PageWiring* page : pages_) {
        if (page->Takes(report.message)) {
            page->HandleReport(report);
            return;
        }
    }
}

void TForm1::BuildTray() {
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
    connect(Help1, &QAction::triggered, this, [this] { OpenLink(this, s_, s_.info.HelpLink); });
    connect(About1, &QAction::triggered, this, [this] { OpenLink(this, s_, s_.info.HelpLink); });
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
    for (PageWiring* page : pages_)
        page->Shown();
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
