/*
 * Checks the cashback hint bar: what a tab's record turns into as status text, item id and
 * keyword, and how the bar's text segments are placed from a width function. Measure gives every
 * byte a fixed width, so each expected x position follows from byte counts.
 */
#include "browser/cashback/hint_state.h"

#include <gtest/gtest.h>

#include "browser/services/tab_records.h"
#include "common/text.h"

namespace kelbo {
namespace {

// Expectations are written in UTF-8 here and compared as GBK bytes.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

TTabData Record(int32_t tab, std::string item, std::string price, std::string cashback,
                std::string title) {
    TTabData r;
    r.TabId = tab;
    r.ItemId = std::move(item);
    r.Price = std::move(price);
    r.Cashback = std::move(cashback);
    r.ItemTitle = std::move(title);
    return r;
}

TEST(HintState, RefreshDecisions) {
    const std::string none = G("该商品没有返现");
    struct Case {
        const char* name;
        TTabData record;
        // With a price, a blank title keeps the keyword "old"; without one, id is cleared and the
        // keyword becomes the trimmed title, empty or not. A price of "0" or blank after trimming
        // counts as none, while "0.00" is a price.
        CashbackStatus expected;  // with the keyword "old" before the refresh
    } cases[] = {
        {"price and cashback",
         Record(1, "123", "128.00", "3.84", G("杯子")),
         {G("售价 128.00，返现 3.84"), "123", G("杯子")}},
        {"no-item result", Record(1, "0", "0", "0", ""), {none, "", ""}},
        {"0.00 is a price", Record(1, "5", "0.00", "0", ""), {G("售价 0.00，返现 0"), "5", "old"}},
        {"price without title keeps the keyword",
         Record(1, "5", "9.90", "1", "  "),
         {G("售价 9.90，返现 1"), "5", "old"}},
        {"no price, title X", Record(1, "", "", "", " X "), {none, "", "X"}},
        {"failed lookup: empty fields", Record(1, "", "", "", ""), {none, "", ""}},
        {"values untrimmed in the text, price tested trimmed",
         Record(1, " 7 ", " 50.00 ", "3.75 ", ""),
         {G("售价  50.00 ，返现 3.75 "), " 7 ", "old"}},
        {"price \" 0 \" counts as none", Record(1, "7", " 0 ", "0", ""), {none, "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideCashbackStatus(c.record, "old"), c.expected) << c.name;
    }
}

// Widths as a font would give them: every byte 6 pixels, bold ones 7.
int Measure(const std::string& text, bool bold) {
    return static_cast<int>(text.size()) * (bold ? 7 : 6);
}

TEST(HintState, SearchAdviceChainsFromTheIcon) {
    // Segments start at 26 and each next x adds the previous text's width: the first text is 16
    // bytes, 96 pixels, so the red one starts at 122, and its 10 bytes move the last to 182.
    const std::vector<HintSegment> expected = {
        {G("对欲购买商品多点"), false, kHintBlack, 26, 6},
        {G("“Zentiq”"), false, kHintRed, 26 + 16 * 6, 6},
        {G("进行搜索看看，都有机会获得返现"), false, kHintBlack, 26 + 16 * 6 + 10 * 6, 6},
    };
    EXPECT_EQ(SearchAdvice(Measure), expected);
}

TEST(HintState, PlanOfTheBar) {
    TTabRecords records;
    records.SaveTabData(Record(0, "", "", "", ""));
    records.SaveTabData(Record(1, "42", "59.00", "3.75", G("T恤")));
    records.SaveTabData(Record(2, "42", "1.00", "0.3", ""));  // a later tab with the same item

    const std::string price = G("，商品价格：59.00 返现：");
    // x4 follows the three segments before the price text: 10 bold bytes at 7 pixels, then 11 and
    // 6 bytes at 6, which gives 26 + 70 + 66 + 36 = 198.
    const int x4 = 26 + 10 * 7 + 11 * 6 + 6 * 6;
    const std::vector<HintSegment> cashback = {
        {G("返现提示："), true, kHintBlack, 26, 6},
        {G("您正在浏览 "), false, kHintBlack, 26 + 10 * 7, 6},
        {G("淘宝网"), false, kHintRed, 26 + 10 * 7 + 11 * 6, 6},
        {price, false, kHintBlack, x4, 6},
        {"3.75", true, kHintRed, x4 + static_cast<int>(price.size()) * 6, 6},
        {G("已经进入返现通道"), true, kHintGreen, 800 - 16 * 7 - 10, 6},
    };
    EXPECT_EQ(PlanHintBar(true, "42", records, 800, Measure), cashback)
        << "the first record holding the item";
    EXPECT_EQ(PlanHintBar(true, " 42 ", records, 800, Measure), cashback) << "ids compare trimmed";
    EXPECT_TRUE(PlanHintBar(true, "", records, 800, Measure).empty()) << "only the icon";
    EXPECT_TRUE(PlanHintBar(true, "43", records, 800, Measure).empty()) << "no record yet";
    EXPECT_EQ(PlanHintBar(false, "42", records, 800, Measure), SearchAdvice(Measure));

    // A bar narrower than the texts: the note overlaps, nothing is cut.
    const std::vector<HintSegment> narrow = PlanHintBar(true, "42", records, 100, Measure);
    ASSERT_EQ(narrow.size(), 6u);
    // The note is placed from the right edge whatever the width: 100 - 112 - 10 gives -22, so it
    // overlaps the texts to its left.
    EXPECT_EQ(narrow[5].x, 100 - 16 * 7 - 10);
    EXPECT_EQ(narrow[4].text, "3.75");
}

}  // namespace
}  // namespace kelbo
