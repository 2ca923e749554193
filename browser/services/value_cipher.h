#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelbo {

using CipherKey = std::array<uint8_t, 16>;

// The block transform of the settings cipher: Blowfish's constants and key
// schedule, but rounds whose S-box inputs are the untouched block, so every
// block is xored with one key-dependent 64-bit mask. It is its own inverse.
class BlockTransform {
  public:
    explicit BlockTransform(const CipherKey& key);
    void Apply(uint8_t block[8]) const;
    uint32_t MaskLeft() const { return maskLeft_; }
    uint32_t MaskRight() const { return maskRight_; }

  private:
    uint32_t maskLeft_ = 0;
    uint32_t maskRight_ = 0;
};

// Base64 of ECB blocks plus a final count block (remaining bytes, zeros, count).
std::string EncipherText(std::string_view plain, const CipherKey& key);

// Throws KelboError "Invalid Base64 Character" or "Invalid file format".
std::string DecipherText(std::string_view cipher, const CipherKey& key);

}  // namespace kelbo
