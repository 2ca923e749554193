// The front-to-back ZIP reader on any bytes, cut into pieces of any sizes:
// it reads or refuses, never crashes, and its memory stays bounded.
#include "common/zip_stream.h"

#include <cstring>

#include "common/update_contract.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the pieces' size, so piece boundaries fall anywhere,
    // and its top bit the inflater: both read the same hostile bytes.
    const size_t pieceBytes = 1 + data[0] % 64;
    const zip::InflateEngine engine =
        data[0] & 0x80 ? zip::InflateEngine::Zlib : zip::InflateEngine::Fastest;
    std::string_view rest = fuzz::Text(data + 1, size - 1);
    zip::LocalEntryReader reader(
        [&] {
            const std::string_view piece = rest.substr(0, pieceBytes);
            rest.remove_prefix(piece.size());
            return piece;
        },
        update::kPackagePassword, engine);
    // A bomb is cut off here, as the installer's limit does.
    constexpr size_t kMaxOutput = 16 << 20;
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
