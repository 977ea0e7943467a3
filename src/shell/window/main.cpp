#include "catalogue/build_version.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "platform/system_locale.h"
#include "shell/app_state.h"
#include "shell/window/application_setup.h"
#include "shell/window/form1.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

// Shows an exception that escaped a handler and lets the program go on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(activeWindow(), applicationDisplayName(),
                                  QString::fromUtf8(e.what()));
        } catch (...) {
            QMessageBox::critical(activeWindow(), applicationDisplayName(), QString());
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    KeepLocalTimeZoneLoaded();
    // Asked from a terminal: answered there, without a window.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillaby %s\n", QUILLABY_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: quillaby [--help] [--version]\n\n"
                        "The desktop client of the Quillaby catalogue. It reads its catalogue "
                        "server from\nQUILLABY_CONNECTION or Quillaby.ini ([Server] Connection) "
                        "and takes no other\narguments.\n");
            return 0;
        }
    }
    // One instance per user: a second start ends at once, silently. A lock
    // that cannot be used at all must not keep the program from running.
    SingleInstance instance(QStringLiteral("Quillaby_run_flag"));
    if (!instance.IsFirst())
        return 0;
    if (!instance.Problem().isEmpty())
        std::fprintf(stderr, "quillaby: cannot use the single-instance lock %s; starting anyway\n",
                     instance.Problem().toLocal8Bit().constData());

    Application application(argc, argv);
    SetUpClientApplication(application);
    app::reports(); // the report sink lives on this thread

    int code = 0;
    {
        TForm1 window(ProgramFolder());
        window.show();
        code = application.exec();
    }
    // Workers still running end with the process; skip the static clean-up
    // they might still be using.
    std::fflush(nullptr);
    _exit(code);
}
