#pragma once

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include "browser/shell/permissions/logic/permission_answers.h"
#include "browser/shell/tabs/page_control.h"

class QLabel;
class QPushButton;

namespace kelbo::shell {

class ActionRegistry;
class TWebView;

// The site's question over the top of its page: allow or deny. Questions
// that come while one is shown wait their turn.
class TPermissionBar : public QFrame {
    Q_OBJECT
  public:
    explicit TPermissionBar(TWebView* browser);

    struct Question {
        QUrl origin;
        QWebEnginePage::Feature feature;
    };
    void Ask(const Question& question);
    // The page withdrew it.
    void Withdraw(const Question& question);

    QLabel* Text;
    QPushButton* B_Allow;
    QPushButton* B_Deny;

  signals:
    void Answered(const Question& question, bool allowed);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowFirst();
    void Answer(bool allowed);

    QList<Question> waiting_;
};

// Remembers per site what the user answered, in the data folder, and answers
// a site's later questions from it.
class TSitePermissions : public QObject {
    Q_OBJECT
  public:
    explicit TSitePermissions(QObject* parent);

    void Attach(TWebView* browser);
    // Keeps the user's answer for the site (scheme://host[:port]).
    void Remember(const std::string& site, SitePermission permission, bool allowed);
    // Drops the site's answers; it is asked again.
    void Forget(const QUrl& url);
    // The main menu's "清除此网站的权限" for the current tab's site.
    void RegisterActions(ActionRegistry& actions, CurrentBrowser current);

    static TPermissionBar* Bar(const TWebView* browser);
    // scheme://host[:port]: what answers are kept under.
    static std::string SiteOf(const QUrl& url);
    const PermissionAnswers& Answers() const { return answers_; }
    // A private window: it starts from the kept answers, and the ones given
    // in it last only as long as the window.
    void KeepInMemoryOnly() { keep_ = false; }

  signals:
    // A site's answers were kept or dropped.
    void AnswersChanged();

  private:
    void Save() const;

    PermissionAnswers answers_;
    QList<QPointer<TWebView>> browsers_;
    bool keep_ = true;
};

}  // namespace kelbo::shell
