#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/zip.h"

namespace kelbo::zip {

// Reads `size` bytes at `offset` into `out`; false when it cannot.
using ByteSource = std::function<bool(uint64_t offset, char* out, size_t size)>;

// CheckListings over any bytes (`name` for messages).
void CheckListingsOf(const ByteSource& read, uint64_t size, const std::string& name);

// Which inflater reads deflated entries. Fastest: ISA-L's where the build has
// it (about twice zlib's speed, the same streaming and bounded memory), else
// zlib's. Tests and the fuzzer take each.
enum class InflateEngine { Fastest, Zlib };
// Whether Fastest is ISA-L's in this build.
bool FastInflateBuilt();

struct LocalEntry {
    std::string name;          // UTF-8; names that are no valid UTF-8 are taken as GBK
    bool isDirectory = false;  // the name ends in "/"
};

// A ZIP archive read front to back from its local headers, as a download
// brings it in: no seeking, no central directory. Decrypts WinZip AES (AE-1,
// AE-2) with the key set up once per entry (libarchive sets it up for every
// 16-byte block, which made AES packages unpack at about 30 MB/s) and
// traditional PKWARE encryption, inflates deflated entries and checks each
// entry's CRC and authentication code. Whatever the local headers alone do not
// settle is refused with a ZipError (a stored entry whose sizes follow its
// data, other methods, strong encryption): the caller then reads the complete
// file instead. Memory stays bounded whatever the input: the largest header,
// one piece of the source and fixed buffers.
class LocalEntryReader {
  public:
    // Hands out the archive's next piece, in order; empty once there is no more.
    // The piece must stay valid until the next call.
    using Source = std::function<std::string_view()>;

    LocalEntryReader(Source source, std::string password,
                     InflateEngine engine = InflateEngine::Fastest);
    ~LocalEntryReader();
    LocalEntryReader(const LocalEntryReader&) = delete;
    LocalEntryReader& operator=(const LocalEntryReader&) = delete;

    // The next entry's header; nothing at the central directory, where the
    // entries end. The previous entry's data is read first if it was not.
    std::optional<LocalEntry> Next();

    // The current entry's data, decrypted and inflated, handed to `sink` piece
    // by piece; throws ZipError on damage, a wrong password or a failed check
    // (the checks finish at the entry's end). An exception from `sink` ends
    // the reading too.
    void ReadData(const std::function<void(const char* data, size_t size)>& sink);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kelbo::zip
