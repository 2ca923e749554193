#include "browser/shell/downloads/downloads.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <algorithm>

namespace kelbo::shell {

namespace {

QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The desktop's configured download folder, asked once.
const QString& XdgDownloadAnswer() {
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
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto name = FreeFileName(wanted.toStdString(), taken);
        if (!name) return {};
        const QString target = dir.filePath(QString::fromStdString(*name));
        const QByteArray from = QFile::encodeName(partialPath);
        const QByteArray to = QFile::encodeName(target);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return QString::fromStdString(*name);
        }
        if (errno == EEXIST) continue;
        // A file system without hard links.
        if (!QFileInfo::exists(target) && ::rename(from.constData(), to.constData()) == 0) {
            return QString::fromStdString(*name);
        }
        return {};
    }
    return {};
}

}  // namespace

TDownload::TDownload(QWebEngineDownloadRequest* request, QString folder, QString fileName,
                     QObject* parent)
    : QObject(parent),
      request_(request),
      folder_(std::move(folder)),
      fileName_(std::move(fileName)) {
    clock_.start();
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &TDownload::Progress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &TDownload::Progress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &TDownload::StateChanged);
}

const QWebEnginePage* TDownload::StartedBy() const { return request_ ? request_->page() : nullptr; }

TDownload::TDownload(QString fileName, QString error, QObject* parent)
    : QObject(parent),
      fileName_(std::move(fileName)),
      state_(State::Failed),
      error_(std::move(error)) {}

TDownload::~TDownload() {
    // Whatever ends the program leaves no partial file behind.
    if (state_ == State::Running) {
        if (request_) request_->cancel();
        RemovePartial();
    }
}

QString TDownload::FilePath() const { return QDir(folder_).filePath(fileName_); }

QString TDownload::PartialPath() const {
    return QDir(folder_).filePath(QString::fromStdString(PartialFileName(fileName_.toStdString())));
}

void TDownload::Cancel() {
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
    speed_.Add(clock_.elapsed(), received_);
    emit Changed();
}

void TDownload::StateChanged() {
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
    total_ = received_;
    const QString name = MoveIntoPlace(folder_, PartialPath(), fileName_);
    if (name.isEmpty()) return Fail(QStringLiteral("无法保存文件"));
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
    if (!folder_.isEmpty()) QFile::remove(PartialPath());
}

TDownloads::TDownloads(QWebEngineProfile* profile, QObject* parent) : QObject(parent) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &TDownloads::Start);
}

QString TDownloads::Folder() const {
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
    if (QFileInfo::exists(dir.filePath(name)) || QFileInfo::exists(dir.filePath(partial)))
        return true;
    for (const TDownload* item : items_) {
        if (item->CurrentState() == TDownload::State::Running && item->Folder() == folder &&
            item->FileName() == name) {
            return true;
        }
    }
    return false;
}

void TDownloads::Start(QWebEngineDownloadRequest* request) {
    // A page saved with "save as" is not a download of ours.
    if (request->isSavePageDownload()) return;
    const QString suggested =
        QString::fromStdString(SafeFileName(request->suggestedFileName().toStdString()));
    const QString folder = Folder();
    TDownload* item = nullptr;
    if (!QDir().mkpath(folder)) {
        request->cancel();
        item = new TDownload(suggested, QStringLiteral("无法创建下载文件夹 %1").arg(folder), this);
    } else if (const auto name = FreeFileName(suggested.toStdString(), [&](const std::string& n) {
                   return Taken(folder, QString::fromStdString(n));
               })) {
        const QString fileName = QString::fromStdString(*name);
        request->setDownloadDirectory(folder);
        request->setDownloadFileName(QString::fromStdString(PartialFileName(*name)));
        item = new TDownload(request, folder, fileName, this);
        request->accept();
    } else {
        request->cancel();
        item = new TDownload(suggested, QStringLiteral("没有可用的文件名"), this);
    }
    items_.push_back(item);
    emit Added(item);
}

}  // namespace kelbo::shell
