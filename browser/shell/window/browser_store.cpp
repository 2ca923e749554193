/*
 * Opens the browser's database on a worker thread that Prepare() starts, and hands the result to
 * the first Get(), which waits for it, logs what preparing the folder changed, and reports a
 * database that is missing or was replaced. Open() is static and returns everything in an Opened
 * value, so the worker touches no member; opening_, tried_ and database_ are all the two sides
 * share. After the first Get(), tried_ stays true and every later call returns the stored pointer,
 * even a null one, without opening again.
 */
#include "browser/shell/window/browser_store.h"

#include <QElapsedTimer>
#include <QFile>

#include "browser/shell/tabs/web_profile.h"
#include "browser/store/database.h"
#include "common/error.h"
#include "common/files.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

TBrowserStore::TBrowserStore() = default;
TBrowserStore::~TBrowserStore() = default;

void TBrowserStore::Tell(const QString& text) const {
    if (notice_) notice_(text);
}

// Any exception from preparing the folder or opening the database ends up in `error`, so the
// future never rethrows and Get() sees a null database instead. When PrepareDataFolder throws,
// folderChanges stays empty.
TBrowserStore::Opened TBrowserStore::Open(const std::string& folder) {
    Opened opened;
    try {
        opened.folderChanges = PrepareDataFolder(folder);
        opened.database =
            store::Database::Open(std::filesystem::path(folder) / store::kDatabaseFileName);
    } catch (const std::exception& e) {
        opened.error = e.what();
    }
    return opened;
}

void TBrowserStore::Prepare() {
    // get() leaves the future invalid, so after Get() it is tried_ that keeps a second Prepare()
    // from opening again.
    if (tried_ || opening_.valid()) return;
    // The connection is the window's once handed over; SQLite allows a
    // connection to change threads while only one uses it at a time.
    opening_ = std::async(std::launch::async, &TBrowserStore::Open,
                          QFile::encodeName(DataFolder()).toStdString());
}

store::Database* TBrowserStore::Get() {
    if (tried_) return database_.get();
    Prepare();
    // Set before the wait, so every later call takes the early return, even when the open failed.
    tried_ = true;
    QElapsedTimer waiting;
    waiting.start();
    // Returns at once when Prepare() ran early enough for the worker to finish.
    Opened opened = opening_.get();
    qCDebug(lcBrowser) << "database: the first use waited" << waiting.elapsed()
                       << "ms for the open";
    for (const std::string& change : opened.folderChanges) {
        qCWarning(lcBrowser).noquote() << QString::fromLocal8Bit(change.c_str());
    }
    database_ = std::move(opened.database);
    if (database_ == nullptr) {
        qCWarning(lcBrowser).noquote()
            << "no history, bookmarks or session this run; the database is left as it is:"
            << QString::fromLocal8Bit(opened.error.c_str());
        Tell(
            QStringLiteral("历史记录和收藏暂时无法使用：浏览器的数据库正被其他程序占用，"
                           "或者读取失败。本次运行不记录历史、不保存收藏和打开的标签页；"
                           "数据库原样保留，下次启动时再试。"));
        return nullptr;
    }
    // A non-empty Problem() means a database did open, but the old file now lies at KeptAside()
    // and a fresh one is in use.
    if (!database_->Problem().empty()) {
        const QString aside = QFile::decodeName(database_->KeptAside().c_str());
        qCWarning(lcBrowser).noquote()
            << "the browser's database was unusable and is kept aside as" << aside << "-"
            << QString::fromStdString(database_->Problem());
        Tell(QStringLiteral("浏览器的数据库已损坏或不是本浏览器的数据库，已原样移到 %1；"
                            "历史记录和收藏从一个新的数据库重新开始。")
                 .arg(aside));
    }
    return database_.get();
}

}  // namespace kelbo::shell
