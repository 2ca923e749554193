/*
 * Builds a fixed-size modal dialog whose only content is one web view, and loads into it the
 * recommend page made from common_'s home page and Account. The page is created on the given
 * profile, so it shares that profile's cookies. FormCreate leaves Account empty, so callers set it
 * before ShowRecommendPage.
 */
#include "browser/shell/window/tfrm_tuijian.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "browser/services/tcommon.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/toolbar/logic/site_addresses.h"

namespace kelbo::shell {

Tfrm_Tuijian::Tfrm_Tuijian(QWidget* owner, QWebEngineProfile* profile, const TCommon& common)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      common_(common) {
    setObjectName(QStringLiteral("frm_Tuijian"));
    setWindowTitle(QStringLiteral("推荐给好友-Vantor"));
    setFixedSize(676, 369);
    setModal(true);

    web_tui = new QWebEngineView(this);
    web_tui->setObjectName(QStringLiteral("web_tui"));
    // Parented to web_tui, so the page is deleted with the view.
    auto* page = new QWebEnginePage(profile, web_tui);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    web_tui->setPage(page);
    web_tui->setGeometry(0, 0, 675, 370);
    FormCreate();
}

void Tfrm_Tuijian::FormCreate() { Account.clear(); }

void Tfrm_Tuijian::ShowRecommendPage() {
    web_tui->load(QUrl(FromGbk(RecommendAddress(common_.HomePage, Account))));
}

}  // namespace kelbo::shell
