#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "browser/shell/downloads/logic/download_names.h"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace kelbo::store {
class DownloadStore;
struct DownloadRecord;
}  // namespace kelbo::store

namespace kelbo::shell {

// One file the web engine downloads, or a page it saves. It belongs to the
// profile, not to the page that started it, so closing the tab does not stop it.
class TDownload : public QObject {
    Q_OBJECT
  public:
    enum class State { Running, Completed, Cancelled, Failed };

    TDownload(QWebEngineDownloadRequest* request, QString folder, QString fileName,
              QObject* parent);
    // A download that could not start (no folder, no free name).
    TDownload(QString fileName, QString error, QObject* parent);
    // One of an earlier run, as the list kept it.
    TDownload(const store::DownloadRecord& record, QString error, QObject* parent);
    ~TDownload() override;

    State CurrentState() const { return state_; }
    QString FileName() const { return fileName_; }
    QString FilePath() const;
    QString Folder() const { return folder_; }
    QString PartialPath() const;
    QString Url() const { return url_; }
    bool SavedPage() const { return savedPage_; }
    int64_t ReceivedBytes() const { return received_; }
    int64_t TotalBytes() const { return total_; }
    int64_t BytesPerSecond() const { return speed_.BytesPerSecond(); }
    QString Error() const { return error_; }

    void Cancel();
    // The page that started it, while that page exists.
    QWebEnginePage* StartedBy() const { return page_; }

    // Its row in the kept list (none when it was not kept), as last written.
    struct Kept {
        int64_t id = 0;
        State state = State::Running;
        QString path;
    };
    std::optional<Kept> Record;

  signals:
    void Changed();

  private:
    void Progress();
    void StateChanged();
    void Finish();
    void Fail(const QString& error);
    void RemovePartial() const;

    QPointer<QWebEngineDownloadRequest> request_;
    QPointer<QWebEnginePage> page_;
    QString folder_;
    QString fileName_;
    QString url_;
    bool savedPage_ = false;
    State state_ = State::Running;
    int64_t received_ = 0;
    int64_t total_ = 0;
    QString error_;
    QElapsedTimer clock_;
    SpeedMeter speed_;
};

// Takes every download the profile's pages start, and every page saved:
// into the download folder, without asking, under a free name. The list is
// kept in the browser's database (when there is one) across runs.
class TDownloads : public QObject {
    Q_OBJECT
  public:
    // `store` answers the kept list, or null when the browser has none.
    using StoreAccess = std::function<store::DownloadStore*()>;

    // Takes in the kept list when it is first needed, or a few seconds
    // after the start (the database is no part of the first page's load):
    // downloads an earlier run left unfinished lose their partial files and
    // read as failed.
    TDownloads(QWebEngineProfile* profile, StoreAccess store, QObject* parent);
    // Downloads still running now end cancelled, their partial files gone.
    ~TDownloads() override;

    // The earlier runs' first, then this run's.
    const std::vector<TDownload*>& Items();
    // Whether a download that page started is still running.
    bool RunningFrom(const QWebEnginePage* page) const;
    int Running() const;
    void CancelAll();
    // Forgets the finished ones, here and in the kept list.
    void ClearFinished();
    // The folder for the next download (made when a download starts).
    QString Folder() const;
    // Whether a download the engine asks for may start; without a gate
    // every one does. A refused one is cancelled and not listed.
    using Gate = std::function<bool(const QWebEngineDownloadRequest*)>;
    void SetGate(Gate gate) { gate_ = std::move(gate); }

  signals:
    // A download of this run, started or refused.
    void Added(TDownload* item);
    // The kept list lost its finished downloads.
    void Cleared();

  private:
    void Start(QWebEngineDownloadRequest* request);
    void EnsureRestored();
    void Restore();
    void Keep(TDownload* item);
    void Record(TDownload* item);
    // Whether a file of that name or its partial file is there or promised
    // to a running download.
    bool Taken(const QString& folder, const QString& name) const;

    Gate gate_;

    StoreAccess store_;
    bool restored_ = false;
    std::vector<TDownload*> items_;
};

}  // namespace kelbo::shell
