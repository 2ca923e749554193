/*
 * Builds the window's browser features and ties every tab's page to them: notices over the page,
 * the status line, certificate decisions, shortcuts and menu actions. The constructor makes each
 * feature once the window's controls exist. AttachProfile routes downloads through the download
 * guard, and AttachBrowser wires one tab's view and page. One CertificateExceptions object is
 * shared by the certificate notice, each page's port guard and the "不安全" mark, so a choice made in
 * any tab reaches the others.
 */
#include "browser/shell/window/browser_features.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSslCertificate>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWidget>

#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/downloads/download_guard.h"
#include "browser/shell/downloads/downloads.h"
#include "browser/shell/downloads/downloads_feature.h"
#include "browser/shell/find/find_bar.h"
#include "browser/shell/history/browser_history.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/auth_dialog.h"
#include "browser/shell/tabs/certificate_port_guard.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/page_notice.h"
#include "browser/shell/tabs/page_zoom.h"
#include "browser/shell/tabs/popup_blocker.h"
#include "browser/shell/tabs/printing.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/tabs/web_profile.h"
#include "browser/shell/window/default_browser.h"
#include "browser/shell/window/full_screen.h"
#include "browser/shell/window/private_windows.h"
#include "browser/shell/window/tfrm_main.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// Delay before the first default-browser check after start.
constexpr std::chrono::seconds kDefaultBrowserCheckDelay{10};

// Killed and crashed ends have their own wording; any other status shows the process exit code.
QString CrashReason(int status, int exitCode) {
    switch (status) {
        case QWebEnginePage::KilledTerminationStatus:
            return QStringLiteral("进程被结束");
        case QWebEnginePage::CrashedTerminationStatus:
            return QStringLiteral("进程崩溃");
        default:
            return QStringLiteral("退出码 %1").arg(exitCode);
    }
}

}  // namespace

// Members are built in their declaration order, so permissions_ exists before popups_ and
// downloadGuard_ receive it. The mark is a child of the address field's line edit, so it is drawn
// inside the field.
TBrowserFeatures::TBrowserFeatures(Tfrm_Main* window)
    : QObject(window),
      window_(window),
      downloads_(new TDownloadsFeature(window)),
      findBar_(new TFindBar(window)),
      zoom_(new TPageZoom(
          window->Page_IE, [window] { return window->CurrentWB(); }, this)),
      permissions_(new TSitePermissions(this)),
      popups_(new TPopupBlocker(permissions_, this)),
      downloadGuard_(new TDownloadGuard(
          permissions_, window, [window] { return window->CurrentWB(); }, this)),
      fullScreen_(new TFullScreen(this)),
      privateWindows_(new TPrivateWindows(window)),
      history_(new TBrowserHistory(window)),
      bookmarks_(new TBrowserBookmarks(window)),
      defaultBrowser_(new TDefaultBrowser(
          window->Pop_Main,
          [window](const QString& text) {
              // The status label is resized to fit each new text.
              window->L_State->setText(text);
              window->L_State->adjustSize();
          },
          this)),
      certificateExceptions_(std::make_shared<CertificateExceptions>()),
      insecureMark_(new QLabel(QStringLiteral("不安全"), window->E_Addr->lineEdit())) {
    insecureMark_->setObjectName(QStringLiteral("L_Insecure"));
    insecureMark_->setToolTip(QStringLiteral("此网站的证书不可信，你选择了仍然继续"));
    insecureMark_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    insecureMark_->hide();
    // The mark shows the current tab's state, so it is worked out again whenever the tab changes
    // or a tab closes.
    connect(window_->Page_IE, &TPageControl::Change, this, &TBrowserFeatures::ShowInsecureMark);
    connect(window_->Page_IE, &TPageControl::AfterClose, this, &TBrowserFeatures::ShowInsecureMark);
    // Another tab's page is not searched with this one's text.
    connect(window_->Page_IE, &TPageControl::Change, findBar_, &TFindBar::Close);
    connect(window_->Page_IE, &TPageControl::AfterClose, findBar_, &TFindBar::Close);
    // Asked once a while after the start, and again whenever the menu opens.
    QTimer::singleShot(kDefaultBrowserCheckDelay, defaultBrowser_, &TDefaultBrowser::Check);
}

void TBrowserFeatures::SelectTab(int index) {
    // As a click on the tab would: the window's tab-change handler runs.
    window_->Page_IE->Choose(index);
}

void TBrowserFeatures::RegisterActions(ActionRegistry& actions) {
    // Actions default to keys only, with no caption.
    const auto add = [&actions](std::string id, std::vector<std::string> keys,
                                std::function<void()> run, Place place = Place::KeysOnly,
                                const char* caption = "") {
        actions.Add(WidgetAction(std::move(id), std::move(keys), std::move(run), place, caption));
    };
    TPageControl* tabs = window_->Page_IE;
    const auto current = [this, tabs] { return tabs->IndexOf(window_->CurrentSheet()); };
    const CurrentBrowser browser = [this] { return window_->CurrentWB(); };
    add("K_NewTab", {"Ctrl+T"}, [this] {
        window_->B_AddTab->click();
        FocusAddress();
    });
    add("K_CloseTab", {"Ctrl+W", "Ctrl+F4"}, [tabs, current] {
        // A negative index means there is no current tab, and then nothing is closed.
        if (current() >= 0) tabs->ClosePage(current());
    });
    add("K_FocusAddress", {"Ctrl+L", "Alt+D", "F6"}, [this] { FocusAddress(); });
    // Two actions are built here: step +1 is the next tab and -1 the previous one. When CycleTab
    // returns nothing, no tab is selected.
    for (const int step : {1, -1}) {
        add(step > 0 ? "K_NextTab" : "K_PreviousTab",
            step > 0 ? std::vector<std::string>{"Ctrl+Tab", "Ctrl+PgDown"}
                     : std::vector<std::string>{"Ctrl+Shift+Tab", "Ctrl+PgUp"},
            [this, tabs, current, step] {
                if (auto next = CycleTab(current(), step, tabs->PageCount())) SelectTab(*next);
            });
    }
    add("K_Stop", {"Esc"}, [this] { Stop(); });
    downloads_->RegisterActions(actions);
    findBar_->RegisterActions(actions, tabs, browser);
    zoom_->RegisterActions(actions);
    fullScreen_->RegisterActions(actions, browser);
    RegisterPrintActions(actions, browser);
    for (int number = 1; number <= 9; ++number) {
        const std::string digit = std::to_string(number);
        // Ctrl or Alt with a digit from 1 to 9; TabForNumber turns the digit into an index, or
        // into nothing when there is no such tab.
        add("K_SelectTab" + digit, {"Ctrl+" + digit, "Alt+" + digit}, [this, tabs, number] {
            if (auto index = TabForNumber(number, tabs->PageCount())) SelectTab(*index);
        });
    }
    permissions_->RegisterActions(actions, browser);
    add(
        "N_CopyAddress", {"Ctrl+Shift+C"}, [this] { CopyAddress(); }, Place::MainMenu,
        "复制网址(&L)");
    history_->RegisterActions(actions);
    bookmarks_->RegisterActions(actions);
    defaultBrowser_->RegisterActions(actions);
    privateWindows_->RegisterActions(actions);
}

void TBrowserFeatures::FocusAddress() {
    window_->E_Addr->lineEdit()->setFocus(Qt::ShortcutFocusReason);
    // With the whole address selected, typing replaces it.
    window_->E_Addr->lineEdit()->selectAll();
}

void TBrowserFeatures::Stop() {
    // Esc does one thing at a time, in this order: it closes an open downloads panel, else it
    // closes the find bar when focus is inside it and gives focus back to the page, else it stops
    // the current page's load.
    if (downloads_->ClosePanel()) return;
    if (findBar_->isVisible() && findBar_->isAncestorOf(QApplication::focusWidget())) {
        findBar_->Close();
        if (window_->CurrentWB()) window_->CurrentWB()->setFocus();
    } else if (window_->CurrentWB()) {
        window_->CurrentWB()->stop();
    }
}

void TBrowserFeatures::CopyAddress() {
    if (!window_->CurrentWB()) return;
    QGuiApplication::clipboard()->setText(window_->CurrentWB()->url().toString());
}

TDownloads* TBrowserFeatures::Downloads() const { return downloads_->Downloads(); }

TDownloadsPanel* TBrowserFeatures::DownloadsPanel() const { return downloads_->Panel(); }

void TBrowserFeatures::AttachProfile(QWebEngineProfile* profile) {
    downloads_->AttachProfile(profile);
    // Every download request of the profile must pass downloadGuard_ before it starts.
    downloads_->Downloads()->SetGate([this](const QWebEngineDownloadRequest* request) {
        return downloadGuard_->Allows(request);
    });
}

TPageNotice* TBrowserFeatures::Notice(const TWebView* browser) {
    // AttachBrowser makes the notice a direct child of the browser; this gives null for a browser
    // that was never attached.
    return browser->findChild<TPageNotice*>(QString(), Qt::FindDirectChildrenOnly);
}

void TBrowserFeatures::AttachBrowser(TWebView* browser) {
    // The notice is the context of the page connections below, so they end when the notice goes.
    auto* notice = new TPageNotice(browser);
    TWebPage* page = browser->Page();
    permissions_->Attach(browser);
    popups_->Attach(browser);
    downloadGuard_->Attach(browser);
    history_->Attach(browser);
    fullScreen_->Attach(browser);
    downloads_->AttachBrowser(browser);
    AttachAuthDialogs(browser);
    connect(page, &QWebEnginePage::renderProcessTerminated, notice,
            [this, page, notice](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                ShowCrash(page, notice, status, code);
            });
    connect(page, &QWebEnginePage::certificateError, notice,
            [this, page, notice](const QWebEngineCertificateError& error) {
                ShowCertificateError(page, notice, error);
            });
    // The guard is parented to the page it intercepts. Held is queued, so the notice appears after
    // the interceptor's call has returned, not inside it.
    auto* portGuard = new TCertificatePortGuard(certificateExceptions_, page);
    page->setUrlRequestInterceptor(portGuard);
    connect(
        portGuard, &TCertificatePortGuard::Held, notice,
        [this, page, notice](const QUrl& url) { AskForPort(page, notice, url); },
        Qt::QueuedConnection);
    // The status line follows every tab's loading, as the page's own status texts.
    const auto status = [this](const QString& text) {
        window_->L_State->setText(text);
        window_->L_State->adjustSize();
    };
    connect(page, &QWebEnginePage::loadProgress, notice, [page, status](int percent) {
        // Progress of 100 is left to loadFinished, which writes the final text.
        if (percent >= 100) return;
        status(QStringLiteral("正在打开网页 %1（%2%）")
                   .arg(page->requestedUrl().toString())
                   .arg(percent));
    });
    connect(page, &QWebEnginePage::loadFinished, notice, [page, status](bool ok) {
        // A link to a file ends the load, and the status line says the download started.
        if (!ok && TDownloadsFeature::BecameDownload(page)) return;
        status(ok ? QStringLiteral("完成") : QStringLiteral("无法显示此网页"));
    });
    // A page that died mid-load never finishes.
    connect(page, &QWebEnginePage::renderProcessTerminated, notice,
            [status] { status(QString()); });
    // Each site at the zoom the user chose for it.
    connect(page, &QWebEnginePage::urlChanged, this, &TBrowserFeatures::ShowInsecureMark);
    // The zoom feature keeps each site at the zoom the user chose for it.
    zoom_->Attach(page, notice);
    // Any page of the site's own (not an error page) takes the notice's place.
    connect(
        page, &QWebEnginePage::loadingChanged, notice, [notice](const QWebEngineLoadingInfo& info) {
            // Error pages, such as the engine's own one after a refused certificate, leave the
            // notice in place.
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && !info.isErrorPage()) {
                notice->Dismiss();
            }
        });
}

void TBrowserFeatures::ShowCrash(TWebPage* page, TPageNotice* notice, int status, int exitCode) {
    // A page closing ends its process normally.
    if (status == QWebEnginePage::NormalTerminationStatus) return;
    static int pageCrashes = 0;  // main thread only
    qCWarning(lcBrowser).noquote() << QStringLiteral("page process ended: %1; %2 this run")
                                          .arg(CrashReason(status, exitCode))
                                          .arg(++pageCrashes);
    // The page address is empty when the process died before the first page committed, so the
    // requested address is reloaded instead.
    const QUrl url = page->url().isEmpty() ? page->requestedUrl() : page->url();
    notice->Present(QStringLiteral("这个网页崩溃了"),
                    QStringLiteral("显示这个网页的进程意外结束了（%1）。其他标签页不受影响。")
                        .arg(CrashReason(status, exitCode)));
    notice->AddButton("B_Reload", QStringLiteral("重新加载"), [page, notice, url] {
        notice->Dismiss();
        page->load(url);
    });
}

void TBrowserFeatures::ShowInsecureMark() {
    const TWebView* browser = window_->CurrentWB();
    // With no tab the address is empty and is checked as such.
    const QUrl url = browser != nullptr ? browser->url() : QUrl();
    const bool insecure =
        certificateExceptions_->MarksInsecure(url.scheme().toStdString(), url.host().toStdString());
    QLineEdit* edit = window_->E_Addr->lineEdit();
    insecureMark_->adjustSize();
    insecureMark_->setGeometry(4, 0, insecureMark_->width(), edit->height());
    // The text starts after the mark's width plus 8 pixels, and the right margin is kept as it
    // was.
    edit->setTextMargins(insecure ? insecureMark_->width() + 8 : 0, 0, edit->textMargins().right(),
                         0);
    insecureMark_->setVisible(insecure);
}

void TBrowserFeatures::ShowCertificateError(TWebPage* page, TPageNotice* notice,
                                            const QWebEngineCertificateError& error) {
    const QString host = error.url().host();
    // Without an explicit port the address counts as port 443.
    const int port = error.url().port(443);
    const QList<QSslCertificate> chain = error.certificateChain();
    // The SHA-256 hex of the first certificate in the chain is used, or empty when the chain is
    // empty.
    const std::string fingerprint =
        chain.isEmpty() ? std::string()
                        : chain.first().digest(QCryptographicHash::Sha256).toHex().toStdString();
    // The copy lets the buttons answer later; defer holds the load until one of them does.
    QWebEngineCertificateError answer = error;
    // Accepted silently only when the error may be overridden and this host, port and certificate
    // were allowed before.
    if (error.isOverridable() &&
        certificateExceptions_->Allows(host.toStdString(), port, fingerprint)) {
        return answer.acceptCertificate();
    }
    answer.defer();
    notice->Present(QStringLiteral("此网站的安全证书不可信"),
                    QStringLiteral("%1 出示的证书有问题：%2\n\n"
                                   "有人可能在冒充这个网站，窃取你输入的密码或付款信息。")
                        .arg(host, error.description()));
    const QUrl refused = error.url();
    notice->AddButton("B_Back", QStringLiteral("返回"), [page, notice, answer, refused]() mutable {
        // The engine puts its error page where the refused page would be.
        connect(
            page, &QWebEnginePage::loadFinished, notice,
            [page, notice, refused] { LeaveRefused(page, notice, refused); },
            Qt::SingleShotConnection);
        answer.rejectCertificate();
    });
    // An error that cannot be overridden offers only "返回".
    if (!error.isOverridable()) return;
    notice->AddButton("B_Continue", QStringLiteral("仍然继续"),
                      [this, notice, answer, host, port, fingerprint]() mutable {
                          // The choice is stored before accepting, and the mark is refreshed for
                          // the now-allowed page.
                          certificateExceptions_->Allow(host.toStdString(), port, fingerprint);
                          notice->Dismiss();
                          answer.acceptCertificate();
                          ShowInsecureMark();
                      });
}

void TBrowserFeatures::LeaveRefused(TWebPage* page, TPageNotice* notice, const QUrl& refused) {
    // The notice stays until the page is left.
    notice->Dismiss();
    // When the page has already moved on to another address, it is left there.
    if (page->url() != refused) return;
    if (page->history()->canGoBack()) {
        page->triggerAction(QWebEnginePage::Back);
    } else {
        page->setUrl(QUrl(QStringLiteral("about:blank")));
    }
}

// Shown for a request the port guard holds back. "仍然继续" records the port as allowed like the
// host's other ports, then loads the address again.
void TBrowserFeatures::AskForPort(TWebPage* page, TPageNotice* notice, const QUrl& url) {
    const QString host = url.host();
    const int port = url.port(443);
    notice->Present(QStringLiteral("此网站的安全证书不可信"),
                    QStringLiteral("%1 的端口 %2 可能出示你只在这个网站的其他端口上"
                                   "选择过“仍然继续”的证书，这个端口还没有问过你。\n\n"
                                   "有人可能在冒充这个网站，窃取你输入的密码或付款信息。")
                        .arg(host)
                        .arg(port));
    notice->AddButton("B_Back", QStringLiteral("返回"), [page, notice, url] {
        // When no load is running, the page is left at once; otherwise the code waits for the held
        // load to finish first.
        if (!page->isLoading()) return LeaveRefused(page, notice, url);
        connect(
            page, &QWebEnginePage::loadFinished, notice,
            [page, notice, url] { LeaveRefused(page, notice, url); }, Qt::SingleShotConnection);
    });
    notice->AddButton("B_Continue", QStringLiteral("仍然继续"),
                      [this, page, notice, url, host, port] {
                          certificateExceptions_->AllowPortAsOnHost(host.toStdString(), port);
                          notice->Dismiss();
                          page->load(url);
                      });
}

}  // namespace kelbo::shell
