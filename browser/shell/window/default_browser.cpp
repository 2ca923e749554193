/*
 * Runs xdg-settings in the background to ask whether this browser is the desktop's default and to
 * make it so, and shows the main-menu item only while the answer is no. Each run is a QProcess
 * child of this object that deletes itself when it finishes or fails to start, and is killed after
 * twenty seconds. Check() runs whenever the menu is about to show and after every attempt to set
 * the default; checking_ keeps one check running at a time.
 */
#include "browser/shell/window/default_browser.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include "browser/shell/core/logic/actions.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

const QString kDesktopEntry = QStringLiteral("com.kelbo.kelboie.desktop");
const QString kTool = QStringLiteral("xdg-settings");
constexpr int kToolLimitMs = 20000;

QProcess* RunTool(QObject* parent, const QStringList& arguments) {
    auto* process = new QProcess(parent);
    process->setProgram(kTool);
    process->setArguments(arguments);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    // A desktop tool that hangs is not waited for.
    QTimer::singleShot(kToolLimitMs, process, &QProcess::kill);
    process->start();
    return process;
}

}  // namespace

TDefaultBrowser::TDefaultBrowser(QMenu* menu, std::function<void(const QString&)> say,
                                 QObject* parent)
    : QObject(parent), menu_(menu), say_(std::move(say)) {
    // The answer may change behind our back (another browser took it).
    connect(menu_, &QMenu::aboutToShow, this, &TDefaultBrowser::Check);
}

void TDefaultBrowser::RegisterActions(ActionRegistry& actions) {
    Action action = WidgetAction(
        "N_DefaultBrowser", {}, [this] { MakeDefault(); }, Place::MainMenu, "设为默认浏览器");
    // Offered only once the desktop said another program is the default.
    action.visible = false;
    actions.Add(std::move(action));
}

QAction* TDefaultBrowser::Item() const {
    return menu_->findChild<QAction*>(QStringLiteral("N_DefaultBrowser"),
                                      Qt::FindDirectChildrenOnly);
}

void TDefaultBrowser::Check() {
    // checking_ is a QPointer: it becomes null once the earlier process is deleted, and a new
    // check can then start.
    if (checking_) return;
    checking_ = RunTool(
        this, {QStringLiteral("check"), QStringLiteral("default-web-browser"), kDesktopEntry});
    QProcess* process = checking_;
    connect(process, &QProcess::finished, this, [this, process](int code) {
        const QByteArray answer = process->readAllStandardOutput().trimmed();
        // Without an answer nothing is offered that could not be done.
        if (code != 0 || (answer != "yes" && answer != "no")) {
            qCInfo(lcBrowser) << "the desktop does not say which browser is its default";
            return;
        }
        const bool isDefault = answer == "yes";
        // The row is found by object name among the menu's direct children; when it is not there,
        // only the signal carries the answer.
        if (QAction* item = Item()) item->setVisible(!isDefault);
        emit Checked(isDefault);
    });
}

void TDefaultBrowser::MakeDefault() {
    QProcess* process = RunTool(
        this, {QStringLiteral("set"), QStringLiteral("default-web-browser"), kDesktopEntry});
    connect(process, &QProcess::finished, this, [this, process](int code) {
        if (code == 0) {
            say_(QStringLiteral("已将 KelboIE 设为默认浏览器"));
        } else {
            say_(QStringLiteral("无法将 KelboIE 设为默认浏览器"));
            qCWarning(lcBrowser) << "xdg-settings could not make this the default browser:"
                                 << process->readAllStandardError().trimmed();
        }
        // The menu row follows what the desktop now says, whether or not the set worked.
        Check();
    });
    // A tool that cannot start reports errorOccurred, not finished, so it needs a message of its
    // own.
    connect(process, &QProcess::errorOccurred, this,
            [this] { say_(QStringLiteral("无法将 KelboIE 设为默认浏览器")); });
}

}  // namespace kelbo::shell
