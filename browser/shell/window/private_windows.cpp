/*
 * Opens off-the-record windows and keeps them alive until they are hidden and idle. Open builds a
 * window that shares the opener's store, takes a copy of its settings and hands it to the keeper.
 * The keeper watches each window for a non-spontaneous hide and frees it on a timer once no page
 * is inside an engine dialog, and frees the rest when the application quits. TOffTheRecordMark
 * labels the address bar and keeps itself at the bar's right edge.
 */
#include "browser/shell/window/private_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "browser/services/settings_loader.h"
#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/keys_follow_window.h"
#include "browser/shell/window/tfrm_main.h"

namespace kelbo::shell {

namespace {

// A window counts as busy if any of its pages is inside a dialog.
bool AnyPageInDialog(const Tfrm_Main* window) {
    const QList<TWebPage*> pages = window->findChildren<TWebPage*>();
    return std::any_of(pages.begin(), pages.end(),
                       [](const TWebPage* page) { return page->InDialog(); });
}

constexpr int kFreeRetryMs = 100;

}  // namespace

TOffTheRecordMark::TOffTheRecordMark(QLineEdit* addressBar) : QLabel(addressBar) {
    setText(QStringLiteral("无痕"));
    setObjectName(QStringLiteral("L_OffTheRecord"));
    setToolTip(QStringLiteral("此窗口不保存历史记录、Cookie 和下载记录"));
    setAccessibleName(QStringLiteral("无痕窗口"));
    setStyleSheet(
        QStringLiteral("color: white; background: #5a4a8a; border-radius: 3px; padding: 0px 6px;"));
    adjustSize();
    addressBar->installEventFilter(this);
    Place();
    show();
}

bool TOffTheRecordMark::eventFilter(QObject* watched, QEvent* event) {
    // Only the address bar's own resizes move the mark.
    if (watched == parent() && event->type() == QEvent::Resize) Place();
    return QLabel::eventFilter(watched, event);
}

void TOffTheRecordMark::Place() {
    auto* edit = static_cast<QLineEdit*>(parentWidget());
    const int height = qMin(sizeHint().height(), edit->height());
    // The mark sits 2 pixels in from the right edge, centred vertically and never taller than the
    // bar.
    setGeometry(edit->width() - width() - 2, (edit->height() - height) / 2, width(), height);
    const QMargins margins = edit->textMargins();
    // The left text margin is kept, and the right one reserves the mark's width plus 6 pixels, so
    // typed text never runs under it.
    edit->setTextMargins(margins.left(), 0, width() + 6, 0);
}

TPrivateWindows::TPrivateWindows(Tfrm_Main* window) : QObject(window), window_(window) {}

void TPrivateWindows::RegisterActions(ActionRegistry& actions) {
    actions.Add(WidgetAction(
        "N_PrivateWindow", {"Ctrl+Shift+N"}, [this] { Open(); }, Place::MainMenu, "新建无痕窗口"));
}

Tfrm_Main* TPrivateWindows::Open() {
    auto* window = new Tfrm_Main();
    window->ShareStore(*window_);
    window->MakeOffTheRecord();
    // The new window gets a copy of the opener's settings, not the opener's own.
    window->UseCommon(TSettingsLoader::CopyOf(window_->Settings()));
    window->resize(window_->size());
    TPrivateWindowKeeper::Instance()->Keep(window);
    window->show();
    // Clicking the add-tab button gives the new window its first tab.
    window->B_AddTab->click();
    new TKeysFollowWindow(window_, window->E_Addr->lineEdit() != nullptr
                                       ? static_cast<QWidget*>(window->E_Addr->lineEdit())
                                       : window->E_Addr);
    return window;
}

TPrivateWindowKeeper* TPrivateWindowKeeper::Instance() {
    static QPointer<TPrivateWindowKeeper> keeper;
    // The QPointer lets a keeper deleted elsewhere be made again on the next call.
    if (keeper.isNull()) keeper = new TPrivateWindowKeeper();
    return keeper;
}

TPrivateWindowKeeper::TPrivateWindowKeeper() : QObject(qApp) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TPrivateWindowKeeper::FreeAll);
}

void TPrivateWindowKeeper::Keep(Tfrm_Main* window) {
    window->installEventFilter(this);
    windows_.emplace_back(window);
}

bool TPrivateWindowKeeper::eventFilter(QObject* watched, QEvent* event) {
    // Closed by the user or the program; a minimized one stays.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        if (auto* window = qobject_cast<Tfrm_Main*>(watched)) FreeWhenIdle(window);
    }
    return QObject::eventFilter(watched, event);
}

void TPrivateWindowKeeper::FreeWhenIdle(Tfrm_Main* window) {
    const QPointer<Tfrm_Main> guard(window);
    // A page inside a dialog's call from the engine waits for that call to
    // return: freeing it under the call would pull the page from beneath it.
    QTimer::singleShot(kFreeRetryMs, this, [this, guard] {
        // A window shown again is kept, and one already deleted elsewhere is skipped.
        if (!guard || guard->isVisible()) return;
        // A page still inside a dialog puts off the free by another 100 ms, repeatedly, until the
        // dialog has returned.
        if (AnyPageInDialog(guard)) return FreeWhenIdle(guard);
        windows_.erase(std::remove(windows_.begin(), windows_.end(), guard), windows_.end());
        delete guard.data();
    });
}

void TPrivateWindowKeeper::FreeAll() {
    // The application's loops have all ended: no page is inside a dialog.
    for (const QPointer<Tfrm_Main>& window : windows_) delete window.data();
    windows_.clear();
}

}  // namespace kelbo::shell
