// Package extraction of any archive into a folder: it succeeds or fails, and
// either way nothing appears outside the target folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/zip.h"
#include "fuzz/fuzz_support.h"
#include "updater/release_files.h"

using namespace kelbo;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path work = fs::absolute("fuzz-extract-" + std::to_string(getpid()));
    fs::remove_all(work);
    const fs::path target = work / "program" / "folder";
    const fs::path package = work / "package.zip";
    fs::create_directories(target);
    std::ofstream(package, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        zip::ExtractAll(package.string(), renova::kPackagePassword, target.string());
    } catch (const zip::ZipError&) {
    }
    // Only the package and the target's own folders may exist beside the target.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work)) {
        const fs::path& p = entry.path();
        const bool inside = p.string().rfind(target.string() + "/", 0) == 0;
        fuzz::Require(inside || p == package || p == target || p == target.parent_path(),
                      "nothing lands outside the target folder");
        fuzz::Require(!entry.is_symlink(), "no symbolic link made");
    }
    fs::remove_all(work);
    return 0;
}
