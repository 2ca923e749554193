#include "browser/shell/window/font_config_loader.h"

#include <fontconfig/fontconfig.h>

namespace kelbo::shell {

// Qt's font database and the web engine take the configuration loaded here:
// fontconfig keeps one current configuration per process.
FontConfigLoader::FontConfigLoader() : thread_([] { FcInit(); }) {}

FontConfigLoader::~FontConfigLoader() { Wait(); }

void FontConfigLoader::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace kelbo::shell
