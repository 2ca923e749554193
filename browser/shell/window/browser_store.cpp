#include "browser/shell/window/browser_store.h"

#include <QFile>

#include "browser/shell/tabs/web_profile.h"
#include "browser/store/database.h"
#include "common/error.h"
#include "common/files.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

TBrowserStore::TBrowserStore() : shared_(std::make_shared<Shared>()) {}
TBrowserStore::~TBrowserStore() = default;

void TBrowserStore::Tell(const QString& text) const {
    if (notice_) notice_(text);
}

store::Database* TBrowserStore::Get() {
    std::unique_ptr<store::Database>& database = shared_->database;
    if (shared_->tried) return database.get();
    shared_->tried = true;
    const std::string folder = QFile::encodeName(DataFolder()).toStdString();
    try {
        for (const std::string& change : PrepareDataFolder(folder)) {
            qCWarning(lcBrowser).noquote() << QString::fromLocal8Bit(change.c_str());
        }
        database = store::Database::Open(std::filesystem::path(folder) / store::kDatabaseFileName);
    } catch (const std::exception& e) {
        qCWarning(lcBrowser).noquote()
            << "no history, bookmarks or session this run; the database is left as it is:"
            << QString::fromLocal8Bit(e.what());
        Tell(
            QStringLiteral("历史记录和收藏暂时无法使用：浏览器的数据库正被其他程序占用，"
                           "或者读取失败。本次运行不记录历史、不保存收藏和打开的标签页；"
                           "数据库原样保留，下次启动时再试。"));
        return nullptr;
    }
    if (!database->Problem().empty()) {
        const QString aside = QFile::decodeName(database->KeptAside().c_str());
        qCWarning(lcBrowser).noquote()
            << "the browser's database was unusable and is kept aside as" << aside << "-"
            << QString::fromStdString(database->Problem());
        Tell(QStringLiteral("浏览器的数据库已损坏或不是本浏览器的数据库，已原样移到 %1；"
                            "历史记录和收藏从一个新的数据库重新开始。")
                 .arg(aside));
    }
    return database.get();
}

}  // namespace kelbo::shell
