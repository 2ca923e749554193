#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kelbo::shell {

class TDownload;
class TDownloads;

// One download in the panel: name, progress, speed and its commands.
class TDownloadRow : public QWidget {
    Q_OBJECT
  public:
    TDownloadRow(TDownload* item, QWidget* parent);

    QLabel* Name;
    QProgressBar* Progress;
    QLabel* Status;
    QPushButton* B_Cancel;
    QPushButton* B_Open;
    QPushButton* B_ShowInFolder;

  private:
    void Refresh();
    QPointer<TDownload> item_;
};

// The downloads of this run, newest first; it comes up when a download starts.
class TDownloadsPanel : public QWidget {
    Q_OBJECT
  public:
    TDownloadsPanel(TDownloads* downloads, QWidget* parent);

    QList<TDownloadRow*> Rows() const;

  private:
    void Add(TDownload* item);
    QVBoxLayout* rows_;
};

}  // namespace kelbo::shell
