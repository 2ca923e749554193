/*
 * Pins the address builders and the account cookie reader with tables of inputs and expected
 * outputs. The builders take text in GBK, converted here from UTF-8 literals. The search and share
 * builders put that text out as UTF-8, with every byte percent-escaped and spaces written as plus
 * signs. The cookie table shows how one cookie is found and decoded, and how it becomes an account
 * and an optional menu caption.
 */
#include "browser/shell/toolbar/logic/site_addresses.h"

#include <gtest/gtest.h>

#include "common/text.h"

using namespace kelbo;
using namespace kelbo::shell;

namespace {
// Converts a UTF-8 literal to GBK, the form the functions under test take, so each expected escape
// shows the conversion back to UTF-8.
std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }
}  // namespace

TEST(CommandAddresses, Table) {
    struct Case {
        std::string got, expected;
    };
    // The recommend address trims blanks around the account but leaves the inner space unescaped.
    // The share titles escape every byte, so "a b" becomes %61+%62.
    const std::vector<Case> cases = {
        {UserCenterAddress("http://www.kelbo.com"), "http://www.kelbo.com/UserCenter/index.php"},
        {LoginAddress("http://www.kelbo.com"), "http://www.kelbo.com/user/login.php"},
        {RecommendAddress("http://www.kelbo.com", " user name\t"),
         "http://www.kelbo.com/user/tui.php?zfb=user name"},
        // Without a configured home page the bare paths remain.
        {UserCenterAddress(""), "/UserCenter/index.php"},
        {LoginAddress(""), "/user/login.php"},
        {TutorialAddress(), "http://help.kelbo.com/help/help_f1_01.html"},
        {QuestionsAddress(), "http://www.kelbo.com/read.php?id=29"},
        {HelpAddress(), "http://www.kelbo.com/article_list.php?cid=1"},
        {AboutAddress(), "http://www.kelbo.com/read.php?id=31"},
        {ChatAddress(), "http://wpa.qq.com/msgrd?v=3&amp;uin=800012345&amp;site=qq&amp;menu=yes"},
        {SinaShareAddress("2768304517", "a b"),
         "http://v.t.sina.com.cn/share/share.php?appkey=2768304517&title=%61+%62"},
        {TencentShareAddress("801105236", "a b"),
         "http://share.v.t.qq.com/share/share.php?appkey=801105236f&title=%61+%62"},
        // The id goes in as it is; a "%s" in it is not filled again.
        {SinaShareAddress("%s", ""), "http://v.t.sina.com.cn/share/share.php?appkey=%s&title="},
        // The share text goes out as UTF-8.
        {TencentShareAddress("", Gbk("返")),
         "http://share.v.t.qq.com/share/share.php?appkey=f&title=%E8%BF%94"},
        {ShortcutAddress(" \thttp://www.jd.com/ \r\n"), "http://www.jd.com/"},
        {ShortcutAddress(" \t"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(SearchAddress, KeywordGoesOutAsUtf8AndNothingInTheChannel) {
    // Each of the two characters becomes its three UTF-8 bytes, the space becomes a plus, and even
    // the letter a is escaped, as %61.
    EXPECT_EQ(SearchAddress(Gbk("耳机 a"), false),
              "http://www.kelbo.com/list.php?q=%E8%80%B3%E6%9C%BA+%61");
    // Inside the channel no search address is given, whatever the keyword; a blank or empty
    // keyword gives none either.
    EXPECT_EQ(SearchAddress(Gbk("耳机"), true), std::nullopt);
    EXPECT_EQ(SearchAddress(" \t", false), std::nullopt);
    EXPECT_EQ(SearchAddress("", false), std::nullopt);
}

TEST(SearchAddress, SelectedTextIsNamedInTheMenuShortAndAsItIs) {
    // Runs of whitespace fold to one space and the ends are trimmed. An ampersand is doubled so
    // the menu shows it instead of taking it as an accelerator mark. Past twenty characters the
    // text is cut to twenty and an ellipsis is added; characters are counted, not bytes, so the
    // twenty ASCII letters stay whole.
    const std::pair<const char*, const char*> cases[] = {
        {"连衣裙", "用 Zentiq 搜索 “连衣裙”"},
        {"  red\n\t dress ", "用 Zentiq 搜索 “red dress”"},
        {"A&B", "用 Zentiq 搜索 “A&&B”"},
        {"一二三四五六七八九十一二三四五六七八九十多",
         "用 Zentiq 搜索 “一二三四五六七八九十一二三四五六七八九十…”"},
        {"abcdefghijklmnopqrst", "用 Zentiq 搜索 “abcdefghijklmnopqrst”"},
    };
    for (const auto& [selected, caption] : cases) {
        EXPECT_EQ(SearchSelectionCaption(selected), caption) << selected;
    }
    // The search goes out with the whole selection, as typed words do.
    EXPECT_EQ(SearchWordsAddress(Gbk("耳机 a")),
              "http://www.kelbo.com/list.php?q=%E8%80%B3%E6%9C%BA+%61");
}

TEST(AlipayBinding, ServicePagesOnly) {
    // Only the host decides, whatever its case or port: the domain itself or any name under it
    // counts. The domain in the path, the query, the user part before @, or as the start of
    // another host does not count, and a location with no host gives false.
    const std::pair<const char*, bool> cases[] = {
        {"http://www.kelbo.com/UserCenter/index.php", true},
        {"http://kelbo.com", true},
        {"http://help.kelbo.com:8080/help/help_f1_01.html", true},
        {"https://WWW.Kelbo.COM/", true},  // host names have no case
        {"http://item.taobao.com/item.htm?id=1", false},
        // Naming the domain elsewhere in the address is not being on it.
        {"http://evil.example/?next=http://www.kelbo.com/", false},
        {"http://evil.example/kelbo.com", false},
        {"http://kelbo.com.evil.example/", false},
        {"http://notkelbo.com/", false},
        {"http://www.kelbo.com@evil.example/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [location, service] : cases) {
        EXPECT_EQ(IsServicePage(location), service) << location;
    }
}

TEST(AlipayBinding, CookieTable) {
    // A bound caption is this prefix, the account and this suffix joined together; the expected
    // captions below are built the same way.
    const std::string bound = Gbk("当前账号:");
    const std::string change = Gbk("     点击修改");
    struct Case {
        std::string cookies;
        std::string account;
        std::optional<std::string> caption;
    };
    // The first zfb= anywhere in the string is taken, and its value runs to the next semicolon and
    // is percent-decoded with plus as space. Without such a cookie the account is empty and the
    // caption is the unbound one. A value that is empty, decodes only to a blank, or holds a bad
    // escape leaves the caption unset.
    const std::vector<Case> cases = {
        {"a=1; zfb=user%20name; b=2", "user name", bound + "user name" + change},
        {"zfb=alice@example.com", "alice@example.com", bound + "alice@example.com" + change},
        // The name's boundary is not looked at.
        {"xzfb=42", "42", bound + "42" + change},
        // The first occurrence wins.
        {"zfb=first; zfb=second", "first", bound + "first" + change},
        {"a=1; b=2", "", UnboundCaption()},
        {"", "", UnboundCaption()},
        // An empty value: no account, the caption stays.
        {"zfb=; b=2", "", std::nullopt},
        {"zfb=+; b=2", " ", std::nullopt},
        // A bad percent escape: the value as the cookie has it, the caption stays.
        {"zfb=a%zz; b=2", "a%zz", std::nullopt},
        {"zfb=a%4", "a%4", std::nullopt},
    };
    for (const Case& c : cases) {
        const AlipayBinding binding = ReadAlipayBinding(c.cookies);
        EXPECT_EQ(binding.account, c.account) << c.cookies;
        EXPECT_EQ(binding.caption, c.caption) << c.cookies;
    }
    EXPECT_EQ(UnboundCaption(), Gbk("绑定支付宝(&B)"));
}
