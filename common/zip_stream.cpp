/*
 * Reads a ZIP archive front to back from a pull-only source, one local entry at a time. Input
 * buffers the source with just enough look-ahead for one header, and Next parses that header and
 * its extra fields into the shared State. ReadData then uses that State to strip the ZipCrypto or
 * WinZipAes prefix, decrypt a copy of each chunk and inflate it or pass it through. It also runs
 * the CRC and the AES authentication code over exactly the entry's bytes, pushes any over-read
 * bytes back into Input, and checks the trailing descriptor or the header sizes. Next must come
 * before each ReadData, and Next first drains an entry whose data was never read, so the input
 * always sits at a record boundary.
 */
#include "common/zip_stream.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "common/zip_internal.h"
#include "common/zip_stream_inflate.h"

namespace kelbo::zip {
namespace {

using detail::Quoted;

// Record signatures compared with the first four little-endian bytes at the read position; Next
// stops at any of the central-directory or end records.
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfCentral = 0x06054b50;
constexpr uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr uint32_t kDescriptor = 0x08074b50;
// Fixed part of a local header; the name and the extra field follow it, with lengths read from its
// last four bytes.
constexpr size_t kLocalHeaderBytes = 30;

// General-purpose flag bits; with bit 3 set, the CRC and sizes come again in a descriptor after
// the data.
constexpr uint16_t kEncrypted = 1;
constexpr uint16_t kSizesAfterData = 1 << 3;
constexpr uint16_t kStrongEncryption = 1 << 6;
constexpr uint16_t kMaskedHeaders = 1 << 13;

// AES entries carry 99 in the header's method field and the real method inside the AES extra
// field.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kAesMethod = 99;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kAesExtra = 0x9901;

constexpr size_t kAesMacBytes = 10;
constexpr size_t kAesVerifierBytes = 2;
constexpr unsigned kAesIterations = 1000;
constexpr size_t kZipCryptoHeaderBytes = 12;
// Size of the State work and out buffers, and also the largest keystream batch built by WinZipAes.
constexpr size_t kWorkBytes = 64 * 1024;

// Each byte goes through unsigned char so a high byte cannot sign-extend; U32 and U64 are built
// from two narrower little-endian halves.
uint16_t U16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                        << 8);
}
uint32_t U32(const char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// Every rejection is a ZipError, the one exception type this reader raises itself.
[[noreturn]] void Refuse(const std::string& why) { throw ZipError(why); }

// The archive's bytes with look-ahead enough for one header. Holds at most
// what was asked for plus one piece of the source.
class Input {
  public:
    explicit Input(LocalEntryReader::Source source) : source_(std::move(source)) {}

    // At least n bytes ahead; false when the source ends first.
    bool Ensure(size_t n) {
        // Before appending, the bytes already skipped are discarded, so the buffer holds only
        // unread bytes plus the newest piece; pointers from Data() become invalid after any Ensure
        // that appends.
        while (buffer_.size() - pos_ < n) {
            // Once the source has returned empty, later calls fail without asking it again.
            if (ended_) return false;
            const std::string_view piece = source_();
            if (piece.empty()) {
                ended_ = true;
                return false;
            }
            buffer_.erase(0, pos_);
            pos_ = 0;
            buffer_.append(piece);
        }
        return true;
    }
    const char* Data() const { return buffer_.data() + pos_; }
    size_t Available() const { return buffer_.size() - pos_; }
    void Skip(size_t n) { pos_ += n; }
    // Puts bytes skipped already back in front.
    void Unread(std::string_view bytes) {
        // When the bytes were just skipped, they still lie before pos_, so they are copied back in
        // place: with pos_ 10 and 4 bytes, pos_ becomes 6. Otherwise the consumed prefix is
        // replaced by them.
        if (pos_ >= bytes.size()) {
            pos_ -= bytes.size();
            std::memcpy(buffer_.data() + pos_, bytes.data(), bytes.size());
        } else {
            buffer_.replace(0, pos_, bytes);
            pos_ = 0;
        }
    }

  private:
    LocalEntryReader::Source source_;
    std::string buffer_;
    size_t pos_ = 0;
    bool ended_ = false;
};

// Traditional PKWARE encryption.
class ZipCrypto {
  public:
    // The three keys start from fixed values and are advanced by each password byte; the table is
    // zlib's CRC-32 table.
    explicit ZipCrypto(const std::string& password) : table_(get_crc_table()) {
        for (char c : password) Update(static_cast<unsigned char>(c));
    }

    void Decrypt(unsigned char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            // The keystream byte comes from keys_[2], and the keys are then advanced with the
            // decrypted byte, so bytes must be decrypted once each, in order.
            const uint32_t t = (keys_[2] & 0xffff) | 2;
            data[i] = static_cast<unsigned char>(data[i] ^ ((t * (t ^ 1)) >> 8));
            Update(data[i]);
        }
    }

  private:
    uint32_t Crc(uint32_t crc, unsigned char byte) const {
        return static_cast<uint32_t>(table_[(crc ^ byte) & 0xff]) ^ (crc >> 8);
    }
    void Update(unsigned char plain) {
        keys_[0] = Crc(keys_[0], plain);
        keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813 + 1;
        keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
    }

    const z_crc_t* table_;
    uint32_t keys_[3] = {305419896, 591751049, 878082192};
};

// WinZip AES: AES in counter mode (little-endian counter from 1) under a key
// derived from the password and the entry's salt, and HMAC-SHA1 over the
// encrypted bytes. The counter blocks are encrypted in batches under one key
// schedule.
class WinZipAes {
  public:
    // Throws ZipError when the password does not fit the entry.
    WinZipAes(const std::string& password, const char* salt, size_t saltBytes, size_t keyBytes,
              const char* verifier, const std::string& name) {
        // PBKDF2 output is the AES key, then the HMAC key of the same length, then the 2-byte
        // verifier; for keyBytes 32 that is 66 bytes.
        std::vector<unsigned char> keys(2 * keyBytes + kAesVerifierBytes);
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(salt),
                              static_cast<int>(saltBytes), kAesIterations, EVP_sha1(),
                              static_cast<int>(keys.size()), keys.data()) != 1) {
            Refuse("Cannot derive the key for " + Quoted(name));
        }
        if (std::memcmp(keys.data() + 2 * keyBytes, verifier, kAesVerifierBytes) != 0) {
            Refuse("Wrong password for " + Quoted(name));
        }
        // ECB encrypts the counter blocks built in Refill, which yields the CTR keystream;
        // keyBytes is 16, 24 or 32 as set by Next.
        const EVP_CIPHER* cipher = keyBytes == 16   ? EVP_aes_128_ecb()
                                   : keyBytes == 24 ? EVP_aes_192_ecb()
                                                    : EVP_aes_256_ecb();
        cipher_.reset(EVP_CIPHER_CTX_new());
        mac_.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (!cipher_ || !mac_) Refuse("Out of memory decrypting " + Quoted(name));
        macContext_.reset(EVP_MAC_CTX_new(mac_.get()));
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        // Padding off makes every EncryptUpdate output exactly its input length, which Refill
        // checks.
        if (!macContext_ ||
            EVP_EncryptInit_ex(cipher_.get(), cipher, nullptr, keys.data(), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(cipher_.get(), 0) != 1 ||
            EVP_MAC_init(macContext_.get(), keys.data() + keyBytes, keyBytes, params) != 1) {
            Refuse("Cannot set up decryption for " + Quoted(name));
        }
        // The derived keys are wiped once both contexts have been initialised from them.
        OPENSSL_cleanse(keys.data(), keys.size());
    }

    // Unused keystream is kept in stream_ between calls, so chunk sizes need not be multiples of
    // 16: decrypting 10 then 10 bytes uses one block for the first 16 bytes and refills for the
    // last 4.
    void Decrypt(unsigned char* data, size_t size) {
        for (size_t done = 0; done < size;) {
            if (used_ == stream_.size()) Refill(size - done);
            const size_t n = std::min(size - done, stream_.size() - used_);
            for (size_t i = 0; i < n; ++i) data[done + i] ^= stream_[used_ + i];
            used_ += n;
            done += n;
        }
    }

    // The HMAC is over the encrypted bytes, so callers pass raw input, in order and each byte
    // once.
    void Authenticate(const char* encrypted, size_t size) {
        if (size > 0 &&
            EVP_MAC_update(macContext_.get(), reinterpret_cast<const unsigned char*>(encrypted),
                           size) != 1) {
            Refuse("Cannot authenticate the data");
        }
    }

    // True when the stored code is the first bytes of the HMAC.
    bool Matches(const char* stored) {
        // Finalises the MAC, so it is meaningful only once, after all bytes were authenticated.
        unsigned char code[EVP_MAX_MD_SIZE];
        size_t length = 0;
        if (EVP_MAC_final(macContext_.get(), code, &length, sizeof code) != 1 ||
            length < kAesMacBytes) {
            return false;
        }
        return CRYPTO_memcmp(code, stored, kAesMacBytes) == 0;
    }

  private:
    // Key stream for the next `wanted` bytes (whole blocks, at most one batch).
    void Refill(size_t wanted) {
        // Whole blocks covering the request, capped at one batch: wanted 100 gives 7 blocks, and
        // anything over 64 KiB gives 4096.
        const size_t blocks = std::min<size_t>((wanted + 15) / 16, kWorkBytes / 16);
        counters_.assign(blocks * 16, 0);
        for (size_t b = 0; b < blocks; ++b) {
            // The counter keeps running across refills, so the first block ever uses 1; it fills
            // the low 8 bytes little-endian and the upper 8 stay zero.
            uint64_t value = ++counter_;
            for (size_t i = 0; i < 8; ++i, value >>= 8) {
                counters_[b * 16 + i] = static_cast<unsigned char>(value);
            }
        }
        stream_.resize(blocks * 16);
        int length = 0;
        if (EVP_EncryptUpdate(cipher_.get(), stream_.data(), &length, counters_.data(),
                              static_cast<int>(counters_.size())) != 1 ||
            static_cast<size_t>(length) != stream_.size()) {
            Refuse("AES decryption failed");
        }
        used_ = 0;
    }

    struct CipherFree {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    struct MacFree {
        void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
    };
    struct MacContextFree {
        void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher_;
    std::unique_ptr<EVP_MAC, MacFree> mac_;
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> macContext_;
    uint64_t counter_ = 0;
    std::vector<unsigned char> counters_;
    std::vector<unsigned char> stream_;
    size_t used_ = 0;
};

}  // namespace

// Shared between Next, which fills the per-entry fields, and ReadData, which consumes them.
struct LocalEntryReader::State {
    State(Source source, std::string pass, InflateEngine engine)
        : input(std::move(source)), password(std::move(pass)), engine(engine) {}

    Input input;
    const std::string password;
    const InflateEngine engine;
    bool atEnd = false;

    // The entry whose header was read last.
    bool dataUnread = false;
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;  // the compression method, under AES too
    uint16_t time = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    bool zip64 = false;
    size_t aesKeyBytes = 0;  // 0: no AES
    uint16_t aesVersion = 0;

    // work holds the decrypted copy of each input chunk, out the inflated output; both are
    // allocated once per reader.
    std::vector<unsigned char> work = std::vector<unsigned char>(kWorkBytes);
    std::vector<unsigned char> out = std::vector<unsigned char>(kWorkBytes);
};

LocalEntryReader::LocalEntryReader(Source source, std::string password, InflateEngine engine)
    : state_(std::make_unique<State>(std::move(source), std::move(password), engine)) {}

LocalEntryReader::~LocalEntryReader() = default;

std::optional<LocalEntry> LocalEntryReader::Next() {
    State& s = *state_;
    // Draining through a no-op sink moves the input to the next header and still runs every check,
    // so a damaged skipped entry throws here.
    if (s.dataUnread) ReadData([](const char*, size_t) {});
    if (s.atEnd) return std::nullopt;
    Input& in = s.input;
    // A source that ends at a record boundary but before any central record is still an error.
    if (!in.Ensure(4)) Refuse("The archive ends before its central directory");
    const uint32_t signature = U32(in.Data());
    if (signature == kCentralHeader || signature == kEndOfCentral ||
        signature == kZip64EndOfCentral) {
        s.atEnd = true;
        return std::nullopt;
    }
    if (signature != kLocalHeader) Refuse("Damaged ZIP archive: no entry where one belongs");
    if (!in.Ensure(kLocalHeaderBytes)) Refuse("The archive ends inside an entry header");
    const char* header = in.Data();
    s.flags = U16(header + 6);
    uint16_t method = U16(header + 8);
    s.time = U16(header + 10);
    s.crc = U32(header + 14);
    s.compressedSize = U32(header + 18);
    s.size = U32(header + 22);
    const size_t nameBytes = U16(header + 26);
    const size_t extraBytes = U16(header + 28);
    // Ensure may reallocate the buffer, so the header pointer is fetched again below.
    if (!in.Ensure(kLocalHeaderBytes + nameBytes + extraBytes)) {
        Refuse("The archive ends inside an entry header");
    }
    header = in.Data();
    const std::string stored(header + kLocalHeaderBytes, nameBytes);
    if (stored.find('\0') != std::string::npos) Refuse("An entry name holds a NUL byte");
    // Names that are not valid UTF-8 are converted from GBK.
    s.name = IsValidUtf8(stored) ? stored : GbkToUtf8(stored);

    // Reset per entry; aesVersion is read only when aesKeyBytes is set, and it is assigned
    // together with it.
    s.zip64 = false;
    s.aesKeyBytes = 0;
    const char* extra = header + kLocalHeaderBytes + nameBytes;
    // Walks id, length and data records; a trailing stub shorter than 4 bytes is ignored.
    for (size_t at = 0; at + 4 <= extraBytes;) {
        const uint16_t id = U16(extra + at);
        const size_t length = U16(extra + at + 2);
        const char* field = extra + at + 4;
        if (at + 4 + length > extraBytes) Refuse("Damaged extra field in " + Quoted(s.name));
        if (id == kZip64Extra) {
            s.zip64 = true;
            size_t next = 0;
            // The Zip64 field holds only the values whose header field is 0xFFFFFFFF, uncompressed
            // size first.
            if (s.size == 0xFFFFFFFF && next + 8 <= length) {
                s.size = U64(field + next);
                next += 8;
            }
            if (s.compressedSize == 0xFFFFFFFF && next + 8 <= length) {
                s.compressedSize = U64(field + next);
            }
        } else if (id == kAesExtra && length >= 7) {
            s.aesVersion = U16(field);
            const unsigned strength = static_cast<unsigned char>(field[4]);
            if (field[2] != 'A' || field[3] != 'E' || strength < 1 || strength > 3) {
                Refuse("Unsupported AES settings in " + Quoted(s.name));
            }
            s.aesKeyBytes = 8 + 8 * strength;
            method = U16(field + 5);
        }
        at += 4 + length;
    }
    // Skip only moves the position, so header stays valid for the raw method check below.
    in.Skip(kLocalHeaderBytes + nameBytes + extraBytes);

    if (s.flags & (kStrongEncryption | kMaskedHeaders)) {
        Refuse("Unsupported encryption in " + Quoted(s.name));
    }
    // The raw method must be 99 exactly when the AES field was seen, and AES also needs the
    // encrypted flag.
    if ((U16(header + 8) == kAesMethod) != (s.aesKeyBytes != 0) ||
        (s.aesKeyBytes != 0 && !(s.flags & kEncrypted))) {
        Refuse("Damaged AES header in " + Quoted(s.name));
    }
    if ((s.flags & kEncrypted) && s.password.empty()) {
        Refuse("No password for the encrypted " + Quoted(s.name));
    }
    if (method != kStored && method != kDeflated) {
        Refuse("Unsupported compression method " + std::to_string(method) + " in " +
               Quoted(s.name));
    }
    const bool sizesAfter = s.flags & kSizesAfterData;
    // Info-ZIP gives the sizes in front as well; the ones after must agree.
    if (sizesAfter && method == kStored && s.compressedSize == 0) {
        Refuse("The end of the stored " + Quoted(s.name) + " is not known in front");
    }
    // Without a descriptor, a 0xFFFFFFFF size must have been replaced from the Zip64 field.
    if (!sizesAfter && (s.size == 0xFFFFFFFF || s.compressedSize == 0xFFFFFFFF)) {
        Refuse("Missing sizes for " + Quoted(s.name));
    }
    s.method = method;
    s.dataUnread = true;
    return LocalEntry{s.name, !s.name.empty() && s.name.back() == '/'};
}

void LocalEntryReader::ReadData(const std::function<void(const char*, size_t)>& sink) {
    State& s = *state_;
    if (!s.dataUnread) Refuse("No entry to read");
    // Cleared up front, so an exception leaves no entry pending.
    s.dataUnread = false;
    Input& in = s.input;
    const std::string& name = s.name;
    const auto truncated = [&] { Refuse("The archive ends inside " + Quoted(name)); };

    std::optional<WinZipAes> aes;
    std::optional<ZipCrypto> zipCrypto;
    uint64_t overhead = 0;
    // Salt of half the key length, then the verifier; the 10-byte code follows the data, and all
    // of it counts in compressedSize: AES-256 costs 16 + 2 + 10 = 28 bytes.
    if (s.aesKeyBytes != 0) {
        const size_t saltBytes = s.aesKeyBytes / 2;
        if (!in.Ensure(saltBytes + kAesVerifierBytes)) truncated();
        aes.emplace(s.password, in.Data(), saltBytes, s.aesKeyBytes, in.Data() + saltBytes, name);
        in.Skip(saltBytes + kAesVerifierBytes);
        overhead = saltBytes + kAesVerifierBytes + kAesMacBytes;
    } else if (s.flags & kEncrypted) {
        // The 12-byte header is decrypted to advance the keys; only its last byte is checked.
        if (!in.Ensure(kZipCryptoHeaderBytes)) truncated();
        unsigned char header[kZipCryptoHeaderBytes];
        std::memcpy(header, in.Data(), sizeof header);
        zipCrypto.emplace(s.password);
        zipCrypto->Decrypt(header, sizeof header);
        // Writers check against the CRC's top byte, or the time's when the
        // sizes come after the data; either is taken, the CRC decides.
        const unsigned char check = header[kZipCryptoHeaderBytes - 1];
        if (check != (s.crc >> 24) && check != (s.time >> 8)) {
            Refuse("Wrong password for " + Quoted(name));
        }
        in.Skip(sizeof header);
        overhead = kZipCryptoHeaderBytes;
    }

    const bool sizesAfter = s.flags & kSizesAfterData;
    // A stored entry's end is known only from its size; a deflated one's
    // from the compressed data itself.
    const bool lengthKnown = !sizesAfter || s.method == kStored;
    // For a deflated entry with a descriptor, remaining is unused and the loop runs until the
    // inflater reports the end.
    uint64_t remaining = 0;
    if (lengthKnown) {
        if (s.compressedSize < overhead) Refuse("Damaged sizes for " + Quoted(name));
        remaining = s.compressedSize - overhead;
    }
    std::unique_ptr<detail::RawInflater> inflater;
    if (s.method == kDeflated) inflater = detail::RawInflater::Make(s.engine);

    uint32_t crc = 0;
    uint64_t produced = 0, consumed = 0;
    bool streamEnded = false;
    const auto deliver = [&](const unsigned char* data, size_t size) {
        if (size == 0) return;
        crc = detail::Crc32(crc, data, size);
        produced += size;
        sink(reinterpret_cast<const char*>(data), size);
    };
    // Bytes the inflater took but may not have used, as they came: the
    // authentication code covers only the entry's own bytes, and what follows
    // the deflate data goes back to the input.
    std::string held;
    uint64_t authenticated = 0;
    while (!streamEnded && (!lengthKnown || remaining > 0)) {
        if (!in.Ensure(1)) truncated();
        // Bounded by what is buffered, the work buffer and, when known, the bytes left; decryption
        // runs on a copy because the raw bytes are still needed for the MAC and held.
        size_t take = std::min(in.Available(), s.work.size());
        if (lengthKnown) take = static_cast<size_t>(std::min<uint64_t>(take, remaining));
        unsigned char* work = s.work.data();
        std::memcpy(work, in.Data(), take);
        if (aes) aes->Decrypt(work, take);
        if (zipCrypto) zipCrypto->Decrypt(work, take);
        size_t used = take;
        if (inflater) {
            size_t offered = take;
            for (;;) {
                const detail::RawInflater::Step step =
                    inflater->Inflate(work + (take - offered), offered, s.out.data(), s.out.size());
                offered -= step.taken;
                deliver(s.out.data(), step.produced);
                if (!step.damage.empty()) {
                    Refuse("Damaged data in " + Quoted(name) + ": " + step.damage);
                }
                if (step.ended) {
                    streamEnded = true;
                    break;
                }
                // Full output may hide more pending output, so the loop goes on draining until
                // output is short or input is left.
                if (offered == 0 && step.produced < s.out.size()) break;  // wants more input
                if (step.taken == 0 && step.produced == 0) {
                    Refuse("Damaged data in " + Quoted(name) + ": cannot inflate");
                }
            }
            // Bytes after the end of the deflate data stay in the input, untaken.
            used = take - offered;
        } else {
            deliver(work, take);
        }
        consumed += used;
        if (lengthKnown) remaining -= used;
        // known counts bytes surely inside the deflate data; settled is what became known since
        // the last round. With 100 used and 4 unused, 96 are authenticated and 4 are held; then
        // with 50 used and 3 unused, the 4 held and 47 new are authenticated and 3 are held.
        const uint64_t known =
            consumed - std::min<uint64_t>(consumed, inflater ? inflater->Unused() : 0);
        const size_t settled = static_cast<size_t>(std::max(known, authenticated) - authenticated);
        const size_t fromHeld = std::min(settled, held.size());
        if (aes) {
            aes->Authenticate(held.data(), fromHeld);
            aes->Authenticate(in.Data(), settled - fromHeld);
        }
        authenticated += settled;
        if (settled >= held.size()) {
            // Keeps the raw tail not yet settled, taken from this chunk's bytes before they are
            // skipped.
            held.assign(in.Data() + (settled - held.size()), used - (settled - held.size()));
        } else {
            held.erase(0, settled);
            held.append(in.Data(), used);
        }
        in.Skip(used);
    }
    if (inflater && !streamEnded) Refuse("Damaged data in " + Quoted(name) + ": it ends early");
    // Only the inflater can leave bytes held; they must be exactly what it read past the end, and
    // they are returned so the descriptor or next header is read from them.
    if (!held.empty()) {
        // Read ahead past the deflate data: the archive goes on from there.
        if (held.size() != inflater->Unused()) {
            Refuse("Damaged data in " + Quoted(name) + ": cannot tell where it ends");
        }
        in.Unread(held);
        consumed -= held.size();
        if (lengthKnown) remaining += held.size();
    }
    // With a known length, the data must fill the compressed size exactly.
    if (lengthKnown && remaining != 0) Refuse("Damaged data in " + Quoted(name));

    if (aes) {
        if (!in.Ensure(kAesMacBytes)) truncated();
        if (!aes->Matches(in.Data())) {
            Refuse("The data of " + Quoted(name) + " was altered or damaged");
        }
        in.Skip(kAesMacBytes);
    }
    uint32_t expectedCrc = s.crc;
    if (sizesAfter) {
        // Eight-byte sizes exactly when the local header had a Zip64 field; the descriptor's own
        // signature is optional.
        const size_t width = s.zip64 ? 8 : 4;
        if (!in.Ensure(4)) truncated();
        if (U32(in.Data()) == kDescriptor) in.Skip(4);
        if (!in.Ensure(4 + 2 * width)) truncated();
        expectedCrc = U32(in.Data());
        const uint64_t compressed = width == 8 ? U64(in.Data() + 4) : U32(in.Data() + 4);
        const uint64_t size = width == 8 ? U64(in.Data() + 12) : U32(in.Data() + 8);
        // Four-byte fields are compared modulo 2^32, so a 5 GiB entry matches on its low 32 bits.
        const uint64_t mask = width == 8 ? ~0ull : 0xFFFFFFFFull;
        if (compressed != ((consumed + overhead) & mask) || size != (produced & mask)) {
            Refuse("The sizes after " + Quoted(name) + " do not match its data");
        }
        in.Skip(4 + 2 * width);
    } else if (produced != s.size) {
        Refuse("Damaged data in " + Quoted(name) + ": another size than stored");
    }
    // AE-2 leaves the CRC out; the authentication code stands for it.
    const bool crcStored = !(aes && s.aesVersion == 2);
    if (crcStored && static_cast<uint32_t>(crc) != expectedCrc) {
        Refuse("CRC error in " + Quoted(name));
    }
}

}  // namespace kelbo::zip
