// Pictures of the three pages for the documentation, drawn by the real window
// on the platform it runs on (xvfb-run for docs/screenshots.sh):
//
//   quillaby-screenshots PROGRAM_FOLDER FOLDER OUT_PREFIX
//   quillaby-screenshots --published-fallback PROGRAM_FOLDER OUT_PREFIX
//
// Starts the client on PROGRAM_FOLDER, hashes the files of FOLDER on the
// files page, and saves OUT_PREFIX-<page>-<language>.png for each page in
// English and Simplified Chinese. With --published-fallback it saves
// OUT_PREFIX-fallback-<language>.png instead: the first download's status
// line while it reads the rows because the published file could not be
// taken. With QUILLABY_SHOT_PALETTE=dark the window wears a dark palette, as
// a desktop's dark theme gives it.

#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "hashing/widgets/files_page.h"
#include "hashing/worker/file_queue.h"
#include "language/mui.h"
#include "language/notices.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/display_format.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_translations.h"
#include "platform/worker_report.h"
#include "shell/services.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"
#include "submission/list_failure_text.h"
#include "submission/submit_handling.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPalette>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

// The window's services, as main hands them over.
Services& S() {
    return Services::Instance();
}

} // namespace

namespace {

void WaitFor(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the page lay itself out and the list follow its queue.
void Settle() {
    const QDeadlineTimer until(400);
    WaitFor([&] { return until.hasExpired(); });
}

} // namespace

// The dark palette of Qt's Fusion style as desktops' dark themes set it.
void UseDarkPalette(QApplication& app) {
    app.setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    for (const auto& [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, window},
             {QPalette::WindowText, text},
             {QPalette::Base, base},
             {QPalette::AlternateBase, window},
             {QPalette::Text, text},
             {QPalette::Button, window},
             {QPalette::ButtonText, text},
             {QPalette::Highlight, QColor(42, 130, 218)},
             {QPalette::HighlightedText, Qt::white},
             {QPalette::Link, QColor(90, 170, 250)},
             {QPalette::ToolTipBase, window},
             {QPalette::ToolTipText, text},
             {QPalette::PlaceholderText, QColor(150, 150, 150)},
             {QPalette::Mid, QColor(90, 90, 90)},
             {QPalette::Midlight, QColor(70, 70, 70)},
             {QPalette::Light, QColor(80, 80, 80)},
             {QPalette::Dark, QColor(30, 30, 30)}})
        dark.setColor(role, colour);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    app.setPalette(dark);
}

bool Save(QWidget& window, const QString& file) {
    if (window.grab().save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
    return false;
}

QString LanguageName(const TForm1& window, const QAction* language) {
    return language == window.N10331 ? QStringLiteral("en") : QStringLiteral("zh");
}

// Grabs the window in both languages at the download's first step, while
// the worker waits for the report to be handled.
int ShootPublishedFallback(const QString& programFolder, const QString& out) {
    TForm1 window(S(), programFolder);
    window.resize(1600, 1000);
    window.show();
    bool shot = false, saved = true;
    QObject::connect(&S().reports, &WorkerReportSink::reportHandled, [&](const WorkerReport& r) {
        if (shot || r.message != WM_CATALOGUE_DOWNLOAD || r.code != CodeProgress)
            return;
        shot = true;
        for (QAction* language : {window.N10331, window.N20521}) {
            language->trigger();
            Settle();
            saved = Save(window, QStringLiteral("%1-fallback-%2.png")
                                     .arg(out, LanguageName(window, language))) &&
                    saved;
        }
    });
    WaitFor([&] { return shot && !S().busy.download.load(); });
    return saved ? 0 : 1;
}

// Grabs the boxes that show what the server or another program sent, in
// both languages: a link from the server that is not a web address, and a
// submission list another program kept locked.
int ShootBoxes(const QString& out) {
    QMainWindow owner;
    owner.setWindowTitle(QStringLiteral("Quillaby"));
    owner.resize(900, 600);
    owner.show();
    Settle();
    ListFailure busy;
    busy.kind = ListFailure::Kind::Busy;
    busy.path = QStringLiteral("/home/user/.local/share/Quillaby/Submit.list");
    bool saved = true;
    for (const qint32 lcid : {MUI::English, MUI::SimplifiedChinese}) {
        UseQtTranslations(quint32(lcid));
        const QString language = lcid == MUI::English ? QStringLiteral("en") : QStringLiteral("zh");
        const QList<std::pair<QString, QString>> boxes = {
            {QStringLiteral("link"),
             NoticeText(Notice::LinkNotOpened, lcid)
                 .arg(EscapedControls(QStringLiteral("<b>file:///etc/shadow</b>\x1b[2J")))},
            {QStringLiteral("list"), ListFailureText(busy, lcid)}};
        for (const auto& [name, text] : boxes) {
            QTimer::singleShot(800, [&, name = name] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    saved =
                        Save(*box, QStringLiteral("%1-box-%2-%3.png").arg(out, name, language)) &&
                        saved;
                    box->close();
                }
            });
            ShowMessageBox(&owner, text, BoxKind::Error);
        }
    }
    return saved ? 0 : 1;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpClientApplication(app);
    if (qEnvironmentVariable("QUILLABY_SHOT_PALETTE") == QLatin1String("dark"))
        UseDarkPalette(app);
    SetMessageBoxResponder([](const QString&, const QString& text, BoxKind) {
        std::fprintf(stderr, "message box: %s\n", text.toUtf8().constData());
        return false;
    });
    if (argc == 3 && qstrcmp(argv[1], "--boxes") == 0) {
        SetMessageBoxResponder(nullptr);
        return ShootBoxes(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--published-fallback") == 0)
        return ShootPublishedFallback(QString::fromLocal8Bit(argv[2]),
                                      QString::fromLocal8Bit(argv[3]));
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillaby-screenshots PROGRAM_FOLDER FOLDER OUT_PREFIX\n"
                             "       quillaby-screenshots --published-fallback PROGRAM_FOLDER "
                             "OUT_PREFIX\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    int ended = 0;
    QObject::connect(&S().reports, &WorkerReportSink::reportHandled, [&](const WorkerReport& r) {
        if (r.message == WM_UPDATE_CHECK && r.code != CodeStarted && r.code != CodeNewerClient)
            ++ended;
    });
    TForm1 window(S(), programFolder);
    window.resize(1600, 1000);
    window.show();
    WaitFor([&] { return ended > 0 && !S().busy.updateCheck.load() && !S().busy.download.load(); });

    window.PageControl1->setCurrentIndex(1);
    S().dialogs.openFolder = [&](QWidget*) { return folder; };
    window.Files->findChild<QToolButton*>(QStringLiteral("ToolButton4"))->click();
    window.Files->findChild<QToolButton*>(QStringLiteral("ToolButton6"))->click();
    WaitFor([] { return !S().busy.hashWorkerRunning.load(); });
    WaitFor([] { return !S().busy.submission.load(); });
    // The queue sorted by name, as a click on its header sorts it.
    window.Files->findChild<GroupedListView*>(QStringLiteral("ListView2"))
        ->sortByColumn(QueueCol::FileName, Qt::AscendingOrder);

    const char* pages[] = {"browse", "files", "submit"};
    for (QAction* language : {window.N10331, window.N20521}) {
        language->trigger();
        for (int page = 0; page < 3; ++page) {
            window.PageControl1->setCurrentIndex(page);
            Settle();
            if (!Save(window,
                      QStringLiteral("%1-%2-%3.png")
                          .arg(out, QLatin1String(pages[page]), LanguageName(window, language))))
                return 1;
        }
    }
    S().dialogs = {};
    SetMessageBoxResponder(nullptr);
    return 0;
}
