#include "sandbox/pages.h"

#include "sandbox/web_text.h"

namespace kelbo::sandbox {

// The brand colour is spliced into the CSS in three places (header bar, h2 marker, buttons), so
// one Brand value recolours the whole page. The caller's bodyHtml must already be escaped, because
// it is inserted verbatim inside <main>.
std::string RenderPage(const Brand& brand, std::string_view title, std::string_view bodyHtml) {
    std::string colour(brand.colour);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        HtmlEscape(title) +
        "</title>\n<style>\n"
        "*{box-sizing:border-box}\n"
        "body{margin:0;font-family:\"Noto Sans CJK SC\",\"Microsoft YaHei\",sans-serif;"
        "background:#f4f4f4;color:#333;font-size:14px}\n"
        "header{background:" +
        colour +
        ";color:#fff;padding:12px 24px;overflow:hidden}\n"
        "header a{color:#fff;text-decoration:none}\n"
        "header .brand{font-size:22px;font-weight:bold}\n"
        "header nav{float:right;padding-top:6px}\n"
        "header nav a{margin-left:18px}\n"
        "main{max-width:960px;margin:18px auto;background:#fff;padding:20px 24px;"
        "border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.12)}\n"
        "h1{font-size:20px;margin:0 0 14px}\n"
        "h2{font-size:16px;margin:18px 0 10px;border-left:4px solid " +
        colour +
        ";padding-left:8px}\n"
        "a{color:#0063c8}\n"
        "button,.button{background:" +
        colour +
        ";color:#fff;border:0;border-radius:4px;padding:8px 18px;font-size:14px;"
        "text-decoration:none;display:inline-block;margin-right:8px}\n"
        "input[type=text]{padding:8px;font-size:14px;border:1px solid #ccc;border-radius:4px;"
        "width:320px}\n"
        ".grid{display:flex;flex-wrap:wrap;gap:14px}\n"
        ".card{width:210px;border:1px solid #eee;border-radius:4px;padding:10px;"
        "text-decoration:none;color:#333}\n"
        ".card img{width:188px;height:188px;display:block;margin-bottom:8px}\n"
        ".card .title{height:40px;overflow:hidden}\n"
        ".muted{color:#999}\n"
        ".price{color:#ff4400;font-weight:bold}\n"
        ".product{display:flex;gap:28px}\n"
        ".product img{width:320px;height:320px}\n"
        ".product .price{font-size:26px}\n"
        "dl.echo dt{font-weight:bold;margin-top:10px}\n"
        "dl.echo dd{margin:4px 0 0;padding:8px;background:#f7f7f7;word-break:break-all}\n"
        "footer{text-align:center;color:#aaa;font-size:12px;padding:8px 0 18px}\n"
        "</style>\n</head>\n<body>\n<header><a class=\"brand\" href=\"" +
        HtmlEscape(brand.home) + "\">" + HtmlEscape(brand.name) + "</a>";
    // A brand with an empty nav gets no <nav> element at all, so its header holds only the linked
    // name.
    if (!brand.nav.empty()) html += "<nav>" + std::string(brand.nav) + "</nav>";
    html += "</header>\n<main>\n";
    html += bodyHtml;
    html += "\n</main>\n<footer>kelbo-sandbox</footer>\n</body>\n</html>\n";
    return html;
}

std::string ItemCards(const std::vector<const CatalogueItem*>& items, bool viaAffiliate) {
    std::string html = "<div class=\"grid\">\n";
    for (const CatalogueItem* item : items) {
        // With viaAffiliate the card follows the item's clickUrl, as the service's own pages do.
        // Otherwise ItemPageUrl gives the marketplace address, which the marketplace search page
        // uses.
        std::string href = viaAffiliate ? item->clickUrl : ItemPageUrl(*item);
        html += "<a class=\"card\" href=\"" + HtmlEscape(href) + "\"><img src=\"" +
                HtmlEscape(item->picUrl) + "\" alt=\"\"><div class=\"title\">" +
                HtmlEscape(item->title) + "</div><div><span class=\"price\">¥" +
                HtmlEscape(item->price) + "</span> <span class=\"muted\">" +
                std::string(MarketName(item->market)) + "</span></div></a>\n";
    }
    html += "</div>";
    return html;
}

std::string PlaceholderSvg(std::string_view itemId) {
    // Hashes the id byte by byte (xor, then multiply, wrapping in unsigned arithmetic), so each id
    // gets a fixed hue from 0 to 359. The same id always yields the same colours, and both
    // gradient stops share that hue with different saturation and lightness.
    unsigned hash = 2166136261u;
    for (char c : itemId) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    std::string hue = std::to_string(hash % 360);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"320\" "
           "viewBox=\"0 0 320 320\"><defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" "
           "y2=\"1\"><stop offset=\"0\" stop-color=\"hsl(" +
           hue + ",70%,85%)\"/><stop offset=\"1\" stop-color=\"hsl(" + hue +
           ",60%,60%)\"/></linearGradient></defs><rect width=\"320\" height=\"320\" "
           "fill=\"url(#g)\"/><text x=\"160\" y=\"160\" font-size=\"28\" text-anchor=\"middle\" "
           "fill=\"#fff\" font-family=\"sans-serif\">商品图片</text><text x=\"160\" y=\"200\" "
           "font-size=\"16\" text-anchor=\"middle\" fill=\"#fff\" font-family=\"sans-serif\">" +
           HtmlEscape(itemId) + "</text></svg>";
}

}  // namespace kelbo::sandbox
