#include "common/zip_stream_inflate.h"

#include <zlib.h>

#include "common/zip.h"

#if KELBO_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

namespace kelbo::zip {

bool FastInflateBuilt() { return KELBO_HAVE_ISAL != 0; }

namespace detail {
namespace {

#if KELBO_HAVE_ISAL
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ZeroUpperAvx() { _mm256_zeroupper(); }

// ISA-L's wide vector code can return with the upper halves of the vector
// registers in use; every SSE instruction after it (OpenSSL's SHA-1 of the AES
// key and authentication code among them) then runs at half speed or worse.
void ClearUpperVectors() {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) ZeroUpperAvx();
}
#else
void ClearUpperVectors() {}
#endif
#endif

class ZlibInflater : public RawInflater {
  public:
    ZlibInflater() {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
            throw ZipError("Out of memory for inflating");
        }
    }
    ~ZlibInflater() override { inflateEnd(&stream_); }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    Step Inflate(const unsigned char* in, size_t inSize, unsigned char* out,
                 size_t outSize) override {
        stream_.next_in = const_cast<unsigned char*>(in);
        stream_.avail_in = static_cast<uInt>(inSize);
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(outSize);
        const int rc = inflate(&stream_, Z_NO_FLUSH);
        Step step{inSize - stream_.avail_in, outSize - stream_.avail_out, rc == Z_STREAM_END, {}};
        // Z_BUF_ERROR: no progress without more input.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            step.damage = stream_.msg ? stream_.msg : "cannot inflate";
        }
        return step;
    }
    // zlib stops at the data's last byte.
    size_t Unused() const override { return 0; }

  private:
    z_stream stream_{};
};

#if KELBO_HAVE_ISAL
class IsalInflater : public RawInflater {
  public:
    IsalInflater() : state_(std::make_unique<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;  // raw data; the reader checks the CRC itself
    }

    Step Inflate(const unsigned char* in, size_t inSize, unsigned char* out,
                 size_t outSize) override {
        inflate_state& s = *state_;
        s.next_in = const_cast<unsigned char*>(in);
        s.avail_in = static_cast<uint32_t>(inSize);
        s.next_out = out;
        s.avail_out = static_cast<uint32_t>(outSize);
        const int rc = isal_inflate(&s);
        ClearUpperVectors();
        Step step{
            inSize - s.avail_in, outSize - s.avail_out, s.block_state == ISAL_BLOCK_FINISH, {}};
        if (rc < 0) step.damage = Reason(rc);
        return step;
    }
    // Whole bytes in its bit buffer, and input kept aside for a header that
    // has not fully arrived.
    size_t Unused() const override {
        return static_cast<size_t>(state_->read_in_length / 8) +
               static_cast<size_t>(state_->tmp_in_size);
    }

  private:
    static const char* Reason(int rc) {
        switch (rc) {
            case ISAL_INVALID_BLOCK:
                return "invalid block";
            case ISAL_INVALID_SYMBOL:
                return "invalid symbol";
            case ISAL_INVALID_LOOKBACK:
                return "invalid distance too far back";
            default:
                return "cannot inflate";
        }
    }

    std::unique_ptr<inflate_state> state_;
};
#endif

}  // namespace

std::unique_ptr<RawInflater> RawInflater::Make(InflateEngine engine) {
#if KELBO_HAVE_ISAL
    if (engine == InflateEngine::Fastest) return std::make_unique<IsalInflater>();
#else
    (void)engine;
#endif
    return std::make_unique<ZlibInflater>();
}

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) {
#if KELBO_HAVE_ISAL
    crc = crc32_gzip_refl(crc, data, size);
    ClearUpperVectors();
    return crc;
#else
    return static_cast<uint32_t>(crc32_z(crc, data, size));
#endif
}

}  // namespace detail
}  // namespace kelbo::zip
