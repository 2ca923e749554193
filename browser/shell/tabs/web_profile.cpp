#include "browser/shell/tabs/web_profile.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "common/qt/logging.h"

namespace kelbo::shell {

QString DataFolder() {
    const QString overridden = qEnvironmentVariable("KELBO_DATA_DIR");
    if (!overridden.isEmpty()) return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void SaveDataFile(const QString& path, const std::string& text, const char* what) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(text));
        if (file.commit()) return;
    }
    qCWarning(lcBrowser) << what << "not saved:" << file.errorString();
}

QWebEngineProfile* CreateBrowserProfile(QObject* parent) {
    const QString folder = DataFolder();
    QDir().mkpath(folder);
    auto* profile = new QWebEngineProfile(QStringLiteral("KelboIE"), parent);
    profile->setPersistentStoragePath(folder + QStringLiteral("/web"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // A page's own popups open as tabs, as they did in the system's browser.
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    return profile;
}

}  // namespace kelbo::shell
