// The check of a ZIP file's two listings on any bytes: it agrees or refuses,
// never reads outside the bytes, never crashes.
#include <cstring>

#include "common/zip_stream.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zip::ByteSource read = [&](uint64_t offset, char* out, size_t bytes) {
        if (offset > size || bytes > size - offset) return false;
        std::memcpy(out, data + offset, bytes);
        return true;
    };
    try {
        zip::CheckListingsOf(read, size, "fuzz.zip");
    } catch (const zip::ZipError&) {
    }
    return 0;
}
