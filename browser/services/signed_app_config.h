#pragma once

#include <optional>
#include <string>

// The application configuration carries the affiliate keys and the shortcut
// addresses: with a key built in, the browser takes it only with the
// operator's signature beside it (its address + ".sig"), and otherwise the
// last one whose signature held, kept in the user's data folder.
namespace kelbo {

// In the user's data folder, the user's alone.
inline constexpr char kLastGoodAppConfig[] = "appconfig.ini";

// The configuration to use. Without a key, `fetched` as it is. With one:
// `fetched` when `signature` vouches for it (then kept in `dataFolder`,
// trailing "/", unless empty); otherwise the kept one, or none. Refusals are
// logged.
std::optional<std::string> TrustAppConfig(const std::optional<std::string>& fetched,
                                          const std::optional<std::string>& signature,
                                          const std::string& publicPem,
                                          const std::string& dataFolder);

}  // namespace kelbo
