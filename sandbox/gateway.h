#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/catalogue.h"

namespace kelbo::sandbox {

// The stand-in of the Taobao Open Platform's REST gateway for the one method
// the browser calls, taobao.taobaoke.items.convert.

struct GatewayApp {
    std::string key;
    std::string secret;
};

// The apps file: INI sections "app1", "app2", ... (until the first missing one)
// with keys "key" and "secret", both plain. Throws KelboError for an app
// without key or secret.
std::vector<GatewayApp> ParseApps(std::string_view iniText);

// Decoded request parameters by name (httplib::Params has this type).
using GatewayParams = std::multimap<std::string, std::string>;

// 32 upper-case hex digits: MD5 of the secret followed by name and value of
// every parameter but "sign", in byte order of the names. No trailing secret.
std::string GatewaySign(const GatewayParams& params, std::string_view secret);

// True for "yyyy-mm-dd hh:mm:ss" with a real month, day and time of day.
bool IsGatewayTimestamp(std::string_view text);

inline constexpr std::string_view kConvertMethod = "taobao.taobaoke.items.convert";

// The XML answer to one request: the items found, or the platform's error
// answer (code 40 missing argument, 41 invalid argument, 29 unknown app key,
// 25 bad sign).
std::string AnswerGateway(const GatewayParams& params, const std::vector<GatewayApp>& apps,
                          const Catalogue& catalogue);

std::string ErrorResponseXml(int code, std::string_view message);

// The items with the requested fields (comma-separated platform names), and
// total_results; without items only total_results.
std::string ConvertResponseXml(const std::vector<const CatalogueItem*>& items,
                               std::string_view fields);

}  // namespace kelbo::sandbox
