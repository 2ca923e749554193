#pragma once

#include <QString>
#include <string>

class QObject;
class QWebEngineProfile;

namespace kelbo::shell {

// The user's data folder: KELBO_DATA_DIR when set (tests use temporary
// folders), otherwise the desktop's application data folder.
QString DataFolder();

// Replaces the file at `path` whole with `text`. A failure keeps the old file
// and leaves a log line naming `what`: the state still holds for this run.
void SaveDataFile(const QString& path, const std::string& text, const char* what);

// One persistent profile shared by every tab, so cookies and logins survive a
// restart. It must outlive every page that uses it.
QWebEngineProfile* CreateBrowserProfile(QObject* parent);

}  // namespace kelbo::shell
