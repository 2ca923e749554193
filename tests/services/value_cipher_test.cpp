/*
 * Tests the value cipher. Plain text is framed into 8-byte blocks, each block is transformed by
 * BlockTransform under a 16-byte key, and the result is Base64-encoded. Decoding checks the Base64
 * characters and the block framing, throwing KelboError with a fixed message on failure. The
 * client and server wrappers use different built-in keys and return empty text when a value cannot
 * be deciphered.
 */
#include "browser/services/value_cipher.h"

#include <gtest/gtest.h>

#include "browser/services/base64.h"
#include "browser/services/keys.h"
#include "common/error.h"

namespace kelbo {
namespace {

// Key bytes 0 to 15: a fixed, non-zero key shared by the tests.
CipherKey Counting() {
    CipherKey key;
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i);
    return key;
}

// Turns a decoder failure into its message so cases compare as strings; "no error" means decoding
// succeeded.
std::string ErrorOf(const std::string& cipher) {
    try {
        DecipherText(cipher, Counting());
    } catch (const KelboError& e) {
        return e.what();
    }
    return "no error";
}

// Vectors from an independent implementation of the format; settings already
// shipped depend on them, so they must never change.
TEST(ValueCipher, KnownVectors) {
    EXPECT_EQ(EncipherText("", CipherKey{}), "fX61aSRp544=");
    EXPECT_EQ(EncipherText("http://www.kelbo.com", Counting()), "FgjAGRlAzf0JC5oCRgOA5VAf2wQjb+KO");
    BlockTransform zero(CipherKey{});
    EXPECT_EQ(zero.MaskLeft(), 0x69B57E7Du);
    EXPECT_EQ(zero.MaskRight(), 0x8EE76924u);
}

TEST(ValueCipher, RoundTripsEveryLengthWithZeroAndGbkBytes) {
    const std::string pattern("\xD6\xD0\0a\xCE\xC4\0z", 8);
    for (size_t n = 0; n <= 40; ++n) {
        std::string plain;
        for (size_t i = 0; i < n; ++i) plain += pattern[i % pattern.size()];
        std::string cipher = EncipherText(plain, Counting());
        // The raw length is 8*(n/8+1), so n=7 gives 8 bytes and 12 characters, and n=8 gives 16
        // bytes and 24 characters. Zero bytes and high bytes must survive the round trip.
        EXPECT_EQ(cipher.size(), 4 * ((8 * (n / 8 + 1) + 2) / 3)) << n;
        EXPECT_EQ(DecipherText(cipher, Counting()), plain) << n;
    }
}

TEST(ValueCipher, FramingLengths) {
    EXPECT_EQ(EncipherText("", Counting()).size(), 12u);
    EXPECT_EQ(EncipherText("1234567", Counting()).back(), '=');
    std::string eight = EncipherText("12345678", Counting());
    EXPECT_EQ(eight.size(), 24u);
    EXPECT_EQ(eight.substr(22), "==");
    EXPECT_EQ(Base64Decode(eight).size(), 16u);
}

TEST(ValueCipher, BlockTransformIsItsOwnInverse) {
    BlockTransform t(Counting());
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Apply changes the block in place; applying it twice restores the original, so the same
    // routine serves both directions.
    t.Apply(block);
    EXPECT_NE(block[0], 1);
    t.Apply(block);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], i + 1);
}

TEST(ValueCipher, ErrorsOfTheDecoder) {
    std::string good = EncipherText("abc", Counting());
    struct Case {
        std::string cipher;
        const char* error;
    } cases[] = {
        {"", "Invalid file format"},
        {"QUJD", "Invalid file format"},           // 3 bytes
        {good + " ", "Invalid Base64 Character"},  // blank after it
        {good.substr(0, 4) + "\n" + good.substr(4), "Invalid Base64 Character"},
        {good.substr(0, 11), "Invalid Base64 Character"},  // incomplete last group
        {"QUJD{UJD", "Invalid Base64 Character"},          // code above 122
    };
    // Empty input and 3 raw bytes fail the framing check, while whitespace, a truncated last group
    // or a code above 'z' fail the Base64 check.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.cipher), c.error) << c.cipher;
}

TEST(ValueCipher, ThirteenRawBytesUseTheFirstBlockAsCountBlock) {
    std::string raw = Base64Decode(EncipherText("hi", Counting()));
    raw += std::string("\x01\x02\x03\x04\x05", 5);
    // Five extra bytes after the proper 8 raw bytes leave the decoded text unchanged.
    EXPECT_EQ(DecipherText(Base64Encode(raw), Counting()), "hi");
}

TEST(ValueCipher, CountByteEightGivesWholeBlockAboveEightIsRejected) {
    BlockTransform t(Counting());
    for (uint8_t count : {uint8_t{8}, uint8_t{9}}) {
        uint8_t block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', count};
        // The last plain byte acts as the count: 8 keeps the whole block, count byte included,
        // while 9 exceeds the block and is rejected.
        t.Apply(block);
        std::string cipher = Base64Encode(std::string(reinterpret_cast<char*>(block), 8));
        if (count == 8) {
            EXPECT_EQ(DecipherText(cipher, Counting()), std::string("abcdefg\x08"));
        } else {
            EXPECT_EQ(ErrorOf(cipher), "Invalid file format");
        }
    }
}

TEST(ValueCipher, OutOfAlphabetCharactersInRangeAreNotRejected) {
    // "@" (64) lies between "+" and "z" but outside the alphabet: decoded as 127.
    EXPECT_NO_THROW(Base64Decode("@@@@"));
    EXPECT_EQ(Base64Decode("@@@@"), "\xFF\xFF\xFF");
}

TEST(ValueCipher, ClientAndServerKeysDifferAndFailuresGiveEmptyText) {
    CipherKey client, server;
    TClientKey().GetKey(client);
    TServerKey().GetKey(server);
    // The keys differ, so server deciphering of client text does not give the original; the client
    // wrapper returns empty text instead of throwing on a trailing newline or on empty input.
    EXPECT_NE(client, server);
    std::string cipher = EncipherText("http://update.kelbo.com", client);
    EXPECT_EQ(ClientDecipherText(cipher), "http://update.kelbo.com");
    EXPECT_EQ(ClientDecipherText(cipher + "\n"), "");
    EXPECT_EQ(ClientDecipherText(""), "");
    EXPECT_NE(ServerDecipherText(cipher), "http://update.kelbo.com");
}

}  // namespace
}  // namespace kelbo
