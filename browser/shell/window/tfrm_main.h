#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/services/settings_loader.h"
#include "browser/services/startup_requests.h"
#include "browser/services/tcommon.h"
#include "browser/shell/core/browser_window.h"
#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/core/throttled_events.h"
#include "browser/shell/session/tab_restoring.h"
#include "browser/shell/toolbar/logic/address_bar.h"
#include "browser/shell/window/browser_store.h"
#include "browser/shell/window/logic/browser_session.h"
#include "browser/shell/window/logic/startup.h"
#include "browser/shell/window/logic/startup_held_events.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTimer;
class QWebEngineProfile;

namespace kelbo {
class TZipFile;
}  // namespace kelbo

namespace kelbo::skin {
class TToolbarImage;
}

namespace kelbo::shell {

struct AddressAnswer;
class TBrowserFeatures;
class TCashbackController;
class TSessionKeeper;
class TPageControl;
class TTabSheet;
class TWebView;
class THintPaintBox;
class Tfrm_Tuijian;

class TabLifecycleKeeper;

// The browser's main window: toolbar, address bar, tabs of web pages.
class Tfrm_Main : public QWidget, public BrowserWindow, public TabRestoring, private StartupSteps {
    Q_OBJECT
  public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // The start-up sequence, until it has decided (the window is not shown
    // meanwhile); the caller ends the program unless it is Running or
    // StoppedEarly.
    StartupResult FormCreate();
    // The same from another program folder (tests): st.dat, Beta.ini and the
    // updater are looked for there; the update server is waited for `waitMs`.
    StartupResult FormCreate(const std::string& programFolder, int waitMs = kStartupWaitMs);
    // Before FormCreate: version statements are checked with this key and
    // their newest time kept in this data folder.
    void TrustSignedFiles(StartupTrust trust) { trust_ = std::move(trust); }
    // For tests of the tabs: a Common made by the caller, no packaged settings.
    void UseCommon(std::unique_ptr<TCommon> common);

    // Tabs.
    void OpenTab(const std::string& address, int32_t id);
    // A tab a page asked for, right after the page's tab (`openerTag`), in
    // front or behind the current one.
    void OpenTabFromPage(const std::string& address, int32_t openerTag, bool background);
    // The tab's page again in a new tab right after it.
    void DuplicateTab(TTabSheet* sheet);
    // A tab behind the current one with the address and title (GBK) it had,
    // its page not asked for: the next id, a record, nothing else shown, and
    // no browser until GiveBrowser. Null without settings or on a failure.
    TTabSheet* OpenTabBehind(const std::string& address, const std::string& title) override;
    void LayOutTabRow() override;
    // The sheet's browser, made and bound when it has none (a tab brought
    // back and shown for the first time); its page not asked for.
    TWebView* GiveBrowser(TTabSheet* sheet) override;
    // Back, forward and refresh as the current tab allows.
    void ShowNavigationState() override;
    // The run is on with its first tab: the open tabs are kept from now on,
    // and the last run's come back behind the first.
    void StartSession();
    // The sheet of tab `id`, null when it has none.
    TTabSheet* FindTabSheet(int32_t id) const;
    // The address bar and caption show the current tab's page again, after
    // a navigation that showed none (it became a download).
    void ShowCurrentTab() override;

    // The window's commission lookups.
    TCashbackController* Cashback() const { return cashback_; }

    // The text on the task bar: the current page's title.
    const QString& ApplicationTitle() const { return applicationTitle_; }

    // The window's state without widgets: tabs, cashback status, commands.
    BrowserSession& Session() { return session_; }

    // The browser's own database, opened on first use; null when none can be
    // made in the data folder.
    store::Database* Store() override { return offTheRecord_ ? nullptr : store_.Get(); }

    // Before its first tab: the window keeps nothing of its pages. They run on
    // a profile of its own held in memory, which goes with the window, and no
    // history, session, typed address or download reaches the data folder.
    void MakeOffTheRecord();
    bool OffTheRecord() const override { return offTheRecord_; }

    // The browser of the session's current tab; null without tabs.
    TWebView* CurrentWB() const;

    // What features see of the window.
    QWidget* Widget() override { return this; }
    void OpenAddress(const std::string& address) override;
    TTabSheet* CurrentSheet() const override;
    TWebView* CurrentBrowser() const override { return CurrentWB(); }
    const TCommon* Settings() const override { return settingsLoader_.Get(); }
    void ShowStatus(const QString& text) override;
    TPageControl* TabRow() const override { return Page_IE; }
    QLineEdit* AddressBar() const override;
    QMenu* MainMenu() const override { return Pop_Main; }
    QWidget* MainMenuButton() const override;
    // Downloads, crash and certificate pages, history, bookmarks.
    TBrowserFeatures* Features;
    // The recommend dialog, made on first use.
    QPointer<Tfrm_Tuijian> frm_Tuijian;

    // The controls the application and the features reach, named as the
    // design names them; the others are found by object name.
    TPageControl* Page_IE;
    QLabel* L_State;
    QPushButton* B_AddTab;
    QComboBox* E_Addr;
    QPushButton* B_Meun;
    QMenu* Pop_Main;

  signals:
    // The first tab's page has loaded and the window shows it (for
    // screenshots and timing).
    void FirstPageLoaded();
    // A start-up request's answer has been taken in.
    void StartupAdvanced();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The caption, marked in a window that keeps nothing.
    void SetCaption(const QString& caption);

    bool offTheRecord_ = false;
    TabLifecycleKeeper* lifecycle_ = nullptr;
    TSessionKeeper* sessionKeeper_ = nullptr;

    // Start-up steps.
    void LoadTypedUrls() override;
    // The typed addresses are in (queued from their reader).
    void TypedUrlsRead(const std::vector<std::string>& urls);
    void ClearWindowState() override;
    void OpenPackagedSettings(const std::string& path) override;
    void CreateCommon() override;
    void StoreMainWindow() override;
    void StartRequests() override;
    void PrepareWindow() override;
    void DropFirstPage() override;
    void HandOff() override;
    void ApplyAppConfig(const std::optional<std::string>& text) override;
    void OpenFirstTab() override;
    void EnableMaximiseTimer() override;

    void FormResize();
    // The toolbar's control named `id`, null when there is none.
    QWidget* ToolbarControl(const std::string& id) const;
    void LayoutTabSheets();
    void UpdateTabWidth();
    std::string ShortenTabCaption(const QString& title) const;

    // Address bar.
    void E_AddrKeyUp();
    void FillAddressItems();
    void E_AddrKeyPress();  // Enter
    void B_GoIEClick();

    // The cashback engine on this window.
    void HintBarPaint(THintPaintBox* sender);
    // Called when the current tab's top-level document has completed.
    void UpdateAlipayBinding();
    void FormDestroy();
    void Timer1Timer();

    // Browser events of every tab.
    void WBTitleChange(int32_t tabId, const QUrl& url, const QString& title);
    void WBDocumentComplete(TWebView* browser, bool ok);
    void WBNewWindow3(const QUrl& url, int32_t openerTag, bool background);
    void WBStatusTextChange(const QString& text);
    void WBCommandStateChange(TWebView* browser, int command, bool enable);
    // The user chose tab `tag`; tab `tag` closed and `neighbour` took its place.
    void Page_IEChange(int32_t tag);
    void Page_IEAfterClose(int32_t tag, TTabSheet* neighbour);
    void B_AddTabClick();

    void BuildControls();
    void BuildActions();
    void Apply(const CommandEffect& effect);
    void Recommend(const std::string& account);
    // `fromPage`: the update answers a page's own event, which never
    // overwrites what the user is typing in the address bar.
    void Show(const WindowUpdate& update, bool fromPage = false);
    // The cashback's part of it: the search button's tooltip, a tab's hint bar.
    void Paint(const CashbackPaint& paint);
    // A new tab's sheet with its hint bar, in the tab row; not laid out.
    TTabSheet* BuildSheet(int32_t id);
    // A new tab's sheet, hint bar and browser, laid out; its page not asked for.
    // `loading`: the tab took the first page already loading for `address`.
    TWebView* BuildTab(TTabSheet*& sheet, int32_t id, const std::string& address, bool& loading);
    void ShowAlipayBinding(const std::string& cookies);
    // The web profile every tab and the recommend dialog share, made on first use.
    QWebEngineProfile* BrowserProfile();
    void BindBrowser(TWebView* browser);
    // The window's handlers of the browser's events; `deliver` runs each
    // (at once, or once the first page's tab exists).
    void ConnectBrowserEvents(TWebView* browser,
                              const std::function<void(std::function<void()>)>& deliver);
    void SetApplicationTitle(const QString& title);
    void SetPageCaption(const std::string& title);
    void SetAddressItems(const std::vector<std::string>& items);
    // Completes what the user typed from the history, the added part
    // selected, once the history's answer is in.
    void CompleteAddressInline(const QString& typed);
    void ShowAddressCompletion(const QString& typed, const std::vector<std::string>& completing);
    // The history's rows for a typed text: the completion and the list asked
    // for that very text.
    void AddressAnswered(const AddressAnswer& answer);

    // The start-up requests' answers, taken on this window's thread.
    void StartupAnswer(StartupRequest request, const std::optional<std::string>& answer);
    void ShowVersionUnconfirmed();

    bool HandingOff = false;
    std::unique_ptr<TZipFile> ZipFile;

    // Controls no caller outside the window uses, named as the design names them.
    skin::TToolbarImage* Img_top;
    QPushButton* B_IEBack;
    QPushButton* B_IEQJ;
    QPushButton* B_IESX;
    QPushButton* B_GoIE;
    QPushButton* B_IEKbx;
    QPushButton* B_Fenxiang;
    QAction* N_Fenxiang;
    QAction* N_LoginUser;
    QAction* N3;
    QAction* N_Cjwenti;
    QAction* N_kefu;
    QAction* N_hlep;
    QAction* N_Abort;
    QMenu* Pop_Fenxiang;
    QAction* N_wbSina;
    QAction* N_wbQQ;
    QAction* N1;
    QAction* N_Setting;
    QAction* N2;
    QTimer* Timer1;

    // The settings, written by it alone.
    TSettingsLoader settingsLoader_;
    BrowserSession session_;
    TBrowserStore store_;
    QWebEngineProfile* profile_ = nullptr;
    QString applicationTitle_;
    bool firstPageLoaded_ = false;
    bool firstPageShown_ = false;
    // The last key pressed in the address bar deletes; nothing is completed then.
    bool addressDeleting_ = false;
    // What the address bar completed last, while it shows it.
    std::optional<AddressCompletion> addressCompletion_;
    // The list's row that searches for what is typed, while the list offers it.
    std::optional<AddressCompletion> addressSearchRow_;
    // The text the address bar's list was last made for; none: made for nothing typed.
    std::optional<QString> addressListText_;
    // The texts a completion and a list wait for, until the history answers.
    std::optional<QString> addressCompleting_;
    std::optional<QString> addressListing_;
    TCashbackController* cashback_ = nullptr;
    // Page titles as they come, at most a few a second per tab.
    struct PageTitle {
        QUrl url;
        QString title;
    };
    void TakeTitle(int32_t tabId, const PageTitle& page);
    ThrottledEvents<PageTitle> titles_;
    std::unique_ptr<StartupSequence> startup_;
    std::shared_ptr<StartupMailbox> startupMailbox_;
    StartupTrust trust_;
    std::shared_ptr<TypedUrlsMailbox> typedUrlsMailbox_;
    std::unique_ptr<TypedUrlsReader> typedUrlsReader_;
    std::chrono::steady_clock::time_point requestsStarted_;
    std::string programFolder_;
    // The first tab's browser, made while the start-up requests run, and
    // already loading the first page; its events wait for the tab.
    QPointer<TWebView> preparedView_;
    std::string preparedAddress_;
    HeldEvents firstPageEvents_;
};

}  // namespace kelbo::shell
