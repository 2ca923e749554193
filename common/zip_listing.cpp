// The two listings of a ZIP file, held against each other from the raw
// headers: readers differ in which one they trust (libarchive's seekable
// reader takes local names, unzip and 7z central ones), so a package whose
// listings disagree would install other files than every other tool shows.
#include <cstring>
#include <fstream>
#include <set>

#include "common/zip.h"
#include "common/zip_internal.h"
#include "common/zip_stream.h"

namespace kelbo::zip {

using detail::Quoted;

namespace {

// Record signatures, compared against the first four bytes of each record read little-endian.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
// The end record's fixed part; its comment can add up to kMaxCommentBytes, so the record always
// starts within the last 22 + 65535 bytes.
constexpr size_t kEndBytes = 22;
constexpr size_t kMaxCommentBytes = 0xFFFF;
constexpr size_t kCentralHeaderBytes = 46;
constexpr size_t kLocalHeaderBytes = 30;
// A central directory is about 100 bytes an entry; more than this is no package.
constexpr uint64_t kMaxCentralDirectoryBytes = 64ull << 20;

// Little-endian readers; callers must make sure that 2, 4 or 8 bytes exist at p.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const unsigned char* p) {
    return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}

// One entry as one header gives it; the local and central versions are compared field by field.
struct Listed {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    uint64_t localOffset = 0;
};

// Sizes and offset marked 0xFFFFFFFF come from the ZIP64 extra field, in
// this order, each only when marked.
void ApplyZip64(std::string_view extra, Listed& entry, bool withOffset) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    size_t at = 0;
    // The extra field is a run of blocks, each a 2-byte id and 2-byte size followed by that many
    // bytes; a block that runs past the end stops the walk and leaves the entry unchanged.
    while (at + 4 <= extra.size()) {
        const uint16_t id = U16(p + at), size = U16(p + at + 2);
        if (at + 4 + size > extra.size()) break;
        if (id == 0x0001) {
            size_t field = at + 4;
            const size_t end = field + size;
            // Uncompressed comes before compressed, and only marked values take 8 bytes: with only
            // the compressed size marked, the block's first 8 bytes become the compressed size.
            for (uint64_t* value : {&entry.uncompressed, &entry.compressed}) {
                if (*value != 0xFFFFFFFF) continue;
                // A block too short for a marked value leaves it at 0xFFFFFFFF, which later
                // comparisons or reads then reject.
                if (field + 8 > end) return;
                *value = U64(p + field);
                field += 8;
            }
            // Only the central header carries a local header offset, so local headers pass
            // withOffset false.
            if (withOffset && entry.localOffset == 0xFFFFFFFF && field + 8 <= end) {
                entry.localOffset = U64(p + field);
            }
            return;
        }
        at += 4 + size;
    }
}

// Checks one archive: Run finds the end record, reads the whole central directory and compares
// each central entry with the local header it points at, throwing on the first disagreement.
class Checker {
  public:
    Checker(const ByteSource& read, uint64_t size, std::string name)
        : read_(read), size_(size), name_(std::move(name)) {}

    void Run() {
        uint64_t directoryOffset = 0, directorySize = 0, count = 0;
        FindEnd(directoryOffset, directorySize, count);
        // directoryOffset is checked against size_ first so that size_ - directoryOffset cannot
        // wrap below zero.
        if (directorySize > kMaxCentralDirectoryBytes || directoryOffset > size_ ||
            directorySize > size_ - directoryOffset) {
            Refuse("its central directory lies outside the file");
        }
        // The 64 MiB cap keeps this allocation bounded and the cast to size_t lossless.
        std::string directory = Read(directoryOffset, static_cast<size_t>(directorySize));
        const auto* p = reinterpret_cast<const unsigned char*>(directory.data());
        size_t at = 0;
        std::set<uint64_t> offsets;
        for (uint64_t i = 0; i < count; ++i) {
            // The entry count comes from the end record; a directory holding fewer headers than
            // that count is refused here.
            if (at + kCentralHeaderBytes > directory.size() || U32(p + at) != kCentralSignature) {
                Refuse("its central directory is damaged");
            }
            Listed central;
            central.flags = U16(p + at + 8);
            central.method = U16(p + at + 10);
            central.crc = U32(p + at + 16);
            central.compressed = U32(p + at + 20);
            central.uncompressed = U32(p + at + 24);
            // Name, extra and comment lengths sit at 28, 30 and 32 in the central header; the
            // offset follows at 42.
            const size_t nameBytes = U16(p + at + 28), extraBytes = U16(p + at + 30),
                         commentBytes = U16(p + at + 32);
            central.localOffset = U32(p + at + 42);
            const size_t variable = nameBytes + extraBytes + commentBytes;
            if (at + kCentralHeaderBytes + variable > directory.size()) {
                Refuse("its central directory is damaged");
            }
            central.name = directory.substr(at + kCentralHeaderBytes, nameBytes);
            ApplyZip64(std::string_view(directory).substr(at + kCentralHeaderBytes + nameBytes,
                                                          extraBytes),
                       central, true);
            at += kCentralHeaderBytes + variable;
            // Two central entries naming one local header would let two names share one file's
            // data.
            if (!offsets.insert(central.localOffset).second) {
                Refuse("two entries share the data of " + Quoted(central.name));
            }
            CompareLocal(central);
        }
    }

  private:
    // Every refusal throws ZipError with the file's name first, so callers never see a
    // half-checked result.
    [[noreturn]] void Refuse(const std::string& why) const {
        throw ZipError("Refused " + Quoted(name_) + ": " + why);
    }

    std::string Read(uint64_t offset, size_t bytes) const {
        std::string out(bytes, '\0');
        // The bounds are checked before read_ runs, in an order that cannot underflow; a read_
        // that fails reports the same as a short file.
        if (offset > size_ || bytes > size_ - offset || !read_(offset, out.data(), bytes)) {
            Refuse("it ends early");
        }
        return out;
    }

    void FindEnd(uint64_t& directoryOffset, uint64_t& directorySize, uint64_t& count) const {
        if (size_ < kEndBytes) Refuse("it is no ZIP archive");
        // For a file of 100 bytes the whole file is read; for a large one only its last 65557
        // bytes.
        const uint64_t tail = std::min<uint64_t>(size_, kEndBytes + kMaxCommentBytes);
        const std::string bytes = Read(size_ - tail, static_cast<size_t>(tail));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        // Starting one past the last possible position lets the first decrement land on
        // bytes.size() - 22, e.g. 78 for a 100-byte tail.
        size_t at = bytes.size() - kEndBytes + 1;
        do {
            --at;
            // A signature counts only when its comment length runs exactly to the file's end, so a
            // signature-like run inside a comment is skipped.
            if (U32(p + at) == kEndSignature && at + kEndBytes + U16(p + at + 20) == bytes.size()) {
                break;
            }
        } while (at > 0);
        // After the loop, at is the match or 0.
        if (U32(p + at) != kEndSignature) Refuse("it is no ZIP archive");
        count = U16(p + at + 10);
        directorySize = U32(p + at + 12);
        directoryOffset = U32(p + at + 16);
        // The end record's absolute position, needed to find the ZIP64 locator just before it.
        const uint64_t endOffset = size_ - tail + at;
        // Any field at its maximum means the real values live in the ZIP64 end record.
        if (count != 0xFFFF && directorySize != 0xFFFFFFFF && directoryOffset != 0xFFFFFFFF) {
            return;
        }
        // ZIP64: the locator just before the end record names the real one.
        if (endOffset < 20) Refuse("its ZIP64 end record is missing");
        const std::string locator = Read(endOffset - 20, 20);
        const auto* l = reinterpret_cast<const unsigned char*>(locator.data());
        if (U32(l) != kZip64LocatorSignature) Refuse("its ZIP64 end record is missing");
        // Bytes 8 to 15 of the 20-byte locator give the ZIP64 end record's offset; Read rejects an
        // offset outside the file.
        const std::string end64 = Read(U64(l + 8), 56);
        const auto* e = reinterpret_cast<const unsigned char*>(end64.data());
        if (U32(e) != kZip64EndSignature) Refuse("its ZIP64 end record is damaged");
        // In the ZIP64 end record the total entry count, directory size and directory offset sit
        // at 32, 40 and 48.
        count = U64(e + 32);
        directorySize = U64(e + 40);
        directoryOffset = U64(e + 48);
    }

    void CompareLocal(const Listed& central) const {
        // Only the 30-byte fixed part is read first, since the name and extra lengths come from
        // it.
        const std::string header = Read(central.localOffset, kLocalHeaderBytes);
        const auto* p = reinterpret_cast<const unsigned char*>(header.data());
        if (U32(p) != kLocalSignature) {
            Refuse("the central directory points at no local header for " + Quoted(central.name));
        }
        Listed local;
        local.flags = U16(p + 6);
        local.method = U16(p + 8);
        local.crc = U32(p + 14);
        local.compressed = U32(p + 18);
        local.uncompressed = U32(p + 22);
        const size_t nameBytes = U16(p + 26), extraBytes = U16(p + 28);
        const std::string variable =
            Read(central.localOffset + kLocalHeaderBytes, nameBytes + extraBytes);
        local.name = variable.substr(0, nameBytes);
        ApplyZip64(std::string_view(variable).substr(nameBytes), local, false);
        if (local.name != central.name) {
            Refuse("the local header names " + Quoted(local.name) +
                   " where the central directory names " + Quoted(central.name));
        }
        // Bit 0 is the encryption flag; the two headers must agree on it as well as on the method.
        if (local.method != central.method || (local.flags & 1) != (central.flags & 1)) {
            Refuse("the local header and the central directory give " + Quoted(central.name) +
                   " different methods");
        }
        // With bit 3 the sizes and CRC follow the data; the readers check those.
        if ((local.flags & 8) == 0 &&
            (local.compressed != central.compressed || local.uncompressed != central.uncompressed ||
             local.crc != central.crc)) {
            Refuse("the local header and the central directory give " + Quoted(central.name) +
                   " different sizes");
        }
    }

    // Held by reference, so the ByteSource must outlive the Checker.
    const ByteSource& read_;
    // Total file size, the bound for every Read.
    const uint64_t size_;
    const std::string name_;
};

}  // namespace

void CheckListingsOf(const ByteSource& read, uint64_t size, const std::string& name) {
    // The Checker lives only for this statement, so read need only live for the call.
    Checker(read, size, name).Run();
}

void CheckListings(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ZipError("Cannot open " + Quoted(path) + ": " + std::strerror(errno));
    // The file's size comes from seeking to its end; tellg gives -1 on failure.
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (end < 0) throw ZipError("Cannot read " + Quoted(path));
    const ByteSource read = [&in](uint64_t offset, char* out, size_t bytes) {
        // clear resets the flags a failed or short read left, which would otherwise make every
        // later seek and read fail.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        // A read of fewer than bytes leaves the stream failed, so this returns false.
        return static_cast<bool>(in.read(out, static_cast<std::streamsize>(bytes)));
    };
    CheckListingsOf(read, static_cast<uint64_t>(end), path);
}

}  // namespace kelbo::zip
