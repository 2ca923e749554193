#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelbo::store {

// A JSON value (RFC 8259) as read from an outside file.
struct JsonValue {
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>;  // in file order
    // Arrays and objects by pointer: JsonValue is incomplete here.
    std::variant<std::nullptr_t, bool, double, std::string, std::unique_ptr<Array>,
                 std::unique_ptr<Object>>
        value;

    // Null when the value is of another kind.
    const std::string* String() const;
    const Array* Items() const;
    const Object* Members() const;
    // The first member called `key` of an object; null when none or not an object.
    const JsonValue* Member(std::string_view key) const;
};

struct JsonLimits {
    size_t maxBytes = 32 * 1024 * 1024;
    size_t maxDepth = 200;         // nested arrays and objects
    size_t maxValues = 2'000'000;  // bounds the memory the tree takes
};

// Parses one JSON text (UTF-8, an optional byte-order mark). Throws StoreError
// saying what is wrong and at which byte; never reads past `text`.
JsonValue ParseJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace kelbo::store
