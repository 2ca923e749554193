#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace kelbo::shell {

// A page of ours laid over a tab's browser when the browser's own cannot be
// shown (its process died, its certificate is not trusted).
class TPageNotice : public QFrame {
    Q_OBJECT
  public:
    explicit TPageNotice(QWidget* browser);

    // Shows the title and text with no buttons yet.
    void Present(const QString& title, const QString& text);
    // A button under the text; the first one added is the default.
    QPushButton* AddButton(const char* name, const QString& caption, std::function<void()> action);
    void Dismiss();

    QLabel* Title;
    QLabel* Text;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QHBoxLayout* buttons_;
    int buttonCount_ = 0;
};

}  // namespace kelbo::shell
