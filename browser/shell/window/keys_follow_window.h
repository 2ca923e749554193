#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace kelbo::shell {

// Keys typed right after a shortcut that opens a window reach the old window
// until the desktop has moved the focus: the first letters of an address
// would be lost. Until the new window is active (or a moment has passed, or
// the user clicks the old one), plain keys typed into the old window go to
// the new window's field instead. Frees itself when done.
class TKeysFollowWindow : public QObject {
    Q_OBJECT
  public:
    TKeysFollowWindow(QWidget* from, QWidget* field);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void End();

    QPointer<QWidget> from_;
    QPointer<QWidget> field_;
    QTimer limit_;
};

}  // namespace kelbo::shell
