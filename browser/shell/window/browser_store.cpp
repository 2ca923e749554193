#include "browser/shell/window/browser_store.h"

#include <QFile>

#include "browser/shell/tabs/web_profile.h"
#include "browser/store/database.h"
#include "common/error.h"
#include "common/files.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

TBrowserStore::TBrowserStore() = default;
TBrowserStore::~TBrowserStore() = default;

store::Database* TBrowserStore::Get() {
    if (tried_) return database_.get();
    tried_ = true;
    const std::string folder = QFile::encodeName(DataFolder()).toStdString();
    try {
        for (const std::string& change : PrepareDataFolder(folder)) {
            qCWarning(lcBrowser).noquote() << QString::fromLocal8Bit(change.c_str());
        }
        database_ = store::Database::Open(std::filesystem::path(folder) / store::kDatabaseFileName);
    } catch (const std::exception& e) {
        qCWarning(lcBrowser).noquote()
            << "no history, bookmarks or session this run:" << QString::fromLocal8Bit(e.what());
        return nullptr;
    }
    if (!database_->Problem().empty()) {
        qCWarning(lcBrowser).noquote() << "the browser's database was unusable and is kept aside as"
                                       << QString::fromStdString(database_->KeptAside().string())
                                       << "-" << QString::fromStdString(database_->Problem());
    }
    return database_.get();
}

}  // namespace kelbo::shell
