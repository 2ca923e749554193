#pragma once

#include <QFrame>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kelbo::shell {

// A thin bar over the top of a tab's browser: what the browser did for the
// user's sake (a window blocked) or a question (more downloads), with its
// buttons and a close button. Each use has its own bar, found by its name.
class TInfoBar : public QFrame {
    Q_OBJECT
  public:
    TInfoBar(QWidget* browser, const QString& name);

    // Shows `text` (plain) with no buttons but the close one.
    void Present(const QString& text);
    QPushButton* AddButton(const char* name, const QString& caption, std::function<void()> action);
    void Dismiss();

    QLabel* Text;
    QPushButton* B_Close;

  signals:
    // The user closed it without an answer.
    void Closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();

    QHBoxLayout* buttons_;
};

}  // namespace kelbo::shell
