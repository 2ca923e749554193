#pragma once

namespace kelbo::shell {

// Who installs a release the update server offers.
enum class UpdateRoute {
    UpToDate,        // nothing to install
    HandOff,         // renova installs it over the program folder
    SystemPackages,  // the folder is not the user's to write (a system package):
                     // the system's packages bring the release, renova could not
};

UpdateRoute RouteUpdate(bool updateDue, bool programFolderWritable);

// The status line's note for SystemPackages, UTF-8.
inline constexpr const char* kUpdateFromSystemPackagesNote =
    "有新版本可用，请通过系统的软件包更新浏览器。";

}  // namespace kelbo::shell
