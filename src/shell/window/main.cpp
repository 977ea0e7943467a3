#include "catalogue/build_version.h"
#include "platform/instance_activation.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "platform/system_locale.h"
#include "platform/widgets/message_box.h"
#include "shell/services.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// Shows an exception that escaped a handler, on the window as every box, and
// lets the program go on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowMessageBox(nullptr, QString::fromUtf8(e.what()), BoxKind::Error);
        } catch (...) {
            ShowMessageBox(nullptr, QString(), BoxKind::Error);
        }
        return false;
    }
};

// Answers --help and --version on the terminal, before anything needs a
// display; false when neither was asked. Other arguments are left alone:
// QApplication takes Qt's own (-platform, -style ...).
bool AnsweredOnTerminal(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    // -platformtheme is one of Qt's options, not -p -l -a ... with an h in it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("show the version"));
    parser.addOption(help);
    parser.addOption(version);
    parser.parse(arguments); // unknown options are Qt's or ignored, as ever
    if (parser.isSet(help)) {
        std::printf("usage: quillaby [--help] [--version]\n\n"
                    "The desktop client of the Quillaby catalogue. It reads its catalogue "
                    "server from\nQUILLABY_CONNECTION or Quillaby.ini ([Server] Connection) "
                    "and takes no other\narguments.\n");
        return true;
    }
    if (parser.isSet(version)) {
        std::printf("quillaby %s\n", QUILLABY_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    KeepLocalTimeZoneLoaded();
    if (AnsweredOnTerminal(argc, argv))
        return 0;
    // One instance per user: a second start brings the running window
    // forward and ends at once, silently. A lock that cannot be used at all
    // must not keep the program from running.
    const QString instanceName = QStringLiteral("Quillaby_run_flag");
    SingleInstance instance(instanceName);
    if (!instance.IsFirst()) {
        const QCoreApplication sockets(argc, argv);
        InstanceActivation(instanceName).Request();
        return 0;
    }
    if (!instance.Problem().isEmpty())
        std::fprintf(stderr, "quillaby: cannot use the single-instance lock %s; starting anyway\n",
                     instance.Problem().toLocal8Bit().constData());

    Application application(argc, argv);
    SetUpClientApplication(application);
    Services& services = Services::Instance(); // its report sink lives on this thread

    int code = 0;
    {
        TForm1 window(services, ProgramFolder());
        InstanceActivation activation(instanceName);
        QString problem;
        if (instance.Problem().isEmpty() && !activation.Listen(&problem))
            std::fprintf(stderr, "quillaby: a second start cannot reach this one: %s\n",
                         problem.toLocal8Bit().constData());
        QObject::connect(&activation, &InstanceActivation::requested, &window, [&window] {
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
            window.show();
            window.raise();
            window.activateWindow();
        });
        window.show();
        code = application.exec();
    }
    // Workers still running end with the process; skip the static clean-up
    // they might still be using.
    std::fflush(nullptr);
    _exit(code);
}
