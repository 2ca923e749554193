/*
 * Takes the profile's downloads from the engine's request to a file in the download folder, and
 * keeps their list in a store across runs. TDownloads::Start picks a folder and a free name, has
 * the engine write under a partial name, and wraps the request in a TDownload. TDownload follows
 * the request's signals and, on completion, moves the partial file to its final name without
 * replacing any file. Every item passes through Keep, which adds a row to the store; after that,
 * Record rewrites the row on a Changed only when the state or path moved. The earlier runs' rows
 * are read once by EnsureRestored, on first use or after kRestoreDelay, and always before this
 * run's items are appended.
 */
#include "browser/shell/downloads/downloads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <set>

#include "browser/shell/downloads/logic/download_events.h"
#include "browser/store/downloads.h"
#include "browser/store/sqlite.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// Long enough for the first page to have loaded on any machine.
constexpr std::chrono::seconds kRestoreDelay{3};

QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The desktop's configured download folder, asked once.
const QString& XdgDownloadAnswer() {
    // The static initializer runs on the first call only, so xdg-user-dir is started at most once
    // per process; a run that takes more than two seconds is killed and leaves an empty answer,
    // and the output is capped at 4096 bytes.
    static const QString answer = [] {
        QProcess process;
        process.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DOWNLOAD")});
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(1000);
            return QString();
        }
        return QString::fromLocal8Bit(process.readAllStandardOutput().left(4096));
    }();
    return answer;
}

// Moves the finished file to a free final name without ever replacing a file.
QString MoveIntoPlace(const QString& folder, const QString& partialPath, const QString& wanted) {
    const QDir dir(folder);
    const auto taken = [&](const std::string& name) {
        return QFileInfo::exists(dir.filePath(QString::fromStdString(name)));
    };
    // A name can become taken between FreeFileName's check and the link, so up to three names are
    // tried before giving up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto name = FreeFileName(wanted.toStdString(), taken);
        if (!name) return {};
        const QString target = dir.filePath(QString::fromStdString(*name));
        const QByteArray from = QFile::encodeName(partialPath);
        const QByteArray to = QFile::encodeName(target);
        // link fails with EEXIST when the target exists, unlike rename, which would replace it; on
        // success the partial name is dropped and the file stays only under the final name.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return QString::fromStdString(*name);
        }
        if (errno == EEXIST) continue;
        // A file system without hard links.
        if (!QFileInfo::exists(target) && ::rename(from.constData(), to.constData()) == 0) {
            return QString::fromStdString(*name);
        }
        // An empty name is what Finish turns into a failed download.
        return {};
    }
    return {};
}

TDownload::State StateFrom(store::DownloadState state) {
    // Running and any other stored state read as Failed: a row from an earlier run can no longer
    // be running here.
    switch (state) {
        case store::DownloadState::Completed:
            return TDownload::State::Completed;
        case store::DownloadState::Cancelled:
            return TDownload::State::Cancelled;
        default:
            return TDownload::State::Failed;
    }
}

store::DownloadState ToStored(TDownload::State state) {
    switch (state) {
        case TDownload::State::Running:
            return store::DownloadState::Running;
        case TDownload::State::Completed:
            return store::DownloadState::Completed;
        case TDownload::State::Cancelled:
            return store::DownloadState::Cancelled;
        case TDownload::State::Failed:
            // Failed is stored as Interrupted, which StateFrom reads back as Failed.
            break;
    }
    return store::DownloadState::Interrupted;
}

// Removes a file an unfinished download of ours left: only a plain file
// (never a link or a folder) of this user's.
void RemoveLeftover(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path is seen as a link and left
    // alone; a file owned by another user is left too.
    if (::lstat(path.c_str(), &info) != 0) return;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        qCWarning(lcBrowser).noquote()
            << "left alone, not a partial download of ours:" << QString::fromStdString(path);
        return;
    }
    if (::unlink(path.c_str()) == 0) {
        qCInfo(lcBrowser).noquote() << "removed the partial file of an unfinished download:"
                                    << QString::fromStdString(path);
    }
}

}  // namespace

// page_ is a QPointer, so StartedBy turns null once the page is destroyed; the clock starts here
// so speed samples count from the request's arrival.
TDownload::TDownload(QWebEngineDownloadRequest* request, QString folder, QString fileName,
                     QObject* parent)
    : QObject(parent),
      request_(request),
      page_(request->page()),
      folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      url_(request->url().toString()),
      savedPage_(request->isSavePageDownload()) {
    clock_.start();
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &TDownload::Progress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &TDownload::Progress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &TDownload::StateChanged);
}

// No request and no folder: its state is Failed from the start, so Cancel ignores it and
// RemovePartial does nothing.
TDownload::TDownload(QString fileName, QString error, QObject* parent)
    : QObject(parent),
      fileName_(std::move(fileName)),
      state_(State::Failed),
      error_(std::move(error)) {}

// No request is attached, so this item's state never changes after construction; Record is filled
// from the row so that Record() in TDownloads compares against what the store already holds.
TDownload::TDownload(const store::DownloadRecord& record, QString error, QObject* parent)
    : QObject(parent),
      url_(QString::fromStdString(record.url)),
      state_(StateFrom(record.state)),
      received_(record.receivedBytes),
      total_(record.totalBytes),
      error_(std::move(error)) {
    const QFileInfo file(QString::fromStdString(record.path));
    folder_ = file.path();
    fileName_ = file.fileName();
    // The saved-page flag is recovered only from the .mhtml suffix, the format Start asks the
    // engine for.
    savedPage_ = fileName_.endsWith(QStringLiteral(".mhtml"));
    Record = Kept{record.id, state_, FilePath()};
}

TDownload::~TDownload() {
    // Whatever ends the program leaves no partial file behind.
    if (state_ == State::Running) {
        // request_ is a QPointer, null if the engine already deleted the request; the engine is
        // told to stop before the partial file is removed.
        if (request_) request_->cancel();
        RemovePartial();
    }
}

QString TDownload::FilePath() const { return QDir(folder_).filePath(fileName_); }

// The engine writes under this name, set in Start, until Finish moves the file.
QString TDownload::PartialPath() const {
    return QDir(folder_).filePath(QString::fromStdString(PartialFileName(fileName_.toStdString())));
}

void TDownload::Cancel() {
    // The state is set to Cancelled before the engine's own DownloadCancelled arrives, so
    // StateChanged returns early then and the partial file is removed only here.
    if (state_ != State::Running) return;
    if (request_) request_->cancel();
    state_ = State::Cancelled;
    RemovePartial();
    emit Changed();
}

void TDownload::Progress() {
    if (!request_ || state_ != State::Running) return;
    received_ = request_->receivedBytes();
    total_ = request_->totalBytes();
    // Each sample pairs milliseconds since the start with the bytes received so far.
    speed_.Add(clock_.elapsed(), received_);
    emit Changed();
}

void TDownload::StateChanged() {
    // Only the first final state counts: once state_ leaves Running, later signals are ignored.
    if (!request_ || state_ != State::Running) return;
    switch (request_->state()) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            Finish();
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            state_ = State::Cancelled;
            RemovePartial();
            emit Changed();
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted:
            Fail(request_->interruptReasonString());
            break;
        default:
            break;
    }
}

void TDownload::Finish() {
    received_ = request_->receivedBytes();
    // The total is set to what was received, so a completed download shows the bytes it actually
    // got even if the engine's total was unknown.
    total_ = received_;
    const QString name = MoveIntoPlace(folder_, PartialPath(), fileName_);
    if (name.isEmpty()) return Fail(QStringLiteral("无法保存文件"));
    // The name actually used may differ from the one chosen at the start; the Changed below makes
    // Record rename the kept row.
    fileName_ = name;
    state_ = State::Completed;
    emit Changed();
}

void TDownload::Fail(const QString& error) {
    state_ = State::Failed;
    error_ = error;
    RemovePartial();
    emit Changed();
}

void TDownload::RemovePartial() const {
    // Items that never started have no folder, so nothing is removed for them.
    if (!folder_.isEmpty()) QFile::remove(PartialPath());
}

TDownloads::TDownloads(QWebEngineProfile* profile, StoreAccess store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    // The timer is tied to this object, so destroying TDownloads before the delay cancels the
    // restore.
    QTimer::singleShot(kRestoreDelay, this, &TDownloads::EnsureRestored);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &TDownloads::Start);
    // The window lets its profile go first, while the list can still be written.
    connect(profile, &QObject::destroyed, this, &TDownloads::CancelAll);
}

TDownloads::~TDownloads() {
    // With store_ cleared, the Changed that each cancel emits reaches Record with no store and
    // writes nothing.
    store_ = nullptr;
    CancelAll();
}

const std::vector<TDownload*>& TDownloads::Items() {
    EnsureRestored();
    return items_;
}

void TDownloads::EnsureRestored() {
    if (restored_) return;
    // restored_ is set before Restore runs, so a restore that failed or is re-entered is never
    // tried again.
    restored_ = true;
    Restore();
}

void TDownloads::Restore() {
    store::DownloadStore* kept = store_ ? store_() : nullptr;
    if (kept == nullptr) return;
    try {
        std::set<int64_t> cutOff;
        // Rows the store gives as interrupted lose their leftover files first; their ids are
        // remembered so that only those items say the partial part was deleted.
        for (const store::DownloadRecord& record : kept->InterruptLeftovers()) {
            for (const std::string& file : LeftoverFiles(record.path)) RemoveLeftover(file);
            cutOff.insert(record.id);
        }
        std::vector<store::DownloadRecord> records = kept->List();
        // Oldest first, as this run adds its own.
        std::reverse(records.begin(), records.end());
        for (const store::DownloadRecord& record : records) {
            const QString error = cutOff.count(record.id) != 0
                                      ? QStringLiteral("浏览器上次关闭时未完成，已删除未完成的部分")
                                      : QStringLiteral("未完成");
            items_.push_back(new TDownload(record, error, this));
        }
    } catch (const std::exception& e) {
        qCWarning(lcBrowser).noquote() << "the downloads list of earlier runs is not shown:"
                                       << QString::fromLocal8Bit(e.what());
    }
}

void TDownloads::Keep(TDownload* item) {
    // Restoring first makes the earlier runs' items come before this one in items_.
    EnsureRestored();
    items_.push_back(item);
    store::DownloadStore* kept = store_ ? store_() : nullptr;
    if (kept != nullptr) {
        try {
            store::DownloadRecord record;
            record.path = QFile::encodeName(item->FilePath()).toStdString();
            record.url = item->Url().toStdString();
            record.state = ToStored(item->CurrentState());
            record.receivedBytes = item->ReceivedBytes();
            // A total of 0 or below is stored as -1.
            record.totalBytes = item->TotalBytes() > 0 ? item->TotalBytes() : -1;
            record.started = std::chrono::system_clock::now();
            // Record holds what was written, so a later Changed that alters neither the state nor
            // the path writes nothing.
            item->Record =
                TDownload::Kept{kept->Add(record), item->CurrentState(), item->FilePath()};
        } catch (const std::exception& e) {
            qCWarning(lcBrowser).noquote()
                << "a download not kept in the list:" << QString::fromLocal8Bit(e.what());
        }
    }
    connect(item, &TDownload::Changed, this, [this, item] { Record(item); });
}

void TDownloads::Record(TDownload* item) {
    // Only what a restart needs: its end and its final name, not every chunk.
    if (!item->Record ||
        (item->Record->state == item->CurrentState() && item->Record->path == item->FilePath())) {
        return;
    }
    store::DownloadStore* kept = store_ ? store_() : nullptr;
    if (kept == nullptr) return;
    try {
        if (item->Record->path != item->FilePath()) {
            kept->Rename(item->Record->id, QFile::encodeName(item->FilePath()).toStdString());
        }
        kept->Update(item->Record->id, ToStored(item->CurrentState()), item->ReceivedBytes(),
                     item->TotalBytes() > 0 ? item->TotalBytes() : -1);
        // The remembered values change only after both writes succeed, so after a failure the next
        // Changed tries again.
        item->Record->state = item->CurrentState();
        item->Record->path = item->FilePath();
    } catch (const std::exception& e) {
        qCWarning(lcBrowser).noquote()
            << "a download's end not kept in the list:" << QString::fromLocal8Bit(e.what());
    }
}

int TDownloads::Running() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const TDownload* item) {
        return item->CurrentState() == TDownload::State::Running;
    }));
}

void TDownloads::CancelAll() {
    // Cancel returns at once for any item that is not running, so the profile's destruction and
    // this object's destructor can both call this and each download is cancelled once.
    for (TDownload* item : items_) item->Cancel();
}

void TDownloads::ClearFinished() {
    EnsureRestored();
    const auto finished = [](const TDownload* item) {
        return item->CurrentState() != TDownload::State::Running;
    };
    for (TDownload* item : items_) {
        // deleteLater keeps the items alive until control returns to the event loop, so slots run
        // during this call can still use them.
        if (finished(item)) item->deleteLater();
    }
    items_.erase(std::remove_if(items_.begin(), items_.end(), finished), items_.end());
    if (store::DownloadStore* kept = store_ ? store_() : nullptr) {
        try {
            kept->ClearFinished();
        } catch (const std::exception& e) {
            qCWarning(lcBrowser).noquote()
                << "the downloads list not cleared:" << QString::fromLocal8Bit(e.what());
        }
    }
    emit Cleared();
}

QString TDownloads::Folder() const {
    // The folder is worked out again on each call, so a changed environment variable applies to
    // the next download; only the xdg-user-dir answer is cached.
    return FromPath(ChooseDownloadFolder(qEnvironmentVariable("XDG_DOWNLOAD_DIR").toStdString(),
                                         XdgDownloadAnswer().toStdString(),
                                         QDir::homePath().toStdString()));
}

bool TDownloads::RunningFrom(const QWebEnginePage* page) const {
    return std::any_of(items_.begin(), items_.end(), [page](const TDownload* item) {
        return item->CurrentState() == TDownload::State::Running && item->StartedBy() == page;
    });
}

bool TDownloads::Taken(const QString& folder, const QString& name) const {
    const QDir dir(folder);
    const QString partial = QString::fromStdString(PartialFileName(name.toStdString()));
    const QString intermediate = partial + QLatin1String(kEngineIntermediateSuffix);
    // A running download's final file does not exist until it finishes, so its partial and
    // intermediate names count too; the list check below also covers a name promised to a running
    // download whose files are not on disk yet.
    for (const QString& taken : {name, partial, intermediate}) {
        if (QFileInfo::exists(dir.filePath(taken))) return true;
    }
    for (const TDownload* item : items_) {
        if (item->CurrentState() == TDownload::State::Running && item->Folder() == folder &&
            item->FileName() == name) {
            return true;
        }
    }
    return false;
}

void TDownloads::Start(QWebEngineDownloadRequest* request) {
    // A refused request is cancelled before any item is made, so it never reaches Keep, Added or
    // the store.
    if (gate_ && !gate_(request)) return request->cancel();
    QString suggested;
    if (request->isSavePageDownload()) {
        // One file the engine can open again, named after the page.
        const QWebEnginePage* page = request->page();
        suggested = QString::fromStdString(SavedPageFileName(
            (page != nullptr ? page->title() : request->suggestedFileName()).toStdString(),
            request->url().host().toStdString()));
        request->setSavePageFormat(QWebEngineDownloadRequest::MimeHtmlSaveFormat);
    } else {
        suggested =
            QString::fromStdString(SafeFileName(request->suggestedFileName().toStdString()));
    }
    const QString folder = Folder();
    TDownload* item = nullptr;
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder)) {
        request->cancel();
        item = new TDownload(suggested, QStringLiteral("无法创建下载文件夹 %1").arg(folder), this);
    } else if (const auto name = FreeFileName(suggested.toStdString(), [&](const std::string& n) {
                   return Taken(folder, QString::fromStdString(n));
               })) {
        const QString fileName = QString::fromStdString(*name);
        request->setDownloadDirectory(folder);
        // The engine writes under the partial name, while the item keeps the wanted name for
        // MoveIntoPlace.
        request->setDownloadFileName(QString::fromStdString(PartialFileName(*name)));
        item = new TDownload(request, folder, fileName, this);
        // accept comes after the TDownload has connected to the request's signals, so no progress
        // or state change is missed.
        request->accept();
    } else {
        request->cancel();
        item = new TDownload(suggested, QStringLiteral("没有可用的文件名"), this);
    }
    // Every start, including one that could not begin, goes through Keep and Added, so a failed
    // start is listed and kept too.
    Keep(item);
    emit Added(item);
}

}  // namespace kelbo::shell
