#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace kelbo::shell {

// Text carets stop blinking a few seconds after the last key or click, as
// GTK's do. Each blink repaints the window through the web engine's
// compositor: a caret left blinking in the address bar cost a few percent of
// a core for as long as it kept the focus.
class CaretBlinkLimit : public QObject {
    Q_OBJECT
  public:
    CaretBlinkLimit(std::chrono::milliseconds blinkFor, QObject* parent);
    ~CaretBlinkLimit() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int flashTime_;
    QTimer stop_;
};

}  // namespace kelbo::shell
