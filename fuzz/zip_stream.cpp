// The front-to-back ZIP reader on any bytes, cut into pieces of any sizes:
// it reads or refuses, never crashes, and its memory stays bounded.
#include <cstring>

#include "common/update_contract.h"
#include "common/zip_stream.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the pieces' size, so piece boundaries fall anywhere.
    const size_t pieceBytes = 1 + data[0] % 64;
    std::string_view rest = fuzz::Text(data + 1, size - 1);
    zip::LocalEntryReader reader(
        [&] {
            const std::string_view piece = rest.substr(0, pieceBytes);
            rest.remove_prefix(piece.size());
            return piece;
        },
        update::kPackagePassword);
    constexpr size_t kMaxOutput = 16 << 20;  // a bomb is cut off here, as the installer's limit does
    size_t produced = 0;
    try {
        while (std::optional<zip::LocalEntry> entry = reader.Next()) {
            fuzz::Require(entry->name.find('\0') == std::string::npos, "no NUL in a name");
            reader.ReadData([&](const char*, size_t bytes) {
                fuzz::Require(bytes > 0, "no empty pieces");
                produced += bytes;
                if (produced > kMaxOutput) throw zip::ZipError("output limit");
            });
        }
    } catch (const zip::ZipError&) {
    }
    return 0;
}
