/*
 * Answers the one gateway method the sandbox serves. Parameters are checked in the platform's
 * order, the request's MD5 signature is recomputed with the secret of the app read from the INI
 * apps file, and the catalogue items named by num_iids are written as XML with only the requested
 * fields. Every refusal is an error XML carrying the platform's code and message, and each check
 * returns at its first failure.
 */
#include "sandbox/gateway.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "common/error.h"
#include "common/ini.h"
#include "common/text.h"
#include "sandbox/web_text.h"

namespace kelbo::sandbox {
namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
// More ids than this make num_iids invalid.
constexpr size_t kMaxItemsPerRequest = 40;

const std::string* Param(const GatewayParams& params, const std::string& name) {
    auto it = params.lower_bound(name);  // the first of repeated names
    return it == params.end() || it->first != name ? nullptr : &it->second;
}

// Callers pass only checked digit groups of two or four places, so stoi neither fails nor
// overflows.
int Number(std::string_view digits) { return std::stoi(std::string(digits)); }

// Keeps empty parts: "" gives one empty part, and "1,,2" gives "1", "", "2".
std::vector<std::string> SplitCommas(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// Item ids: 1 to 40 ids of digits, comma-separated; empty when malformed.
std::vector<std::string> ParseNumIids(std::string_view text) {
    std::vector<std::string> ids = SplitCommas(text);
    // Example: 41 ids, or a single id of 21 digits, rejects the whole list.
    bool valid = ids.size() <= kMaxItemsPerRequest &&
                 std::all_of(ids.begin(), ids.end(), [](const std::string& id) {
                     return IsAllDigits(id) && id.size() <= 20;
                 });
    return valid ? ids : std::vector<std::string>{};
}

std::string Missing(std::string_view name) {
    return ErrorResponseXml(40, "Missing required arguments: " + std::string(name));
}

std::string Invalid(std::string_view name) {
    return ErrorResponseXml(41, "Invalid arguments: " + std::string(name));
}

}  // namespace

std::vector<GatewayApp> ParseApps(std::string_view iniText) {
    IniText ini(iniText);
    std::vector<GatewayApp> apps;
    // Sections are read from app1 upwards until one has neither key nor secret, so with app1, app2
    // and app4 only two apps are read. A section with only one of the two throws.
    for (int k = 1;; ++k) {
        std::string section = "app" + std::to_string(k);
        if (!ini.HasKey(section, "key") && !ini.HasKey(section, "secret")) break;
        GatewayApp app{ini.ReadString(section, "key"), ini.ReadString(section, "secret")};
        if (app.key.empty() || app.secret.empty()) {
            throw KelboError("apps [" + section + "]: key and secret are both required");
        }
        apps.push_back(std::move(app));
    }
    return apps;
}

std::string GatewaySign(const GatewayParams& params, std::string_view secret) {
    std::string text(secret);
    // A multimap iterates by name in byte order, with repeated names in insertion order. Example:
    // secret S and params a=1, b=x give the MD5 of "Sa1bx".
    for (const auto& [name, value] : params) {
        if (name == "sign") continue;
        text += name;
        text += value;
    }
    // Digested here, not by the browser's signing code this gateway checks.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw KelboError("MD5 digest failed");
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string sign;
    // Each byte becomes two upper-case hex digits, high half first, so MD5's 16 bytes give 32
    // digits.
    for (unsigned int i = 0; i < length; ++i) {
        sign += kHex[digest[i] >> 4];
        sign += kHex[digest[i] & 15];
    }
    return sign;
}

bool IsGatewayTimestamp(std::string_view t) {
    // Checks the separators at their fixed places first, then every digit group: four for the year
    // at 0, two for each of the rest.
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
        t[16] != ':') {
        return false;
    }
    for (size_t at : {0, 5, 8, 11, 14, 17}) {
        if (!IsAllDigits(t.substr(at, at == 0 ? 4 : 2))) return false;
    }
    int month = Number(t.substr(5, 2)), day = Number(t.substr(8, 2));
    // Also requires hours below 24 and minutes and seconds below 60.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(t.substr(11, 2)) < 24 &&
           Number(t.substr(14, 2)) < 60 && Number(t.substr(17, 2)) < 60;
}

std::string ErrorResponseXml(int code, std::string_view message) {
    // The message is HTML-escaped, and the code is written as a decimal number.
    return std::string(kXmlHead) + "<error_response><code>" + std::to_string(code) +
           "</code><msg>" + HtmlEscape(message) + "</msg></error_response>";
}

std::string ConvertResponseXml(const std::vector<const CatalogueItem*>& items,
                               std::string_view fields) {
    // Fields are written in the order ApiFields gives, not the order requested; names the item
    // does not have add nothing.
    std::vector<std::string> wantedList = SplitCommas(fields);
    std::set<std::string, std::less<>> wanted(wantedList.begin(), wantedList.end());
    std::string xml(kXmlHead);
    xml += "<taobaoke_items_convert_response>";
    // Without items, the taobaoke_items element is left out and total_results is 0.
    if (!items.empty()) {
        xml += "<taobaoke_items>";
        for (const CatalogueItem* item : items) {
            xml += "<taobaoke_item>";
            for (const auto& [name, value] : item->ApiFields()) {
                if (!wanted.contains(name)) continue;
                xml.append("<").append(name).append(">").append(HtmlEscape(*value));
                xml.append("</").append(name).append(">");
            }
            xml += "</taobaoke_item>";
        }
        xml += "</taobaoke_items>";
    }
    xml += "<total_results>" + std::to_string(items.size()) +
           "</total_results></taobaoke_items_convert_response>";
    return xml;
}

std::string AnswerGateway(const GatewayParams& params, const std::vector<GatewayApp>& apps,
                          const Catalogue& catalogue) {
    // System parameters first, as the platform checks them before the method's own.
    for (const char* name : {"method", "app_key", "timestamp", "v", "format", "sign"}) {
        const std::string* value = Param(params, name);
        // A name that is present but empty counts as missing.
        if (!value || value->empty()) return Missing(name);
    }
    // The dereference is sound because every system parameter was found non-empty above.
    const std::string& appKey = *Param(params, "app_key");
    auto app = std::find_if(apps.begin(), apps.end(),
                            [&](const GatewayApp& a) { return a.key == appKey; });
    // The app key is checked before the method and the rest, so an unknown key gives 29 whatever
    // else is wrong.
    if (app == apps.end()) return ErrorResponseXml(29, "Invalid app Key");
    if (*Param(params, "method") != kConvertMethod) return Invalid("method");
    if (!IsGatewayTimestamp(*Param(params, "timestamp"))) return Invalid("timestamp");
    if (*Param(params, "v") != "2.0") return Invalid("v");
    if (*Param(params, "format") != "xml") return Invalid("format");
    // The sign is compared in full, case included, with the upper-case digest made from the found
    // app's secret.
    if (*Param(params, "sign") != GatewaySign(params, app->secret)) {
        return ErrorResponseXml(25, "Invalid signature");
    }

    for (const char* name : {"fields", "nick", "num_iids", "outer_code"}) {
        const std::string* value = Param(params, name);
        if (!value || value->empty()) return Missing(name);
    }
    // A nick that is not UTF-8 was sent in the wrong code page.
    if (!IsValidUtf8(*Param(params, "nick"))) return Invalid("nick");
    std::vector<std::string> ids = ParseNumIids(*Param(params, "num_iids"));
    if (ids.empty()) return Invalid("num_iids");
    const std::string& outerCode = *Param(params, "outer_code");
    // outer_code must be at most 12 characters, each passing isalnum; an empty one was already
    // refused as missing.
    if (outerCode.size() > 12 || !std::all_of(outerCode.begin(), outerCode.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
        })) {
        return Invalid("outer_code");
    }

    std::vector<const CatalogueItem*> found;
    // Unknown ids are skipped and an item named twice is listed once: num_iids "5,5,9" with 9
    // unknown gives one item and total_results 1.
    for (const std::string& id : ids) {
        const CatalogueItem* item = catalogue.Find(id);
        if (item && std::find(found.begin(), found.end(), item) == found.end()) {
            found.push_back(item);
        }
    }
    return ConvertResponseXml(found, *Param(params, "fields"));
}

}  // namespace kelbo::sandbox
