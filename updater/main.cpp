// renova: the updater the browser hands off to when the server has a new release.
#include <QApplication>
#include <cstdio>
#include <string>

#include "common/platform.h"
#include "common/program_about.h"
#include "common/qt/logging.h"
#include "common/qt/chinese_texts.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (auto answer = kelbo::AnswerAboutSwitch(kAbout, {argv + 1, argv + argc})) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    // A second updater ends before any window.
    auto instance = kelbo::platform::AcquireSingleInstance("vnupdate");
    if (!instance) return 0;
    // Taken before Qt looks at the command line: the argument is passed on as bytes.
    std::string handOff = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    QApplication::setApplicationName("renova");
    QApplication::setApplicationVersion("1.0.0.0");
    kelbo::InstallLogSink();
    kelbo::UseChineseQtTexts({QStringLiteral("qtbase")}, kelbo::log::Area::Updater);
    kelbo::renova::Tfrm_renova frm_renova(
        {handOff, kelbo::platform::ProgramFolder(), kelbo::renova::TrustedUpdateKey()});
    frm_renova.show();
    return app.exec();
}
