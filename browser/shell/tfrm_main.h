#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/services/tcommon.h"
#include "browser/shell/startup.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTimer;
class QWebEngineProfile;

namespace kelbo {
class TZipFile;
class CommissionMailbox;
struct ItemStore;
}  // namespace kelbo

namespace kelbo::skin {
class TToolbarImage;
}

namespace kelbo::shell {

class TBrowserFeatures;
class TPageControl;
class TTabSheet;
class TWebView;
class THintPaintBox;
class Tfrm_Tuijian;

// The product's caption; a page's title goes in front of it.
QString ProductCaption();

// The browser's main window: toolbar, address bar, tabs of web pages.
class Tfrm_Main : public QWidget, private StartupSteps {
    Q_OBJECT
  public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // The start-up sequence; the caller ends the program unless it is Running
    // or StoppedEarly.
    StartupResult FormCreate();
    // For tests of the tabs: a Common made by the caller, no packaged settings.
    void UseCommon(std::unique_ptr<TCommon> common);

    // Tabs.
    void OpenTab(const std::string& address, int32_t id);
    void LayoutTabSheets();
    void UpdateTabWidth();
    TTabSheet* FindTabSheet(const QString& name) const;
    std::string ShortenTabCaption(const QString& title) const;

    // Address bar.
    void LoadTypedUrls() override;
    void FilterUrlHistory();
    void FillUrlHistory();
    void E_AddrKeyUp();
    void E_AddrKeyPress();  // Enter
    void B_GoIEClick();

    // The cashback engine's entry points on this window.
    void RequestCommission(const std::string& url, int32_t tabId);
    void RefreshCashbackState();
    void HintBarPaint(THintPaintBox* sender);
    // Called when the current tab's top-level document has completed.
    void UpdateAlipayBinding();

    // Toolbar commands.
    void B_IEBackClick();
    void B_IEQJClick();
    void B_IESXClick();
    void B_IEPageHomeClick();
    void B_IEKbxClick();
    void B_FenxiangClick();
    void B_UserCenterClick();
    void B_MeunClick();
    // Shortcut sites, Common->ShortcutUrls 0 to 9.
    void B_TaofxClick();
    void B_360buyClick();
    void B_dangdangClick();
    void B_FkshopClick();
    void B_TangouClick();
    void B_KaidiClick();
    void B_dypClick();
    void B_SjczClick();
    void B_djdClick();
    void b_djpClick();
    // Menu commands.
    void N_FenxiangClick();
    void N_LoginUserClick();
    void N3Click();
    void N_CjwentiClick();
    void N_kefuClick();
    void N_hlepClick();
    void N_AbortClick();
    void N_wbSinaClick();
    void N_wbQQClick();

    // The text on the task bar: the current page's title.
    const QString& ApplicationTitle() const { return applicationTitle_; }

    // Window-wide state shared by the tab, address-bar and cashback handlers.
    QPointer<TWebView> CurrentWB;
    int32_t TabCounter = 0;
    bool HandingOff = false;
    std::string CurrentUrl;
    std::string HintItemId;
    bool InChannel = false;
    std::vector<std::string> UrlHistory;
    std::string HintText;
    std::string SearchKeyword;

    std::unique_ptr<TZipFile> ZipFile;
    std::unique_ptr<TCommon> Common;
    // Downloads, crash and certificate pages.
    TBrowserFeatures* Features;
    // The recommend dialog, made on first use.
    QPointer<Tfrm_Tuijian> frm_Tuijian;

    // Controls, named as the design names them.
    skin::TToolbarImage* Img_top;
    TPageControl* Page_IE;
    QLabel* L_State;
    QPushButton* B_AddTab;
    QPushButton* B_IEBack;
    QPushButton* B_IEQJ;
    QPushButton* B_IESX;
    QPushButton* B_IEPageHome;
    QComboBox* E_Addr;
    QPushButton* B_GoIE;
    QPushButton* B_IEKbx;
    QPushButton* B_Fenxiang;
    QPushButton* B_UserCenter;
    QPushButton* B_Meun;
    QPushButton* B_Taofx;
    QPushButton* B_360buy;
    QPushButton* B_dangdang;
    QPushButton* B_Fkshop;
    QPushButton* B_Tangou;
    QPushButton* B_Kaidi;
    QPushButton* B_dyp;
    QPushButton* B_Sjcz;
    QPushButton* B_djd;
    QPushButton* b_djp;
    QMenu* Pop_Main;
    QAction* N_Fenxiang;
    QAction* N_LoginUser;
    QAction* N3;
    QAction* N1;
    QAction* N_Setting;
    QAction* N2;
    QAction* N_Cjwenti;
    QAction* N_kefu;
    QAction* N_hlep;
    QAction* N_Abort;
    QMenu* Pop_Fenxiang;
    QAction* N_wbSina;
    QAction* N_wbQQ;
    QTimer* Timer1;

    // A lookup has ended (queued from its worker): its stores go into the
    // tab's record in order, then the active tab's hint is refreshed.
    void WMCommissionReady(int32_t tabId, const std::vector<ItemStore>& stores);

  signals:
    // The first tab's page finished loading (for screenshots and timing).
    void FirstPageLoaded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Start-up steps.
    void ClearWindowState() override;
    void OpenPackagedSettings(const std::string& path) override;
    void CreateCommon() override;
    void StoreMainWindow() override;
    bool CheckUpdate() override;
    void HandOff() override;
    void DownloadAppConfig() override;
    void OpenFirstTab() override;
    void EnableMaximiseTimer() override;

    void FormResize();
    void FormDestroy();
    void Timer1Timer();

    // Browser events of every tab.
    void WBTitleChange(TWebView* browser, const QString& title);
    void WBDocumentComplete(TWebView* browser, bool ok);
    void WBNewWindow3(const QUrl& url);
    void WBStatusTextChange(const QString& text);
    void WBCommandStateChange(int command, bool enable);
    void Page_IEChange();
    void Page_IEAfterClose();
    void B_AddTabClick();

    void BuildControls();
    void BindCommands();
    void OpenShortcut(size_t index);
    void ShowAlipayBinding(const std::string& cookies);
    // The web profile every tab and the recommend dialog share, made on first use.
    QWebEngineProfile* BrowserProfile();
    void BindBrowser(TWebView* browser);
    void ShowActivePage();
    void SetPageCaption(const std::string& title);
    void SetAddressItems(const std::vector<std::string>& items);

    // The cashback hint bar's two texts.
    void PaintCashbackHint(THintPaintBox* box);
    void PaintSearchAdvice(THintPaintBox* box);
    // Lookup results reach this window through the mailbox until it closes.
    std::shared_ptr<CommissionMailbox> OpenCommissionMailbox();
    void CloseCommissionMailbox();

    QWebEngineProfile* profile_ = nullptr;
    QString applicationTitle_;
    bool firstPageLoaded_ = false;
    std::shared_ptr<CommissionMailbox> commissionMailbox_;
};

}  // namespace kelbo::shell
