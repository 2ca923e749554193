#pragma once

#include <stdexcept>
#include <string>

namespace kelbo {

// The system's own failures. The message is the text a user or operator sees
// ("Invalid Base64 Character", "Invalid hex digit in URL", ...).
class KelboError : public std::runtime_error {
  public:
    explicit KelboError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kelbo
