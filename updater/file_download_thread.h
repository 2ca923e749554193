#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kelbo::renova {

// Runs one download on its own thread. Progress reports
// reach the main thread by queued calls (the newest figures win when the main
// thread lags); the end notifications run on the worker thread. Destroying the
// worker stops the transfer at its next report (at least once a second, also
// when no byte arrives) and waits for the thread.
class TFileDownLoadThread : public QThread {
  public:
    using ProgressHandler =
        std::function<void(TFileDownLoadThread* sender, uint64_t progress, uint64_t progressMax)>;
    using CompleteHandler = std::function<void(TFileDownLoadThread* sender)>;
    using ErrorHandler =
        std::function<void(TFileDownLoadThread* sender, const std::string& message)>;
    // The download itself, on the worker thread: reports progress (false
    // stops it) and answers true when the file is complete, false when it
    // failed or was stopped; it may throw.
    using ProgressReport = std::function<bool(uint64_t progress, uint64_t progressMax)>;
    using Job = std::function<bool(const ProgressReport& progress)>;

    TFileDownLoadThread(Job job, ProgressHandler onDownloadProgress,
                        CompleteHandler onDownloadComplete, ErrorHandler onDownloadError);
    ~TFileDownLoadThread() override;

  protected:
    void run() override;  // Execute

  private:
    // Worker side of a report; false stops the transfer.
    bool DoProgress(uint64_t progress, uint64_t progressMax);
    // Main-thread side: hands the newest figures to the progress handler.
    void CallProgress();

    const Job Job_;
    std::atomic<uint64_t> Progress{0};
    std::atomic<uint64_t> ProgressMax{0};
    std::atomic<bool> progressQueued_{false};
    ProgressHandler OnDownloadProgress;
    CompleteHandler OnDownloadComplete;
    ErrorHandler OnDownloadError;
};

}  // namespace kelbo::renova
