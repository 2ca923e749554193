/*
 * Entry point of the browser: it answers the about switches from a fixed program description, and
 * otherwise installs crash reporting and runs the browser.
 */
#include <cstdio>

#include "browser/shell/window/app.h"
#include "common/program_about.h"
#include "common/qt/crash_setup.h"

namespace {

// Name, one-line description, usage text and the environment variables the program reads, each
// with its meaning, all passed to AnswerAboutSwitch.
const kelbo::ProgramAbout kAbout{
    "KelboIE",
    "Tabbed shopping browser that shows the cashback of Taobao and Tmall products.",
    "usage: KelboIE [--version | --help]\n"
    "Started without arguments it opens its first page; st.dat and Beta.ini\n"
    "are read from the program's own folder.",
    {{"http_proxy", "proxy for the start-up requests and the cashback lookups"},
     {"QTWEBENGINE_CHROMIUM_FLAGS", "flags of the web engine (--proxy-server=... for pages)"},
     {"KELBO_DATA_DIR", "the data folder (web profile); default ~/.local/share/KelboIE"},
     {"XDG_RUNTIME_DIR", "where the one-instance lock lives"},
     {"HOME", "where the typed addresses of other browsers are looked for"},
     {"KELBO_MESSAGES_TO_STDERR=1", "messages go to standard error instead of a box"},
     {"KELBO_SCREENSHOT=FILE", "saves the window as a picture once the first page loaded"},
     {"KELBO_SCREENSHOT_MENU=1", "that picture shows the main menu open"},
     {"KELBO_SCREENSHOT_DOWNLOADS=\"ADDRESS ...\"",
      "that picture shows the downloads panel with those addresses downloading"},
     {"KELBO_QUIT_AFTER_SCREENSHOT=1", "ends after that picture"},
     {"KELBO_QUIT_AFTER_LOAD=1", "ends as soon as the first page has loaded"},
     {"KELBO_STARTUP_TIMES=1", "each start-up step's time on standard error"}}};

}  // namespace

int main(int argc, char** argv) {
    // Only the arguments after the program name are passed; an answer is printed and ends the
    // program before crash reporting or any window starts.
    if (auto answer = kelbo::AnswerAboutSwitch(kAbout, {argv + 1, argv + argc})) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    kelbo::InstallCrashReports("KelboIE", QStringLiteral("kelbo.log"));
    // The browser gets the full argument list, program name included.
    return kelbo::shell::RunBrowser(argc, argv);
}
