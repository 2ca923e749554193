// renova: the updater the browser hands off to when the server has a new release.
#include <QApplication>
#include <cstdio>
#include <string>
#ifndef _WIN32
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

#include "common/platform.h"
#include "common/program_about.h"
#include "common/qt/chinese_texts.h"
#include "common/qt/crash_setup.h"
#include "common/qt/logging.h"
#include "common/update_contract.h"
#include "common/zip.h"
#include "updater/ufrm_renova.h"
#include "updater/update_key.h"

namespace {

const kelbo::ProgramAbout kAbout{
    "renova",
    "Updater of KelboIE: downloads the new release, installs it over its own folder\n"
    "and starts the browser again.",
    "usage: renova kelbo|UPDATE_BASE|BROWSER\n"
    "       renova [--version | --help]\n"
    "KelboIE starts it with that one argument when its update server has a new release.",
    {{"http_proxy", "proxy for the version file and the package download"},
     {"XDG_RUNTIME_DIR", "where the one-instance lock lives"}}};

#ifndef _WIN32
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the window as its close button does, so an update
// ended that way is recorded like any other failure. Caught from before the
// window starts the update; one that comes meanwhile waits in the pipe.
void CatchSignals() {
    if (pipe(signalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void CloseOnSignals(QWidget& window) {
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] ssize_t read_ = read(signalPipe[0], &byte, 1);
        window.close();
    });
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (auto answer = kelbo::AnswerAboutSwitch(kAbout, {argv + 1, argv + argc})) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    kelbo::InstallCrashReports("renova", QStringLiteral("renova.log"));
    // A second updater ends before any window.
    auto instance = kelbo::platform::AcquireSingleInstance(kelbo::update::kUpdaterInstance);
    if (!instance) return 0;
    // A run killed while putting files in place is finished or undone first.
    const std::string programFolder = kelbo::platform::ProgramFolder();
    const std::string recovered = kelbo::zip::RecoverInterruptedInstall(programFolder);
    // Taken before Qt looks at the command line: the argument is passed on as bytes.
    std::string handOff = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    QApplication::setApplicationName("renova");
    QApplication::setApplicationVersion("1.0.0.0");
    kelbo::InstallLogSink();
    kelbo::WriteLogFile(kelbo::UserDataFolder() + QStringLiteral("/renova.log"));
    if (!recovered.empty())
        qCWarning(kelbo::lcUpdater).noquote() << QString::fromStdString(recovered);
#ifndef _WIN32
    CatchSignals();
#endif
    // The window starts the update on its worker before anything else is set up.
    kelbo::renova::Tfrm_renova frm_renova(
        {handOff, programFolder, kelbo::renova::TrustedUpdateKey()});
    kelbo::UseChineseQtTexts({QStringLiteral("qtbase")}, kelbo::log::Area::Updater);
#ifndef _WIN32
    CloseOnSignals(frm_renova);
#endif
    frm_renova.show();
    return app.exec();
}
