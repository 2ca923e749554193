#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QProcess;

namespace kelbo::shell {

class ActionRegistry;

// "设为默认浏览器" in the main menu while the desktop hands web addresses to
// another program; the desktop's own tool (xdg-settings) asks and sets.
class TDefaultBrowser : public QObject {
    Q_OBJECT
  public:
    // `say` puts a sentence in the status line.
    TDefaultBrowser(QMenu* menu, std::function<void(const QString&)> say, QObject* parent);

    void RegisterActions(ActionRegistry& actions);
    // Asks the desktop again; the menu row follows the answer.
    void Check();

  signals:
    // The desktop answered: whether this browser opens web addresses.
    void Checked(bool isDefault);

  private:
    QAction* Item() const;
    void MakeDefault();

    QMenu* menu_;
    std::function<void(const QString&)> say_;
    QPointer<QProcess> checking_;
};

}  // namespace kelbo::shell
