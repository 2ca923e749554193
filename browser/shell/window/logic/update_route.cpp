/*
 * Picks who installs an offered release from whether one is due and whether the program folder is
 * writable.
 */
#include "browser/shell/window/logic/update_route.h"

namespace kelbo::shell {

// A due update goes to renova only when the program folder can be written.
UpdateRoute RouteUpdate(bool updateDue, bool programFolderWritable) {
    if (!updateDue) return UpdateRoute::UpToDate;
    return programFolderWritable ? UpdateRoute::HandOff : UpdateRoute::SystemPackages;
}

}  // namespace kelbo::shell
