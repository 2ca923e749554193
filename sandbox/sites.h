#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/ini.h"
#include "sandbox/catalogue.h"
#include "sandbox/gateway.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kelbo::sandbox {

// What the sites serve, from the data folder. The parsed files are read once;
// the served files (version file, package, configuration, articles) at each
// request, so they can change while the sandbox runs.
struct SiteData {
    std::filesystem::path dir;
    std::vector<GatewayApp> apps;  // gateway/apps.ini
    Catalogue catalogue;           // gateway/catalogue.ini
    IniText malls;                 // site/malls.ini (optional)

    // Throws KelboError when the folder or a required file is missing or malformed.
    static SiteData Load(const std::filesystem::path& dir);
};

// One request on its way through the sites.
struct Exchange {
    const httplib::Request& req;
    httplib::Response& res;
    const SiteData& data;
    std::string host;                    // lower case, without port
    std::string path;                    // decoded, without query
    std::function<void()> gatewayDelay;  // called before the gateway answers
    std::filesystem::path crashReportDir;
    std::function<void(const std::string&)> note;  // a line for the sandbox's log
};

// Answers the request by its host and path: a 404 page naming the host when
// no site has that host, a 404 page of the site for an unknown path.
void ServeRequest(Exchange& exchange);

}  // namespace kelbo::sandbox
