/*
 * Builds the addresses that toolbar and menu commands open, from the configured home page or from
 * fixed hosts. Fill joins a host and a path, and EncodedText turns GBK text into percent-encoded
 * UTF-8 for search and share queries. IsServicePage decides whether a page's host belongs to the
 * service, and ReadAlipayBinding takes the account from that cookie string and builds the menu
 * caption. SearchSelectionCaption shapes selected page text into a menu row.
 */
#include "browser/shell/toolbar/logic/site_addresses.h"

#include <initializer_list>

#include "browser/services/service_hosts.h"
#include "browser/services/tcommon.h"
#include "common/error.h"
#include "common/log.h"
#include "common/text.h"

namespace kelbo::shell {
namespace {

// `host` followed by `pattern` with each "%s" replaced, in order, by the next
// value as it is. Inserted values are not scanned again.
std::string Fill(std::string_view host, std::string_view pattern,
                 std::initializer_list<std::string_view> values) {
    std::string out(host);
    auto value = values.begin();
    // The pattern is copied byte by byte. A "%s" with no value left is copied literally, and
    // values left over when the pattern ends are ignored.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
            value != values.end()) {
            // The value goes to the output, not back into the pattern, so a "%s" inside a value is
            // never replaced.
            out += *value++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Text becomes UTF-8 before percent-encoding, so a GBK keyword yields UTF-8 escapes.
std::string EncodedText(std::string_view gbk) { return TCommon::UrlEncode(GbkToUtf8(gbk)); }

constexpr std::string_view kAccountCookie = "zfb=";

}  // namespace

std::string UserCenterAddress(std::string_view homePage) {
    return std::string(homePage) + "/UserCenter/index.php";
}

std::string LoginAddress(std::string_view homePage) {
    return std::string(homePage) + "/user/login.php";
}

std::string RecommendAddress(std::string_view homePage, std::string_view account) {
    // Only the account is trimmed: home page "h" and account " a " give "h/user/tui.php?zfb=a".
    return std::string(homePage) + "/user/tui.php?zfb=" + Trim(account);
}

std::string TutorialAddress() { return Fill(hosts::kTutorialSite, "/help/help_f1_01.html", {}); }
std::string QuestionsAddress() { return Fill(hosts::kMainSite, "/read.php?id=29", {}); }
std::string HelpAddress() { return Fill(hosts::kMainSite, "/article_list.php?cid=1", {}); }
std::string AboutAddress() { return Fill(hosts::kMainSite, "/read.php?id=31", {}); }

std::string ChatAddress() {
    return Fill(hosts::kChatSite, "/msgrd?v=3&amp;uin=%s&amp;site=qq&amp;menu=yes",
                {hosts::kSupportAccount});
}

std::string SinaShareAddress(std::string_view appId, std::string_view shareText) {
    return Fill(hosts::kSinaShare, "/share/share.php?appkey=%s&title=%s",
                {appId, EncodedText(shareText)});
}

std::string TencentShareAddress(std::string_view appId, std::string_view shareText) {
    return Fill(hosts::kTencentShare, "/share/share.php?appkey=%sf&title=%s",
                {appId, EncodedText(shareText)});
}

std::string ShortcutAddress(std::string_view configured) { return Trim(configured); }

std::optional<std::string> SearchAddress(std::string_view keyword, bool inChannel) {
    // A keyword of white space only counts as none.
    if (Trim(keyword).empty() || inChannel) return std::nullopt;
    return SearchWordsAddress(keyword);
}

std::string SearchWordsAddress(std::string_view words) {
    return Fill(hosts::kMainSite, "/list.php?q=%s", {EncodedText(words)});
}

std::string SearchSelectionCaption(std::string_view selectedUtf8) {
    constexpr size_t kShownCharacters = 20;
    std::string words;
    size_t characters = 0;
    bool space = false;
    for (size_t i = 0; i < selectedUtf8.size();) {
        const auto byte = static_cast<unsigned char>(selectedUtf8[i]);
        // Bytes up to 32 never reach the output. They only set `space`, and only once `words` has
        // text. Leading white space is dropped, a run becomes one space, and trailing white space
        // adds nothing, because the space is written only before a following character.
        if (byte <= 32) {
            space = !words.empty();
            ++i;
            continue;
        }
        // The check comes before the 21st visible character, so up to 20 characters show in full,
        // and "…" appears only when more follow.
        if (characters == kShownCharacters) {
            words += "…";
            break;
        }
        if (space) words += ' ';
        space = false;
        // One whole UTF-8 character: its lead byte says how long it is.
        const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        const std::string_view character = selectedUtf8.substr(i, length);
        // "&" is doubled so the menu shows it as a character instead of taking it as a mnemonic
        // marker.
        words += character == "&" ? std::string_view("&&") : character;
        ++characters;
        i += length;
    }
    return "用 Zentiq 搜索 “" + words + "”";
}

bool IsServicePage(std::string_view location) {
    const size_t scheme = location.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string_view host = location.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t user = host.rfind('@'); user != std::string_view::npos) {
        host = host.substr(user + 1);
    }
    host = host.substr(0, host.find(':'));
    const std::string name = AsciiLower(host);
    const std::string_view domain = hosts::kServiceDomain;
    // A longer host must have a "." just before the domain, so a name that merely ends with the
    // domain's letters does not match.
    return name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                              name[name.size() - domain.size() - 1] == '.');
}

std::string UnboundCaption() { return Utf8ToGbk("绑定支付宝(&B)"); }

AlipayBinding ReadAlipayBinding(std::string_view cookies) {
    AlipayBinding binding;
    // The first "zfb=" anywhere, also at the end of a longer cookie name.
    const size_t at = cookies.find(kAccountCookie);
    if (at == std::string_view::npos) {
        binding.caption = UnboundCaption();
        return binding;
    }
    // The value runs to the next ";" or to the end of the string.
    std::string_view value = cookies.substr(at + kAccountCookie.size());
    value = value.substr(0, value.find(';'));
    // The raw value is stored first, so it is the account kept when UrlDecode throws.
    binding.account = std::string(value);
    try {
        binding.account = TCommon::UrlDecode(value);
    } catch (const KelboError& error) {
        // Not a percent-encoded text: the account stays as the cookie has it,
        // and the caption as it was.
        log::Info(log::Area::Browser, std::string("account cookie kept as it is: ") + error.what());
        return binding;
    }
    // A blank account leaves the caption empty, so the menu keeps its current caption.
    if (!Trim(binding.account).empty()) {
        binding.caption = Utf8ToGbk("当前账号:") + binding.account + Utf8ToGbk("     点击修改");
    }
    return binding;
}

}  // namespace kelbo::shell
