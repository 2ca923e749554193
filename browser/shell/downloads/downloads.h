#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include "browser/shell/downloads/logic/download_names.h"

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

namespace kelbo::shell {

// One file the web engine downloads. It belongs to the profile, not to the
// page that started it, so closing the tab does not stop it.
class TDownload : public QObject {
    Q_OBJECT
  public:
    enum class State { Running, Completed, Cancelled, Failed };

    TDownload(QWebEngineDownloadRequest* request, QString folder, QString fileName,
              QObject* parent);
    // A download that could not start (no folder, no free name).
    TDownload(QString fileName, QString error, QObject* parent);
    ~TDownload() override;

    State CurrentState() const { return state_; }
    QString FileName() const { return fileName_; }
    QString FilePath() const;
    QString Folder() const { return folder_; }
    QString PartialPath() const;
    int64_t ReceivedBytes() const { return received_; }
    int64_t TotalBytes() const { return total_; }
    int64_t BytesPerSecond() const { return speed_.BytesPerSecond(); }
    QString Error() const { return error_; }

    void Cancel();
    // The page that started it, while that page exists.
    const QWebEnginePage* StartedBy() const;

  signals:
    void Changed();

  private:
    void Progress();
    void StateChanged();
    void Finish();
    void Fail(const QString& error);
    void RemovePartial() const;

    QPointer<QWebEngineDownloadRequest> request_;
    QString folder_;
    QString fileName_;
    State state_ = State::Running;
    int64_t received_ = 0;
    int64_t total_ = 0;
    QString error_;
    QElapsedTimer clock_;
    SpeedMeter speed_;
};

// Takes every download the profile's pages start: into the download folder,
// without asking, under a free name.
class TDownloads : public QObject {
    Q_OBJECT
  public:
    TDownloads(QWebEngineProfile* profile, QObject* parent);

    const std::vector<TDownload*>& Items() const { return items_; }
    // Whether a download that page started is still running.
    bool RunningFrom(const QWebEnginePage* page) const;
    // The folder for the next download (made when a download starts).
    QString Folder() const;

  signals:
    void Added(TDownload* item);

  private:
    void Start(QWebEngineDownloadRequest* request);
    // Whether a file of that name or its partial file is there or promised
    // to a running download.
    bool Taken(const QString& folder, const QString& name) const;

    std::vector<TDownload*> items_;
};

}  // namespace kelbo::shell
