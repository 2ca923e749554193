#include "common/text.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(Text, GbkRoundTripOfChineseText) {
    const std::string utf8 = "\xE8\xBF\x94\xE7\x8E\xB0 ok";  // "返现 ok"
    std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk, "\xB7\xB5\xCF\xD6 ok");
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(Text, CharacterGbkLacksBecomesQuestionMarkAndKeepsItsNeighbours) {
    // U+1F600 (an emoji) has no GBK form.
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80\xE4\xB8\xAD"
                        "b"),
              "a?\xD6\xD0"
              "b");
    EXPECT_EQ(Utf8ToGbk("x\xFFy"), "x?y");  // invalid UTF-8 byte
}

TEST(Text, InvalidGbkBecomesReplacementCharacter) {
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
}

// The edges where code page tables differ (the euro sign, look-alikes, the
// user-defined areas, cut and malformed sequences): every build gives these bytes.
TEST(Text, ConversionEdgesAreTheSameOnEveryBuild) {
    const std::pair<std::string, std::string> toGbk[] = {
        {"\xE2\x82\xAC", "\x80"},           // euro sign
        {"\xC3\xA9\xC3\xA4", "\xA8\xA6?"},  // e acute is GBK, a umlaut not
        {"\xEE\x80\x80", "?"},              // private use
        {"\xE4\xB8"
         "A",
         "?A"},                                            // cut short
        {"\xC0\x80\xED\xA0\x80", "??"},                    // overlong, surrogate
        {"\xEF\xBC\xA1\xE2\x80\x94", "\xA3\xC1\xA1\xAA"},  // full-width A, em dash
    };
    for (const auto& [utf8, gbk] : toGbk) EXPECT_EQ(Utf8ToGbk(utf8), gbk) << utf8;
    const std::string bad = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> toUtf8[] = {
        {"\x80", "\xE2\x82\xAC"},
        {"\x81\x40", "\xE4\xB8\x82"},
        {"\xAA\xA1", bad + bad},  // user-defined area
        {"\xD6", bad},            // lead byte at the end
        {"\xD6\x7F", bad + "\x7F"},
        {"\xA3\xC1\xA1\xAA", "\xEF\xBC\xA1\xE2\x80\x94"},
    };
    for (const auto& [gbk, utf8] : toUtf8) EXPECT_EQ(GbkToUtf8(gbk), utf8) << gbk;
}

TEST(Text, ZeroBytesSurviveConversion) {
    std::string withZero("a\0b", 3);
    EXPECT_EQ(Utf8ToGbk(withZero), withZero);
    EXPECT_EQ(GbkToUtf8(withZero), withZero);
}

TEST(Text, TrimRemovesCodesZeroToThirtyTwoOnly) {
    EXPECT_EQ(Trim(std::string("\0\t 12345 \r\n\x1F", 10)), "12345");
    EXPECT_EQ(Trim("\x7F"
                   "a\xA1"),
              "\x7F"
              "a\xA1");  // DEL and 8-bit bytes stay
    EXPECT_EQ(Trim("   "), "");
}

TEST(Text, SplitLinesAtEveryLineEnd) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("\nx\n"), (std::vector<std::string>{"", "x"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(Text, ReplaceAllIsOnePassLeftToRight) {
    EXPECT_EQ(ReplaceAll("ssignign", "sign", ""), "sign");
    EXPECT_EQ(ReplaceAll("a&b&", "&", "Z#"), "aZ#bZ#");
}

TEST(Text, IsValidUtf8RejectsWhatIsNotUtf8) {
    EXPECT_TRUE(IsValidUtf8("abc 返利 \xF0\x9F\x98\x80"));
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_FALSE(IsValidUtf8("\xBF\xC9\xB1\xA6"));  // GBK bytes
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE8\xBF"));          // cut short
}

}  // namespace
}  // namespace kelbo
