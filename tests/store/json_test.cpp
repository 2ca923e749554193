// The JSON reader behind the Chromium importer: RFC 8259, and bounded.
#include "browser/store/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/store/sqlite.h"

using namespace kelbo::store;

TEST(Json, ReadsValuesEscapesAndNesting) {
    // The text opens with a UTF-8 byte order mark, which is skipped. "a" appears twice;
    // Member("a") returns the array, so the first value is the one kept.
    const JsonValue doc = ParseJson(
        "\xEF\xBB\xBF { \"a\" : [1, -2.5e2, 0.125, true, false, null, \"x\"],"
        " \"s\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u4e2d\\ud83d\\ude00\", \"a\": 2, \"o\": {} "
        "}");
    const JsonValue* a = doc.Member("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->Items(), nullptr);
    const auto& items = *a->Items();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(std::get<double>(items[0].value), 1.0);
    EXPECT_EQ(std::get<double>(items[1].value), -250.0);
    EXPECT_EQ(std::get<double>(items[2].value), 0.125);
    EXPECT_EQ(std::get<bool>(items[3].value), true);
    EXPECT_EQ(std::get<bool>(items[4].value), false);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(items[5].value));
    EXPECT_EQ(*items[6].String(), "x");
    EXPECT_EQ(*doc.Member("s")->String(), "q\"\\/\b\f\n\r\té中😀");
    EXPECT_TRUE(doc.Member("o")->Members()->empty());
    EXPECT_EQ(doc.Member("missing"), nullptr);
    // Member on a value that is not an object returns null; it does not throw.
    EXPECT_EQ(items[0].Member("a"), nullptr);
}

TEST(Json, RejectsWhatIsNotJson) {
    // Covers trailing commas, unquoted keys, leading zeros, incomplete numbers, raw tabs, bad or
    // short escapes, lone or mismatched surrogates, trailing values and invalid UTF-8. The last
    // entry is built with length 7 so that its NUL byte stays in the text.
    const std::vector<std::string> bad = {
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{a:1}",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[-]",
        "[+1]",
        "\"unterminated",
        "\"tab\there\"",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "[tru]",
        "nul",
        "[1] [2]",
        "{\"a\" 1}",
        "\"\xC3\x28\"",  // not UTF-8
        std::string("[1,\0 2]", 7),
    };
    for (const std::string& text : bad) {
        EXPECT_THROW(ParseJson(text), StoreError) << "text: " << text;
    }
}

TEST(Json, LimitsDepthValuesAndSize) {
    // 300 nested arrays are rejected and 200 are accepted, so the default depth limit lies between
    // them.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    EXPECT_THROW(ParseJson(deep), StoreError);
    EXPECT_NO_THROW(ParseJson(std::string(200, '[') + std::string(200, ']')));
    EXPECT_THROW(ParseJson(std::string(201, '{'), {}), StoreError);

    JsonLimits small;
    small.maxValues = 3;
    // maxValues counts the array itself: "[1,2]" is 3 values and passes, "[1,2,3]" is 4 and fails.
    EXPECT_NO_THROW(ParseJson("[1,2]", small));
    EXPECT_THROW(ParseJson("[1,2,3]", small), StoreError);
    small.maxBytes = 4;
    // "[1,2]" is 5 bytes, one more than maxBytes.
    EXPECT_THROW(ParseJson("[1,2]", small), StoreError);
}
