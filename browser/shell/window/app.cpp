#include "browser/shell/window/app.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "browser/shell/core/message_box.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/crash_offer/crash_offer.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/caret_blink.h"
#include "browser/shell/window/font_config_loader.h"
#include "browser/shell/window/startup_timing.h"
#include "browser/shell/window/tfrm_main.h"
#include "common/crash_handler.h"
#include "common/platform.h"
#include "common/qt/chinese_texts.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

constexpr std::chrono::seconds kSessionStartLimit{3};

void ShowMessage(const QString& text, const std::string& reason, bool fatal) {
    ShowMessageBox(text, ProductCaption(), fatal ? QMessageBox::Critical : QMessageBox::Warning,
                   QString::fromLocal8Bit(reason.c_str()));
}

// KELBO_SCREENSHOT=FILE saves the window as a picture once the first page has
// loaded (KELBO_QUIT_AFTER_SCREENSHOT=1 then ends the program); with
// KELBO_SCREENSHOT_MENU=1 the main menu is open in it, as the menu button
// opens it (the picture is then taken from the screen, which needs a display).
// KELBO_SCREENSHOT_DOWNLOADS="ADDRESS ..." has the first page download those
// addresses first, and the picture shows the downloads panel a moment later.
// KELBO_QUIT_AFTER_LOAD=1 says "first page loaded" on the standard output as
// soon as the first page has loaded, and ends.
void ArrangeDemoHooks(Tfrm_Main& window) {
    const QString screenshot = qEnvironmentVariable("KELBO_SCREENSHOT");
    if (!qEnvironmentVariableIsEmpty("KELBO_QUIT_AFTER_LOAD")) {
        QObject::connect(&window, &Tfrm_Main::FirstPageLoaded, qApp, [] {
            MarkStartup("first page loaded");
            std::fputs("first page loaded\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        });
    }
    if (screenshot.isEmpty()) return;
    const bool withMenu = !qEnvironmentVariableIsEmpty("KELBO_SCREENSHOT_MENU");
    auto save = [&window, screenshot, withMenu] {
        QPixmap picture = window.grab();
        if (withMenu) {
            const QRect frame = window.frameGeometry();
            picture =
                window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            window.Pop_Main->hide();
        }
        const bool saved = picture.save(screenshot);
        std::fprintf(stderr, saved ? "screenshot saved to %s\n" : "could not save %s\n",
                     QDir::toNativeSeparators(screenshot).toLocal8Bit().constData());
        if (!qEnvironmentVariableIsEmpty("KELBO_QUIT_AFTER_SCREENSHOT")) qApp->quit();
    };
    auto openMenu = [&window, save] {
        QCursor::setPos(window.B_Meun->mapToGlobal(window.B_Meun->rect().center()));
        window.B_Meun->click();
        QTimer::singleShot(500, &window, save);
    };
    const QStringList downloads = qEnvironmentVariable("KELBO_SCREENSHOT_DOWNLOADS")
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto take = [&window, save, openMenu, withMenu, downloads] {
        if (!downloads.isEmpty() && window.CurrentWB() != nullptr) {
            for (const QString& address : downloads)
                window.CurrentWB()->page()->download(QUrl(address));
            QTimer::singleShot(3000, &window, save);
            return;
        }
        if (!withMenu) return save();
        // Without a window manager nothing maximises; the menu needs the room it would have.
        window.setGeometry(window.screen()->availableGeometry());
        QTimer::singleShot(1000, &window, openMenu);
    };
    // The page paints a moment after it has loaded, and after the window has maximised.
    QObject::connect(&window, &Tfrm_Main::FirstPageLoaded, &window,
                     [take] { QTimer::singleShot(2000, take); });
}

}  // namespace

int RunBrowser(int argc, char** argv) {
    FontConfigLoader fontConfig;
    auto instance = platform::AcquireSingleInstance("iekelbo");
    if (!instance) return 0;  // another instance runs: end silently

    MarkStartup("main");
    QApplication app(argc, argv);
    MarkStartup("application");
    QApplication::setApplicationName(QStringLiteral("KelboIE"));
    QApplication::setApplicationDisplayName(QString());
    WriteLogFile(UserDataFolder() + QStringLiteral("/kelbo.log"));
    UseChineseQtTexts({QStringLiteral("qtbase"), QStringLiteral("qtwebengine")},
                      log::Area::Browser);
    skin::Apply(app);
    MarkStartup("skin");
    CaretBlinkLimit caretBlink(std::chrono::seconds(5), nullptr);

    fontConfig.Wait();
    Tfrm_Main frm_Main;
    MarkStartup("window built");
    // Before the start: the first page may load while it runs.
    ArrangeDemoHooks(frm_Main);
    const StartupResult started = frm_Main.FormCreate();
    MarkStartup("decided");
    switch (started.outcome) {
        case StartupOutcome::HandedOff:
            return 0;
        case StartupOutcome::NoSettings:
            ShowMessage(QStringLiteral("无法读取浏览器的配置文件“%1”，浏览器不能启动。"
                                       "请重新安装浏览器。")
                            .arg(QDir::toNativeSeparators(QString::fromStdString(
                                platform::ProgramFolder() + kSettingsFileName))),
                        started.error, true);
            return 1;
        case StartupOutcome::StoppedEarly:
            ShowMessage(
                QStringLiteral("浏览器启动时出错，没有打开首页，可以在地址栏输入网址继续浏览。"),
                started.error, false);
            break;
        case StartupOutcome::Waiting:  // FormCreate returns once decided
        case StartupOutcome::Running:
            break;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frm_Main.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        frm_Main.move(frame.topLeft());
    }
    // The last run's tabs, and the database behind them, wait until the first
    // page is in, or a while when it does not load.
    QTimer sessionStart;
    sessionStart.setSingleShot(true);
    if (started.outcome == StartupOutcome::Running) {
        QObject::connect(&sessionStart, &QTimer::timeout, &frm_Main, &Tfrm_Main::StartSession,
                         Qt::SingleShotConnection);
        QObject::connect(&frm_Main, &Tfrm_Main::FirstPageLoaded, &sessionStart,
                         [&sessionStart] { sessionStart.start(0); });
        sessionStart.start(kSessionStartLimit);
    }
    frm_Main.show();
    MarkStartup("shown");
    // An earlier run's crash is asked about over the window, which goes on meanwhile.
    QTimer::singleShot(0, &frm_Main, [&frm_Main] {
        OfferCrashReports(&frm_Main, crash::FolderIn(UserDataFolder().toStdString()),
                          CrashReportAddress());
    });
    return app.exec();
}

}  // namespace kelbo::shell
