// renova: the updater the browser hands off to when the server has a new release.
#include <QApplication>
#include <string>

#include "common/platform.h"
#include "updater/ufrm_renova.h"
#include "updater/update_key.h"

int main(int argc, char** argv) {
    // A second updater ends before any window.
    auto instance = kelbo::platform::AcquireSingleInstance("vnupdate");
    if (!instance) return 0;
    // Taken before Qt looks at the command line: the argument is passed on as bytes.
    std::string handOff = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    QApplication::setApplicationName("renova");
    QApplication::setApplicationVersion("1.0.0.0");
    kelbo::renova::Tfrm_renova frm_renova(
        {handOff, kelbo::platform::ProgramFolder(), kelbo::renova::TrustedUpdateKey()});
    frm_renova.show();
    return app.exec();
}
