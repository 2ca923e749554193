#pragma once

#include <QDialog>
#include <string>

class QWebEngineProfile;
class QWebEngineView;

namespace kelbo {
class TCommon;
}

namespace kelbo::shell {

// The recommend-to-friends dialog: the service's recommend page for the bound
// account. Made once, hidden when closed, reused.
class Tfrm_Tuijian : public QDialog {
    Q_OBJECT
  public:
    // `profile` is the tabs' web profile, so the page sees the same login.
    Tfrm_Tuijian(QWidget* owner, QWebEngineProfile* profile, const TCommon& common);

    // Loads the recommend page for Account into web_tui.
    void ShowRecommendPage();

    QWebEngineView* web_tui;
    // The account the recommend page is for (GBK).
    std::string Account;

  private:
    void FormCreate();

    const TCommon& common_;
};

}  // namespace kelbo::shell
