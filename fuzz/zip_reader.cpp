// The ZIP reader on any file: listing and reading each member either works or
// fails cleanly, and no member is read past the settings limit.
#include <unistd.h>

#include <fstream>

#include "browser/services/tzipfile.h"
#include "common/zip.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "fuzz-zip-" + std::to_string(getpid()) + ".zip";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        zip::Archive archive(path, TZipFile::ArchivePassword());
        for (const zip::EntryInfo& entry : archive.List()) {
            std::string out;
            archive.ReadMember(entry.name, out, TZipFile::kMaxMemberBytes);
            fuzz::Require(out.size() <= TZipFile::kMaxMemberBytes, "member read within the limit");
        }
    } catch (const zip::ZipError&) {
    }
    unlink(path.c_str());
    return 0;
}
