// What the main window's commands do to its widgets, and the bound Alipay account.
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QWebEngineScript>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/core/message_box.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/shell/window/tfrm_tuijian.h"
#include "common/platform.h"
#include "common/text.h"

namespace kelbo::shell {

void Tfrm_Main::Apply(const CommandEffect& effect) {
    switch (effect.kind) {
        case EffectKind::None:
            break;
        case EffectKind::OpenTab:
            OpenTab(effect.address, session_.TabCounter());
            break;
        case EffectKind::Navigate:
            if (CurrentWB()) CurrentWB()->load(AddressToUrl(FromGbk(effect.address)));
            break;
        case EffectKind::Back:
            if (CurrentWB()) CurrentWB()->back();
            break;
        case EffectKind::Forward:
            if (CurrentWB()) CurrentWB()->forward();
            break;
        case EffectKind::Reload:
            ReportFailures([this] {
                if (CurrentWB()) CurrentWB()->reload();
            });
            break;
        case EffectKind::OpenExternally:
            platform::OpenExternally(effect.address);
            break;
        case EffectKind::PopupMenu:
            if (auto* menu = findChild<QMenu*>(QString::fromStdString(effect.target))) {
                // Pressed from the keyboard, the menu opens under its button, not at the pointer.
                const QPushButton* owner = menu == Pop_Main ? B_Meun : B_Fenxiang;
                const bool fromKeyboard = owner && owner->hasFocus() && !owner->underMouse();
                menu->popup(fromKeyboard ? owner->mapToGlobal(QPoint(0, owner->height()))
                                         : QCursor::pos());
            }
            break;
        case EffectKind::Recommend:
            Recommend(effect.target);
            break;
        case EffectKind::AskToBind:
            ShowMessageBox(QStringLiteral("亲爱的用户，要生成推荐连接，需要先绑定账号哦，"
                                          "否则我们就不知道是谁推荐的了。"),
                           QStringLiteral("Vantor"));
            OpenTab(effect.address, session_.TabCounter());
            break;
    }
}

void Tfrm_Main::Recommend(const std::string& account) {
    if (!Settings()) return;
    if (frm_Tuijian.isNull()) frm_Tuijian = new Tfrm_Tuijian(this, BrowserProfile(), *Settings());
    frm_Tuijian->Account = account;
    frm_Tuijian->ShowRecommendPage();
    frm_Tuijian->exec();  // closing hides it; it stays for the next time
}

// ---- The bound Alipay account ----------------------------------------------

void Tfrm_Main::UpdateAlipayBinding() {
    if (!CurrentWB() || !Settings()) return;
    if (!IsServicePage(ToGbk(CurrentWB()->url().toString()))) return;
    // The cookie string as the page sees it: HttpOnly cookies stay unseen. The
    // script runs apart from the page's own, which cannot fake the answer. The
    // document's own address comes along, as the tab may have moved on meanwhile.
    CurrentWB()->page()->runJavaScript(
        QStringLiteral("[document.location.href, document.cookie]"),
        QWebEngineScript::ApplicationWorld, [this](const QVariant& answer) {
            // An error page, or a page that goes away first, answers with nothing.
            const QVariantList values = answer.toList();
            if (values.size() != 2 || !IsServicePage(ToGbk(values[0].toString()))) return;
            ShowAlipayBinding(ToGbk(values[1].toString()));
        });
}

void Tfrm_Main::ShowAlipayBinding(const std::string& cookies) {
    if (!Settings()) return;
    const AlipayBinding binding = ReadAlipayBinding(cookies);
    settingsLoader_.BindAlipayAccount(binding.account);
    if (binding.caption) N_LoginUser->setText(FromGbk(*binding.caption));
}

}  // namespace kelbo::shell
