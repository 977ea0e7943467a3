#pragma once

// What the main window tests share: the window as main shows it, with the
// program's own services, message boxes answered and the runs followed
// through the reports the window has handled.

#include "browser/widgets/browser_page.h"
#include "catalogue/build_version.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "hashing/file_hasher.h"
#include "hashing/widgets/files_page.h"
#include "invented_catalogue.h"
#include "language/text_numbers.h"
#include "platform/system_error.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/status_icon.h"
#include "shell/services.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"
#include "submission/submit_handling.h"
#include "submission/widgets/submit_page.h"
#include "support/named_child.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cerrno>
#include <csignal>

namespace mainwindowtest {

// The window's services: the program's own, as main hands them over.
inline Services& S() {
    return Services::Instance();
}

struct Box {
    QString title;
    QString text;
    QString details;
    BoxKind kind;
    int picture; // the page's status picture while the box was open
};

// A field of a "key=value;..." setting, and the setting with it changed.
inline QString FieldOf(const QString& setting, const QString& key) {
    const QRegularExpression re("(?:^|;)" + key + "=([^;]*)",
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(setting).captured(1);
}

inline QString WithField(QString setting, const QString& key, const QString& value) {
    const QRegularExpression re("(^|;)" + key + "=[^;]*",
                                QRegularExpression::CaseInsensitiveOption);
    return setting.replace(re, "\\1" + key + "=" + value);
}

// The PostgreSQL backend of another connection that waits for a lock.
inline qint64 BackendWaitingForLock(ServerConnection& probe) {
    QSqlQuery q = probe.Run("select pid from pg_stat_activity where datname = current_database() "
                            "and wait_event_type = 'Lock' and pid <> pg_backend_pid()");
    const qint64 pid = probe.Next(q) ? q.value(0).toLongLong() : 0;
    q.finish();
    return pid;
}

// A program folder with a Quillaby.ini that names the given server.
class ProgramFolderFixture {
public:
    explicit ProgramFolderFixture(const QString& connection) {
        QFile ini(dir.filePath("Quillaby.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Server]\nConnection=" + connection.toUtf8() +
                  "\n[Product]\nWebAddress=https://test.example\n");
    }
    QString Path() const { return dir.path(); }
    QTemporaryDir dir;
};

inline void AddCatalogue(const TestServer& server, int items) {
    server.AddType(1, "Operating Systems");
    server.AddType(2, "Applications");
    server.AddName(1, 1, invented::kSkylaneServer);
    server.AddName(2, 2, invented::Name(invented::kQuillo, invented::kHarvest32));
    for (int i = 1; i <= items; ++i) {
        TestServer::ItemRow row;
        row.id = i;
        row.detailsName = QString("Item %1").arg(i);
        row.fileName = QString("item%1.iso").arg(i);
        row.sha1 = QString("%1").arg(i, 40, 10, QChar('0'));
        row.typeId = i % 2 ? 1 : 2;
        row.nameId = row.typeId;
        row.lcid = i % 3 ? 1033 : 0;
        server.AddItem(row);
    }
}

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

// Follows the runs through the reports the window has handled: a run has
// ended when its last report (100, 101 or 1000) was handled, which comes
// after its worker cleared the busy flag.
class RunCounter {
public:
    RunCounter() {
        QObject::connect(&S().reports, &WorkerReportSink::reportHandled,
                         [this](const WorkerReport& r) {
                             if (r.code == CodeStarted)
                                 ++started_[r.message];
                             else if (r.code == CodeFinished || r.code == CodeFailed ||
                                      r.code == CodeCatalogueFormatChanged)
                                 ++ended_[r.message];
                         });
    }
    int EndedRuns(int message) const { return ended_.value(message); }
    bool Ended(std::initializer_list<int> messages) const {
        for (int m : messages) {
            if (started_.value(m) != ended_.value(m))
                return false;
        }
        return true;
    }

private:
    QHash<int, int> started_, ended_;
};

inline RunCounter& Runs() {
    static RunCounter counter;
    return counter;
}

// The hashing run and the submission it starts have ended, their last reports
// handled.
inline bool WaitRunAndSubmission(int ms = 30000) {
    return WaitUntil(
        [] {
            return !S().busy.hashWorkerRunning.load() && !S().busy.submission.load() &&
                   Runs().Ended({WM_HASH_PROGRESS, WM_SUBMIT_PROGRESS});
        },
        ms);
}

// The update check and the download it may start have ended, their last
// reports handled.
inline bool WaitIdle(int ms = 30000) {
    return WaitUntil(
        [] {
            return !S().busy.updateCheck.load() && !S().busy.download.load() &&
                   Runs().Ended({WM_UPDATE_CHECK, WM_CATALOGUE_DOWNLOAD});
        },
        ms);
}

// What the client that holds the single-instance lock in `folder` wrote in
// it: its process number.
inline QByteArray LockOwner(const QString& folder) {
    QFile lock(QDir(folder).filePath("Quillaby_run_flag.lock"));
    return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed() : QByteArray();
}

// For a client started as a process: its lock in `runtimeFolder`, no screen,
// a server that never answers.
inline QProcessEnvironment ClientEnvironment(const QString& runtimeFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUILLABY_CONNECTION", UnreachableConnection());
    return env;
}

} // namespace mainwindowtest

using namespace mainwindowtest;

class MainWindowTest : public QObject {
    Q_OBJECT
protected slots:
    void initTestCase() {
        Runs();
        SetUpClientApplication(*qApp);
    }
    void init();
    void cleanup();

protected:
    QList<Box> boxes_;
    bool answer_ = false;
    TForm1* window_ = nullptr;

    // The window as main shows it; each case begins once its start-up has
    // been handled.
    void Open(const QString& folder) {
        const int startups = Runs().EndedRuns(WM_STARTUP);
        window_ = new TForm1(S(), folder);
        window_->show();
        QVERIFY(WaitUntil([&] { return Runs().EndedRuns(WM_STARTUP) > startups; }));
    }
    int Picture() const { return window_->Browser->StatusPicture(); }
    // What a process ending takes with it, window aside.
    static void ForgetRun();
};

inline void MainWindowTest::init() {
    boxes_.clear();
    answer_ = false;
    SetMessageBoxResponder([this](const MessageBoxContent& box) {
        boxes_.append({box.title, box.text, box.details, box.kind, window_ ? Picture() : -1});
        return answer_;
    });
}

inline void MainWindowTest::cleanup() {
    WaitIdle();
    delete window_;
    window_ = nullptr;
    SetMessageBoxResponder(nullptr);
    ForgetRun();
}

inline void MainWindowTest::ForgetRun() {
    // One window per process in real life: each start begins from a clean slate.
    S().browsed.productTypes.Clear();
    S().browsed.productNames.Clear();
    S().browsed.items.Clear();
    S().browsed.localNames.Clear();
    S().info = Info();
    S().submitList.SetPath(QString());
    S().submitList.LoadSubmitList();
}
