#include "browser/shell/toolbar/logic/typed_input.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/shell/toolbar/logic/site_addresses.h"
#include "common/text.h"

using namespace kelbo;
using namespace kelbo::shell;

namespace {

// Takes UTF-8 so the cases read plainly, then builds the search address from the GBK form, as
// typed text would arrive.
std::string Search(const char* utf8) { return SearchWordsAddress(Utf8ToGbk(utf8)); }

}  // namespace

TEST(AddressOrSearch, SchemeKeptHostGetsHttpWordsAreSearched) {
    // Each of these makes words rather than an address: a space anywhere, an octet over 255, a
    // scheme without //, an unknown scheme, an empty label, an unclosed bracket, a leading slash,
    // or a port that is not digits. Blank input gives an empty string, not a search.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://www.kelbo.com/", "https://www.kelbo.com/"},
        {" HTTPS://www.kelbo.com/ ", "HTTPS://www.kelbo.com/"},
        {"http://www.kelbo.com/", "http://www.kelbo.com/"},
        {"ftp://ftp.example/pub/", "ftp://ftp.example/pub/"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
        {"about:blank", "about:blank"},
        {"About:Blank", "About:Blank"},
        // Hosts: dotted names, localhost, IPv4 and bracketed IPv6, with port and path.
        {"www.kelbo.com", "http://www.kelbo.com"},
        {"kelbo.com.", "http://kelbo.com."},
        {"www.kelbo.com/https://x", "http://www.kelbo.com/https://x"},
        {"localhost:8080/a", "http://localhost:8080/a"},
        {"LocalHost", "http://LocalHost"},
        {"127.0.0.1:41234/dialogs.html", "http://127.0.0.1:41234/dialogs.html"},
        {"[::1]:8080/x?y", "http://[::1]:8080/x?y"},
        {"item.taobao.com/item.htm?id=1", "http://item.taobao.com/item.htm?id=1"},
        {Utf8ToGbk("淘宝.中国"), "http://" + Utf8ToGbk("淘宝.中国")},
        // Everything else is words: the service's search, UTF-8, percent-encoded.
        {Utf8ToGbk("连衣裙"), Search("连衣裙")},
        {"red dress", Search("red dress")},
        {" red dress ", Search("red dress")},
        {"www.kelbo.com red", Search("www.kelbo.com red")},
        {"3.14", Search("3.14")},
        {"1.2.3.256", Search("1.2.3.256")},
        {"kelbo", Search("kelbo")},
        {"https", Search("https")},
        {"https:www.kelbo.com", Search("https:www.kelbo.com")},
        {"httpx://a", Search("httpx://a")},
        {"note:thing", Search("note:thing")},
        {"a..b", Search("a..b")},
        {"[::1", Search("[::1")},
        {"/etc/passwd", Search("/etc/passwd")},
        {"localhost:http", Search("localhost:http")},
        {"", ""},
        {" \t", ""},
    };
    for (const auto& [typed, address] : cases) {
        EXPECT_EQ(AddressOrSearch(typed), address) << "typed: " << typed;
    }
    // Every byte of the words is escaped, letters included, and the space becomes a plus, so "red"
    // gives %72%65%64.
    EXPECT_EQ(Search("red dress"), "http://www.kelbo.com/list.php?q=%72%65%64+%64%72%65%73%73");
}
