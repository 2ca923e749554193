#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace kelbo::shell {

// A line across the bottom of the window about the browser itself (not a
// page): what does not work this run and why. It stays until closed.
class TWindowNotice : public QFrame {
    Q_OBJECT
  public:
    // The window's notice, made on first use; a later text replaces the earlier.
    static TWindowNotice* Show(QWidget* window, const QString& text);
    // The window's notice when one has been shown; null otherwise.
    static TWindowNotice* Of(const QWidget* window);

    QLabel* Text;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit TWindowNotice(QWidget* window);
    void Place();
};

}  // namespace kelbo::shell
