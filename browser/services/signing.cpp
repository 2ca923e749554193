/*
 * Builds the gateway's parameter signature and request address. Parameters are compared by a fixed
 * byte weighting and signed as the uppercase-hex MD5 of the secret followed by the sorted
 * name-value texts. The texts are then escaped, sorted again with their "&" separators and
 * appended to the gateway prefix.
 */
#include "browser/services/signing.h"

#ifndef _WIN32
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "browser/services/url_codec.h"
#include "common/text.h"

namespace kelbo {

#ifndef _WIN32  // Windows asks the system's locale comparison and crypto API (signing_win.cpp)
namespace {

// Sort weight of one byte: symbols (in code order) < digits < letters (folded) < 8-bit bytes.
int Weight(unsigned char c) {
    // Case folding makes "a" and "A" weigh the same, so only length or later bytes separate them.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // Digits weigh 0x130 to 0x139 and letters 0x241 to 0x25A, so "9" sorts before "A".
    if (c >= '0' && c <= '9') return 0x100 + c;
    if (c >= 'A' && c <= 'Z') return 0x200 + c;
    if (c >= 0x80) return 0x300 + c;
    return c;
}

}  // namespace

int CompareParamText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int wa = Weight(static_cast<unsigned char>(a[i]));
        int wb = Weight(static_cast<unsigned char>(b[i]));
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // A proper prefix sorts first: "v" before "v2".
    return a.size() < b.size() ? -1 : 1;
}
#endif

void SortParams(std::vector<std::string>& params) {
    // Moving from the end down, each pass leaves at position i the largest of params[0..i].
    for (size_t i = params.size(); i-- > 0;) {
        // With "&" written as "Z#", separator-led texts weigh as starting with "Z": "app_key=k"
        // stays ahead of "&format=xml" and "&v=2.0", which keep name order.
        params[i] = ReplaceAll(params[i], "&", "Z#");
        for (size_t j = 0; j <= i; ++j) {
            if (CompareParamText(params[i], params[j]) < 0) std::swap(params[i], params[j]);
        }
    }
    for (std::string& p : params) p = ReplaceAll(p, "Z#", "&");
}

std::string SignParams(std::vector<std::string> params, std::string_view plainSecret) {
    for (std::string& p : params) {
        // Only one leading "&" is removed.
        if (!p.empty() && p[0] == '&') p.erase(0, 1);
    }
    // The gateway leaves out the sign parameter itself, and nothing else: the
    // letters "sign" inside another parameter (a nick such as "designer") are signed.
    std::erase_if(params, [](const std::string& p) { return p.substr(0, p.find('=')) == "sign"; });
    for (std::string& p : params) {
        // Only the first "=" goes, so "v=2.0" becomes "v2.0" and an "=" inside a value stays.
        if (size_t eq = p.find('='); eq != std::string::npos) p.erase(eq, 1);
    }
    // A plain sort: SortParams's "&" substitution would alter values holding "Z#".
    std::stable_sort(params.begin(), params.end(), [](const std::string& a, const std::string& b) {
        // stable_sort keeps texts of equal weight, such as names differing only in case, in their
        // given order.
        return CompareParamText(a, b) < 0;
    });
    std::string text(plainSecret);
    for (const std::string& p : params) text += p;
    return Md5Hex(text);
}

std::string EscapeParamValue(std::string_view param) {
    const size_t eq = param.find('=');
    // A text without "=" is passed through unescaped.
    if (eq == std::string_view::npos) return std::string(param);
    return std::string(param.substr(0, eq + 1)) + EscapeQueryValue(param.substr(eq + 1));
}

std::string BuildApiUrl(std::vector<std::string> params) {
    SortParams(params);
    std::string url(kGatewayPrefix);
    for (const std::string& p : params) url += p;
    return url;
}

#ifndef _WIN32
std::string Md5Hex(std::string_view bytes) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, in uppercase: a byte 0x3F gives "3F", and an MD5 digest gives 32
        // characters.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}
#endif

}  // namespace kelbo
