// The update journal as the next start finds it: whatever it holds, the
// recovery ends, and nothing outside the program folder is touched.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/zip.h"
#include "common/zip_commit.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;
using namespace kelbo;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root =
        fs::temp_directory_path() / ("kelbo-fuzz-journal-" + std::to_string(getpid()));
    const fs::path program = root / "program";
    const fs::path outside = root / "outside";
    fs::remove_all(root);
    fs::create_directories(program / "skin");
    fs::create_directories(outside);
    Write(program / "KelboIE", "browser");
    Write(program / "skin" / ".kelbo-1111111111111111.part", "staged");
    Write(outside / "x", "someone else's");
    Write(outside / ".kelbo-2222222222222222.part", "someone else's too");
    fs::create_symlink(outside, program / "linked");
    Write(program / zip::kCommitJournal, std::string(fuzz::Text(data, size)));

    zip::RecoverInterruptedInstall(program.string());

    fuzz::Require(Read(outside / "x") == "someone else's", "nothing outside is replaced");
    fuzz::Require(Read(outside / ".kelbo-2222222222222222.part") == "someone else's too",
                  "nothing outside is removed");
    fuzz::Require(fs::exists(program / "KelboIE") || fs::exists(program / "skin"),
                  "the program folder stays");
    return 0;
}
