#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QObject;
class QWebEngineProfile;

namespace kelbo::shell {

// The user's data folder: KELBO_DATA_DIR when set (tests use temporary
// folders), otherwise the desktop's application data folder.
QString DataFolder();

// A file of the data folder through the one reader of outside files: empty
// when it is missing, and, with a line in the log, when it is no regular file
// or larger than maxBytes.
std::string ReadDataFile(const QString& path, uint64_t maxBytes);
// Replaces the file at `path` whole with `text`, readable by the user alone. A
// failure keeps the old file and leaves a log line naming `what`: the state
// still holds for this run.
void SaveDataFile(const QString& path, const std::string& text, const char* what);

// One persistent profile shared by every tab, so cookies and logins survive a
// restart, in the data folder made the user's alone. It must outlive every
// page that uses it.
QWebEngineProfile* CreateBrowserProfile(QObject* parent);
// A profile held in memory alone (cookies, cache, storage), for a private
// window: nothing of it reaches the disk and it ends with its owner.
QWebEngineProfile* CreatePrivateProfile(QObject* parent);

}  // namespace kelbo::shell
