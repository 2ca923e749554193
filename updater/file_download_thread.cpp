#include "updater/file_download_thread.h"

#include <QMetaObject>

#include "common/error.h"
#include "updater/update_steps.h"

namespace kelbo::renova {

TFileDownLoadThread::TFileDownLoadThread(std::string sourceUrl, std::string targetFile,
                                         ProgressHandler onDownloadProgress,
                                         CompleteHandler onDownloadComplete,
                                         ErrorHandler onDownloadError, BodyHandler onBody)
    : SourceUrl_(std::move(sourceUrl)),
      TargetFile_(std::move(targetFile)),
      OnDownloadProgress(std::move(onDownloadProgress)),
      OnDownloadComplete(std::move(onDownloadComplete)),
      OnDownloadError(std::move(onDownloadError)),
      OnBody(std::move(onBody)) {}

TFileDownLoadThread::~TFileDownLoadThread() {
    requestInterruption();
    wait();
}

void TFileDownLoadThread::run() {
    try {
        DownloadPackage(
            SourceUrl_, TargetFile_,
            [this](uint64_t received, uint64_t expected) { return DoProgress(received, expected); },
            0, OnBody);
    } catch (const std::exception& e) {
        if (OnDownloadError) OnDownloadError(this, e.what());
        return;
    }
    // A close that came after the last report still means: install nothing.
    if (isInterruptionRequested()) {
        if (OnDownloadError) OnDownloadError(this, "aborted");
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
