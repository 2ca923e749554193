#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelbo::shell {

class TDownload;
class TDownloads;

// A one-line text cut to its width (in the middle for file names, so the
// extension shows), the whole text in its tooltip when cut. It never asks
// for more width than it is given.
class TElidedLabel : public QLabel {
    Q_OBJECT
  public:
    TElidedLabel(Qt::TextElideMode mode, QWidget* parent);
    void SetFullText(const QString& text);
    const QString& FullText() const { return full_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Elide();
    Qt::TextElideMode mode_;
    QString full_;
};

// One download in the panel: name, progress, speed and its commands.
class TDownloadRow : public QWidget {
    Q_OBJECT
  public:
    TDownloadRow(TDownload* item, QWidget* parent);

    TDownload* Item() const { return item_; }

    TElidedLabel* Name;
    QProgressBar* Progress;
    TElidedLabel* Status;
    QPushButton* B_Cancel;
    QPushButton* B_Open;
    QPushButton* B_ShowInFolder;

  private:
    void Refresh();
    QPointer<TDownload> item_;
};

// The downloads, newest first, in a panel inside the window under the button
// that opens it; it comes up when a download starts. Esc, its close button
// or a click elsewhere in the window close it.
class TDownloadsPanel : public QFrame {
    Q_OBJECT
  public:
    // `window` holds the panel; `anchor` is the toolbar button it hangs under.
    TDownloadsPanel(TDownloads* downloads, QWidget* window, QWidget* anchor);

    QList<TDownloadRow*> Rows() const;
    void Open();

    QPushButton* B_Clear;
    QPushButton* B_Close;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void Add(TDownload* item);
    void RemoveFinished();
    // Under the anchor's right end, inside the window.
    void Place();

    QPointer<QWidget> anchor_;
    QScrollArea* scroll_;
    QVBoxLayout* rows_;
    QLabel* empty_;
};

}  // namespace kelbo::shell
