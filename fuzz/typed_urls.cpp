// The typed-address readers on any database file: the first byte picks the
// browser whose history file the rest becomes, in a home folder of its own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/platform.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const fs::path home = fs::absolute("fuzz-home-" + std::to_string(getpid()));
    fs::remove_all(home);
    const bool firefox = data[0] & 1;
    const fs::path file = firefox ? home / ".mozilla/firefox/p.default/places.sqlite"
                                  : home / ".config/chromium/Default/History";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    setenv("HOME", home.c_str(), 1);
    platform::TypedUrls();
    fs::remove_all(home);
    return 0;
}
