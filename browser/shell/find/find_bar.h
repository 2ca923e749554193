#pragma once

#include <QPointer>
#include <QWidget>

#include "browser/shell/tabs/page_control.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEnginePage;
class QWebEngineFindTextResult;

namespace kelbo::shell {

class ActionRegistry;

// Find in page: the text, "match of matches", previous, next and close.
// Enter finds the next match, Shift+Enter the previous one.
class TFindBar : public QWidget {
    Q_OBJECT
  public:
    explicit TFindBar(QWidget* parent);

    // Shows the bar for `page`, its text selected for typing over.
    void Open(QWebEnginePage* page);
    // Hides the bar and clears the page's highlights.
    void Close();
    void FindNext();
    void FindPrevious();
    // Ctrl+F and F3 open the bar over the current page's top right corner.
    void RegisterActions(ActionRegistry& actions, TPageControl* tabs, CurrentBrowser current);

    QLineEdit* E_Find;
    QLabel* L_Matches;
    QPushButton* B_Previous;
    QPushButton* B_Next;
    QPushButton* B_Close;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Find(bool backward);
    void ShowResult(const QWebEngineFindTextResult& result);

    QPointer<QWebEnginePage> page_;
};

}  // namespace kelbo::shell
