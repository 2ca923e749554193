// The main window's toolbar and menu commands, and the bound Alipay account.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QWebEngineScript>

#include "browser/shell/message_box.h"
#include "browser/shell/qt_text.h"
#include "browser/shell/tfrm_main.h"
#include "browser/shell/tfrm_tuijian.h"
#include "browser/shell/toolbar_commands.h"
#include "browser/shell/web_page.h"
#include "common/platform.h"
#include "common/text.h"

namespace kelbo::shell {

// Joins each toolbar button's clicked signal and each menu item's triggered signal to its handler,
// through two tables of member-function pointers. The controls must already exist when this runs.
// Run it once only: Qt keeps every connection made, so a second call would run each handler twice
// per click.
void Tfrm_Main::BindCommands() {
    const std::pair<QPushButton*, void (Tfrm_Main::*)()> buttons[] = {
        {B_IEBack, &Tfrm_Main::B_IEBackClick},
        {B_IEQJ, &Tfrm_Main::B_IEQJClick},
        {B_IESX, &Tfrm_Main::B_IESXClick},
        {B_IEPageHome, &Tfrm_Main::B_IEPageHomeClick},
        {B_IEKbx, &Tfrm_Main::B_IEKbxClick},
        {B_Fenxiang, &Tfrm_Main::B_FenxiangClick},
        {B_UserCenter, &Tfrm_Main::B_UserCenterClick},
        {B_Meun, &Tfrm_Main::B_MeunClick},
        {B_Taofx, &Tfrm_Main::B_TaofxClick},
        {B_360buy, &Tfrm_Main::B_360buyClick},
        {B_dangdang, &Tfrm_Main::B_dangdangClick},
        {B_Fkshop, &Tfrm_Main::B_FkshopClick},
        {B_Tangou, &Tfrm_Main::B_TangouClick},
        {B_Kaidi, &Tfrm_Main::B_KaidiClick},
        {B_dyp, &Tfrm_Main::B_dypClick},
        {B_Sjcz, &Tfrm_Main::B_SjczClick},
        {B_djd, &Tfrm_Main::B_djdClick},
        {b_djp, &Tfrm_Main::b_djpClick},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this, handler);
    }
    const std::pair<QAction*, void (Tfrm_Main::*)()> items[] = {
        {N_Fenxiang, &Tfrm_Main::N_FenxiangClick},
        {N_LoginUser, &Tfrm_Main::N_LoginUserClick},
        {N3, &Tfrm_Main::N3Click},
        {N_Cjwenti, &Tfrm_Main::N_CjwentiClick},
        {N_kefu, &Tfrm_Main::N_kefuClick},
        {N_hlep, &Tfrm_Main::N_hlepClick},
        {N_Abort, &Tfrm_Main::N_AbortClick},
        {N_wbSina, &Tfrm_Main::N_wbSinaClick},
        {N_wbQQ, &Tfrm_Main::N_wbQQClick},
    };
    for (const auto& [item, handler] : items) connect(item, &QAction::triggered, this, handler);
}

// ---- Navigation ------------------------------------------------------------

void Tfrm_Main::B_IEBackClick() {
    // CurrentWB is a QPointer, so it is null both when no tab is current and after the current
    // view has been destroyed. Back, forward and reload then do nothing.
    if (CurrentWB) CurrentWB->back();
}

void Tfrm_Main::B_IEQJClick() {
    if (CurrentWB) CurrentWB->forward();
}

void Tfrm_Main::B_IESXClick() {
    // Only reload goes through ReportFailures; back and forward are called directly.
    ReportFailures([this] {
        if (CurrentWB) CurrentWB->reload();
    });
}

void Tfrm_Main::B_IEPageHomeClick() {
    // The home page opens in a new tab rather than in the current one. It opens only while some
    // tab is current, so with every tab closed this button does nothing.
    if (CurrentWB && Common) OpenTab(Common->HomePage, TabCounter);
}

// ---- The service's pages ---------------------------------------------------

void Tfrm_Main::B_IEKbxClick() {
    if (!CurrentWB) return;
    // When no search address can be made, nothing loads, and the keyword and hint are kept for the
    // next click.
    const std::optional<std::string> address = SearchAddress(SearchKeyword, InChannel);
    if (!address) return;
    CurrentWB->load(QUrl(FromGbk(*address)));
    // The tooltip keeps its text until the next hint sets it.
    SearchKeyword.clear();
    // Clearing both values keeps a later click from loading the same hint's search again.
    HintText.clear();
}

void Tfrm_Main::B_UserCenterClick() {
    if (Common) OpenTab(UserCenterAddress(Common->HomePage), TabCounter);
}

void Tfrm_Main::N_LoginUserClick() {
    if (Common) OpenTab(LoginAddress(Common->HomePage), TabCounter);
}

void Tfrm_Main::N3Click() { OpenTab(TutorialAddress(), TabCounter); }
void Tfrm_Main::N_CjwentiClick() { OpenTab(QuestionsAddress(), TabCounter); }
void Tfrm_Main::N_hlepClick() { OpenTab(HelpAddress(), TabCounter); }
void Tfrm_Main::N_AbortClick() { OpenTab(AboutAddress(), TabCounter); }

// Customer service is a chat in the desktop's own program, not a tab.
void Tfrm_Main::N_kefuClick() { platform::OpenExternally(ChatAddress()); }

// ---- Pop-up menus ----------------------------------------------------------

void Tfrm_Main::B_MeunClick() { Pop_Main->popup(QCursor::pos()); }
void Tfrm_Main::B_FenxiangClick() { Pop_Fenxiang->popup(QCursor::pos()); }

// ---- Shortcut sites --------------------------------------------------------

void Tfrm_Main::OpenShortcut(size_t index) {
    if (!Common) return;
    // at() throws std::out_of_range if ShortcutUrls has fewer than index + 1 entries, so all ten
    // buttons need ten entries. An empty address opens no tab.
    const std::string address = ShortcutAddress(Common->ShortcutUrls.at(index));
    if (!address.empty()) OpenTab(address, TabCounter);
}

// The ten shortcut buttons map to entries 0 to 9 of Common->ShortcutUrls, in the order they are
// declared.
void Tfrm_Main::B_TaofxClick() { OpenShortcut(0); }
void Tfrm_Main::B_360buyClick() { OpenShortcut(1); }
void Tfrm_Main::B_dangdangClick() { OpenShortcut(2); }
void Tfrm_Main::B_FkshopClick() { OpenShortcut(3); }
void Tfrm_Main::B_TangouClick() { OpenShortcut(4); }
void Tfrm_Main::B_KaidiClick() { OpenShortcut(5); }
void Tfrm_Main::B_dypClick() { OpenShortcut(6); }
void Tfrm_Main::B_SjczClick() { OpenShortcut(7); }
void Tfrm_Main::B_djdClick() { OpenShortcut(8); }
void Tfrm_Main::b_djpClick() { OpenShortcut(9); }

// ---- Sharing and recommending ----------------------------------------------

void Tfrm_Main::N_wbSinaClick() {
    // The share page is a new tab whose address is built from the app id and the share text; with
    // no Common it does nothing.
    if (Common) OpenTab(SinaShareAddress(Common->SinaAppId, Common->ShareText), TabCounter);
}

void Tfrm_Main::N_wbQQClick() {
    if (Common) OpenTab(TencentShareAddress(Common->QqAppId, Common->ShareText), TabCounter);
}

void Tfrm_Main::N_FenxiangClick() {
    // Recommending needs a bound account. The account is trimmed first, so one made only of spaces
    // counts as unbound, and the user is sent to the login page instead.
    if (!Common) return;
    const std::string account = Trim(Common->AlipayAccount);
    if (account.empty()) {
        ShowMessageBox(QStringLiteral("亲爱的用户，要生成推荐连接，需要先绑定账号哦，"
                                      "否则我们就不知道是谁推荐的了。"),
                       QStringLiteral("Vantor"));
        OpenTab(LoginAddress(Common->HomePage), TabCounter);
        return;
    }
    // The dialog is made on first use, owned by this window, and given the same web profile as the
    // tabs. The QPointer becomes null if the dialog is destroyed, and then a new one is made.
    if (frm_Tuijian.isNull()) frm_Tuijian = new Tfrm_Tuijian(this, BrowserProfile(), *Common);
    frm_Tuijian->Account = account;
    frm_Tuijian->ShowRecommendPage();
    frm_Tuijian->exec();  // closing hides it; it stays for the next time
}

// ---- The bound Alipay account ----------------------------------------------

void Tfrm_Main::UpdateAlipayBinding() {
    // Reads the binding only from service pages. The page's address is checked twice: before the
    // script runs, and again on the address the script reports.
    if (!CurrentWB || !Common) return;
    if (!IsServicePage(ToGbk(CurrentWB->url().toString()))) return;
    // The cookie string as the page sees it: HttpOnly cookies stay unseen. The
    // script runs apart from the page's own, which cannot fake the answer. The
    // document's own address comes along, as the tab may have moved on meanwhile.
    CurrentWB->page()->runJavaScript(
        QStringLiteral("[document.location.href, document.cookie]"),
        QWebEngineScript::ApplicationWorld, [this](const QVariant& answer) {
            // An error page, or a page that goes away first, answers with nothing.
            const QVariantList values = answer.toList();
            // Any answer that is not exactly [href, cookies], or whose href is no longer a service
            // page, is ignored.
            if (values.size() != 2 || !IsServicePage(ToGbk(values[0].toString()))) return;
            ShowAlipayBinding(ToGbk(values[1].toString()));
        });
}

void Tfrm_Main::ShowAlipayBinding(const std::string& cookies) {
    if (!Common) return;
    // The account is always replaced by what was read from the cookies. The login menu item's text
    // changes only when a caption was read; otherwise it keeps its old text.
    const AlipayBinding binding = ReadAlipayBinding(cookies);
    Common->AlipayAccount = binding.account;
    if (binding.caption) N_LoginUser->setText(FromGbk(*binding.caption));
}

}  // namespace kelbo::shell
