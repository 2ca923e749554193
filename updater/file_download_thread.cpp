#include "updater/file_download_thread.h"

#include <QMetaObject>

#include "common/error.h"

namespace kelbo::renova {

TFileDownLoadThread::TFileDownLoadThread(Job job, ProgressHandler onDownloadProgress,
                                         CompleteHandler onDownloadComplete,
                                         ErrorHandler onDownloadError)
    : Job_(std::move(job)),
      OnDownloadProgress(std::move(onDownloadProgress)),
      OnDownloadComplete(std::move(onDownloadComplete)),
      OnDownloadError(std::move(onDownloadError)) {}

TFileDownLoadThread::~TFileDownLoadThread() {
    requestInterruption();
    wait();
}

void TFileDownLoadThread::run() {
    bool complete = false;
    try {
        complete = Job_([this](uint64_t received, uint64_t expected) {
            return DoProgress(received, expected);
        });
    } catch (const std::exception& e) {
        if (OnDownloadError) OnDownloadError(this, e.what());
        return;
    }
    // A close that came after the last report still means: install nothing.
    if (!complete || isInterruptionRequested()) {
        if (OnDownloadError) OnDownloadError(this, complete ? "aborted" : "failed");
        return;
    }
    if (OnDownloadComplete) OnDownloadComplete(this);
}

bool TFileDownLoadThread::DoProgress(uint64_t progress, uint64_t progressMax) {
    Progress = progress;
    ProgressMax = progressMax;
    // One queued hand-over at a time: a slow main thread sees the newest figures
    // instead of a backlog of old ones. The object lives on the main thread, so
    // the call runs there, and is dropped if the worker is gone by then.
    if (!progressQueued_.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { CallProgress(); }, Qt::QueuedConnection);
    }
    return !isInterruptionRequested();
}

void TFileDownLoadThread::CallProgress() {
    progressQueued_ = false;
    if (OnDownloadProgress) OnDownloadProgress(this, Progress, ProgressMax);
}

}  // namespace kelbo::renova
