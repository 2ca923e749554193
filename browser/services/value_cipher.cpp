/*
 * Turns text into Base64 and back with a 16-byte key: the key expands into one 64-bit mask, every
 * 8-byte block is xored with it, and a last block records how many of its bytes are text.
 * EncipherText and DecipherText each build a BlockTransform from the key and apply it to every
 * block, so deciphering is the same xor run again.
 */
#include "browser/services/value_cipher.h"

#include "browser/services/base64.h"
#include "common/error.h"

namespace kelbo {
namespace {

// Blowfish's published initial P-array: the hexadecimal digits of pi.
constexpr uint32_t kInitialP[18] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0,
    0x082EFA98, 0xEC4E6C89, 0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C,
    0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B,
};

// Xors the P-array's entries at even indexes 0 to 16; OddXor below takes indexes 1 to 17, and the
// two give the left and right halves of the mask.
uint32_t EvenXor(const uint32_t (&p)[18]) {
    uint32_t x = 0;
    for (int i = 0; i < 18; i += 2) x ^= p[i];
    return x;
}

uint32_t OddXor(const uint32_t (&p)[18]) {
    uint32_t x = 0;
    for (int i = 1; i < 18; i += 2) x ^= p[i];
    return x;
}

uint32_t LoadLittle(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void StoreLittle(uint32_t v, uint8_t* b) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

BlockTransform::BlockTransform(const CipherKey& key) {
    uint32_t p[18];
    for (int i = 0; i < 18; ++i) {
        uint32_t w = 0;
        // Each word packs four key bytes, the first one highest, cycling through the key: word 4
        // takes bytes 16 to 19, which wrap to 0 to 3, the same bytes as word 0.
        for (int b = 0; b < 4; ++b) w = (w << 8) | key[(4 * i + b) % 16];
        p[i] = kInitialP[i] ^ w;
    }
    uint32_t l = 0, r = 0;
    // Each pass xors the current even and odd sums into l and r, so every pair stored changes the
    // sums the next pass sees.
    for (int i = 0; i < 18; i += 2) {
        l ^= EvenXor(p);
        r ^= OddXor(p);
        p[i] = l;
        p[i + 1] = r;
    }
    maskLeft_ = EvenXor(p);
    maskRight_ = OddXor(p);
}

// Both halves are read and written little-endian; applying the masks a second time gives the block
// back.
void BlockTransform::Apply(uint8_t block[8]) const {
    StoreLittle(LoadLittle(block) ^ maskLeft_, block);
    StoreLittle(LoadLittle(block + 4) ^ maskRight_, block + 4);
}

std::string EncipherText(std::string_view plain, const CipherKey& key) {
    BlockTransform transform(key);
    size_t full = plain.size() / 8;
    size_t rest = plain.size() % 8;
    std::string raw;
    raw.reserve(8 * (full + 1));
    uint8_t block[8];
    for (size_t k = 0; k < full; ++k) {
        for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(plain[8 * k + i]);
        transform.Apply(block);
        raw.append(reinterpret_cast<const char*>(block), 8);
    }
    // The count block is written for every input, empty or whole blocks included: 11 bytes give
    // one full block and then 3 bytes, four zeros and the count 3.
    for (int i = 0; i < 8; ++i) block[i] = 0;
    for (size_t i = 0; i < rest; ++i) block[i] = static_cast<uint8_t>(plain[8 * full + i]);
    block[7] = static_cast<uint8_t>(rest);
    transform.Apply(block);
    raw.append(reinterpret_cast<const char*>(block), 8);
    return Base64Encode(raw);
}

std::string DecipherText(std::string_view cipher, const CipherKey& key) {
    std::string raw = Base64Decode(cipher);
    if (raw.size() < 8) throw KelboError("Invalid file format");
    BlockTransform transform(key);
    size_t blocks = raw.size() / 8;
    std::string plain;
    plain.reserve(raw.size());
    uint8_t block[8];
    for (size_t k = 0; k < blocks; ++k) {
        for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(raw[8 * k + i]);
        transform.Apply(block);
        // Every block but the last is text; the last holds the count in its eighth byte and that
        // many bytes of text before it.
        if (k + 1 < blocks) {
            plain.append(reinterpret_cast<const char*>(block), 8);
            continue;
        }
        // The count block: at most eight bytes can be valid.
        uint8_t count = block[7];
        if (count > 8) throw KelboError("Invalid file format");
        plain.append(reinterpret_cast<const char*>(block), count);
    }
    return plain;
}

}  // namespace kelbo
