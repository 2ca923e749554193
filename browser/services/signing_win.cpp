// The system's own parameter ordering and MD5 on Windows: the user's locale
// text comparison and the crypto API (there is no OpenSSL in this build).

#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>

#include <climits>
#include <string>
#include <string_view>

#include "browser/services/signing.h"
#include "common/error.h"

namespace kelbo {
namespace {

class CryptoProvider {
  public:
    CryptoProvider() {
        if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
            throw KelboError("MD5 digest failed: no crypto provider");
        }
    }
    ~CryptoProvider() { CryptReleaseContext(provider_, 0); }
    CryptoProvider(const CryptoProvider&) = delete;
    CryptoProvider& operator=(const CryptoProvider&) = delete;
    HCRYPTPROV Get() const { return provider_; }

  private:
    HCRYPTPROV provider_ = 0;
};

class Hash {
  public:
    Hash(const CryptoProvider& provider, ALG_ID algorithm) {
        if (!CryptCreateHash(provider.Get(), algorithm, 0, 0, &hash_)) {
            throw KelboError("MD5 digest failed");
        }
    }
    ~Hash() { CryptDestroyHash(hash_); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    HCRYPTHASH Get() const { return hash_; }

  private:
    HCRYPTHASH hash_ = 0;
};

// The program's text is GBK whatever the system's code page, so it is decoded
// as such before the locale compares it (the "A" call would read the bytes in
// the system's code page: Latin letters on a Western Windows).
std::wstring FromGbk(std::string_view gbk) {
    if (gbk.empty()) return {};
    if (gbk.size() > INT_MAX) throw KelboError("text comparison failed: text too long");
    const int size = static_cast<int>(gbk.size());
    const int n = MultiByteToWideChar(936, 0, gbk.data(), size, nullptr, 0);
    if (n <= 0) throw KelboError("text comparison failed");
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), size, wide.data(), n);
    return wide;
}

}  // namespace

int CompareParamText(std::string_view a, std::string_view b) {
    const std::wstring wideA = FromGbk(a);
    const std::wstring wideB = FromGbk(b);
    const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wideA.c_str(),
                                      static_cast<int>(wideA.size()), wideB.c_str(),
                                      static_cast<int>(wideB.size()));
    if (result == 0) throw KelboError("text comparison failed");
    return result - CSTR_EQUAL;
}

std::string Md5Hex(std::string_view bytes) {
    CryptoProvider provider;
    Hash hash(provider, CALG_MD5);
    // Fed in pieces: the API counts bytes in 32 bits.
    constexpr size_t kPiece = 1u << 30;
    for (size_t done = 0; done < bytes.size(); done += kPiece) {
        const std::string_view piece = bytes.substr(done, kPiece);
        if (!CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>(piece.data()),
                           static_cast<DWORD>(piece.size()), 0)) {
            throw KelboError("MD5 digest failed");
        }
    }
    BYTE digest[16];
    DWORD length = sizeof digest;
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &length, 0) || length != sizeof digest) {
        throw KelboError("MD5 digest failed");
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (BYTE b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

}  // namespace kelbo
