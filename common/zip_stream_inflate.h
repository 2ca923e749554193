#pragma once

// Raw deflate data inflated piece by piece, for the front-to-back ZIP reader;
// not for other users.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/zip_stream.h"

namespace kelbo::zip::detail {

class RawInflater {
  public:
    // ISA-L's inflater where the build has it, else zlib's.
    static std::unique_ptr<RawInflater> Make(InflateEngine engine);
    virtual ~RawInflater() = default;

    struct Step {
        size_t taken = 0;     // input bytes taken in
        size_t produced = 0;  // output bytes written
        bool ended = false;   // the deflate data is complete
        std::string damage;   // why the data cannot be inflated; empty when it can
    };
    // Inflates until the input is taken, the output is full, the data ends or
    // proves damaged.
    virtual Step Inflate(const unsigned char* in, size_t inSize, unsigned char* out,
                         size_t outSize) = 0;
    // How many of the last bytes taken it holds unused: ISA-L reads a few bytes
    // ahead. Once the data has ended these follow it and belong to the archive.
    virtual size_t Unused() const = 0;
};

// The ZIP (and gzip) CRC-32, continued from `crc`.
uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size);

}  // namespace kelbo::zip::detail
