#include "sandbox/sites.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <thread>

#include "common/crash_report.h"
#include "common/error.h"
#include "common/files.h"
#include "common/text.h"
#include "sandbox/pages.h"
#include "sandbox/web_text.h"

namespace kelbo::sandbox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHtml = "text/html; charset=utf-8";
// AppConfigRedirect points here, and config.kelbo.com serves this path from kConfigRoutes, so a
// client following the redirect through the proxy stays inside the sandbox.
constexpr std::string_view kConfigAddress = "http://config.kelbo.com/qzConfig/appkey.ini";
// The cookie that names the bound Alipay account, on the whole service domain.
constexpr std::string_view kAccountCookie = "zfb";
constexpr std::string_view kCookieScope = "; Domain=kelbo.com; Path=/";

// Update packages of benchmarks are a few hundred megabytes.
constexpr uint64_t kMaxDataFileBytes = 1ull << 30;

// A missing or unreadable data file is an answer of its own (404), not a failure.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::error_code error;
    // The error_code overload keeps a missing path or a directory from throwing; both simply read
    // as absent.
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    try {
        return ReadWholeFile(path.string(), kMaxDataFileBytes);
    } catch (const KelboError&) {
        return std::nullopt;
    }
}

// Used by SiteData::Load, where a missing file stops the sandbox from starting instead of becoming
// a 404.
std::string ReadRequired(const fs::path& path) {
    std::optional<std::string> text = ReadFile(path);
    if (!text) throw KelboError("missing data file: " + path.string());
    return *text;
}

// A page file: its first line is the title, the rest the body (HTML).
struct PageFile {
    std::string title;
    std::string body;
};

std::optional<PageFile> ReadPageFile(const fs::path& path) {
    std::optional<std::string> text = ReadFile(path);
    if (!text) return std::nullopt;
    // Splits at the first newline: "FAQ\n<p>x</p>" gives title "FAQ" and body "<p>x</p>". A file
    // without a newline is all title, with an empty body.
    size_t eol = text->find('\n');
    if (eol == std::string::npos) return PageFile{Trim(*text), {}};
    return PageFile{Trim(std::string_view(*text).substr(0, eol)), text->substr(eol + 1)};
}

// Names a request may use to pick a data file: no folders, no dots but the extension's.
bool IsSafeName(std::string_view name) {
    // Only letters, digits, '_' and '-' pass, so "../x" or "a.b" is rejected before any path is
    // built. An empty name fails too.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// httplib returns an empty string for a missing parameter, so callers treat empty and absent
// alike.
std::string Param(const Exchange& ex, const char* name) { return ex.req.get_param_value(name); }

void SendPage(Exchange& ex, const Brand& brand, std::string_view title, std::string_view body,
              int status = 200) {
    ex.res.status = status;
    ex.res.set_content(RenderPage(brand, title, body), kHtml);
}

void SendNotFound(Exchange& ex, const Brand& brand) {
    SendPage(ex, brand, "页面不存在",
             "<h1>404 页面不存在</h1><p>" + HtmlEscape(ex.host) + " 上没有 " + HtmlEscape(ex.path) +
                 " 这个页面。</p>",
             404);
}

void SendFile(Exchange& ex, const fs::path& relative, const char* contentType) {
    // Paths are relative to the data folder. A missing file gets a plain-text 404 that names the
    // requested path.
    std::optional<std::string> body = ReadFile(ex.data.dir / relative);
    if (!body) {
        ex.res.status = 404;
        ex.res.set_content("Not Found: " + ex.path + "\n", "text/plain; charset=utf-8");
        return;
    }
    ex.res.set_content(std::move(*body), contentType);
}

void Redirect(Exchange& ex, const std::string& location) { ex.res.set_redirect(location, 302); }

// --- The service's web site ---------------------------------------------------

void KelboHome(Exchange& ex) {
    std::string body;
    // A referral link built by KelboRecommend carries the friend's account in tui. Here it is only
    // echoed, escaped, above the search form.
    std::string referrer = Trim(Param(ex, "tui"));
    if (!referrer.empty()) {
        body += "<p class=\"muted\">您的好友 <b>" + HtmlEscape(referrer) +
                "</b> 推荐您使用 Kelbo 返利网。</p>";
    }
    body +=
        "<h1>购物先来 Kelbo，淘宝天猫拿返利</h1>"
        "<form class=\"search\" action=\"/list.php\" method=\"get\">"
        "<input type=\"text\" name=\"q\" placeholder=\"输入商品名称，搜索返利\"> "
        "<button type=\"submit\">搜返利</button></form>"
        "<h2>今日推荐（经返利通道购买）</h2>";
    std::vector<const CatalogueItem*> all = ex.data.catalogue.Search("");
    // The same list is shown twice: first as cards that follow each item's affiliate clickUrl,
    // then below as plain links to the marketplace pages.
    body += ItemCards(all, true);
    body += "<h2>直接访问商品页</h2><ul>";
    for (const CatalogueItem* item : all) {
        std::string url = ItemPageUrl(*item);
        body += "<li><a href=\"" + HtmlEscape(url) + "\">" + HtmlEscape(item->title) +
                "</a> <span class=\"muted\">" + HtmlEscape(url) + "</span></li>";
    }
    body +=
        "</ul><h2>更多</h2><p><a href=\"http://s.taobao.com/search?q=%E8%80%B3%E6%9C%BA\">"
        "淘宝搜索“耳机”</a> · <a href=\"/read.php?id=29\">常见问题</a> · "
        "<a href=\"/article_list.php?cid=1\">帮助中心</a> · <a "
        "href=\"/read.php?id=31\">关于我们</a>"
        " · <a href=\"http://help.kelbo.com/help/help_f1_01.html\">新手教程</a></p>";
    SendPage(ex, kKelboBrand, "Kelbo 返利网 - 首页", body);
}

void KelboSearch(Exchange& ex) {
    std::string keyword = Param(ex, "q");
    std::vector<const CatalogueItem*> found = ex.data.catalogue.Search(keyword);
    std::string body =
        "<form class=\"search\" action=\"/list.php\" method=\"get\">"
        "<input type=\"text\" name=\"q\" value=\"" +
        HtmlEscape(keyword) +
        "\"> <button type=\"submit\">搜返利</button></form>"
        "<h1>“" +
        HtmlEscape(keyword) + "”的返利商品：" + std::to_string(found.size()) + " 件</h1>";
    if (found.empty()) {
        body += "<p>没有找到相关商品，换个关键词试试。</p>";
    } else {
        body += ItemCards(found, true);
    }
    // The keyword goes in unescaped here because RenderPage escapes the whole title.
    SendPage(ex, kKelboBrand, "搜索：" + keyword + " - Kelbo 返利网", body);
}

void KelboArticle(Exchange& ex) {
    std::string id = Param(ex, "id");
    std::optional<PageFile> page;
    // Only an all-digit id reaches the filesystem, so "29" reads site/articles/29.html, and
    // anything with a slash or a dot is a 404 without a lookup.
    if (IsAllDigits(id)) page = ReadPageFile(ex.data.dir / "site/articles" / (id + ".html"));
    if (!page) return SendNotFound(ex, kKelboBrand);
    SendPage(ex, kKelboBrand, page->title + " - Kelbo 返利网",
             "<h1>" + HtmlEscape(page->title) + "</h1>" + page->body);
}

void KelboArticleList(Exchange& ex) {
    // One category holds every article.
    if (Param(ex, "cid") != "1") return SendNotFound(ex, kKelboBrand);
    std::vector<std::pair<long long, PageFile>> articles;
    std::error_code error;
    // With the error_code overload, a missing articles folder ends the loop at once and the list
    // is simply empty.
    for (const auto& entry : fs::directory_iterator(ex.data.dir / "site/articles", error)) {
        std::string stem = entry.path().stem().string();
        // Capping at nine digits keeps std::stoll well inside its range. Files with another
        // extension or a non-numeric name are skipped.
        if (entry.path().extension() != ".html" || !IsAllDigits(stem) || stem.size() > 9) continue;
        if (auto page = ReadPageFile(entry.path())) articles.emplace_back(std::stoll(stem), *page);
    }
    // Sorted by number rather than by name, so article 2 comes before 10, where a string sort
    // would put "10" first.
    std::sort(articles.begin(), articles.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string body = "<h1>帮助中心</h1><ul>";
    for (const auto& [id, page] : articles) {
        body += "<li><a href=\"/read.php?id=" + std::to_string(id) + "\">" +
                HtmlEscape(page.title) + "</a></li>";
    }
    body += "</ul>";
    SendPage(ex, kKelboBrand, "帮助中心 - Kelbo 返利网", body);
}

void KelboMall(Exchange& ex) {
    std::string name = ex.data.malls.ReadString("malls", Param(ex, "id"));
    // An empty name from the malls lookup is treated as an unknown mall and gives 404.
    if (name.empty()) return SendNotFound(ex, kKelboBrand);
    SendPage(
        ex, kKelboBrand, name + " - Kelbo 返利网",
        "<h1>" + HtmlEscape(name) + "</h1><p>通过 Kelbo 前往" + HtmlEscape(name) +
            "购物，订单确认后返利自动到账。</p><p><a class=\"button\" href=\"/\">返回首页</a></p>");
}

std::string LoginForm(std::string_view message) {
    std::string html = "<h1>登录 / 绑定支付宝</h1>";
    if (!message.empty()) html += "<p class=\"price\">" + HtmlEscape(message) + "</p>";
    html +=
        "<form action=\"/user/login.php\" method=\"post\"><p>支付宝账号：<input type=\"text\" "
        "name=\"zfb\" placeholder=\"邮箱或手机号\"></p><p><button type=\"submit\">绑定账号"
        "</button></p></form><p class=\"muted\">返利将打入您绑定的支付宝账号。</p>";
    return html;
}

// An account as the pages show it: the cookie holds GBK, an address may hold UTF-8.
std::string AccountText(const std::string& bytes) {
    // Plain ASCII is valid UTF-8 and passes unchanged. Only bytes that are not valid UTF-8 are
    // read as GBK and converted.
    return IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes);
}

// GET shows the form; a submit (POST, or GET with zfb) binds the account.
void KelboLogin(Exchange& ex) {
    // httplib also parses a posted form into params, so one has_param check covers both a POST and
    // a GET with zfb.
    if (!ex.req.has_param("zfb")) {
        return SendPage(ex, kKelboBrand, "登录 - Kelbo 返利网", LoginForm({}));
    }
    // A whitespace-only account trims to empty and shows the form again with a prompt, rather than
    // setting an empty cookie.
    std::string account = Trim(Param(ex, "zfb"));
    if (account.empty()) {
        return SendPage(ex, kKelboBrand, "登录 - Kelbo 返利网", LoginForm("请输入支付宝账号。"));
    }
    // The site speaks GBK in its cookie, as the browser reads it.
    ex.res.set_header("Set-Cookie", std::string(kAccountCookie) + "=" +
                                        EncodeComponent(Utf8ToGbk(account)) +
                                        std::string(kCookieScope));
    // The redirect goes with the Set-Cookie, so the browser stores the cookie and then shows the
    // user center with it.
    Redirect(ex, "/UserCenter/index.php");
}

void KelboLogout(Exchange& ex) {
    // An empty value with Max-Age=0 and an expiry in the past deletes the cookie. It replaces the
    // stored one only because the name, Domain and Path match those set at login.
    ex.res.set_header("Set-Cookie", std::string(kAccountCookie) + "=" + std::string(kCookieScope) +
                                        "; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    Redirect(ex, "/user/login.php");
}

void KelboUserCenter(Exchange& ex) {
    // httplib 0.11 hands header values over already percent-decoded, so the
    // cookie's value is the account itself; decoding again would spoil a "%".
    std::string account =
        AccountText(CookieValue(ex.req.get_header_value("Cookie"), kAccountCookie));
    std::string body = "<h1>用户中心</h1>";
    if (account.empty()) {
        body +=
            "<p>您还没有绑定支付宝账号。</p><p><a class=\"button\" href=\"/user/login.php\">"
            "立即绑定</a></p>";
    } else {
        // The account is percent-encoded for the query string first and then HTML-escaped for the
        // attribute, so a '&' in it survives both layers.
        body += "<p>当前绑定的支付宝账号：<b id=\"account\">" + HtmlEscape(account) +
                "</b></p><p><a class=\"button\" href=\"/user/tui.php?zfb=" +
                HtmlEscape(EncodeComponent(account)) +
                "\">推荐给好友</a> <a href=\"/user/login.php\">修改绑定</a> · "
                "<a href=\"/user/logout.php\">退出</a></p>";
    }
    SendPage(ex, kKelboBrand, "用户中心 - Kelbo 返利网", body);
}

void KelboRecommend(Exchange& ex) {
    // Accepts both the UTF-8 link built by the user center and GBK bytes, through AccountText.
    std::string account = AccountText(Trim(Param(ex, "zfb")));
    if (account.empty()) {
        return SendPage(ex, kKelboBrand, "推荐给好友 - Kelbo 返利网",
                        "<h1>推荐给好友</h1><p>请先绑定支付宝账号。</p>", 400);
    }
    // The link lands on KelboHome, whose tui parameter shows this account as the referrer.
    std::string link = "http://www.kelbo.com/?tui=" + EncodeComponent(account);
    SendPage(ex, kKelboBrand, "推荐给好友 - Kelbo 返利网",
             "<h1>推荐给好友</h1><p>推荐人：<b id=\"account\">" + HtmlEscape(account) +
                 "</b></p><p>把下面的链接发给好友，好友通过它注册购物，您将获得推荐奖励：</p>"
                 "<p><input type=\"text\" id=\"link\" readonly style=\"width:100%\" value=\"" +
                 HtmlEscape(link) + "\"></p>");
}

void HelpPage(Exchange& ex) {
    static constexpr std::string_view kPrefix = "/help/";
    // The route matched the /help/ prefix, so cutting its length leaves the file name. "/help/"
    // alone leaves an empty name, which fails the checks below.
    std::string_view name = std::string_view(ex.path).substr(kPrefix.size());
    std::optional<PageFile> page;
    // The stem before ".html" must pass IsSafeName: "help_f1_01.html" is read from site/help,
    // while "a.b.html" or a name with a slash is a 404.
    if (name.ends_with(".html") && IsSafeName(name.substr(0, name.size() - 5))) {
        page = ReadPageFile(ex.data.dir / "site/help" / std::string(name));
    }
    if (!page) return SendNotFound(ex, kKelboHelpBrand);
    SendPage(ex, kKelboHelpBrand, page->title + " - Kelbo 新手教程",
             "<h1>" + HtmlEscape(page->title) + "</h1>" + page->body);
}

// --- Update and configuration servers ----------------------------------------

void VersionFile(Exchange& ex) { SendFile(ex, "update/Beta.txt", "text/plain"); }
void UpdatePackage(Exchange& ex) { SendFile(ex, "update/renova.zip", "application/zip"); }
void PackageSignature(Exchange& ex) { SendFile(ex, "update/renova.zip.sig", "text/plain"); }
// The operator's crash address: each report that reads as one is kept in a
// file of its own.
void CrashReportReceived(Exchange& ex) {
    // Only POST carries a report; other methods get 405 before the body is looked at.
    if (ex.req.method != "POST") {
        ex.res.status = 405;
        return ex.res.set_content("POST a crash report here\n", "text/plain");
    }
    // The size limit is checked before parsing, so an oversized body is refused without being
    // parsed.
    if (ex.req.body.size() > crash::kMaxReportBytes) {
        ex.res.status = 413;
        return ex.res.set_content("crash report too large\n", "text/plain");
    }
    crash::Report report;
    try {
        // A body that does not parse as a report is answered 400 with the parser's message and is
        // not stored.
        report = crash::ParseReport(ex.req.body);
    } catch (const KelboError& e) {
        ex.res.status = 400;
        return ex.res.set_content(std::string(e.what()) + "\n", "text/plain");
    }
    // This counter is shared by every request in the process. Together with the millisecond clock
    // it keeps names apart: two reports in the same millisecond T become "T-1" and "T-2", plus the
    // extension.
    static std::atomic<uint64_t> received{0};
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::string name = std::to_string(now.count()) + "-" + std::to_string(++received) +
                             std::string(crash::kReportExtension);
    std::error_code error;
    // A failure to create the folder is ignored here and shows up as the write's 500 below.
    fs::create_directories(ex.crashReportDir, error);
    try {
        WriteFileAtomically((ex.crashReportDir / name).string(), ex.req.body);
    } catch (const KelboError& e) {
        ex.res.status = 500;
        return ex.res.set_content(std::string(e.what()) + "\n", "text/plain");
    }
    // note passes the line to the sandbox's log callback, when one was given.
    ex.note("crash report received: " + (ex.crashReportDir / name).string() + " (" +
            report.program + ", " + report.signalName + ")");
    ex.res.set_content("kept\n", "text/plain");
}
void AppConfig(Exchange& ex) { SendFile(ex, "config/appkey.ini", "text/plain"); }
void AppConfigRedirect(Exchange& ex) { Redirect(ex, std::string(kConfigAddress)); }

// --- Taobao Open Platform gateway --------------------------------------------

void Gateway(Exchange& ex) {
    // gatewayDelay may be empty. When set, it waits the configured delay before the answer is
    // built, cut short when the sandbox stops.
    if (ex.gatewayDelay) ex.gatewayDelay();
    ex.res.set_content(AnswerGateway(ex.req.params, ex.data.apps, ex.data.catalogue),
                       "text/xml; charset=utf-8");
}

// --- Marketplaces --------------------------------------------------------------

// The id in any of the query forms product addresses use.
std::string RequestedItemId(const Exchange& ex) {
    // The first non-empty key in this order wins: "?id=&item_id=5" gives "5", because a blank id
    // trims to empty.
    for (const char* key : {"id", "item_id", "ItemId", "item_num_id"}) {
        std::string id = Trim(Param(ex, key));
        if (!id.empty()) return id;
    }
    return {};
}

void ProductPage(Exchange& ex, const Brand& brand) {
    std::string id = RequestedItemId(ex);
    const CatalogueItem* item = ex.data.catalogue.Find(id);
    if (!item) {
        // An id the catalogue does not know answers 404 in the marketplace's brand, echoing the id
        // escaped.
        return SendPage(ex, brand, "商品不存在",
                        "<h1>商品不存在</h1><p>您查看的宝贝（编号 " + HtmlEscape(id) +
                            "）不存在或已经下架。</p><p><a href=\"http://www.kelbo.com/\">"
                            "去 Kelbo 返利网看看</a></p>",
                        404);
    }
    std::string body = "<div class=\"product\"><img src=\"" + HtmlEscape(item->picUrl) +
                       "\" alt=\"商品图片\"><div><h1>" + HtmlEscape(item->title) +
                       "</h1><p>价格 <span class=\"price\">¥" + HtmlEscape(item->price) +
                       "</span></p><p class=\"muted\">宝贝编号 " + HtmlEscape(item->numIid) +
                       " · " + std::string(MarketName(item->market)) +
                       "</p><p><button type=\"button\">立即购买</button> <button type=\"button\" "
                       "style=\"background:#ff9500\">加入购物车</button></p></div></div>";
    SendPage(ex, brand, item->title, body);
}

void TaobaoProduct(Exchange& ex) { ProductPage(ex, kTaobaoBrand); }
void TmallProduct(Exchange& ex) { ProductPage(ex, kTmallBrand); }

void TaobaoSearch(Exchange& ex) {
    std::string keyword = Param(ex, "q");
    std::vector<const CatalogueItem*> found = ex.data.catalogue.Search(keyword);
    std::string body =
        "<form action=\"/search\" method=\"get\"><input type=\"text\" name=\"q\" "
        "value=\"" +
        HtmlEscape(keyword) + "\"> <button type=\"submit\">搜索</button></form><h1>找到 " +
        std::to_string(found.size()) + " 件宝贝</h1>" + ItemCards(found, false);
    // Cards here link to the plain product pages, not to the affiliate addresses that the
    // service's own search uses.
    SendPage(ex, kTaobaoBrand, keyword + " - 淘宝搜索", body);
}

void ItemPicture(Exchange& ex) {
    // The prefix route guarantees a '/' in the path, so "/bao/uploaded/i1/123.svg" leaves
    // "123.svg".
    std::string_view file = std::string_view(ex.path).substr(ex.path.rfind('/') + 1);
    // ends_with guarantees at least four characters, so cutting ".svg" stays in range. The rest
    // must be all digits and becomes the id the SVG shows.
    if (!file.ends_with(".svg") || !IsAllDigits(file.substr(0, file.size() - 4))) {
        return SendNotFound(ex, kTaobaoBrand);
    }
    ex.res.set_content(PlaceholderSvg(file.substr(0, file.size() - 4)), "image/svg+xml");
}

// --- Share and chat endpoints --------------------------------------------------

void SharePage(Exchange& ex, const Brand& brand) {
    std::string appKey = Param(ex, "appkey");
    std::string title = Param(ex, "title");
    // Both parameters are only echoed back, escaped, in elements with fixed ids.
    SendPage(ex, brand, "分享到" + std::string(brand.name),
             "<h1>分享到" + std::string(brand.name) +
                 "</h1><dl class=\"echo\"><dt>应用 appkey</dt><dd id=\"appkey\">" +
                 HtmlEscape(appKey) + "</dd><dt>分享内容 title</dt><dd id=\"title\">" +
                 HtmlEscape(title) + "</dd></dl><p><button type=\"button\">发布</button></p>");
}

void SinaShare(Exchange& ex) { SharePage(ex, kSinaBrand); }
void TencentShare(Exchange& ex) { SharePage(ex, kTencentBrand); }

void Chat(Exchange& ex) {
    // The browser's address separates its parameters with "&amp;" as written.
    std::string uin = Param(ex, "uin");
    // With "&amp;" in the query, httplib reads the second parameter's key as "amp;uin", so that
    // key is tried when uin is empty.
    if (uin.empty()) uin = Param(ex, "amp;uin");
    SendPage(ex, kChatBrand, "QQ 在线客服",
             "<h1>QQ 在线客服</h1><p>正在为您连接客服 <b id=\"uin\">" + HtmlEscape(uin) +
                 "</b> …</p><p class=\"muted\">工作时间 9:00–22:00</p>");
}

// --- Downloads -------------------------------------------------------------------

// A file to download: /files/NAME?size=BYTES&pause-ms=MS. Its bytes repeat
// kDownloadPattern; a pause between 16 KiB chunks keeps it running a while.
constexpr std::string_view kDownloadPattern = "kelbo-download\n";
// 64 MiB is the largest size served, and 16 KiB is the most that any one provider call writes.
constexpr size_t kDownloadMaxSize = 64 << 20;
constexpr size_t kDownloadChunk = 16 << 10;
constexpr int kDownloadMaxPauseMs = 2000;

// Ten digits always fit in an unsigned 64-bit value, so std::stoull cannot overflow. "-5", "1e3"
// or an eleven-digit number falls back, and "100000000" is cut down to the limit.
size_t BoundedParam(const Exchange& ex, const char* name, size_t fallback, size_t limit) {
    const std::string text = Param(ex, name);
    if (text.empty() || !IsAllDigits(text) || text.size() > 10) return fallback;
    return std::min<size_t>(std::stoull(text), limit);
}

void DownloadFile(Exchange& ex) {
    // The last path segment names the file; "/files/" alone has an empty name and gets 404.
    const std::string name = ex.path.substr(ex.path.rfind('/') + 1);
    if (name.empty()) return SendNotFound(ex, kPlainBrand);
    const size_t size = BoundedParam(ex, "size", 64 << 10, kDownloadMaxSize);
    const auto pause =
        std::chrono::milliseconds(BoundedParam(ex, "pause-ms", 0, kDownloadMaxPauseMs));
    ex.res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    // httplib calls the provider repeatedly with the offset reached so far until size bytes are
    // sent. Each call writes at most 16 KiB, so size=40000 goes out as 16384, 16384 and 7232
    // bytes, with the pause before the second and third.
    ex.res.set_content_provider(size, "application/octet-stream",
                                [pause](size_t offset, size_t length, httplib::DataSink& sink) {
                                    if (offset > 0 && pause.count() > 0)
                                        std::this_thread::sleep_for(pause);
                                    std::string chunk;
                                    const size_t count = std::min(length, kDownloadChunk);
                                    chunk.reserve(count);
                                    for (size_t i = offset; i < offset + count; ++i) {
                                        // Byte i is the pattern's byte at i modulo its length, so
                                        // the content is the same however the calls split it.
                                        chunk += kDownloadPattern[i % kDownloadPattern.size()];
                                    }
                                    // A false return from write stops the transfer.
                                    return sink.write(chunk.data(), chunk.size());
                                });
}

// The download site's own page: a file in the same tab and one into a new tab.
void DownloadIndex(Exchange& ex) {
    SendPage(ex, kPlainBrand, "Kelbo 下载中心",
             "<h1>下载中心</h1>"
             "<p><a id=\"file\" href=\"/files/kelbo-report.pdf?size=40000\">月度返利报告</a></p>"
             "<p><a id=\"new-tab\" target=\"_blank\" "
             "href=\"/files/kelbo-tools.zip?size=40000\">工具包（新标签页）</a></p>");
}

// --- Members' area: HTTP Basic authentication ------------------------------------

// User "kelbo", password "secret"; anything else gets 401 and the challenge again.
void MembersPage(Exchange& ex) {
    // Builds the exact header value a browser sends for these credentials. The comparison is byte
    // for byte, so any other user, password or spelling gets 401.
    const std::string expected =
        httplib::make_basic_authentication_header("kelbo", "secret").second;
    if (ex.req.get_header_value("Authorization") != expected) {
        // This challenge header is what makes a browser prompt for a user and password.
        ex.res.set_header("WWW-Authenticate", "Basic realm=\"Kelbo members\"");
        return SendPage(ex, kPlainBrand, "需要登录", "<h1>401 需要登录</h1>", 401);
    }
    SendPage(ex, kPlainBrand, "会员专区", "<h1>会员专区</h1><p>欢迎，kelbo。</p>");
}

// --- A page that asks for permissions ----------------------------------------

// The engine asks only secure origins, and loopback is one: this page is
// served at the sandbox's own address ("http://127.0.0.1:PORT/permissions" or
// "http://localhost:PORT/permissions", two sites to the browser), not behind a
// name of the outside world. Each button asks for one permission and shows
// the answer beside it and in the title.
void PermissionsPage(Exchange& ex) {
    struct Ask {
        const char* id;
        const char* label;
        const char* call;  // a promise of the answer
    };
    // Each call is a JavaScript expression that uses single quotes only, because it is pasted into
    // a double-quoted onclick attribute.
    const Ask asks[] = {
        {"location", "位置",
         "new Promise(r => navigator.geolocation.getCurrentPosition("
         "() => r('granted'), e => r('denied: ' + e.message)))"},
        {"notifications", "通知", "Notification.requestPermission()"},
        {"camera", "摄像头",
         "navigator.mediaDevices.getUserMedia({video: true})"
         ".then(() => 'granted', e => 'denied: ' + e.name)"},
        {"microphone", "麦克风",
         "navigator.mediaDevices.getUserMedia({audio: true})"
         ".then(() => 'granted', e => 'denied: ' + e.name)"},
        {"screen", "屏幕",
         "navigator.mediaDevices.getDisplayMedia({video: true})"
         ".then(() => 'granted', e => 'denied: ' + e.name)"},
    };
    std::string body = "<h1>权限请求</h1><ul>";
    for (const Ask& ask : asks) {
        // Promise.resolve accepts a promise or a plain value. Each answer, such as "granted" for
        // the camera, lands in the span with the ask's id, and the title becomes "camera:
        // granted".
        body += std::string("<li><button id=\"ask-") + ask.id + "\" onclick=\"Promise.resolve(" +
                ask.call + ").then(a => { document.getElementById('" + ask.id +
                "').textContent = a; document.title = '" + ask.id + ": ' + a; })\">" + ask.label +
                "</button> <span id=\"" + ask.id + "\"></span></li>";
    }
    body += "</ul>";
    SendPage(ex, kPlainBrand, "权限请求", body);
}

// --- Routing ------------------------------------------------------------------

struct Route {
    std::string_view path;
    bool prefix;  // path is a folder: every address below it
    void (*handler)(Exchange&);
};

struct Site {
    std::string_view host;
    const Brand* brand;  // of its 404 page
    std::span<const Route> routes;
};

// ServeRequest takes the first route that matches, so in a list that mixes prefix and exact routes
// the order decides. Every path here is exact.
constexpr Route kKelboRoutes[] = {
    {"/", false, KelboHome},
    {"/index.php", false, KelboHome},
    {"/list.php", false, KelboSearch},
    {"/read.php", false, KelboArticle},
    {"/article_list.php", false, KelboArticleList},
    {"/mall.php", false, KelboMall},
    {"/user/login.php", false, KelboLogin},
    {"/user/logout.php", false, KelboLogout},
    {"/user/tui.php", false, KelboRecommend},
    {"/UserCenter/index.php", false, KelboUserCenter},
};
// Only addresses under "/help/" are served; "/help" itself gets the help site's 404.
constexpr Route kHelpRoutes[] = {{"/help/", true, HelpPage}};
constexpr Route kUpdateRoutes[] = {
    {"/qzConfig/renova/Beta.txt", false, VersionFile},
    {"/qzConfig/renova/renova.zip", false, UpdatePackage},
    {"/qzConfig/renova/renova.zip.sig", false, PackageSignature},
    {"/crash", false, CrashReportReceived},
};
constexpr Route kConfigRoutes[] = {
    {"/qzConfig/appkey.ini", false, AppConfig},
    {"/appkey", false, AppConfigRedirect},
};
constexpr Route kGatewayRoutes[] = {{"/router/rest", false, Gateway}};
// A prefix of "/" matches every path, so any address on the item host shows the product named by
// its query.
constexpr Route kTaobaoItemRoutes[] = {{"/", true, TaobaoProduct}};
constexpr Route kTmallItemRoutes[] = {{"/", true, TmallProduct}};
constexpr Route kTaobaoSearchRoutes[] = {{"/search", false, TaobaoSearch}};
constexpr Route kPictureRoutes[] = {{"/bao/uploaded/", true, ItemPicture}};
constexpr Route kSinaRoutes[] = {{"/share/share.php", false, SinaShare}};
constexpr Route kTencentRoutes[] = {{"/share/share.php", false, TencentShare}};
constexpr Route kChatRoutes[] = {{"/msgrd", false, Chat}};
// The "/files/" prefix comes first. "/" is exact, so only the root shows the index, and any other
// path is a 404.
constexpr Route kDownloadRoutes[] = {{"/files/", true, DownloadFile}, {"/", false, DownloadIndex}};
// Every path on the members host requires the Basic credentials.
constexpr Route kMembersRoutes[] = {{"/", true, MembersPage}};
constexpr Route kLoopbackRoutes[] = {{"/permissions", false, PermissionsPage}};

constexpr Site kSites[] = {
    {"www.kelbo.com", &kKelboBrand, kKelboRoutes},
    {"kelbo.com", &kKelboBrand, kKelboRoutes},
    {"help.kelbo.com", &kKelboHelpBrand, kHelpRoutes},
    {"update.kelbo.com", &kPlainBrand, kUpdateRoutes},
    {"config.kelbo.com", &kPlainBrand, kConfigRoutes},
    {"gw.api.taobao.com", &kPlainBrand, kGatewayRoutes},
    {"item.taobao.com", &kTaobaoBrand, kTaobaoItemRoutes},
    {"detail.tmall.com", &kTmallBrand, kTmallItemRoutes},
    {"s.taobao.com", &kTaobaoBrand, kTaobaoSearchRoutes},
    {"img.taobao.com", &kTaobaoBrand, kPictureRoutes},
    {"v.t.sina.com.cn", &kSinaBrand, kSinaRoutes},
    {"share.v.t.qq.com", &kTencentBrand, kTencentRoutes},
    {"wpa.qq.com", &kChatBrand, kChatRoutes},
    {"dl.kelbo.com", &kPlainBrand, kDownloadRoutes},
    {"members.kelbo.com", &kPlainBrand, kMembersRoutes},
    {"127.0.0.1", &kPlainBrand, kLoopbackRoutes},
    {"localhost", &kPlainBrand, kLoopbackRoutes},
};

}  // namespace

SiteData SiteData::Load(const fs::path& dir) {
    std::error_code error;
    // Checks the folder first, so a wrong path gets its own message instead of a missing-file one.
    if (!fs::is_directory(dir, error)) throw KelboError("data folder not found: " + dir.string());
    SiteData data;
    data.dir = dir;
    // The gateway's apps and catalogue are required and throw through ReadRequired. malls.ini is
    // optional and reads as empty text when absent.
    data.apps = ParseApps(ReadRequired(dir / "gateway/apps.ini"));
    data.catalogue = Catalogue::Parse(ReadRequired(dir / "gateway/catalogue.ini"));
    data.malls = IniText(ReadFile(dir / "site/malls.ini").value_or(""));
    return data;
}

void ServeRequest(Exchange& ex) {
    auto site = std::find_if(std::begin(kSites), std::end(kSites),
                             [&](const Site& s) { return s.host == ex.host; });
    // An empty host, as from a request without a Host header, is shown as "(none)".
    if (site == std::end(kSites)) {
        return SendPage(ex, kPlainBrand, "未知主机",
                        "<h1>404 未知主机</h1><p>kelbo-sandbox 不提供主机 <b id=\"host\">" +
                            HtmlEscape(ex.host.empty() ? "(none)" : ex.host) + "</b> 的页面。</p>",
                        404);
    }
    for (const Route& route : site->routes) {
        // A prefix route matches by starts_with, so "/help/" covers "/help/a.html". An exact route
        // needs the whole path to be equal.
        bool match = route.prefix ? ex.path.starts_with(route.path) : ex.path == route.path;
        if (match) return route.handler(ex);
    }
    // A known host with no matching route gets the 404 page in that site's own brand.
    SendNotFound(ex, *site->brand);
}

}  // namespace kelbo::sandbox
