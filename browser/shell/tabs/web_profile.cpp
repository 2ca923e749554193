/*
 * Reads and writes files in the user's data folder and makes the web engine profiles the tabs use.
 * File errors arrive as KelboError and end as a warning in the log, so a missing or unwritable
 * file never stops start-up. CreateBrowserProfile prepares the data folder, logging each change
 * reported, before placing the persistent profile's storage and cache inside it.
 */
#include "browser/shell/tabs/web_profile.h"

#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "common/error.h"
#include "common/files.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

QString DataFolder() { return UserDataFolder(); }

std::string ReadDataFile(const QString& path, uint64_t maxBytes) {
    try {
        // A missing file gives an empty optional, which becomes an empty string, as a caught error
        // does.
        return ReadWholeFileIfPresent(QFile::encodeName(path).toStdString(), maxBytes)
            .value_or(std::string());
    } catch (const KelboError& e) {
        qCWarning(lcBrowser).noquote()
            << QString::fromLocal8Bit(e.what()) << "- starting without it";
        return {};
    }
}

void SaveDataFile(const QString& path, const std::string& text, const char* what) {
    try {
        WriteFileAtomically(QFile::encodeName(path).toStdString(), text, FileAccess::OwnerOnly);
    } catch (const KelboError& e) {
        qCWarning(lcBrowser).noquote() << what << "not saved:" << QString::fromLocal8Bit(e.what());
    }
}

// A script opens a window only on the user's click; the popup blocker lets
// the sites the user allowed open theirs.
static void BlockScriptWindows(QWebEngineProfile* profile) {
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

QWebEngineProfile* CreateBrowserProfile(QObject* parent) {
    const QString folder = DataFolder();
    try {
        // A folder that cannot be prepared is only logged; the profile is still made over the same
        // folder.
        for (const std::string& change :
             PrepareDataFolder(QFile::encodeName(folder).toStdString())) {
            qCWarning(lcBrowser).noquote() << QString::fromLocal8Bit(change.c_str());
        }
    } catch (const KelboError& e) {
        qCWarning(lcBrowser).noquote() << QString::fromLocal8Bit(e.what());
    }
    // A named profile keeps its data on disk: storage under web/ and the cache under cache/ in the
    // data folder.
    auto* profile = new QWebEngineProfile(QStringLiteral("KelboIE"), parent);
    profile->setPersistentStoragePath(folder + QStringLiteral("/web"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    BlockScriptWindows(profile);
    return profile;
}

QWebEngineProfile* CreatePrivateProfile(QObject* parent) {
    // A profile without a name is off the record.
    auto* profile = new QWebEngineProfile(parent);
    BlockScriptWindows(profile);
    return profile;
}

}  // namespace kelbo::shell
