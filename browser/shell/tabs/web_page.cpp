#include "browser/shell/tabs/web_page.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineNewWindowRequest>

#include "browser/shell/tabs/page_dialog.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

QUrl AddressToUrl(const QString& address) {
    // "host:port/..." would otherwise read as a scheme named after the host.
    static const QRegularExpression hostAndPort(QStringLiteral("^[\\w.-]+:\\d+(/|$)"));
    const QUrl url(address);
    if (address.trimmed().isEmpty()) return url;
    if (!url.scheme().isEmpty() && !hostAndPort.match(address).hasMatch()) return url;
    return QUrl::fromUserInput(address);
}

QUrl NewWindowAddress(const QUrl& requested) {
    // The engine may mark a blank one ("about:blank#blocked"); it is still blank.
    const bool blank = requested.isEmpty() || (requested.scheme() == QLatin1String("about") &&
                                               requested.path() == QLatin1String("blank"));
    return blank ? QUrl(QStringLiteral("about:blank")) : requested;
}

namespace {

// The page dialog of the process that waits for its answer, if any.
QPointer<TPageDialog>& WaitingDialog() {
    static QPointer<TPageDialog> waiting;
    return waiting;
}

}  // namespace

TWebPage::TWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // A silenced page may ask again once it is another document.
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        dialogRules_.NewDocument();
        answeredAtOnceTold_ = false;
    });
    // The request is never opened in a page of its own, so its load is dropped.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                const QUrl address = NewWindowAddress(request.requestedUrl());
                if (windowGate_ && !windowGate_(address, request.isUserInitiated())) return;
                emit NewWindowRequested(
                    address,
                    request.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab);
            });
}

// What the engine asks in place of a page's own "beforeunload" text.
static bool IsLeaveQuestion(const QString& message) {
    return message == QCoreApplication::translate("QWebEnginePage",
                                                  "Are you sure you want to leave this page? "
                                                  "Changes that you made may not be saved.");
}

void TWebPage::javaScriptAlert(const QUrl& origin, const QString& message) {
    RunDialog(PageDialogKind::Alert, origin, message, nullptr);
}

bool TWebPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
    if (IsLeaveQuestion(message)) {
        return RunDialog(PageDialogKind::LeavePage, origin,
                         QStringLiteral("系统可能不会保存您所做的更改。"), nullptr);
    }
    return RunDialog(PageDialogKind::Confirm, origin, message, nullptr);
}

bool TWebPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value,
                                QString* result) {
    QString text = value;
    const bool accepted = RunDialog(PageDialogKind::Prompt, origin, message, &text);
    if (accepted && result != nullptr) *result = text;
    return accepted;
}

bool TWebPage::RunDialog(PageDialogKind kind, const QUrl& origin, const QString& message,
                         QString* value) {
    auto* browser = qobject_cast<QWidget*>(parent());
    // Nothing to show it over (a closing tab or window, a page not placed
    // yet), or another dialog of the page still on its way out: "cancel".
    if (dialogsEnded_ || dialog_ != nullptr || browser == nullptr ||
        !browser->window()->isVisible()) {
        return false;
    }
    const bool anotherWaits = !WaitingDialog().isNull();
    const PageDialogPlan plan = dialogRules_.Next(kind, anotherWaits);
    if (!plan.show) {
        // Told once per document: a page asking in a loop would fill the log.
        if (anotherWaits && !dialogRules_.Silenced() && !answeredAtOnceTold_) {
            answeredAtOnceTold_ = true;
            qCWarning(lcBrowser) << "a dialog of" << origin.host()
                                 << "answered at once: another page's dialog waits";
        }
        return plan.accepted;
    }
    const QString title =
        kind == PageDialogKind::LeavePage
            ? QStringLiteral("要离开此网站吗？")
            : QString::fromStdString(PageDialogTitle(origin.host().toStdString()));
    auto* dialog = new TPageDialog(browser, kind, title, message,
                                   value != nullptr ? *value : QString(), plan.offerSilence);
    dialog_ = dialog;
    WaitingDialog() = dialog;
    const bool accepted = dialog->Run();
    WaitingDialog() = nullptr;
    if (dialog->SilenceTicked()) dialogRules_.Silence();
    if (value != nullptr) *value = dialog->Value();
    dialog_ = nullptr;
    dialog->deleteLater();
    // Freed once the engine has its answer: this call is still on the stack.
    if (freeAfterDialog_) freeAfterDialog_->deleteLater();
    return accepted;
}

void TWebPage::FreeWithDialog(QObject* owner) {
    dialogsEnded_ = true;
    if (dialog_ == nullptr) {
        delete owner;
        return;
    }
    freeAfterDialog_ = owner;
    // Set aside until the engine has its answer: nothing it does from now on
    // (a title, an address, a window asked for) reaches the window.
    blockSignals(true);
    if (auto* browser = qobject_cast<QWidget*>(parent())) browser->blockSignals(true);
    dialog_->Answer(false);
}

const QString TWebPage::kReportMark = QStringLiteral("\u2063kelbo-report\u2063");

void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int line, const QString& source) {
    if (message.startsWith(kReportMark)) {
        emit Reported(message.mid(kReportMark.size()));
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

// No page for the new window: the engine then asks through newWindowRequested,
// which carries the address (also when there is none).
QWebEnginePage* TWebPage::createWindow(WebWindowType) { return nullptr; }

TWebView::TWebView(int32_t tag, QWebEngineProfile* profile, QWidget* parent)
    : QWidget(parent), tag_(tag), page_(new TWebPage(profile, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    View();
}

TWebView::~TWebView() {
    // Set aside under a dialog, the page and browser were silenced; as they
    // go they tell their view and watchers so again.
    blockSignals(false);
    page_->blockSignals(false);
    // The page goes while its view is whole: a frozen or discarded page tells
    // its view of the change as it ends, which a half-destroyed view cannot take.
    delete page_;
}

QWebEngineView* TWebView::View() {
    if (view_ != nullptr) return view_;
    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, &TWebView::ShowPageMenu);
    layout()->addWidget(view_);
    // Notices and bars laid over the page stay above it.
    view_->lower();
    // The view hands the focus on to the widget the engine draws the page in.
    setFocusProxy(view_);
    // Made again while the browser comes into sight: its children were shown already.
    if (isVisible()) view_->show();
    return view_;
}

void TWebView::ReleaseView() {
    if (view_ == nullptr || isVisible()) return;
    QWebEngineView* view = view_;
    view_ = nullptr;
    setFocusProxy(nullptr);
    // The page is not the view's: it stays, with its history and connections.
    delete view;
}

void TWebView::ShowPageMenu(const QPoint& at) {
    if (view_ == nullptr) return;
    QMenu* menu = view_->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QWebEngineContextMenuRequest* request = view_->lastContextMenuRequest();
    const QString words = request != nullptr ? request->selectedText().simplified() : QString();
    if (!words.isEmpty()) {
        auto* search =
            new QAction(QString::fromStdString(SearchSelectionCaption(words.toStdString())), menu);
        search->setObjectName(QStringLiteral("N_SearchSelection"));
        connect(search, &QAction::triggered, this, [this, words] { emit SearchSelected(words); });
        QAction* first = menu->actions().value(0);
        menu->insertAction(first, search);
        menu->insertSeparator(first);
    }
    menu->popup(view_->mapToGlobal(at));
}

void TWebView::showEvent(QShowEvent* event) {
    View();
    QWidget::showEvent(event);
}

}  // namespace kelbo::shell
