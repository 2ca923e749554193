#pragma once

#include <string>
#include <string_view>

namespace kelbo::sandbox {

// Where a request goes. Programs reach the sandbox as their HTTP proxy, so the
// request line carries the absolute address ("http://host:port/path?query");
// a direct request names the site in its Host header instead.
struct Target {
    std::string host;  // lower case, without port
    std::string rest;  // from the first "/" on ("/" when the address has no path)
};

// Splits a request target (absolute or origin form); the Host header is used
// only for the origin form.
Target SplitTarget(std::string_view requestTarget, std::string_view hostHeader);

// "Host:port", "[::1]:port" or "Host" -> lower-case host without port.
std::string HostName(std::string_view authority);

}  // namespace kelbo::sandbox
