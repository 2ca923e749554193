#pragma once

#include <QFrame>
#include <QPointer>

#include "browser/shell/tabs/logic/page_dialog_rules.h"

class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kelbo::shell {

// A page's alert, confirm, prompt or leave question, laid over its tab's
// browser only: the rest of the window (other tabs, new tabs, closing this
// one or the window) goes on working while it waits for its answer.
class TPageDialog : public QFrame {
    Q_OBJECT
  public:
    // `text` and `value` (a prompt's default) are the page's, shown as text
    // and cut to a bound, as are `title` and the prompt's answer.
    TPageDialog(QWidget* browser, PageDialogKind kind, const QString& title, const QString& text,
                const QString& value, bool offerSilence);

    // Waits for the answer while the window goes on; false for "cancel", also
    // when the window closes or the application ends first.
    bool Run();
    // Answers it (again: no change); Run then returns.
    void Answer(bool accepted);
    QString Value() const;
    bool SilenceTicked() const;

    QLabel* Title;
    QLabel* Text;
    QLineEdit* Input = nullptr;
    QCheckBox* C_Silence = nullptr;
    QPushButton* B_Ok;
    QPushButton* B_Cancel = nullptr;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    PageDialogKind kind_;
    QFrame* box_;
    QScrollArea* textArea_;
    QPointer<QWidget> window_;
    QEventLoop* loop_ = nullptr;
    bool answered_ = false;
    bool accepted_ = false;
};

}  // namespace kelbo::shell
