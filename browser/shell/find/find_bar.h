#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEnginePage;
class QWebEngineFindTextResult;

namespace kelbo::shell {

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
