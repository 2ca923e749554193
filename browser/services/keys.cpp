/*
 * Holds the two built-in cipher keys and the four text functions that encipher or decipher with
 * them. Each call builds a fresh key object, copies its bytes into a KeyCopy that is wiped on
 * destruction, and runs the value cipher. Deciphering failures are logged and turned into the
 * empty text instead of an exception.
 */
#include "browser/services/keys.h"

#include "common/error.h"
#include "common/log.h"

namespace kelbo {
namespace {

// Volatile writes so the compiler neither folds the key into one constant
// blob nor drops the wipe.
void SetByte(CipherKey& key, int index, uint8_t value) {
    static_cast<volatile uint8_t&>(key[index]) = value;
}

void Wipe(CipherKey& key) {
    // Writes zero to all sixteen positions the constructors set.
    for (int i = 0; i < 16; ++i) SetByte(key, i, 0);
}

// A copy of one of the keys, wiped however the operation using it ends.
template <typename Key>
struct KeyCopy {
    CipherKey bytes;
    // The key object is a temporary, destroyed and wiped as soon as its bytes are copied.
    KeyCopy() { Key().GetKey(bytes); }
    ~KeyCopy() { Wipe(bytes); }
    KeyCopy(const KeyCopy&) = delete;
    KeyCopy& operator=(const KeyCopy&) = delete;
};

template <typename Key>
std::string DecipherWith(std::string_view cipher) {
    try {
        // The temporary KeyCopy lives until the end of the full expression, so its bytes are wiped
        // only after DecipherText returns or throws.
        return DecipherText(cipher, KeyCopy<Key>().bytes);
    } catch (const KelboError& error) {
        // Only KelboError is caught; any other exception passes to the caller.
        log::Info(log::Area::Browser, std::string("value not deciphered: ") + error.what());
        return {};
    }
}

template <typename Key>
std::string EncipherWith(std::string_view plain) {
    return EncipherText(plain, KeyCopy<Key>().bytes);
}

}  // namespace

TClientKey::TClientKey() {
    SetByte(key_, 0, 0x4B);
    SetByte(key_, 1, 0x9E);
    SetByte(key_, 2, 0x21);
    SetByte(key_, 3, 0xD7);
    SetByte(key_, 4, 0x6C);
    SetByte(key_, 5, 0x03);
    SetByte(key_, 6, 0xB8);
    SetByte(key_, 7, 0x5A);
    SetByte(key_, 8, 0xF1);
    SetByte(key_, 9, 0x47);
    SetByte(key_, 10, 0x92);
    SetByte(key_, 11, 0x0E);
    SetByte(key_, 12, 0xC5);
    SetByte(key_, 13, 0x7B);
    SetByte(key_, 14, 0x36);
    SetByte(key_, 15, 0xE9);
}

// The destructors wipe the bytes with the same volatile writes the constructors use.
TClientKey::~TClientKey() { Wipe(key_); }

TServerKey::TServerKey() {
    SetByte(key_, 0, 0x13);
    SetByte(key_, 1, 0xA6);
    SetByte(key_, 2, 0x5F);
    SetByte(key_, 3, 0x88);
    SetByte(key_, 4, 0x2D);
    SetByte(key_, 5, 0xE4);
    SetByte(key_, 6, 0x71);
    SetByte(key_, 7, 0x0C);
    SetByte(key_, 8, 0xBA);
    SetByte(key_, 9, 0x39);
    SetByte(key_, 10, 0xD2);
    SetByte(key_, 11, 0x64);
    SetByte(key_, 12, 0x8F);
    SetByte(key_, 13, 0x17);
    SetByte(key_, 14, 0xC0);
    SetByte(key_, 15, 0x5B);
}

TServerKey::~TServerKey() { Wipe(key_); }

std::string ClientEncipherText(std::string_view plain) { return EncipherWith<TClientKey>(plain); }
std::string ServerEncipherText(std::string_view plain) { return EncipherWith<TServerKey>(plain); }

std::string ClientDecipherText(std::string_view cipher) { return DecipherWith<TClientKey>(cipher); }
std::string ServerDecipherText(std::string_view cipher) { return DecipherWith<TServerKey>(cipher); }

}  // namespace kelbo
