#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <vector>

class QLineEdit;

namespace kelbo::shell {

class ActionRegistry;
class Tfrm_Main;

// "无痕" at the end of a private window's address bar: the user sees at a
// glance that the window keeps nothing.
class TOffTheRecordMark : public QLabel {
    Q_OBJECT
  public:
    explicit TOffTheRecordMark(QLineEdit* addressBar);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();
};

// "新建无痕窗口" (Ctrl+Shift+N): a window that keeps nothing of its pages, with
// the same settings, so the cashback works in it as in the window it came
// from. Private windows belong to the application, not to the window they
// came from: closing that one leaves them open.
class TPrivateWindows : public QObject {
    Q_OBJECT
  public:
    explicit TPrivateWindows(Tfrm_Main* window);

    void RegisterActions(ActionRegistry& actions);
    // A new private window, shown with a blank tab.
    Tfrm_Main* Open();

  private:
    Tfrm_Main* window_;
};

// The open private windows. A closed one is freed once none of its pages is
// inside a dialog's call from the engine; those still open when the
// application quits go then, before the web engine ends.
class TPrivateWindowKeeper : public QObject {
    Q_OBJECT
  public:
    static TPrivateWindowKeeper* Instance();
    void Keep(Tfrm_Main* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TPrivateWindowKeeper();
    void FreeWhenIdle(Tfrm_Main* window);
    void FreeAll();

    std::vector<QPointer<Tfrm_Main>> windows_;
};

}  // namespace kelbo::shell
