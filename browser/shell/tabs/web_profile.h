#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

namespace kelbo::shell {

// The user's data folder: KELBO_DATA_DIR when set (tests use temporary
// folders), otherwise the desktop's application data folder.
QString DataFolder();

// One persistent profile shared by every tab, so cookies and logins survive a
// restart. It must outlive every page that uses it.
QWebEngineProfile* CreateBrowserProfile(QObject* parent);

}  // namespace kelbo::shell
