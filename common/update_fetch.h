#pragma once

#include <functional>
#include <optional>
#include <string>

// The update server's version file over HTTP, for the browser's check and renova.
namespace kelbo::update {

// The version file's body: nothing when it cannot be fetched (no connection,
// a status other than 2xx, a redirect, a silent server past its time-out).
// `keepGoing`, when given, is asked as bytes arrive and while the server is
// silent; false gives up.
std::optional<std::string> FetchVersionFile(const std::string& updateBase,
                                            const std::function<bool()>& keepGoing = {});

// The signed statement beside the version file ("Beta.txt.sig"): nothing
// when the server has none or cannot be reached. Bounded like the version file.
std::optional<std::string> FetchVersionStatement(const std::string& updateBase,
                                                 const std::function<bool()>& keepGoing = {});

}  // namespace kelbo::update
