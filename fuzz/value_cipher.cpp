// The settings cipher and its Base64 on any text: a clean error or a value,
// and whatever deciphers enciphers back to a text that deciphers the same.
#include "browser/services/value_cipher.h"

#include "browser/services/base64.h"
#include "browser/services/keys.h"
#include "common/error.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    fuzz::Require(Base64Decode(Base64Encode(text)) == text, "Base64 round trip");
    try {
        Base64Decode(text);
    } catch (const KelboError&) {
    }
    const std::string plain = ClientDecipherText(text);
    fuzz::Require(ClientDecipherText(ClientEncipherText(plain)) == plain, "cipher round trip");
    ServerDecipherText(text);
    return 0;
}
