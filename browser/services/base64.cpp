/*
 * Encodes bytes to Base64 through a lookup alphabet and decodes the settings' Base64 text with a
 * range check on each character.
 */
#include "browser/services/base64.h"

#include "common/error.h"

namespace kelbo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned DecodeValue(unsigned char c) {
    // Codes 43 and 122 are "+" and "z", the lowest and highest characters of the alphabet.
    if (c < 43 || c > 122) throw KelboError("Invalid Base64 Character");
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Reached by in-range characters outside the alphabet, "=" among them.
    return 127;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters per started group of three bytes: for 4 bytes, (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte yields two characters and "==", two leftover bytes three characters
        // and "=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        // Check the characters first so a bad one is reported the same way
        // whatever the length; an incomplete group is rejected all the same.
        for (unsigned char c : text) DecodeValue(c);
        throw KelboError("Invalid Base64 Character");
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned v0 = DecodeValue(text[i]);
        unsigned v1 = DecodeValue(text[i + 1]);
        unsigned v2 = DecodeValue(text[i + 2]);
        unsigned v3 = DecodeValue(text[i + 3]);
        out += static_cast<char>(((v0 << 2) | (v1 >> 4)) & 0xFF);
        // A "=" as third character ends the group after one byte, a "=" as fourth after two.
        if (text[i + 2] != '=') out += static_cast<char>(((v1 << 4) | (v2 >> 2)) & 0xFF);
        if (text[i + 2] != '=' && text[i + 3] != '=')
            out += static_cast<char>(((v2 << 6) | v3) & 0xFF);
    }
    return out;
}

}  // namespace kelbo
