#include <gtest/gtest.h>

#include "browser/shell/tabs/logic/tab_caption.h"
#include "common/text.h"

using namespace kelbo::shell;

namespace {

// 7 pixels per byte: an ASCII character is 7 wide, a GBK character 14.
int BytesTimesSeven(std::string_view gbk) { return static_cast<int>(gbk.size()) * 7; }

}  // namespace

TEST(ShortenTabCaption, CutsAtTheFirstPrefixWiderThanTheLimit) {
    const int limit = CaptionLimit(200);
    ASSERT_EQ(limit, 150);
    struct Case {
        std::u16string title;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {u"", ""},
        {u"Short title", "Short title"},
        {std::u16string(21, u'a'), std::string(21, 'a')},  // 147 px: fits
        // The whole title is the first prefix wider than 150 px: it still gets "...".
        {std::u16string(22, u'a'), std::string(22, 'a') + "..."},
        {std::u16string(30, u'a'), std::string(22, 'a') + "..."},  // 22 * 7 = 154 > 150
        {u"淘宝网商品页面标题很长很长的一个标题",
         kelbo::Utf8ToGbk("淘宝网商品页面标题很长") + "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortenTabCaption(c.title, limit, BytesTimesSeven), c.caption);
    }
}

TEST(ShortenTabCaption, CharactersGbkLacksBecomeQuestionMarks) {
    EXPECT_EQ(ShortenTabCaption(u"a\U0001F600b", 150, BytesTimesSeven), "a?b");
    EXPECT_EQ(Utf16ToGbk(std::u16string(1, char16_t(0xD800)) + u"x"), "?x");
}
