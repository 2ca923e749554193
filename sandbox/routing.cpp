#include "sandbox/routing.h"

#include "common/text.h"

namespace kelbo::sandbox {

std::string HostName(std::string_view authority) {
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 literal keeps its brackets: "[::1]:8080" gives "[::1]". With no closing
    // bracket, the whole rest is kept.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        return AsciiLower(
            authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
    }
    return AsciiLower(authority.substr(0, authority.find(':')));
}

Target SplitTarget(std::string_view requestTarget, std::string_view hostHeader) {
    static constexpr std::string_view kScheme = "http://";
    if (requestTarget.size() >= kScheme.size() &&
        AsciiLower(requestTarget.substr(0, kScheme.size())) == kScheme) {
        std::string_view afterScheme = requestTarget.substr(kScheme.size());
        size_t slash = afterScheme.find_first_of("/?");
        std::string_view authority = afterScheme.substr(0, slash);
        std::string rest =
            slash == std::string_view::npos ? "/" : std::string(afterScheme.substr(slash));
        if (rest.front() == '?') rest.insert(rest.begin(), '/');
        return {HostName(authority), rest};
    }
    return {HostName(Trim(hostHeader)), std::string(requestTarget)};
}

}  // namespace kelbo::sandbox
